// One result file, written so that no earlier result is ever lost.
//
// Open creates a temporary file beside the target; the data go there, and Commit puts it
// in place of the target (with the target's permissions, or 0666 less the umask for a new
// file) only after every byte, the flush and the close succeeded. A file never committed
// is removed by the destructor, leaving an existing target exactly as it was.
// Write is unbuffered (one system call per block, partial writes completed): callers
// hand over large blocks or whole grid rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace palvick {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // False when the target cannot be written: empty name, missing folder, a directory or
  // a read-only file in its place, or no temporary file can be made beside it.
  [[nodiscard]] bool Open(const std::string& targetName);

  // Writes all size bytes; false when any write of this file has failed.
  [[nodiscard]] bool Write(const void* data, std::size_t size);

  // Flush, close and rename over the target; false when any step failed.
  [[nodiscard]] bool Commit();

  // Bytes written successfully so far.
  std::uint64_t BytesWritten() const { return bytesWritten_; }

 private:
  int descriptor_ = -1;
  bool failed_ = false;
  std::uint64_t bytesWritten_ = 0;
  std::string targetName_;
  std::string temporaryName_;
};

}  // namespace palvick
