// Reading and writing a scratch file at an offset, whole or not at all: a short read
// (the file shorter than what was written to it) or a short write (the disk full) is an
// error, thrown as std::runtime_error naming what failed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace palvick::spectral {

void ReadScratch(int descriptor, void* data, std::size_t size, std::uint64_t offset);
void WriteScratch(int descriptor, const void* data, std::size_t size, std::uint64_t offset);

}  // namespace palvick::spectral
