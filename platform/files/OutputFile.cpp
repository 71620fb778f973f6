#include "platform/files/OutputFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstdint>
#include <optional>
#include <random>
#include <string_view>

#include "platform/Signals.h"

namespace palvick {

namespace {

// Writeback is started after every this many bytes of a file.
constexpr std::uint64_t kWritebackStep = std::uint64_t{8} << 20;

// Writes size bytes at the file's position, or at offset when there is one, going on
// after interruptions; the bytes written, fewer than size only when a write failed.
std::size_t WriteAll(int descriptor, const char* data, std::size_t size,
                     std::optional<std::uint64_t> offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t written =
        offset ? ::pwrite(descriptor, data + done, size - done, static_cast<off_t>(*offset + done))
               : ::write(descriptor, data + done, size - done);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      break;
    }
    done += static_cast<std::size_t>(written);
  }
  return done;
}
// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;

// The folder part of a path, with its trailing slash ("" for the current folder).
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The descriptor a stream name stands for, or -1 when the name is not one.
int StreamDescriptorOf(std::string_view name) {
  if (name == "-" || name == "/dev/stdout") {
    return STDOUT_FILENO;
  }
  if (name == "/dev/stderr") {
    return STDERR_FILENO;
  }
  for (const std::string_view prefix : {std::string_view("/dev/fd/"),
                                        std::string_view("/proc/self/fd/")}) {
    if (name.starts_with(prefix)) {
      const std::string_view digits = name.substr(prefix.size());
      int descriptor = -1;
      const auto [end, error] =
          std::from_chars(digits.data(), digits.data() + digits.size(), descriptor);
      if (error == std::errc() && end == digits.data() + digits.size() && !digits.empty() &&
          digits.front() != '-') {
        return descriptor;
      }
    }
  }
  return -1;
}

// Follows symbolic links from name to the file they end at, which need not exist, or to a
// stream name met on the way (/dev/stdout is itself a link into /proc/self/fd). False
// for a link loop or a link that cannot be read.
bool ResolveTarget(std::string name, std::string& file, int& streamDescriptor) {
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    streamDescriptor = StreamDescriptorOf(name);
    if (streamDescriptor >= 0) {
      return true;
    }
    struct stat status {};
    if (::lstat(name.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
      file = std::move(name);
      return true;
    }
    std::string link(PATH_MAX, '\0');
    const ssize_t length = ::readlink(name.c_str(), link.data(), link.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= link.size()) {
      return false;
    }
    link.resize(static_cast<std::size_t>(length));
    name = link.front() == '/' ? std::move(link) : FolderOf(name) + link;
  }
  return false;
}

// Makes a new name for the file by calling create(name) with fresh temporary names until
// one does not exist yet. Each name is registered for the stop handlers before it can
// exist. The name and its slot, or false with both cleared.
template <typename Create>
bool MakeTemporaryName(const std::string& folder, Create create, std::string& name,
                       int& slot) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = TemporaryNameIn(folder);
    slot = RegisterTemporaryName(name);
    if (create(name)) {
      return true;
    }
    const int error = errno;
    ForgetTemporaryName(slot);
    slot = -1;
    if (error != EEXIST) {
      break;
    }
  }
  name.clear();
  return false;
}

// Gives the anonymous file behind descriptor the name name.
bool LinkAnonymous(int descriptor, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return true;
  }
  if (errno != ENOENT) {
    return false;
  }
  // No /proc: naming a descriptor directly needs more privilege, but may be allowed.
  return ::linkat(descriptor, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
}

// The new file takes over from the one it replaces: its permissions and, where we may,
// its owner and group; a user may give a file to a group of theirs but not to another
// user, so the group is tried alone when both cannot be kept.
bool TakeOver(int descriptor, const struct stat& replaced) {
  struct stat created {};
  if (::fstat(descriptor, &created) != 0) {
    return false;
  }
  if ((created.st_uid != replaced.st_uid || created.st_gid != replaced.st_gid) &&
      ::fchown(descriptor, replaced.st_uid, replaced.st_gid) != 0 &&
      created.st_gid != replaced.st_gid && ::fchown(descriptor, -1, replaced.st_gid) != 0) {
    // Not ours to give: the result stays ours, as a new file would be.
  }
  // After the owner, which clears the set-id bits.
  return ::fchmod(descriptor, replaced.st_mode & 07777) == 0;
}

constexpr std::string_view kTemporaryPrefix = ".pvk-";
constexpr std::string_view kTemporaryLetters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// 62^22 is about 2^131: no two runs anywhere ever draw the same name, whatever their
// machine, container or process id.
constexpr std::size_t kRandomLength = 22;

