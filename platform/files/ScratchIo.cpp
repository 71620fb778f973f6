/*
 * Transfers a byte range between memory and a file descriptor at explicit offsets, looping until
 * the whole range is done or throwing ScratchError. One pair of functions serves a single buffer;
 * the other hands preadv or pwritev to MovePieces, which loops over a list of buffers. No call
 * uses or moves the descriptor's own file position, so threads sharing it do not disturb each
 * other's place. After a throw, part of the range may already have been transferred.
 */
#include "platform/files/ScratchIo.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <vector>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace palvick::spectral {

namespace {

// The cause is read from errno, so a caller whose system call returned 0, which sets none, stores
// a value there first.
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
    // A short read is carried on: after 4096 of 10000 bytes, the next call asks for 5904 at offset
    // + 4096.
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
      // A write of zero bytes leaves errno alone, and the message would otherwise quote some older
      // failure.
      if (put == 0) {
        errno = ENOSPC;
      }
      ScratchFailed("writing");
    }
    done += static_cast<std::size_t>(put);
  }
}

namespace {

// Moves the pieces through move(iov, count, offset) (preadv or pwritev), as many at a call
// as the system takes, carrying on after a short transfer from where it stopped.
template <typename Move>
void MovePieces(std::span<const ScratchPiece> pieces, std::uint64_t offset, Move move,
                const char* what, int endErrno) {
  constexpr std::size_t kMostAtOnce = IOV_MAX;
  std::vector<iovec> vectors(std::min(pieces.size(), kMostAtOnce));
  std::size_t next = 0;       // the first piece not wholly moved
  std::size_t doneInNext = 0;  // bytes of it already moved
  while (next < pieces.size()) {
    std::size_t count = 0;
    std::size_t asked = 0;
    for (std::size_t k = next; k < pieces.size() && count < kMostAtOnce; ++k, ++count) {
      const std::size_t skip = k == next ? doneInNext : 0;
      vectors[count] = {static_cast<char*>(pieces[k].data) + skip, pieces[k].size - skip};
      asked += pieces[k].size - skip;
    }
    if (asked == 0) {
      return;  // only empty pieces left
    }
    const ssize_t moved = move(vectors.data(), static_cast<int>(count), static_cast<off_t>(offset));
    if (moved < 0 && errno == EINTR) {
      continue;
    }
    if (moved <= 0) {
      if (moved == 0) {
        errno = endErrno;
      }
      ScratchFailed(what);
    }
    offset += static_cast<std::uint64_t>(moved);
    std::size_t left = static_cast<std::size_t>(moved);
    // Steps over the moved bytes: with pieces of 10, 0 and 6 bytes and 12 moved, the first two are
    // finished and next stops at the third with doneInNext 2. The second condition passes empty
    // pieces once left is 0, so next rests on a piece with bytes to move or on the end.
    while (left > 0 || (next < pieces.size() && pieces[next].size == doneInNext)) {
      const std::size_t rest = pieces[next].size - doneInNext;
      if (left >= rest) {
        left -= rest;
        ++next;
        doneInNext = 0;
      } else {
        doneInNext += left;
        left = 0;
      }
    }
  }
}

}  // namespace

void ReadScratchPieces(int descriptor, std::span<const ScratchPiece> pieces, std::uint64_t offset) {
  MovePieces(
      pieces, offset,
      [descriptor](const iovec* vectors, int count, off_t at) { return ::preadv(descriptor, vectors, count, at); },
      "reading", EIO);
}

void WriteScratchPieces(int descriptor, std::span<const ScratchPiece> pieces, std::uint64_t offset) {
  MovePieces(
      pieces, offset,
      [descriptor](const iovec* vectors, int count, off_t at) { return ::pwritev(descriptor, vectors, count, at); },
      "writing", ENOSPC);
}

}  // namespace palvick::spectral
