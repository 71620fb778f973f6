// One result file, written so that no earlier result is ever lost.
//
// A file target: Open creates the result as an anonymous file in the target's folder
// (O_TMPFILE), which has no name until Commit and vanishes with the process however it
// ends, SIGKILL included. Commit syncs the data, links the file under a short temporary
// name and renames it over the target, so that readers see the earlier file or the whole
// new one, never a part. Where the file system makes no anonymous files, the result is a
// named temporary file beside the target (TemporaryNameIn: short whatever the target's
// length, its random part long enough never to collide), locked for its whole life
// (HoldTemporaryFile), registered for removal by the stop handlers (platform/Signals.h)
// and removed by the destructor; one that a killed process left is removed by the next
// Open in that folder, once its lock shows that no one holds it. A file never committed
// leaves an existing target exactly as it was.
// - The result gets the permissions, and where allowed the owner and group, of the file
//   it replaces (the group alone when the owner cannot be given away); a new file gets
//   0666 less the umask. Replacing gives the name a new file: other hard links to the
//   earlier file keep the earlier content.
// - A target that is a symbolic link is followed, over any number of links, also when
//   the file it names does not exist yet: that file is written, the link stays a link.
// - While it is written, writeback is started every few MiB so that the final sync
//   has little left to do.
//
// A stream target is written straight into the stream, in order, and never replaced: "-"
// (standard output), /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N (an open
// descriptor of this process, written at its own offset: ">> log" appends), and any
// existing target that is not a regular file (a pipe, a terminal, a device). Commit
// only closes our own descriptor; what was written before a failure cannot be taken
// back, so a stream's reader must go by the run's outcome.
//
// Write is unbuffered (one system call per block, partial writes completed): callers
// hand over large blocks or whole grid rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/files/FileOutcome.h"

namespace palvick {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Not done, with the reason, when the target cannot be written: empty name, missing
  // folder, a directory or a read-only file in its place, a closed or read-only
  // descriptor, a link loop, or no temporary file can be made beside it.
  [[nodiscard]] FileOutcome Open(const std::string& targetName);

  // Writes all size bytes at the end; false when any write of this file has failed.
  [[nodiscard]] bool Write(const void* data, std::size_t size);

  // Writes size bytes over bytes already written at offset (a header settled at the end).
  // False, and the file failed, for a stream or a range beyond what was written.
  [[nodiscard]] bool RewriteAt(std::uint64_t offset, const void* data, std::size_t size);

  // Syncs the data to disk, then puts the file in place of the target (a stream: closes
  // our descriptor); false when any step or any earlier write failed. stopRequested, when
  // given, is asked after the sync: true leaves the target as it was and returns false.
  [[nodiscard]] bool Commit(const std::function<bool()>& stopRequested = {});

  // True for a stream target: no RewriteAt, nothing kept back on failure. A writer that
  // must seek refuses a stream before writing anything.
  bool IsStream() const { return stream_; }

  // A name under which the unfinished file can be opened and written by a writer that
  // needs a path rather than Write (a library that opens files itself): /proc/self/fd/N
  // for an anonymous file or a stream, the temporary file's name otherwise. Valid from a
  // successful Open to Commit; writes through it must leave the file complete before
  // Commit; for a stream they must be in order. Empty when not open.
  std::string UnfinishedPath() const;

  // Bytes written successfully so far through Write.
  std::uint64_t BytesWritten() const { return bytesWritten_; }

 private:
  FileOutcome OpenStream(int descriptor);
  bool Publish(const std::function<bool()>& stopRequested);
  void Discard();

  int descriptor_ = -1;
  bool stream_ = false;
  bool failed_ = false;
  std::uint64_t bytesWritten_ = 0;
  std::uint64_t writebackStarted_ = 0;  // bytes handed to writeback so far
  std::string targetName_;              // the file to replace (links resolved)
  std::string temporaryName_;           // the named temporary file, empty when anonymous
  int registrySlot_ = -1;               // the temporary name's slot for the stop handlers
  int heldBy_ = -1;  // from the close of descriptor_ to the rename: keeps the file's lock
};

// A new name for a temporary file in folder (a path ending in '/', or "" for the current
// folder): ".pvk-" and 22 random letters and digits (".pvk-a8Zq0eK3x9Lm2Pq7Rs4Tu1"), about
// 131 random bits, so that no two runs ever draw the same name, on whatever machine or in
// whatever container; 27 bytes beside a target of any length.
std::string TemporaryNameIn(const std::string& folder);

// Takes the lock that marks an open temporary file as alive (an exclusive lock of the
// open file, over the whole file), held until the last descriptor of that open file
// closes. False where the file system has no locks. Every writer of a temporary name
// holds it for the file's whole life, from before the file has that name.
bool HoldTemporaryFile(int descriptor);

// Removes the temporary files in folder that a run which has ended left behind (only
// SIGKILL or a crash can). A file goes only when it is proved abandoned: a name of
// TemporaryNameIn's form, a regular file of this user, whose lock no one holds (the lock
// a writer takes before the file has that name, and which ends with the writer, on any
// machine or in any container that shares the file's locks). Everything else stays:
// live files, files that cannot be opened or locked, links, other names.
// Open calls it for the target's folder.
void RemoveStaleTemporaryFiles(const std::string& folder);

// Scratch space for a run's out-of-core work, made as the result file is: an anonymous
// file (O_TMPFILE) in the output's folder, else in TMPDIR (or /tmp), which vanishes with
// the process however it ends. Where no anonymous file can be made, a named temporary
// file (TemporaryNameIn's form, locked as a result file is) removed as soon as it is
// open, and until then registered for the stop handlers. Open for reading and writing.
class ScratchFile {
 public:
  ScratchFile() = default;
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // beside: the output's name (empty, or a stream: TMPDIR only). False when no folder
  // takes a file.
  [[nodiscard]] bool Open(const std::string& beside);
  int Descriptor() const { return descriptor_; }
  // The folder the file is in, with its trailing slash ("" for the current folder).
  const std::string& Folder() const { return folder_; }

 private:
  bool OpenIn(const std::string& folder);

  int descriptor_ = -1;
  std::string folder_;
};

// For tests: hook() is called in every Commit of a file right after its data are synced,
// before the stop is asked for and the file renamed: where a stop signal meets a long
// sync. Null for none; returns the hook it replaces.
using AfterSyncHook = void (*)();
AfterSyncHook SetAfterSyncHookForTests(AfterSyncHook hook);

// True when writing target would write over the file named other: the same device and
// inode, reached through links, a hard link or a stream name ("-" is standard output).
bool WritesOnto(const std::string& target, const std::string& other);

}  // namespace palvick