// True when name is one TemporaryNameIn makes.
bool IsTemporaryName(std::string_view name) {
  if (!name.starts_with(kTemporaryPrefix) ||
      name.size() != kTemporaryPrefix.size() + kRandomLength) {
    return false;
  }
  name.remove_prefix(kTemporaryPrefix.size());
  return name.find_first_not_of(kTemporaryLetters) == std::string_view::npos;
}

// The lock that says "a run holds this file": an exclusive open-file-description lock
// over the whole file. Such a lock belongs to the descriptor's open file, not to the
// process, so the library's own opens and closes of the file (GDAL's, HDF5's) never drop
// it, and it is independent of the flock that HDF5 takes on its own descriptor. The
// kernel releases it when the last descriptor of that open file closes, however the
// process ends; it is seen from every process on the machine, whatever its PID namespace,
// and across machines on a network file system that shares locks.
bool TryLockWhole(int descriptor) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  whole.l_start = 0;
  whole.l_len = 0;  // to the end, however far the file grows
  return ::fcntl(descriptor, F_OFD_SETLK, &whole) == 0;
}

// Creates the file name (O_CREAT | O_EXCL, with flags and mode) already locked: made
// under a name of another form (name and '~', registered for the stop handlers while it
// exists), locked, then renamed to name, so that no name of TemporaryNameIn's form is
// ever seen unlocked while its writer lives. The descriptor, or -1 with errno set.
int CreateLocked(const std::string& name, int flags, mode_t mode) {
  const std::string pending = name + "~";
  const int slot = RegisterTemporaryName(pending);
  const int descriptor = ::open(pending.c_str(), flags | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (descriptor < 0) {
    const int error = errno;
    ForgetTemporaryName(slot);
    errno = error;
    return -1;
  }
  (void)TryLockWhole(descriptor);
  int renamed = ::renameat2(AT_FDCWD, pending.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE);
  if (renamed != 0 && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
    // A file system that cannot refuse to replace: name's 131 random bits stand in.
    renamed = ::rename(pending.c_str(), name.c_str());
  }
  const int error = errno;
  if (renamed != 0) {
    ::unlink(pending.c_str());
    ::close(descriptor);
  }
  ForgetTemporaryName(slot);
  errno = error;
  return renamed == 0 ? descriptor : -1;
}

// Removes name in folder when it can be proved a leftover: a regular file of this user
// whose lock nobody holds (its writer locked it before it had this name). Any file that
// cannot be opened for the test or locked at all (a file system without locks) stays.
void RemoveIfAbandoned(int folder, const char* name, uid_t user) {
  struct stat named {};
  if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
      named.st_uid != user) {
    return;
  }
  // Read and write, as a network file system asks for an exclusive lock.
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int descriptor = ::openat(folder, name, O_RDWR | kFlags);
  if (descriptor < 0 && errno == EACCES) {
    descriptor = ::openat(folder, name, O_RDONLY | kFlags);
  }
  if (descriptor < 0) {
    return;
  }
  struct stat opened {};
  // Under the lock, the file we test must still be the one named.
  if (TryLockWhole(descriptor) && ::fstat(descriptor, &opened) == 0 &&
      opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
    struct stat again {};
    if (::fstatat(folder, name, &again, AT_SYMLINK_NOFOLLOW) == 0 &&
        again.st_dev == opened.st_dev && again.st_ino == opened.st_ino) {
      (void)::unlinkat(folder, name, 0);
    }
  }
  ::close(descriptor);
}

}  // namespace

std::string TemporaryNameIn(const std::string& folder) {
  std::random_device entropy;
  std::string name = folder;
  name.append(kTemporaryPrefix);
  for (std::size_t i = 0; i < kRandomLength; ++i) {
    // One draw of 32 bits a letter: the bias of the remainder is below 2^-25.
    name += kTemporaryLetters[entropy() % kTemporaryLetters.size()];
  }
  return name;
}

bool HoldTemporaryFile(int descriptor) { return TryLockWhole(descriptor); }

void RemoveStaleTemporaryFiles(const std::string& folder) {
  DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
  if (listing == nullptr) {
    return;
  }
  const uid_t user = ::geteuid();
  while (const dirent* entry = ::readdir(listing)) {
    if (IsTemporaryName(entry->d_name)) {
      RemoveIfAbandoned(::dirfd(listing), entry->d_name, user);
    }
  }
  ::closedir(listing);
}

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard() {
  // The name goes before the descriptor that holds the file's lock.
  if (!temporaryName_.empty()) {
    ::unlink(temporaryName_.c_str());
    temporaryName_.clear();
  }
  if (descriptor_ >= 0) {
    ::close(descriptor_);
    descriptor_ = -1;
  }
  if (heldBy_ >= 0) {
    ::close(heldBy_);
    heldBy_ = -1;
  }
  ForgetTemporaryName(registrySlot_);
  registrySlot_ = -1;
}

