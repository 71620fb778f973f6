#include "formats/geosoft/GeosoftSource.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "formats/geosoft/GeosoftBlocks.h"
#include "formats/geosoft/GeosoftElements.h"
#include "formats/LittleEndian.h"

namespace palvick {

namespace {

constexpr std::uint64_t kHeaderBytes = kGeosoftDosHeaderSize;

// Whole vectors read at once when a band takes most of each (narrow grids are otherwise
// read one small read a row).
constexpr std::uint64_t kReadAheadBytes = std::uint64_t{1} << 20;

// The stored vectors of a grid, wherever they are.
class Vectors {
 public:
  virtual ~Vectors() = default;
  // Elements first .. first + count - 1 of vector v, valid until the next call. Empty
  // when the vector is missing (beyond the data, or in a block that failed); every later
  // vector is then missing too.
  virtual std::span<const std::uint8_t> Vector(std::uint64_t v, std::uint64_t first,
                                               std::uint64_t count) = 0;
};

// Vectors stored one after the other from dataOffset. A vector counts only when the
// file holds it whole, and one found short stays short.
class PlainVectors final : public Vectors {
 public:
  PlainVectors(const IByteSource& bytes, std::uint64_t dataOffset, std::uint64_t vectorBytes,
               std::uint64_t elementBytes, std::uint64_t vectors)
      : bytes_(bytes),
        dataOffset_(dataOffset),
        vectorBytes_(vectorBytes),
        elementBytes_(elementBytes),
        present_(bytes.Size() < dataOffset
                     ? 0
                     : std::min(vectors, (bytes.Size() - dataOffset) / vectorBytes)) {}

  std::span<const std::uint8_t> Vector(std::uint64_t v, std::uint64_t first,
                                       std::uint64_t count) override {
    if (v >= present_) {
      return {};
    }
    const std::uint64_t at = first * elementBytes_;
    const std::uint64_t length = count * elementBytes_;
    if (v < aheadFirst_ || v >= aheadFirst_ + aheadCount_) {
      if (2 * length < vectorBytes_ || vectorBytes_ > kReadAheadBytes) {
        // A small part of a long vector: only that part.
        if (!Read(dataOffset_ + v * vectorBytes_ + at, length, v)) {
          return {};
        }
        return std::span<const std::uint8_t>(buffer_.data(), static_cast<std::size_t>(length));
      }
      const std::uint64_t ahead =
          std::min(present_ - v, std::max<std::uint64_t>(1, kReadAheadBytes / vectorBytes_));
      aheadCount_ = 0;
      if (!Read(dataOffset_ + v * vectorBytes_, ahead * vectorBytes_, v)) {
        return {};
      }
      aheadFirst_ = v;
      aheadCount_ = ahead;
    }
    return std::span<const std::uint8_t>(buffer_)
        .subspan(static_cast<std::size_t>((v - aheadFirst_) * vectorBytes_ + at),
                 static_cast<std::size_t>(length));
  }

 private:
  // length bytes at offset into buffer_; a short read marks vector v and later missing.
  bool Read(std::uint64_t offset, std::uint64_t length, std::uint64_t v) {
    aheadCount_ = 0;
    try {
      buffer_.resize(static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
      present_ = v;
      return false;
    }
    if (bytes_.ReadAt(offset, buffer_) != length) {
      present_ = v;
      return false;
    }
    return true;
  }

  const IByteSource& bytes_;
  std::uint64_t dataOffset_;
  std::uint64_t vectorBytes_;
  std::uint64_t elementBytes_;
  std::uint64_t present_;  // vectors held whole
  std::vector<std::uint8_t> buffer_;
  std::uint64_t aheadFirst_ = 0;  // whole vectors in buffer_
  std::uint64_t aheadCount_ = 0;
};

// Vectors in zlib blocks, one block inflated at a time. A block that fails stays failed
// with every block after it, as a file cut short there.
class BlockVectors final : public Vectors {
 public:
  BlockVectors(std::unique_ptr<GeosoftBlocks> blocks, std::uint64_t vectorBytes,
               std::uint64_t elementBytes)
      : blocks_(std::move(blocks)), vectorBytes_(vectorBytes), elementBytes_(elementBytes) {}

