#include "platform/files/ScratchIo.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace palvick::spectral {

namespace {

[[noreturn]] void ScratchFailed(const char* what) {
  throw ScratchError(std::string("Scratch file: ") + what +
                           " failed: " + std::strerror(errno));
}

}  // namespace

void ReadScratch(int descriptor, void* data, std::size_t size, std::uint64_t offset) {
  auto* bytes = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got =
        ::pread(descriptor, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      if (got == 0) {
        errno = EIO;  // the file is shorter than what was written to it
      }
      ScratchFailed("reading");
    }
    done += static_cast<std::size_t>(got);
  }
}

void WriteScratch(int descriptor, const void* data, std::size_t size, std::uint64_t offset) {
  const auto* bytes = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t put =
        ::pwrite(descriptor, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put <= 0) {
      if (put == 0) {
        errno = ENOSPC;
      }
      ScratchFailed("writing");
    }
    done += static_cast<std::size_t>(put);
  }
}

}  // namespace palvick::spectral