FileOutcome OutputFile::OpenStream(int descriptor) {
  // Our own descriptor on the same open file: it writes at the stream's offset, and
  // closing it leaves the caller's descriptor open.
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags < 0) {
    return FileOutcome::OfErrno(errno);
  }
  if ((flags & O_ACCMODE) == O_RDONLY) {
    return FileOutcome::OfErrno(EBADF);
  }
  descriptor_ = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
  stream_ = descriptor_ >= 0;
  return stream_ ? FileOutcome::Success() : FileOutcome::OfErrno(errno);
}

FileOutcome OutputFile::Open(const std::string& targetName) {
  if (descriptor_ >= 0) {
    return FileOutcome::Refused("already open");
  }
  if (targetName.empty()) {
    return FileOutcome::Refused("no file name");
  }
  failed_ = false;
  stream_ = false;
  bytesWritten_ = 0;
  writebackStarted_ = 0;

  std::string target;
  int streamDescriptor = -1;
  if (!ResolveTarget(targetName, target, streamDescriptor)) {
    return FileOutcome::OfErrno(ELOOP);
  }
  if (streamDescriptor >= 0) {
    return OpenStream(streamDescriptor);
  }
  struct stat status {};
  const bool exists = ::stat(target.c_str(), &status) == 0;
  if (!exists && errno != ENOENT) {
    return FileOutcome::OfErrno(errno);
  }
  if (exists && S_ISDIR(status.st_mode)) {
    return FileOutcome::OfErrno(EISDIR);
  }
  if (exists && !S_ISREG(status.st_mode)) {
    // A pipe, a terminal, a device: written as it is, never replaced.
    descriptor_ = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    stream_ = descriptor_ >= 0;
    return stream_ ? FileOutcome::Success() : FileOutcome::OfErrno(errno);
  }
  // A file nobody may write is refused even where the user could override it (root),
  // as a write through the name would honour its mode.
  if (exists && (status.st_mode & 0222) == 0) {
    return FileOutcome::OfErrno(EACCES);
  }
  if (exists && ::access(target.c_str(), W_OK) != 0) {
    return FileOutcome::OfErrno(errno);
  }

  // The mode 0666 lets the kernel apply the umask (and a folder's default ACL) exactly
  // as for a new file of that name.
  const std::string folder = FolderOf(target);
  RemoveStaleTemporaryFiles(folder);
  descriptor_ = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                       0666);
  if (descriptor_ < 0) {
    // EISDIR and EINVAL: kernels and file systems that do not know anonymous files.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      return FileOutcome::OfErrno(errno);
    }
    int createError = 0;
    const auto create = [this, &createError](const std::string& name) {
      descriptor_ = CreateLocked(name, O_WRONLY, 0666);
      createError = descriptor_ >= 0 ? 0 : errno;
      return descriptor_ >= 0;
    };
    if (!MakeTemporaryName(folder, create, temporaryName_, registrySlot_)) {
      return FileOutcome::OfErrno(createError != 0 ? createError : EEXIST);
    }
  }
  // Held until the file is in place or gone: what tells a cleanup in this folder that the
  // file is alive. The anonymous file is locked before it has any name, a named one
  // before it has its name (CreateLocked). Where the file system has no locks, no cleanup
  // can prove the file dead either, so the run goes on without.
  if (temporaryName_.empty()) {
    (void)HoldTemporaryFile(descriptor_);
  }
  errno = 0;
  if (exists && !TakeOver(descriptor_, status)) {
    const int error = errno;
    Discard();
    return FileOutcome::OfErrno(error != 0 ? error : EPERM);
  }
  targetName_ = std::move(target);
  return FileOutcome::Success();
}

bool OutputFile::Write(const void* data, std::size_t size) {
  if (descriptor_ < 0 || failed_) {
    failed_ = true;
    return false;
  }
  const std::size_t written =
      WriteAll(descriptor_, static_cast<const char*>(data), size, std::nullopt);
  bytesWritten_ += written;
  if (written < size) {
    failed_ = true;
    return false;
  }
  if (!stream_ && bytesWritten_ - writebackStarted_ >= kWritebackStep) {
    // Only a start: errors show at the final sync.
    ::sync_file_range(descriptor_, static_cast<off_t>(writebackStarted_),
                      static_cast<off_t>(bytesWritten_ - writebackStarted_),
                      SYNC_FILE_RANGE_WRITE);
    writebackStarted_ = bytesWritten_;
  }
  return true;
}

bool OutputFile::RewriteAt(std::uint64_t offset, const void* data, std::size_t size) {
  if (descriptor_ < 0 || failed_ || stream_ || offset > bytesWritten_ ||
      size > bytesWritten_ - offset) {
    failed_ = true;
    return false;
  }
  if (WriteAll(descriptor_, static_cast<const char*>(data), size, offset) < size) {
    failed_ = true;
    return false;
  }
  return true;
}

