// Compressed Geosoft grids: the block directory checked against the file and the grid's
// shape, and each block inflated to exactly its vectors.
#include "formats/geosoft/GeosoftBlocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formats/LittleEndian.h"
#include "tests/support/GeosoftFiles.h"

namespace palvick {
namespace {

using testing::GeosoftBlockOffsetAt;
using testing::GeosoftBlockSizeAt;

// NE 4 elements of 4 bytes, NV 7 vectors, 3 vectors a block: blocks of 3, 3 and 1.
constexpr std::int32_t kNE = 4;
constexpr std::int32_t kNV = 7;
constexpr std::uint64_t kVectorBytes = 16;

// The data is 4 * 7 * 4 = 112 bytes. Stepping by 7, which shares no factor with 256, makes them
// 112 different values even after the cast wraps, so a vector taken from the wrong place cannot
// compare equal.
testing::GeosoftGrid SevenVectors() {
  testing::GeosoftGrid g;
  g.NE = kNE;
  g.NV = kNV;
  g.compressed = true;
  g.vectorsPerBlock = 3;
  for (std::int32_t i = 0; i < kNE * kNV * 4; ++i) {
    g.data.push_back(static_cast<std::uint8_t>(i * 7 + 1));
  }
  return g;
}

// Cuts the expected bytes out of the uncompressed data: block 1 at 3 vectors a block is first 3,
// count 3, bytes 48 to 95. Nothing is clamped, so first + count must stay within the 7 vectors.
std::vector<std::uint8_t> VectorBytes(const testing::GeosoftGrid& g, std::uint32_t first,
                                      std::uint32_t count) {
  const auto begin = g.data.begin() + first * kVectorBytes;
  return std::vector<std::uint8_t>(begin, begin + count * kVectorBytes);
}

// The bytes of a file in memory.
class SpanBytes : public IByteSource {
 public:
  explicit SpanBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  // Gives a short count at the end of the data: 16 bytes asked for at offset 590 of 600 give 10.
  // The offset is tested first because size() - offset would wrap around past the end.
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const override {
    if (offset >= bytes_.size()) {
      return 0;
    }
    const auto n = std::min<std::size_t>(into.size(), bytes_.size() - offset);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), n, into.begin());
    return n;
  }

 private:
  // A view, not a copy: the vector behind it must outlive this object.
  std::span<const std::uint8_t> bytes_;
};

std::unique_ptr<IByteSource> SpanSource(std::span<const std::uint8_t> bytes) {
  return std::make_unique<SpanBytes>(bytes);
}

