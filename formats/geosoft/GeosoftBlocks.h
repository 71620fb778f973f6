// The blocks of a compressed Geosoft grid (ES = element size + 1024): the block directory
// after the header, and one block inflated at a time as the vectors stream.
//
// The directory, at offset 512, little-endian:
//   u32 signature 0xF8E7D8C7, i32 compression, i32 NB blocks, i32 VPB vectors per block,
//   i64 OB[NB] file offset of each block, i32 CBS[NB] bytes of each block.
// A block is a 16-byte prefix, then one zlib stream of VPB vectors; the last block holds
// the vectors left, padded to VPB or not, as writers differ. The published description
// names compression 1 zlib and 2 "LZRW1", but every file seen holds zlib streams under
// type 2 as well, so both are inflated and any stream that is not zlib is refused.
//
// Nothing in the directory is trusted: it is checked against the file's size and the
// grid's shape before it sizes anything, and every block against its expected size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/files/ByteSource.h"

struct z_stream_s;

namespace palvick {

inline constexpr std::uint64_t kGeosoftBlockDirectoryOffset = 512;
inline constexpr std::uint32_t kGeosoftBlockSignature = 0xF8E7D8C7u;
inline constexpr std::uint64_t kGeosoftBlockPrefixSize = 16;
// Bytes of the directory before its two arrays.
inline constexpr std::uint64_t kGeosoftBlockDirectoryHead = 16;

struct GeosoftBlockExtent {
  std::uint64_t offset = 0;  // in the file, the block's prefix first
  std::uint64_t size = 0;    // prefix included
};

class GeosoftBlocks {
 public:
  // The directory of a grid of `vectors` vectors of vectorBytes bytes each. Null when it
  // is unusable: cut short, a signature or compression not known, a block count that
  // does not fit VPB and the vector count, a block outside the file, over the directory
  // or never written (offset and size -1), or a block too small to inflate to its
  // vectors (zlib gives at most 1032 bytes a compressed byte).
  static std::unique_ptr<GeosoftBlocks> Open(const IByteSource& bytes, std::uint64_t vectorBytes,
                                             std::uint32_t vectors);
  ~GeosoftBlocks();
  GeosoftBlocks(const GeosoftBlocks&) = delete;
  GeosoftBlocks& operator=(const GeosoftBlocks&) = delete;

  std::uint32_t VectorsPerBlock() const { return vectorsPerBlock_; }
  std::uint32_t BlockCount() const { return static_cast<std::uint32_t>(extents_.size()); }
  std::uint32_t BlockOf(std::uint32_t vector) const { return vector / vectorsPerBlock_; }
  // Vectors held by block b: VectorsPerBlock(), fewer in the last.
  std::uint32_t VectorsIn(std::uint32_t block) const;
  const GeosoftBlockExtent& Extent(std::uint32_t block) const { return extents_[block]; }

  // The vectors of block b (VectorsIn(b) * vectorBytes bytes), inflated into the one
  // buffer this object owns and valid until the next call; a block asked for twice in a
  // row is inflated once. Empty when the block cannot be read, is no zlib stream, or
  // inflates to any size but its vectors' (or, for the last block, VPB vectors').
  std::span<const std::uint8_t> Inflate(std::uint32_t block);

  // The bytes the largest block inflates into.
  std::uint64_t LargestBlockBytes() const;
  // Takes the memory the largest block inflates into, at once rather than when a block
  // is first read; false when it cannot be had (more than the memory available, or
  // refused).
  bool ReserveInflated();

 private:
  // Bytes block b is inflated into: its vectors, or VPB vectors for a padded last block.
  std::uint64_t Capacity(std::uint32_t block) const;
  GeosoftBlocks(const IByteSource& bytes, std::uint64_t vectorBytes, std::uint32_t vectors,
                std::uint32_t vectorsPerBlock, std::vector<GeosoftBlockExtent> extents);
  bool InflateInto(std::uint32_t block, std::uint64_t capacity);
  bool Reserve(std::uint64_t capacity);

  const IByteSource& bytes_;
  std::uint64_t vectorBytes_;
  std::uint32_t vectors_;
  std::uint32_t vectorsPerBlock_;
  std::vector<GeosoftBlockExtent> extents_;
  std::unique_ptr<z_stream_s> stream_;
  bool streamReady_ = false;
  std::vector<std::uint8_t> compressed_;  // a chunk of the block being inflated
  std::unique_ptr<std::uint8_t[]> inflated_;  // the current block
  std::uint64_t inflatedCapacity_ = 0;
  std::int64_t current_ = -1;
};

}  // namespace palvick