  std::span<const std::uint8_t> Vector(std::uint64_t v, std::uint64_t first,
                                       std::uint64_t count) override {
    if (v >= failedFrom_) {
      return {};
    }
    const auto block = blocks_->BlockOf(static_cast<std::uint32_t>(v));
    const std::span<const std::uint8_t> inflated = blocks_->Inflate(block);
    const std::uint64_t blockFirst = std::uint64_t{block} * blocks_->VectorsPerBlock();
    if (inflated.empty()) {
      failedFrom_ = blockFirst;
      return {};
    }
    return inflated.subspan(
        static_cast<std::size_t>((v - blockFirst) * vectorBytes_ + first * elementBytes_),
        static_cast<std::size_t>(count * elementBytes_));
  }

 private:
  std::unique_ptr<GeosoftBlocks> blocks_;
  std::uint64_t vectorBytes_;
  std::uint64_t elementBytes_;
  std::uint64_t failedFrom_ = std::numeric_limits<std::uint64_t>::max();
};

// An unnamed file in $TMPDIR (or /tmp), gone once closed however the process ends. -1
// when none can be made.
int CreateTemporaryFile() {
  const char* folder = std::getenv("TMPDIR");
  const std::string path = folder != nullptr && *folder != '\0' ? folder : "/tmp";
  int fd = ::open(path.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) {
    return fd;
  }
  // A file system without unnamed files: a named one, unlinked at once.
  std::string pattern = path + "/palvick-XXXXXX";
  fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd >= 0) {
    ::unlink(pattern.c_str());
  }
  return fd;
}

bool WriteAt(int fd, std::span<const std::uint8_t> bytes, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(offset + done));
    if (wrote > 0) {
      done += static_cast<std::size_t>(wrote);
    } else if (wrote < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

// The vectors of a compressed column grid, inflated once, at the first read, into memory
// or a temporary file, and read from there as plain vectors. Bands of rows need every
// column, so inflating each band's columns again would inflate the whole file once per
// band. The vectors of a block that fails, and every later one, are missing.
class InflatedVectors final : public Vectors {
 public:
  InflatedVectors(std::unique_ptr<GeosoftBlocks> blocks, std::uint64_t vectorBytes,
                  std::uint64_t elementBytes, std::uint64_t vectors, std::uint64_t inMemoryBytes)
      : blocks_(std::move(blocks)),
        vectorBytes_(vectorBytes),
        elementBytes_(elementBytes),
        vectors_(vectors),
        inMemory_(vectors <= inMemoryBytes / vectorBytes) {}

  std::span<const std::uint8_t> Vector(std::uint64_t v, std::uint64_t first,
                                       std::uint64_t count) override {
    if (plain_ == nullptr) {
      InflateAll();
    }
    return plain_->Vector(v, first, count);
  }

 private:
  void InflateAll() {
    int fd = -1;
    if (inMemory_) {
      memory_.resize(static_cast<std::size_t>(vectors_ * vectorBytes_));
    } else {
      fd = CreateTemporaryFile();
    }
    std::uint64_t inflated = 0;  // vectors
    if (inMemory_ || fd >= 0) {
      for (std::uint32_t b = 0; b < blocks_->BlockCount(); ++b) {
        const std::span<const std::uint8_t> block = blocks_->Inflate(b);
        const std::uint64_t offset = inflated * vectorBytes_;
        if (block.empty() || (fd >= 0 && !WriteAt(fd, block, offset))) {
          break;
        }
        if (fd < 0) {
          std::copy(block.begin(), block.end(),
                    memory_.begin() + static_cast<std::ptrdiff_t>(offset));
        }
        inflated += blocks_->VectorsIn(b);
      }
    }
    blocks_.reset();
    store_ = fd >= 0 ? AdoptOpenFile(fd) : MakeSpanSource(memory_);
    if (store_ == nullptr) {
      store_ = MakeSpanSource({});
      inflated = 0;
    }
    plain_ = std::make_unique<PlainVectors>(*store_, 0, vectorBytes_, elementBytes_, inflated);
  }

  std::unique_ptr<GeosoftBlocks> blocks_;
  std::uint64_t vectorBytes_;
  std::uint64_t elementBytes_;
  std::uint64_t vectors_;
  bool inMemory_;
  std::vector<std::uint8_t> memory_;
  std::unique_ptr<IByteSource> store_;
  std::unique_ptr<PlainVectors> plain_;
};

class GeosoftSource final : public IGridSource {
 public:
  GeosoftSource(std::unique_ptr<IByteSource> bytes, const GeosoftDosHeader& header,
                const GeosoftElementType& type, bool columns, const GridGeometry& geometry,
                std::uint64_t tileBytes, IMessages& messages)
      : bytes_(std::move(bytes)),
        header_(header),
        type_(type),
        scale_{header.ZBASE, header.ZMULT},
        columns_(columns),
        geometry_(geometry),
        tileBytes_(tileBytes),
        messages_(messages) {}

  // Set once, after construction: the vectors read from bytes_, which this source owns.
  void SetVectors(std::unique_ptr<Vectors> vectors, std::uint32_t blockRows) {
    vectors_ = std::move(vectors);
    blockRows_ = blockRows;
  }
  const IByteSource& Bytes() const { return *bytes_; }

  const GridGeometry& Geometry() const override { return geometry_; }
  std::uint32_t BlockRows() const override { return blockRows_; }

  BandRead ReadRows(std::uint32_t firstRow, std::uint32_t rows, ColumnSpan columns,
                    std::span<float> band, BandStatistics* statistics) override {
    const std::uint32_t count =
        CheckBand(geometry_.ncol, geometry_.nrow, firstRow, rows, columns, band.size());
    if (rows == 0 || count == 0) {
      return BandRead::kComplete;
    }
    BandStatistics local;
    BandStatistics& stats = statistics != nullptr ? *statistics : local;
    const std::span<float> nodes = band.first(std::size_t{rows} * count);
    return Outcome(columns_ ? ReadColumns(firstRow, rows, columns.first, count, nodes, stats)
                            : ReadRowVectors(firstRow, rows, columns.first, count, nodes, stats));
  }

  // 2-byte elements are handed out as codes too: a run then computes once per code.
  bool HasCodes() const override { return type_.size == kGeosoftDosElementSize; }

  BandRead ReadCodes(std::uint32_t firstRow, std::uint32_t rows, ColumnSpan columns,
                     std::span<std::uint16_t> band) override {
    const std::uint32_t count =
        CheckBand(geometry_.ncol, geometry_.nrow, firstRow, rows, columns, band.size());
    if (rows == 0 || count == 0) {
      return BandRead::kComplete;
    }
    BandStatistics unused;
    const std::span<std::uint16_t> nodes = band.first(std::size_t{rows} * count);
    return Outcome(columns_ ? ReadColumns(firstRow, rows, columns.first, count, nodes, unused)
                            : ReadRowVectors(firstRow, rows, columns.first, count, nodes, unused));
  }

  float CodeHeight(std::uint16_t code) const override {
    const std::uint8_t stored[] = {static_cast<std::uint8_t>(code),
                                   static_cast<std::uint8_t>(code >> 8)};
    float height = kBlankValue;
    BandStatistics unused;
    DecodeGeosoftElements(type_, stored, 1, scale_, &height, 1, unused);
    return height;
  }

  std::uint64_t Device() const override { return bytes_->Device(); }
  std::uint64_t Inode() const override { return bytes_->Inode(); }
  int Descriptor() const override { return bytes_->Descriptor(); }

  const GeosoftDosHeader& Header() const { return header_; }

 private:
  BandRead Outcome(bool complete) {
    if (complete) {
      return BandRead::kComplete;
    }
    if (!told_) {
      told_ = true;
      messages_.ShowMessage("Error by reading grid");
    }
    return BandRead::kShort;
  }

  // What a band holds: heights, or the 2-byte elements' codes as stored (that of the
  // blank element -32767 where nothing was read). step: bytes from one element to the
  // next, 0 when they follow one another.
  static constexpr float Blank(float*) { return kBlankValue; }
  static constexpr std::uint16_t Blank(std::uint16_t*) { return 0x8001; }
  void Put(std::span<const std::uint8_t> stored, std::size_t count, float* out,
           std::ptrdiff_t stride, BandStatistics& stats, std::size_t step = 0) const {
    DecodeGeosoftElements(type_, stored, count, scale_, out, stride, stats, step);
  }
  static void Put(std::span<const std::uint8_t> stored, std::size_t count, std::uint16_t* out,
                  std::ptrdiff_t stride, BandStatistics&, std::size_t step = 0) {
    const std::size_t next = step == 0 ? sizeof(std::uint16_t) : step;
    for (std::size_t k = 0; k < count; ++k) {
      out[static_cast<std::ptrdiff_t>(k) * stride] = LoadLE<std::uint16_t>(stored, k * next);
    }
  }

  // Vectors are rows: row by row, each from its first column.
  template <typename Value>
  bool ReadRowVectors(std::uint32_t firstRow, std::uint32_t rows, std::uint32_t firstCol,
                      std::uint32_t count, std::span<Value> band, BandStatistics& stats) {
    const Value blank = Blank(static_cast<Value*>(nullptr));
    for (std::uint32_t k = 0; k < rows; ++k) {
      const auto rest = band.subspan(std::size_t{k} * count);
      const std::span<const std::uint8_t> stored = vectors_->Vector(firstRow + k, firstCol, count);
      if (stored.empty()) {
        std::fill(rest.begin(), rest.end(), blank);
        return false;
      }
      try {
        Put(stored, count, rest.data(), 1, stats);
      } catch (...) {
        std::fill(rest.begin() + count, rest.end(), blank);
        throw;
      }
    }
    return true;
  }

  // Vectors are columns. The band's rows come from tiles of tileRows rows of every
  // column asked for, held row by row, so that a band's rows of the tile lie together
  // and stay in cache while its columns are taken one by one. Each piece of the band
  // within one tile is decoded column by column, so the first node that fails is the
  // first in column order.
  template <typename Value>
  bool ReadColumns(std::uint32_t firstRow, std::uint32_t rows, std::uint32_t firstCol,
                   std::uint32_t count, std::span<Value> band, BandStatistics& stats) {
    const std::size_t elementBytes = static_cast<std::size_t>(type_.size);
    const auto tileRows = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(
        tileBytes_ / (std::uint64_t{count} * elementBytes), 1, geometry_.nrow));
    bool complete = true;
    for (std::uint32_t row = firstRow; row < firstRow + rows;) {
      const std::uint32_t tileFirst = row - row % tileRows;
      const std::uint32_t tileCount = std::min(tileRows, geometry_.nrow - tileFirst);
      LoadTile(tileFirst, tileCount, firstCol, count);
      complete = complete && tile_.present == count;
      const std::uint32_t pieceRows = std::min(tileFirst + tileCount, firstRow + rows) - row;
      Value* piece = band.data() + std::size_t{row - firstRow} * count;
      const std::size_t rowBytes = std::size_t{count} * elementBytes;
      const std::size_t tileRow = std::size_t{row - tileFirst} * rowBytes;
      const std::size_t pieceBytes = std::size_t{pieceRows - 1} * rowBytes + elementBytes;
      std::uint32_t c = 0;
      try {
        for (; c < tile_.present; ++c) {
          // The column's elements of the piece, one a tile row apart.
          const auto stored = std::span<const std::uint8_t>(tile_.bytes)
                                  .subspan(tileRow + std::size_t{c} * elementBytes, pieceBytes);
          Put(stored, pieceRows, piece + c, count, stats, rowBytes);
        }
      } catch (...) {
        // The failing column is blank from the failing node; the columns after it in
        // this piece and every later row of the band are blank.
        BlankColumnsFrom(c + 1, piece, pieceRows, count);
        std::fill(band.begin() + (piece - band.data()) +
                      static_cast<std::ptrdiff_t>(std::size_t{pieceRows} * count),
                  band.end(), Blank(static_cast<Value*>(nullptr)));
        throw;
      }
      // Columns the file does not hold.
      BlankColumnsFrom(tile_.present, piece, pieceRows, count);
      row += pieceRows;
    }
    return complete;
  }

  template <typename Value>
  static void BlankColumnsFrom(std::uint32_t first, Value* piece, std::uint32_t rows,
                               std::uint32_t count) {
    if (first >= count) {
      return;
    }
    for (std::uint32_t k = 0; k < rows; ++k) {
      Value* line = piece + std::size_t{k} * count;
      std::fill(line + first, line + count, Blank(static_cast<Value*>(nullptr)));
    }
  }

  // Rows first .. first + rows - 1 of columns firstCol .. firstCol + count - 1, read
  // column by column and laid out row by row, unless the tile holds them already. The
  // columns go through a few at a time, so that each row of the tile is written a cache
  // line at a time rather than one element at a time.
  void LoadTile(std::uint32_t first, std::uint32_t rows, std::uint32_t firstCol,
                std::uint32_t count) {
    if (tile_.valid && tile_.first == first && tile_.rows == rows && tile_.firstCol == firstCol &&
        tile_.count == count) {
      return;
    }
    constexpr std::uint32_t kGroup = 16;
    tile_.valid = false;
    const std::size_t elementBytes = static_cast<std::size_t>(type_.size);
    const std::size_t rowBytes = std::size_t{count} * elementBytes;
    const std::size_t columnBytes = std::size_t{rows} * elementBytes;
    tile_.present = 0;
    for (std::uint32_t c = 0; c < count; c += kGroup) {
      const std::uint32_t wanted = std::min(kGroup, count - c);
      std::uint32_t held = 0;
      for (; held < wanted; ++held) {
        const std::span<const std::uint8_t> stored =
            vectors_->Vector(firstCol + c + held, first, rows);
        if (stored.empty()) {
          break;
        }
        // Sized once a column is found, so that a file holding none costs nothing.
        if (c == 0 && held == 0) {
          tile_.bytes.resize(std::size_t{rows} * rowBytes);
          group_.resize(std::min(kGroup, count) * columnBytes);
        }
        std::copy(stored.begin(), stored.end(),
                  group_.begin() + static_cast<std::ptrdiff_t>(held * columnBytes));
      }
      if (held == 0) {
        break;
      }
      std::uint8_t* to = tile_.bytes.data() + std::size_t{c} * elementBytes;
      switch (elementBytes) {
        case 1:
          Interleave<1>(group_.data(), held, rows, to, rowBytes);
          break;
        case 2:
          Interleave<2>(group_.data(), held, rows, to, rowBytes);
          break;
        case 4:
          Interleave<4>(group_.data(), held, rows, to, rowBytes);
          break;
        default:
          Interleave<8>(group_.data(), held, rows, to, rowBytes);
          break;
      }
      tile_.present = c + held;
      if (held < wanted) {
        break;
      }
    }
    tile_.first = first;
    tile_.rows = rows;
    tile_.firstCol = firstCol;
    tile_.count = count;
    tile_.valid = true;
  }

  // columns runs of rows elements of Size bytes, one after the other in from, into rows
  // of to, a stride of bytes apart, each row taking one element of every run.
  template <std::size_t Size>
  static void Interleave(const std::uint8_t* from, std::uint32_t columns, std::uint32_t rows,
                         std::uint8_t* to, std::size_t stride) {
    const std::size_t run = std::size_t{rows} * Size;
    for (std::uint32_t k = 0; k < rows; ++k) {
      std::uint8_t* line = to + k * stride;
      const std::uint8_t* element = from + std::size_t{k} * Size;
      for (std::uint32_t c = 0; c < columns; ++c) {
        std::memcpy(line + std::size_t{c} * Size, element + c * run, Size);
      }
    }
  }

  struct Tile {
    std::vector<std::uint8_t> bytes;  // row by row, count elements each
    std::uint32_t first = 0;
    std::uint32_t rows = 0;
    std::uint32_t firstCol = 0;
    std::uint32_t count = 0;
    std::uint32_t present = 0;  // columns held; the file has none after them
    bool valid = false;
  };

  std::unique_ptr<IByteSource> bytes_;
  GeosoftDosHeader header_;
  const GeosoftElementType& type_;
  GeosoftScale scale_;
  bool columns_;
  GridGeometry geometry_;
  std::uint64_t tileBytes_;
  IMessages& messages_;
  std::unique_ptr<Vectors> vectors_;
  std::uint32_t blockRows_ = 1;
  Tile tile_;
  std::vector<std::uint8_t> group_;  // a few columns of a tile, one after the other
  bool told_ = false;
};

std::int32_t ElementSize(std::int32_t es) {
  return es > kGeosoftCompressedFlag ? es - kGeosoftCompressedFlag : es;
}

bool PositiveSpacing(double d) { return std::isfinite(d) && d > 0.0; }

}  // namespace

bool IdentifyGeosoft(const GridFileHead& file) {
  if (file.head.size() < kGeosoftDosHeaderReadSize) {
    return false;
  }
  GeosoftDosHeader h;
  DecodeGeosoftDosHeader(file.head.first(kGeosoftDosHeaderReadSize), h);
  if (h.ES == kGeosoftDosElementSize) {
    return true;
  }
  const std::int32_t size = ElementSize(h.ES);
  const bool knownSize = size == 1 || size == 2 || size == 4 || size == 8;
  return knownSize && file.head.size() >= kGeosoftDosHeaderSize && h.SF >= 0 &&
         h.SF <= kGeosoftColour && h.KX != 0 && h.KX >= -4 && h.KX <= 4 &&
         PositiveSpacing(h.DE) && PositiveSpacing(h.DV);
}

std::unique_ptr<IGridSource> OpenGeosoft(const GridFileHead& file,
                                         std::unique_ptr<IByteSource> bytes,
                                         const GridOpenOptions& options, IMessages& messages,
                                         OpenOutcome& outcome) {
  (void)options;
  outcome = OpenOutcome::kHeaderUnusable;
  const auto refuse = [&]() -> std::unique_ptr<IGridSource> {
    messages.ShowMessage("Error by reading header of grid " + file.fileName);
    return nullptr;
  };
  GeosoftDosHeader header;
  DecodeGeosoftDosHeader(file.head, header);
  const bool compressed = header.ES > kGeosoftCompressedFlag;
  // Plain 2-byte grids are read as they always have been: any SF, any KX.
  const bool always = header.ES == kGeosoftDosElementSize;
  const GeosoftElementType* type = FindGeosoftElementType(ElementSize(header.ES), header.SF);
  if (header.NE < 1 || header.NV < 1 || type == nullptr || !std::isfinite(header.ROT)) {
    return refuse();
  }
  if (!always && header.KX != 1 && header.KX != -1) {
    return refuse();
  }
  const bool columns = header.KX == -1;
  GridGeometry g;
  g.ncol = static_cast<std::uint32_t>(columns ? header.NV : header.NE);
  g.nrow = static_cast<std::uint32_t>(columns ? header.NE : header.NV);
  g.xmin = header.X0;
  g.ymin = header.Y0;
  g.dx = columns ? header.DV : header.DE;
  g.dy = columns ? header.DE : header.DV;
  g.rotation = header.ROT;
  g.formatName = std::string("Geosoft grid, ") + type->name + (compressed ? ", compressed" : "");

  const auto elementBytes = static_cast<std::uint64_t>(type->size);
  const std::uint64_t vectorBytes = elementBytes * static_cast<std::uint64_t>(header.NE);
  const auto vectors = static_cast<std::uint64_t>(header.NV);
  // Nodes that cannot be placed, and a scale that is 0 or not finite (every height an
  // error, or silently blank), make no grid; nor does a plain file that does not hold
  // even its first vector, which is a claim rather than data cut short.
  if (!UsableGeometry(g) || header.ZMULT == 0.0 || !std::isfinite(header.ZMULT) ||
      !std::isfinite(header.ZBASE) ||
      (!compressed && file.size < kHeaderBytes + vectorBytes)) {
    return refuse();
  }
  const GeosoftReadLimits limits = GeosoftLimits();
  auto source = std::make_unique<GeosoftSource>(std::move(bytes), header, *type, columns, g,
                                                limits.tileBytes, messages);
  const IByteSource& stored = source->Bytes();
  // Bands of whole tiles read a column grid fastest.
  const auto tileRows = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(
      limits.tileBytes / (std::uint64_t{g.ncol} * elementBytes), 1, g.nrow));
  if (!compressed) {
    source->SetVectors(
        std::make_unique<PlainVectors>(stored, kHeaderBytes, vectorBytes, elementBytes, vectors),
        columns ? tileRows : 1);
  } else {
    std::unique_ptr<GeosoftBlocks> blocks =
        GeosoftBlocks::Open(stored, vectorBytes, static_cast<std::uint32_t>(vectors));
    if (blocks == nullptr) {
      return refuse();
    }
    // A block that cannot be held is refused now, before a run writes anything.
    if (!blocks->ReserveInflated()) {
      messages.ShowMessage(std::string(kGridTooBig) + " " + file.fileName +
                           " is stored in compressed blocks of " +
                           std::to_string((blocks->LargestBlockBytes() + (1u << 20) - 1) >> 20) +
                           " MB, each inflated whole.");
      return nullptr;
    }
    if (columns) {
      source->SetVectors(
          std::make_unique<InflatedVectors>(std::move(blocks), vectorBytes, elementBytes, vectors,
                                            limits.inflateInMemoryBytes),
          tileRows);
    } else {
      const std::uint32_t rowsPerBlock = blocks->VectorsPerBlock();
      source->SetVectors(
          std::make_unique<BlockVectors>(std::move(blocks), vectorBytes, elementBytes),
          std::min(rowsPerBlock, g.nrow));
    }
  }
  outcome = OpenOutcome::kTaken;
  return source;
}

GeosoftReadLimits& GeosoftLimits() {
  static GeosoftReadLimits limits;
  return limits;
}

const GeosoftDosHeader* GeosoftHeaderOf(const IGridSource& source) {
  const auto* geosoft = dynamic_cast<const GeosoftSource*>(&source);
  return geosoft != nullptr ? &geosoft->Header() : nullptr;
}

}  // namespace palvick