namespace {
std::atomic<AfterSyncHook> g_afterSync{nullptr};
}  // namespace

AfterSyncHook SetAfterSyncHookForTests(AfterSyncHook hook) { return g_afterSync.exchange(hook); }

bool OutputFile::Publish(const std::function<bool()>& stopRequested) {
  // The data reach the disk before the name does, so that a crash right after the
  // rename cannot leave an empty file in place of an earlier result.
  if (::fdatasync(descriptor_) != 0 && errno != EINVAL) {
    return false;
  }
  if (const AfterSyncHook hook = g_afterSync.load()) {
    hook();
  }
  if (temporaryName_.empty()) {
    const int descriptor = descriptor_;
    const auto link = [descriptor](const std::string& name) {
      return LinkAnonymous(descriptor, name);
    };
    if (!MakeTemporaryName(FolderOf(targetName_), link, temporaryName_, registrySlot_)) {
      return false;
    }
  }
  // A second descriptor of the same open file keeps its lock up to the rename, while the
  // first is closed to learn of late write errors (network file systems report them there).
  heldBy_ = ::fcntl(descriptor_, F_DUPFD_CLOEXEC, 3);
  if (heldBy_ < 0) {
    return false;
  }
  const int closed = ::close(descriptor_);
  descriptor_ = -1;
  if (closed != 0 && errno != EINTR) {
    return false;
  }
  // The sync may take long; a stop asked for meanwhile is honoured up to the rename.
  if (stopRequested && stopRequested()) {
    return false;
  }
  if (::rename(temporaryName_.c_str(), targetName_.c_str()) != 0) {
    return false;
  }
  // In place: nothing left for the handlers or the destructor to remove.
  temporaryName_.clear();
  return true;
}

bool OutputFile::Commit(const std::function<bool()>& stopRequested) {
  if (descriptor_ < 0) {
    return false;
  }
  bool ok = !failed_;
  if (stream_) {
    if (::close(descriptor_) != 0 && errno != EINTR) {
      ok = false;
    }
    descriptor_ = -1;
  } else if (ok) {
    ok = Publish(stopRequested);
  }
  failed_ = !ok;
  Discard();
  return ok;
}

std::string OutputFile::UnfinishedPath() const {
  if (descriptor_ < 0) {
    return std::string();
  }
  return temporaryName_.empty() ? "/proc/self/fd/" + std::to_string(descriptor_)
                                : temporaryName_;
}

bool WritesOnto(const std::string& target, const std::string& other) {
  struct stat otherStatus {};
  if (target.empty() || ::stat(other.c_str(), &otherStatus) != 0) {
    return false;
  }
  std::string file;
  int streamDescriptor = -1;
  if (!ResolveTarget(target, file, streamDescriptor)) {
    return false;
  }
  struct stat targetStatus {};
  const int found = streamDescriptor >= 0 ? ::fstat(streamDescriptor, &targetStatus)
                                          : ::stat(file.c_str(), &targetStatus);
  return found == 0 && targetStatus.st_dev == otherStatus.st_dev &&
         targetStatus.st_ino == otherStatus.st_ino;
}

}  // namespace palvick

namespace palvick {

ScratchFile::~ScratchFile() {
  if (descriptor_ >= 0) {
    ::close(descriptor_);
  }
}

bool ScratchFile::OpenIn(const std::string& folder) {
  descriptor_ = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (descriptor_ < 0) {
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      return false;
    }
    std::string name;
    int slot = -1;
    const auto create = [this](const std::string& candidate) {
      descriptor_ = CreateLocked(candidate, O_RDWR, 0600);
      return descriptor_ >= 0;
    };
    if (!MakeTemporaryName(folder, create, name, slot)) {
      return false;
    }
    // Open, the file needs no name: the kernel removes it with the last descriptor.
    ::unlink(name.c_str());
    ForgetTemporaryName(slot);
  }
  folder_ = folder;
  return true;
}

bool ScratchFile::Open(const std::string& beside) {
  if (descriptor_ >= 0) {
    return false;
  }
  std::string target;
  int streamDescriptor = -1;
  if (!beside.empty() && ResolveTarget(beside, target, streamDescriptor) && streamDescriptor < 0) {
    struct stat status {};
    const bool stream = ::stat(target.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
    if (!stream && OpenIn(FolderOf(target))) {
      return true;
    }
  }
  const char* tmpdir = std::getenv("TMPDIR");
  std::string folder = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  if (folder.back() != '/') {
    folder += '/';
  }
  return OpenIn(folder);
}

}  // namespace palvick
