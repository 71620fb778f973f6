#include "formats/geosoft/GeosoftBlocks.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>

#include "formats/LittleEndian.h"
#include "platform/MemoryStatus.h"

namespace palvick {

namespace {

// Compression types of the directory. Both hold zlib streams in every file seen.
constexpr std::int32_t kZlib = 1;
constexpr std::int32_t kZlibAsLzrw1 = 2;

// Deflate's best ratio: a 258-byte match in 2 bits. No block of c compressed bytes
// inflates to more than c * 1032.
constexpr std::uint64_t kMostInflation = 1032;

// Compressed bytes read at a time.
constexpr std::uint64_t kChunkBytes = 256 * 1024;

bool ReadExactly(const IByteSource& bytes, std::uint64_t offset, std::span<std::uint8_t> into) {
  return bytes.ReadAt(offset, into) == into.size();
}

}  // namespace

std::unique_ptr<GeosoftBlocks> GeosoftBlocks::Open(const IByteSource& bytes,
                                                   std::uint64_t vectorBytes,
                                                   std::uint32_t vectors) {
  const std::uint64_t size = bytes.Size();
  std::uint8_t head[kGeosoftBlockDirectoryHead];
  if (vectorBytes == 0 || vectors == 0 ||
      !ReadExactly(bytes, kGeosoftBlockDirectoryOffset, head)) {
    return nullptr;
  }
  const auto signature = LoadLE<std::uint32_t>(head, 0);
  const auto compression = LoadLE<std::int32_t>(head, 4);
  const auto count = LoadLE<std::int32_t>(head, 8);
  const auto perBlock = LoadLE<std::int32_t>(head, 12);
  if (signature != kGeosoftBlockSignature ||
      (compression != kZlib && compression != kZlibAsLzrw1) || count < 1 || perBlock < 1) {
    return nullptr;
  }
  // NB = ceil(NV / VPB): every vector in a block, and no block without one.
  const std::uint64_t nb = static_cast<std::uint64_t>(count);
  const std::uint64_t vpb = static_cast<std::uint64_t>(perBlock);
  if (nb != (std::uint64_t{vectors} + vpb - 1) / vpb) {
    return nullptr;
  }
  // nb <= vectors < 2^32, so the directory's size cannot overflow.
  const std::uint64_t arrays = 12 * nb;
  const std::uint64_t dataStart = kGeosoftBlockDirectoryOffset + kGeosoftBlockDirectoryHead + arrays;
  if (dataStart > size) {
    return nullptr;
  }
  std::vector<std::uint8_t> table(static_cast<std::size_t>(arrays));
  if (!ReadExactly(bytes, kGeosoftBlockDirectoryOffset + kGeosoftBlockDirectoryHead, table)) {
    return nullptr;
  }
  std::vector<GeosoftBlockExtent> extents(static_cast<std::size_t>(nb));
  for (std::size_t b = 0; b < extents.size(); ++b) {
    const auto offset = LoadLE<std::int64_t>(table, 8 * b);
    const auto blockSize = LoadLE<std::int32_t>(table, 8 * extents.size() + 4 * b);
    // A block never written has offset and size -1; any negative value is refused alike.
    if (offset < 0 || blockSize < 0) {
      return nullptr;
    }
    const GeosoftBlockExtent extent{static_cast<std::uint64_t>(offset),
                                    static_cast<std::uint64_t>(blockSize)};
    if (extent.offset < dataStart || extent.size <= kGeosoftBlockPrefixSize ||
        extent.offset > size || extent.size > size - extent.offset) {
      return nullptr;
    }
    const std::uint64_t held = std::min<std::uint64_t>(vpb, vectors - b * vpb);
    // held * vectorBytes may exceed 64 bits only for a block far beyond any file.
    const std::uint64_t most = (extent.size - kGeosoftBlockPrefixSize) * kMostInflation;
    if (vectorBytes > most / held) {
      return nullptr;
    }
    extents[b] = extent;
  }
  return std::unique_ptr<GeosoftBlocks>(new GeosoftBlocks(
      bytes, vectorBytes, vectors, static_cast<std::uint32_t>(vpb), std::move(extents)));
}

GeosoftBlocks::GeosoftBlocks(const IByteSource& bytes, std::uint64_t vectorBytes,
                             std::uint32_t vectors, std::uint32_t vectorsPerBlock,
                             std::vector<GeosoftBlockExtent> extents)
    : bytes_(bytes),
      vectorBytes_(vectorBytes),
      vectors_(vectors),
      vectorsPerBlock_(vectorsPerBlock),
      extents_(std::move(extents)),
      stream_(std::make_unique<z_stream>()) {}

GeosoftBlocks::~GeosoftBlocks() {
  if (streamReady_) {
    inflateEnd(stream_.get());
  }
}

std::uint32_t GeosoftBlocks::VectorsIn(std::uint32_t block) const {
  const std::uint64_t first = std::uint64_t{block} * vectorsPerBlock_;
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(vectorsPerBlock_, vectors_ - first));
}

