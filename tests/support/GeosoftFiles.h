// Geosoft grids of every element type, stored by rows or columns, plain or compressed,
// written by the tests themselves.
//
// The layout is spelled out here field by field, apart from the reader, so that a grid
// read back checks the reader against an independent description of the format. Header
// values are written as given: a test may write a header that contradicts its data.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/LittleEndian.h"

namespace palvick::testing {

inline constexpr std::size_t kGeosoftHeaderBytes = 512;
inline constexpr std::size_t kGeosoftDirectoryOffset = 512;

// Stored elements as little-endian bytes, vector by vector.
template <typename T>
std::vector<std::uint8_t> StoredElements(const std::vector<T>& elements) {
  std::vector<std::uint8_t> bytes(elements.size() * sizeof(T));
  for (std::size_t i = 0; i < elements.size(); ++i) {
    StoreLE<T>(bytes, i * sizeof(T), elements[i]);
  }
  return bytes;
}

struct GeosoftGrid {
  std::int32_t ES = 4;  // element size, without the compression flag
  std::int32_t SF = 2;
  std::int32_t NE = 0;
  std::int32_t NV = 0;
  std::int32_t KX = 1;
  double DE = 1.0;
  double DV = 1.0;
  double X0 = 0.0;
  double Y0 = 0.0;
  double ROT = 0.0;
  double ZBASE = 0.0;
  double ZMULT = 1.0;
  std::vector<std::uint8_t> data;  // the stored elements, vector by vector; any length

  // Compressed: ES + 1024, a block directory and one zlib stream a block.
  bool compressed = false;
  std::int32_t compression = 2;  // what every real file says
  std::int32_t vectorsPerBlock = 0;  // 0: floor(65536 / vector bytes), at least 1
  bool padLastBlock = false;         // fill the last block up to VPB vectors with 0xFF
};

// Where the directory's arrays lie in a compressed grid of nb blocks.
inline std::size_t GeosoftBlockOffsetAt(std::size_t block) { return 528 + 8 * block; }
inline std::size_t GeosoftBlockSizeAt(std::size_t nb, std::size_t block) {
  return 528 + 8 * nb + 4 * block;
}

// (vector::insert of a range trips a false array-bounds warning of GCC 12.)
inline void Append(std::vector<std::uint8_t>& to, std::span<const std::uint8_t> bytes) {
  const std::size_t at = to.size();
  to.resize(at + bytes.size());
  std::copy(bytes.begin(), bytes.end(), to.begin() + static_cast<std::ptrdiff_t>(at));
}

inline std::int32_t GeosoftVectorsPerBlock(const GeosoftGrid& g) {
  if (g.vectorsPerBlock > 0) {
    return g.vectorsPerBlock;
  }
  const std::int64_t vectorBytes = std::int64_t{g.ES} * g.NE;
  return static_cast<std::int32_t>(std::max<std::int64_t>(1, 65536 / vectorBytes));
}

inline std::vector<std::uint8_t> GeosoftBytes(const GeosoftGrid& g) {
  std::vector<std::uint8_t> bytes(kGeosoftHeaderBytes);
  StoreLE<std::int32_t>(bytes, 0, g.compressed ? g.ES + 1024 : g.ES);
  StoreLE<std::int32_t>(bytes, 4, g.SF);
  StoreLE<std::int32_t>(bytes, 8, g.NE);
  StoreLE<std::int32_t>(bytes, 12, g.NV);
  StoreLE<std::int32_t>(bytes, 16, g.KX);
  StoreLE<double>(bytes, 20, g.DE);
  StoreLE<double>(bytes, 28, g.DV);
  StoreLE<double>(bytes, 36, g.X0);
  StoreLE<double>(bytes, 44, g.Y0);
  StoreLE<double>(bytes, 52, g.ROT);
  StoreLE<double>(bytes, 60, g.ZBASE);
  StoreLE<double>(bytes, 68, g.ZMULT);
  if (!g.compressed) {
    Append(bytes, g.data);
    return bytes;
  }
  const std::size_t vectorBytes = static_cast<std::size_t>(g.ES) * g.NE;
  const std::size_t vpb = static_cast<std::size_t>(GeosoftVectorsPerBlock(g));
  const std::size_t nb = (static_cast<std::size_t>(g.NV) + vpb - 1) / vpb;
  std::vector<std::uint8_t> directory(16 + 12 * nb);
  StoreLE<std::uint32_t>(directory, 0, 0xF8E7D8C7u);
  StoreLE<std::int32_t>(directory, 4, g.compression);
  StoreLE<std::int32_t>(directory, 8, static_cast<std::int32_t>(nb));
  StoreLE<std::int32_t>(directory, 12, static_cast<std::int32_t>(vpb));
  std::vector<std::uint8_t> blocks;
  std::size_t next = kGeosoftHeaderBytes + directory.size();
  for (std::size_t b = 0; b < nb; ++b) {
    const std::size_t first = std::min(g.data.size(), b * vpb * vectorBytes);
    const std::size_t last = std::min(g.data.size(), (b + 1) * vpb * vectorBytes);
    std::vector<std::uint8_t> plain(g.data.begin() + first, g.data.begin() + last);
    if (g.padLastBlock) {
      plain.resize(vpb * vectorBytes, 0xFF);
    }
    uLongf packedSize = compressBound(static_cast<uLong>(plain.size()));
    std::vector<std::uint8_t> block(16 + packedSize);
    const std::uint32_t prefix[4] = {0xFEFF0E0Fu, 0x78563412u, 2, 1};
    for (int i = 0; i < 4; ++i) {
      StoreLE<std::uint32_t>(block, 4 * i, prefix[i]);
    }
    if (compress(block.data() + 16, &packedSize, plain.data(), static_cast<uLong>(plain.size())) !=
        Z_OK) {
      throw std::runtime_error("zlib compress failed");
    }
    block.resize(16 + packedSize);
    StoreLE<std::int64_t>(directory, 16 + 8 * b, static_cast<std::int64_t>(next));
    StoreLE<std::int32_t>(directory, 16 + 8 * nb + 4 * b, static_cast<std::int32_t>(block.size()));
    next += block.size();
    Append(blocks, block);
  }
  Append(bytes, directory);
  Append(bytes, blocks);
  return bytes;
}

}  // namespace palvick::testing
