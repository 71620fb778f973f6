/*
 * Serves positioned reads from a regular file or from memory behind one interface. OpenGridFile
 * opens a path and AdoptOpenFile takes a descriptor already open; both check with fstat that it is
 * a regular file before a FileByteSource becomes its owner and closes it on destruction. ReadAt
 * keeps no position between calls and reports an error only as a short count. MakeSpanSource wraps
 * bytes without copying them.
 */
#include "platform/files/ByteSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace palvick {

static_assert(sizeof(off_t) == 8, "grid files beyond 2 GiB need 64-bit file offsets");

namespace {

class FileByteSource final : public IByteSource {
 public:
  // Size, device and inode come from the fstat made at opening; later growth of the file does not
  // show in Size, though ReadAt can still reach it.
  FileByteSource(int fd, const struct stat& status)
      : fd_(fd),
        size_(static_cast<std::uint64_t>(status.st_size)),
        device_(static_cast<std::uint64_t>(status.st_dev)),
        inode_(static_cast<std::uint64_t>(status.st_ino)) {}
  ~FileByteSource() override { ::close(fd_); }
  FileByteSource(const FileByteSource&) = delete;
  FileByteSource& operator=(const FileByteSource&) = delete;

  std::uint64_t Size() const override { return size_; }

  // pread may deliver less than asked before the end of the file, so it goes on until
  // the end of the file or an error.
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> bytes) const override {
    constexpr auto kMostOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
    std::size_t done = 0;
    while (done < bytes.size()) {
      // offset + done has to fit off_t; subtracting on this side keeps the test itself from
      // wrapping.
      if (offset > kMostOffset - done) {
        break;
      }
      const ssize_t got = ::pread(fd_, bytes.data() + done, bytes.size() - done,
                                  static_cast<off_t>(offset + done));
      if (got > 0) {
        done += static_cast<std::size_t>(got);
      } else if (got < 0 && errno == EINTR) {
        continue;
      } else {
        // The end of the file (0) and a real error both stop here, and the bytes already read
        // still count.
        break;
      }
    }
    return done;
  }

  std::uint64_t Device() const override { return device_; }
  std::uint64_t Inode() const override { return inode_; }
  int Descriptor() const override { return fd_; }

 private:
  int fd_;
  std::uint64_t size_;
  std::uint64_t device_;
  std::uint64_t inode_;
};

class SpanByteSource final : public IByteSource {
 public:
  explicit SpanByteSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint64_t Size() const override { return bytes_.size(); }

  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> bytes) const override {
    // Past this test size() - from cannot wrap: with 10 bytes held, 4 asked at offset 8 give 2.
    if (offset >= bytes_.size()) {
      return 0;
    }
    const auto from = static_cast<std::size_t>(offset);
    const std::size_t count = std::min(bytes.size(), bytes_.size() - from);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(from), count, bytes.begin());
    return count;
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

}  // namespace

std::unique_ptr<IByteSource> OpenGridFile(const std::string& fileName, FileOutcome* outcome) {
  const auto refuse = [outcome](FileOutcome why) -> std::unique_ptr<IByteSource> {
    if (outcome != nullptr) {
      *outcome = std::move(why);
    }
    return nullptr;
  };
  // c_str() is read only up to the first NUL, so open would get a shorter name and might open
  // another file.
  if (fileName.find('\0') != std::string::npos) {
    return refuse(FileOutcome::OfErrno(ENOENT));
  }
  // Only regular files are grid files: a folder or a device fails like a missing file.
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; it changes nothing for
  // a regular file.
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return refuse(FileOutcome::OfErrno(errno));
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    // close may overwrite errno, so the reason is kept first.
    const int error = errno;
    ::close(fd);
    return refuse(FileOutcome::OfErrno(error));
  }
  if (!S_ISREG(status.st_mode)) {
    ::close(fd);
    return refuse(S_ISDIR(status.st_mode) ? FileOutcome::OfErrno(EISDIR)
                                          : FileOutcome::Refused("not a regular file"));
  }
  // Replaces whatever an outcome used for an earlier open still holds.
  if (outcome != nullptr) {
    *outcome = FileOutcome::Success();
  }
  return std::make_unique<FileByteSource>(fd, status);
}

std::unique_ptr<IByteSource> AdoptOpenFile(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<FileByteSource>(fd, status);
}

std::unique_ptr<IByteSource> MakeSpanSource(std::span<const std::uint8_t> bytes) {
  return std::make_unique<SpanByteSource>(bytes);
}

}  // namespace palvick