std::vector<std::uint8_t> AsVector(std::span<const std::uint8_t> bytes) {
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

TEST(GeosoftBlocksTest, EveryBlockInflatesToItsVectors) {
  struct Case {
    const char* what;
    std::int32_t vectorsPerBlock;
    bool padLastBlock;
    std::int32_t compression;
  };
  const Case cases[] = {
      {"last block short", 3, false, 2},
      {"last block padded", 3, true, 2},
      {"compression type 1", 3, false, 1},
      {"one block", 7, false, 2},
      {"one vector a block", 1, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::GeosoftGrid g = SevenVectors();
    g.vectorsPerBlock = c.vectorsPerBlock;
    g.padLastBlock = c.padLastBlock;
    g.compression = c.compression;
    const auto file = testing::GeosoftBytes(g);
    const auto bytes = SpanSource(file);
    auto blocks = GeosoftBlocks::Open(*bytes, kVectorBytes, kNV);
    ASSERT_NE(blocks, nullptr);
    const auto vpb = static_cast<std::uint32_t>(c.vectorsPerBlock);
    EXPECT_EQ(blocks->VectorsPerBlock(), vpb);
    // Rounded up, so a partly filled last block counts: 7 vectors make (7 + 2) / 3 = 3 blocks of
    // 3, (7 + 6) / 7 = 1 block of 7, and 7 blocks of 1.
    EXPECT_EQ(blocks->BlockCount(), (kNV + vpb - 1) / vpb);
    EXPECT_EQ(blocks->BlockOf(kNV - 1), blocks->BlockCount() - 1);
    // Backwards, and each block twice: the buffer follows the block asked for.
    for (std::uint32_t b = blocks->BlockCount(); b-- > 0;) {
      const std::uint32_t first = b * vpb;
      // The last block of 3 starts at vector 6 and holds min(3, 7 - 6) = 1. The expectation is the
      // same for a padded file, so padding must not reach the caller.
      const std::uint32_t held = std::min<std::uint32_t>(vpb, kNV - first);
      EXPECT_EQ(blocks->VectorsIn(b), held);
      EXPECT_EQ(AsVector(blocks->Inflate(b)), VectorBytes(g, first, held)) << b;
      EXPECT_EQ(AsVector(blocks->Inflate(b)), VectorBytes(g, first, held)) << b;
    }
  }
}

TEST(GeosoftBlocksTest, ADirectoryThatCannotBeTrustedIsRefused) {
  // Block count of the valid file, 7 vectors by 3 rounded up. GeosoftBlockSizeAt needs it, as the
  // place of the sizes in the directory depends on it.
  const std::size_t nb = 3;
  // Returns the change instead of making it, so the table can hold it; offset and value are
  // captured by copy because these parameters are gone when the change runs.
  const auto set32 = [](std::size_t offset, std::int32_t value) {
    return [=](std::vector<std::uint8_t>& f) { StoreLE<std::int32_t>(f, offset, value); };
  };
  const auto set64 = [](std::size_t offset, std::int64_t value) {
    return [=](std::vector<std::uint8_t>& f) { StoreLE<std::int64_t>(f, offset, value); };
  };
  const auto cut = [](std::size_t size) {
    return [=](std::vector<std::uint8_t>& f) { f.resize(size); };
  };
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> change;
  };
  const Case cases[] = {
      {"no directory", cut(512)},
      {"cut inside the directory's head", cut(520)},
      {"cut inside the block sizes", cut(GeosoftBlockSizeAt(nb, 2) + 3)},
      {"cut inside the last block", [](auto& f) { f.pop_back(); }},
      {"signature", [](auto& f) { f[515] ^= 0x01; }},
      {"compression 0", set32(516, 0)},
      {"compression 3", set32(516, 3)},
      {"no blocks", set32(520, 0)},
      {"fewer blocks than the vectors need", set32(520, 2)},
      {"more blocks than the vectors need", set32(520, 4)},
      {"no vectors a block", set32(524, 0)},
      {"negative vectors a block", set32(524, -3)},
      {"never written", [&](auto& f) {
         set64(GeosoftBlockOffsetAt(1), -1)(f);
         set32(GeosoftBlockSizeAt(nb, 1), -1)(f);
       }},
      {"offset beyond the file", set64(GeosoftBlockOffsetAt(2), 1 << 20)},
      {"offset inside the header", set64(GeosoftBlockOffsetAt(0), 100)},
      {"offset inside the directory", set64(GeosoftBlockOffsetAt(0), 530)},
      {"negative offset", set64(GeosoftBlockOffsetAt(1), -600)},
      {"size beyond the file", set32(GeosoftBlockSizeAt(nb, 2), 1 << 20)},
      {"size of the prefix only", set32(GeosoftBlockSizeAt(nb, 0), 16)},
      {"negative size", set32(GeosoftBlockSizeAt(nb, 0), -20)},
  };
  const auto valid = testing::GeosoftBytes(SevenVectors());
  // The unchanged file has to open first; otherwise a refusal below could come from something
  // other than the change under test.
  ASSERT_NE(GeosoftBlocks::Open(*SpanSource(valid), kVectorBytes, kNV), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto file = valid;
    c.change(file);
    EXPECT_EQ(GeosoftBlocks::Open(*SpanSource(file), kVectorBytes, kNV), nullptr);
  }
}

// A block of a few compressed bytes cannot hold a long vector: refused before anything
// the size of the vector is allocated.
TEST(GeosoftBlocksTest, ABlockTooSmallForItsVectorsIsRefusedFromTheDirectory) {
  testing::GeosoftGrid g = SevenVectors();
  g.vectorsPerBlock = 7;
  const auto file = testing::GeosoftBytes(g);
  // One block holds the 7 vectors, so its compressed bytes follow 528 bytes of header and
  // directory head, one directory entry of 8 + 4 bytes and the block's 16-byte prefix.
  const std::uint64_t compressedBytes = file.size() - 528 - 12 - 16;
  const std::uint64_t most = compressedBytes * 1032;
  // Tests both sides of the bound of 1032 inflated bytes per compressed byte. most / 7 rounds
  // down, so 7 vectors of that size stay within most, and one byte more per vector exceeds it. The
  // first open succeeds although the block really inflates to 112 bytes: Open does not inflate it
  // to find out.
  EXPECT_NE(GeosoftBlocks::Open(*SpanSource(file), most / 7, kNV), nullptr);
  EXPECT_EQ(GeosoftBlocks::Open(*SpanSource(file), most / 7 + 1, kNV), nullptr);
}

TEST(GeosoftBlocksTest, ABlockThatDoesNotInflateToItsVectorsIsRefusedAlone) {
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> change;
    std::uint64_t vectorBytes;
    std::uint32_t bad;  // the block refused; the others still inflate
  };
  // Finds a block through the directory, so the cases need no fixed positions; the 16 they add
  // skips the block's prefix to reach the zlib stream.
  const auto blockStart = [](const std::vector<std::uint8_t>& f, std::size_t b) {
    return static_cast<std::size_t>(LoadLE<std::int64_t>(f, GeosoftBlockOffsetAt(b)));
  };
  const Case cases[] = {
      {"a byte of the zlib stream", [&](auto& f) { f[blockStart(f, 1) + 16 + 6] ^= 0x5A; },
       kVectorBytes, 1},
      {"not a zlib stream", [&](auto& f) { f[blockStart(f, 0) + 16] = 0x12; }, kVectorBytes, 0},
      {"stream longer than its block",
       [&](auto& f) {
         // Shortening the size in the directory by 5 ends the block before its stream does, and
         // leaves the offsets of the other blocks as they were.
         const std::size_t at = GeosoftBlockSizeAt(3, 1);
         StoreLE<std::int32_t>(f, at, LoadLE<std::int32_t>(f, at) - 5);
       },
       kVectorBytes, 1},
      // Read as vectors of 12 and of 20 bytes, the 16-byte vectors are too many bytes or
      // too few for every block; only the last one is then checked.
      {"more bytes than its vectors", [](auto&) {}, 12, 0},
      {"fewer bytes than its vectors", [](auto&) {}, 20, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto file = testing::GeosoftBytes(SevenVectors());
    c.change(file);
    const auto bytes = SpanSource(file);
    auto blocks = GeosoftBlocks::Open(*bytes, c.vectorBytes, kNV);
    ASSERT_NE(blocks, nullptr);
    EXPECT_TRUE(blocks->Inflate(c.bad).empty());
    // With 12 or 20 bytes a vector no block fits, for example 3 * 12 = 36 against 48 stored, so
    // the loop is kept to the real size. It also asks for good blocks after the bad one has
    // failed, which shows that a failure does not spoil later calls.
    if (c.vectorBytes == kVectorBytes) {
      for (std::uint32_t b = 0; b < blocks->BlockCount(); ++b) {
        EXPECT_EQ(blocks->Inflate(b).empty(), b == c.bad) << b;
      }
    }
  }
}

}  // namespace
}  // namespace palvick