std::span<const std::uint8_t> GeosoftBlocks::Inflate(std::uint32_t block) {
  if (block >= extents_.size()) {
    return {};
  }
  const std::uint64_t wanted = std::uint64_t{VectorsIn(block)} * vectorBytes_;
  if (current_ != block) {
    current_ = -1;
    if (!InflateInto(block, Capacity(block))) {
      return {};
    }
    current_ = block;
  }
  return std::span<const std::uint8_t>(inflated_.get(), static_cast<std::size_t>(wanted));
}

std::uint64_t GeosoftBlocks::Capacity(std::uint32_t block) const {
  const std::uint64_t wanted = std::uint64_t{VectorsIn(block)} * vectorBytes_;
  // Room for the padded last block too, when its compressed size allows it.
  const std::uint64_t padded = std::uint64_t{vectorsPerBlock_} * vectorBytes_;
  const std::uint64_t most = (extents_[block].size - kGeosoftBlockPrefixSize) * kMostInflation;
  return padded / vectorsPerBlock_ == vectorBytes_ && padded <= most ? padded : wanted;
}

std::uint64_t GeosoftBlocks::LargestBlockBytes() const {
  std::uint64_t largest = 0;
  for (std::uint32_t b = 0; b < BlockCount(); ++b) {
    largest = std::max(largest, Capacity(b));
  }
  return largest;
}

bool GeosoftBlocks::ReserveInflated() {
  const std::uint64_t largest = LargestBlockBytes();
  const std::uint64_t available = AvailablePhysicalMemory();
  if (largest > inflatedCapacity_ && available != 0 && largest > available) {
    return false;
  }
  return Reserve(largest);
}

bool GeosoftBlocks::Reserve(std::uint64_t capacity) {
  if (inflatedCapacity_ >= capacity) {
    return true;
  }
  if (capacity > std::numeric_limits<std::size_t>::max()) {
    return false;
  }
  inflated_.reset();
  inflatedCapacity_ = 0;
  // Not filled: the pages are taken as the block is inflated into them.
  inflated_.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(capacity)]);
  if (inflated_ == nullptr) {
    return false;
  }
  inflatedCapacity_ = capacity;
  return true;
}

bool GeosoftBlocks::InflateInto(std::uint32_t block, std::uint64_t capacity) {
  const std::uint64_t wanted = std::uint64_t{VectorsIn(block)} * vectorBytes_;
  if (capacity > std::numeric_limits<std::size_t>::max() ||
      capacity > std::numeric_limits<uInt>::max()) {
    return false;
  }
  if (!Reserve(capacity)) {
    return false;
  }
  try {
    if (compressed_.empty()) {
      compressed_.resize(static_cast<std::size_t>(kChunkBytes));
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  z_stream& z = *stream_;
  if (!streamReady_) {
    z = z_stream{};
    if (inflateInit(&z) != Z_OK) {
      return false;
    }
    streamReady_ = true;
  } else if (inflateReset(&z) != Z_OK) {
    return false;
  }
  // Input left over from the block before (its bytes after the stream's end, or where
  // it failed) is not this block's.
  z.next_in = nullptr;
  z.avail_in = 0;
  z.next_out = inflated_.get();
  z.avail_out = static_cast<uInt>(capacity);

  const GeosoftBlockExtent& extent = extents_[block];
  std::uint64_t offset = extent.offset + kGeosoftBlockPrefixSize;
  std::uint64_t left = extent.size - kGeosoftBlockPrefixSize;
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    if (z.avail_in == 0) {
      if (left == 0) {
        return false;  // the stream does not end within its block
      }
      const auto chunk = std::span<std::uint8_t>(compressed_).first(
          static_cast<std::size_t>(std::min(left, kChunkBytes)));
      if (!ReadExactly(bytes_, offset, chunk)) {
        return false;
      }
      offset += chunk.size();
      left -= chunk.size();
      z.next_in = chunk.data();
      z.avail_in = static_cast<uInt>(chunk.size());
    }
    status = inflate(&z, Z_NO_FLUSH);
    // Z_BUF_ERROR with output room left means input ran out: read more. With no room
    // left, the block holds more than its vectors.
    if (status == Z_BUF_ERROR && z.avail_out > 0) {
      status = Z_OK;
    }
    if (status != Z_OK && status != Z_STREAM_END) {
      return false;
    }
  }
  const std::uint64_t produced = capacity - z.avail_out;
  return produced == wanted || produced == std::uint64_t{vectorsPerBlock_} * vectorBytes_;
}

}  // namespace palvick
