#include "airyroot/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>

namespace palvick {

namespace {

// The folder part of a path, with its trailing slash ("" for the current folder).
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Creates a fresh file beside the target. The mode 0666 lets the kernel apply the umask
// (and a folder's default ACL) exactly as for a new file of that name.
int CreateTemporary(const std::string& target, std::string& name) {
  std::random_device entropy;
  std::mt19937_64 generator((static_cast<std::uint64_t>(entropy()) << 32) ^ entropy() ^
                            static_cast<std::uint64_t>(getpid()));
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  const std::string prefix = FolderOf(target) + "." + BaseOf(target) + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = prefix;
    for (int i = 0; i < 6; ++i) {
      candidate += kLetters[generator() % (sizeof kLetters - 1)];
    }
    const int descriptor =
        ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor >= 0) {
      name = std::move(candidate);
      return descriptor;
    }
    if (errno != EEXIST) {
      return -1;
    }
  }
  return -1;
}

}  // namespace

OutputFile::~OutputFile() {
  if (descriptor_ >= 0) {
    ::close(descriptor_);
  }
  if (!temporaryName_.empty()) {
    ::unlink(temporaryName_.c_str());
  }
}

bool OutputFile::Open(const std::string& targetName) {
  if (descriptor_ >= 0 || !temporaryName_.empty() || targetName.empty()) {
    return false;
  }
  // A link is followed, so that the file it names gets the result, as writing through
  // the name would do.
  std::string target = targetName;
  struct stat status {};
  const bool exists = ::stat(target.c_str(), &status) == 0;
  if (exists) {
    // Only a regular file is replaced; a folder, a device or a pipe in its place is an
    // output that cannot be opened. A file nobody may write is refused even where the
    // user could override it (root), as a write through the name would honour its mode.
    if (!S_ISREG(status.st_mode) || (status.st_mode & 0222) == 0 ||
        ::access(target.c_str(), W_OK) != 0) {
      return false;
    }
    struct stat linkStatus {};
    if (::lstat(target.c_str(), &linkStatus) == 0 && S_ISLNK(linkStatus.st_mode)) {
      char* resolved = ::realpath(target.c_str(), nullptr);
      if (resolved == nullptr) {
        return false;
      }
      target = resolved;
      std::free(resolved);
    }
  } else if (errno != ENOENT) {
    return false;
  }

  descriptor_ = CreateTemporary(target, temporaryName_);
  if (descriptor_ < 0) {
    temporaryName_.clear();
    return false;
  }
  if (exists) {
    // The result keeps the permissions and, where we may, the owner of the file it replaces.
    if ((status.st_uid != ::geteuid() || status.st_gid != ::getegid()) &&
        ::fchown(descriptor_, status.st_uid, status.st_gid) != 0) {
      // Not ours to give away: the replacement stays ours, as a new file would be.
    }
    if (::fchmod(descriptor_, status.st_mode & 07777) != 0) {
      ::close(descriptor_);
      descriptor_ = -1;
      ::unlink(temporaryName_.c_str());
      temporaryName_.clear();
      return false;
    }
  }
  targetName_ = std::move(target);
  failed_ = false;
  bytesWritten_ = 0;
  return true;
}

bool OutputFile::Write(const void* data, std::size_t size) {
  if (descriptor_ < 0 || failed_) {
    failed_ = true;
    return false;
  }
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(descriptor_, next, size);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      failed_ = true;
      return false;
    }
    if (written == 0) {
      failed_ = true;
      return false;
    }
    next += written;
    size -= static_cast<std::size_t>(written);
    bytesWritten_ += static_cast<std::uint64_t>(written);
  }
  return true;
}

bool OutputFile::Commit() {
  if (descriptor_ < 0) {
    return false;
  }
  bool ok = !failed_;
  // The data reach the disk before the name does, so that a crash right after the
  // rename cannot leave an empty file in place of an earlier result.
  if (ok && ::fdatasync(descriptor_) != 0 && errno != EINVAL) {
    ok = false;
  }
  if (::close(descriptor_) != 0 && errno != EINTR) {
    ok = false;
  }
  descriptor_ = -1;
  if (ok && ::rename(temporaryName_.c_str(), targetName_.c_str()) != 0) {
    ok = false;
  }
  if (ok) {
    temporaryName_.clear();
  } else {
    failed_ = true;
    ::unlink(temporaryName_.c_str());
    temporaryName_.clear();
  }
  return ok;
}

}  // namespace palvick
