#include "platform/files/OutputFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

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

constexpr std::string_view kTemporaryPrefix = ".pvk";
constexpr char kTemporaryLetters[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t kHostTagLength = 4;
constexpr std::size_t kRandomLength = 6;

// Four letters standing for this machine's name, so that a folder shared over the
// network never has one machine take another's live process for a dead one.
std::string HostTag() {
  char host[256] = {};
  (void)::gethostname(host, sizeof host - 1);
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (const char* c = host; *c != '\0'; ++c) {
    hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
  }
  static constexpr char kTagLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string tag;
  for (std::size_t k = 0; k < kHostTagLength; ++k) {
    tag += kTagLetters[hash % (sizeof kTagLetters - 1)];
    hash /= sizeof kTagLetters - 1;
  }
  return tag;
}

// The process that made a temporary name of this machine, or 0 when name is not one.
pid_t MakerOf(std::string_view name, std::string_view hostTag) {
  if (!name.starts_with(kTemporaryPrefix)) {
    return 0;
  }
  name.remove_prefix(kTemporaryPrefix.size());
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  const std::size_t digits = static_cast<std::size_t>(end - name.data());
  if (error != std::errc() || pid <= 0 || name.front() == '0' ||
      name.size() != digits + 1 + kHostTagLength + 1 + kRandomLength) {
    return 0;
  }
  name.remove_prefix(digits);
  if (name.front() != '-' || name.substr(1, kHostTagLength) != hostTag ||
      name[1 + kHostTagLength] != '-') {
    return 0;
  }
  for (const char c : name.substr(2 + kHostTagLength)) {
    if (std::string_view(kTemporaryLetters).find(c) == std::string_view::npos) {
      return 0;
    }
  }
  return pid;
}

}  // namespace

std::string TemporaryNameIn(const std::string& folder) {
  static const std::string hostTag = HostTag();
  std::random_device entropy;
  std::uint64_t bits = (static_cast<std::uint64_t>(entropy()) << 32) ^ entropy();
  std::string name = folder;
  name.append(kTemporaryPrefix).append(std::to_string(::getpid()));
  name.append("-").append(hostTag).append("-");
  for (std::size_t i = 0; i < kRandomLength; ++i) {
    name += kTemporaryLetters[bits % (sizeof kTemporaryLetters - 1)];
    bits /= sizeof kTemporaryLetters - 1;
  }
  return name;
}

void RemoveStaleTemporaryFiles(const std::string& folder) {
  static const std::string hostTag = HostTag();
  DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
  if (listing == nullptr) {
    return;
  }
  const uid_t user = ::geteuid();
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(listing)) {
    const pid_t maker = MakerOf(entry->d_name, hostTag);
    if (maker == 0 || maker == self || ::kill(maker, 0) == 0 || errno != ESRCH) {
      continue;
    }
    struct stat status {};
    if (::fstatat(::dirfd(listing), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(status.st_mode) && status.st_uid == user) {
      (void)::unlinkat(::dirfd(listing), entry->d_name, 0);
    }
  }
  ::closedir(listing);
}

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard() {
  if (descriptor_ >= 0) {
    ::close(descriptor_);
    descriptor_ = -1;
  }
  if (!temporaryName_.empty()) {
    ::unlink(temporaryName_.c_str());
    temporaryName_.clear();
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
      descriptor_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      createError = descriptor_ >= 0 ? 0 : errno;
      return descriptor_ >= 0;
    };
    if (!MakeTemporaryName(folder, create, temporaryName_, registrySlot_)) {
      return FileOutcome::OfErrno(createError != 0 ? createError : EEXIST);
    }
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

bool OutputFile::Publish(const std::function<bool()>& stopRequested) {
  // The data reach the disk before the name does, so that a crash right after the
  // rename cannot leave an empty file in place of an earlier result.
  if (::fdatasync(descriptor_) != 0 && errno != EINVAL) {
    return false;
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
      descriptor_ = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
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
