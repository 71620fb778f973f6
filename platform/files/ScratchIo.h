// Reading and writing a scratch file at an offset, whole or not at all: a short read
// (the file shorter than what was written to it) or a short write (the disk full) is an
// error, thrown as ScratchError naming what failed. Safe on several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

namespace palvick::spectral {

// A scratch file that could not be read or written; what() says which and why.
class ScratchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

void ReadScratch(int descriptor, void* data, std::size_t size, std::uint64_t offset);
void WriteScratch(int descriptor, const void* data, std::size_t size, std::uint64_t offset);

// A piece of memory one contiguous range of the file is gathered from or scattered into.
struct ScratchPiece {
  void* data;
  std::size_t size;
};

// The pieces, in order, from (into) the file's bytes from offset on, as one contiguous
// range: a few system calls for many pieces.
void ReadScratchPieces(int descriptor, std::span<const ScratchPiece> pieces, std::uint64_t offset);
void WriteScratchPieces(int descriptor, std::span<const ScratchPiece> pieces, std::uint64_t offset);

}  // namespace palvick::spectral
