/*
 * Recognises Geosoft DOS grids of 2-byte elements, opens them and serves their heights as bands of
 * rows. IdentifyGeosoft tests the head of the file; OpenGeosoft then decodes the header, turns it
 * into a geometry and hands the byte source to a GeosoftSource. Each ReadRows call checks the
 * band, fetches one vector at a time into a shared scratch buffer and decodes it into the band,
 * transposing when vectors are columns. Nodes not reached become blank, and a vector found short
 * is remembered for later calls.
 */
#include "gridimport/GeosoftSource.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <utility>
#include <vector>

#include "gridimport/LittleEndian.h"
#include "platform/FloatChecks.h"

namespace palvick {

namespace {

constexpr const char* kFormatName = "Geosoft DOS, 2-byte elements";

// One stored element as a height, counted into stats. Blank elements take no part in the
// extremes, which are taken from the double before it is narrowed.
inline float DecodeElement(std::int16_t element, double zbase, double zmult,
                           BandStatistics& stats) {
  if (IsGeosoftDosBlank(element)) {
    ++stats.nblank;
    return kBlankValue;
  }
  // With ZBASE 100 and ZMULT 10, element 250 gives 100 + 250 / 10 = 125.
  const double value = CheckedAdd(zbase, CheckedDivide(element, zmult));
  if (value < stats.zmin) {
    stats.zmin = value;
  }
  if (value > stats.zmax) {
    stats.zmax = value;
  }
  return CheckedNarrowToFloat(value);
}

class GeosoftSource final : public IGridSource {
 public:
  GeosoftSource(std::unique_ptr<IByteSource> bytes, const GeosoftDosHeader& header,
                const GridGeometry& geometry, IMessages& messages)
      : bytes_(std::move(bytes)), header_(header), geometry_(geometry), messages_(messages) {}

  const GridGeometry& Geometry() const override { return geometry_; }

  BandRead ReadRows(std::uint32_t firstRow, std::uint32_t rows, ColumnSpan columns,
                    std::span<float> band, BandStatistics* statistics) override {
    // Runs before anything is read or written, so a bad request throws with the band untouched.
    // The result replaces columns.count, where 0 stands for all columns from the first one on.
    const std::uint32_t count =
        CheckBand(geometry_.ncol, geometry_.nrow, firstRow, rows, columns, band.size());
    // Counting starts from the caller's totals, so successive bands add up. The two readers copy
    // the totals back after each whole vector.
    BandStatistics stats;
    if (statistics != nullptr) {
      stats = *statistics;
    }
    const bool complete = header_.KX == -1
                              ? ReadColumns(firstRow, rows, columns.first, count, band, stats,
                                            statistics)
                              : ReadRowVectors(firstRow, rows, columns.first, count, band, stats,
                                               statistics);
    if (complete) {
      return BandRead::kComplete;
    }
    // The user is told once per source, while each later short read still returns kShort.
    if (!told_) {
      told_ = true;
      messages_.ShowMessage("Error by reading grid");
    }
    return BandRead::kShort;
  }

  std::uint64_t Device() const override { return bytes_->Device(); }
  std::uint64_t Inode() const override { return bytes_->Inode(); }
  int Descriptor() const override { return bytes_->Descriptor(); }

  const GeosoftDosHeader& Header() const { return header_; }

 private:
  // Reads count elements from element first of vector v into scratch_. A vector counts
  // only when the file holds it whole, and a vector found short once stays short.
  bool ReadVector(std::uint64_t v, std::uint32_t first, std::uint32_t count) {
    const std::uint64_t vectorBytes = std::uint64_t{kGeosoftDosElementSize} *
                                      static_cast<std::uint64_t>(header_.NE);
    // With NE 100, vector 3 starts at 512 + 200 * 3 = 1112 and ends at 1312; its element 10 lies
    // at 1132.
    const std::uint64_t offset = kGeosoftDosHeaderSize + vectorBytes * v;
    const std::uint64_t bytes = std::uint64_t{kGeosoftDosElementSize} * count;
    scratch_.resize(static_cast<std::size_t>(bytes));
    // The end of the whole vector is tested even when only part of it is asked. A vector at or
    // past shortFrom_ is refused first, without touching the file.
    if (v >= shortFrom_ || offset + vectorBytes > bytes_->Size() ||
        bytes_->ReadAt(offset + std::uint64_t{kGeosoftDosElementSize} * first, scratch_) !=
            bytes) {
      shortFrom_ = std::min(shortFrom_, v);
      return false;
    }
    return true;
  }

  // k counts from the first element that ReadVector was asked for, not from the start of the
  // vector.
  std::int16_t Element(std::uint32_t k) const {
    return LoadLE<std::int16_t>(scratch_, std::size_t{k} * kGeosoftDosElementSize);
  }

  // Vectors are rows: row by row, each from its first column.
  bool ReadRowVectors(std::uint32_t firstRow, std::uint32_t rows, std::uint32_t firstCol,
                      std::uint32_t count, std::span<float> band, BandStatistics& stats,
                      BandStatistics* statistics) {
    const std::size_t bandValues = std::size_t{rows} * count;
    std::size_t reached = 0;  // band values decoded
    try {
      for (std::uint32_t k = 0; k < rows; ++k) {
        if (!ReadVector(firstRow + k, firstCol, count)) {
          std::fill(band.begin() + static_cast<std::ptrdiff_t>(reached),
                    band.begin() + static_cast<std::ptrdiff_t>(bandValues), kBlankValue);
          return false;
        }
        float* row = band.data() + reached;
        // reached moves on only after a node is stored. When DecodeElement throws, it still names
        // the failing node, and the blank fill starts there.
        for (std::uint32_t i = 0; i < count; ++i, ++reached) {
          row[i] = DecodeElement(Element(i), header_.ZBASE, header_.ZMULT, stats);
        }
        if (statistics != nullptr) {
          *statistics = stats;
        }
      }
    } catch (...) {
      std::fill(band.begin() + static_cast<std::ptrdiff_t>(reached),
                band.begin() + static_cast<std::ptrdiff_t>(bandValues), kBlankValue);
      throw;
    }
    return true;
  }

  // Vectors are columns: column by column, each from the band's first row, so the first
  // node that fails is the first in column order.
  bool ReadColumns(std::uint32_t firstRow, std::uint32_t rows, std::uint32_t firstCol,
                   std::uint32_t count, std::span<float> band, BandStatistics& stats,
                   BandStatistics* statistics) {
    std::uint32_t i = 0;  // column of the band being filled
    std::uint32_t k = 0;  // its next row
    // Nodes not reached keep the blank value.
    const auto blankFrom = [&] {
      for (std::uint32_t c = i; c < count; ++c) {
        // The column being filled is blanked from row k, the later ones from row 0. With 4 rows, i
        // 1 and k 2, that means rows 2 and 3 of column 1 and the whole of column 2 onwards.
        for (std::uint32_t r = c == i ? k : 0; r < rows; ++r) {
          band[std::size_t{r} * count + c] = kBlankValue;
        }
      }
    };
    try {
      for (; i < count; ++i) {
        // Must come before the read: k still equals rows from the column before, and blankFrom
        // would then skip this column after a short read.
        k = 0;
        if (!ReadVector(firstCol + i, firstRow, rows)) {
          blankFrom();
          return false;
        }
        for (; k < rows; ++k) {
          // The band is laid out row by row although the vector is a column. With count 3, element
          // 1 of column 2 goes to index 1 * 3 + 2 = 5.
          band[std::size_t{k} * count + i] =
              DecodeElement(Element(k), header_.ZBASE, header_.ZMULT, stats);
        }
        if (statistics != nullptr) {
          *statistics = stats;
        }
      }
    } catch (...) {
      blankFrom();
      throw;
    }
    return true;
  }

  std::unique_ptr<IByteSource> bytes_;
  GeosoftDosHeader header_;
  GridGeometry geometry_;
  // Held by reference, so the IMessages object must outlive the source.
  IMessages& messages_;
  std::vector<std::uint8_t> scratch_;  // the elements of one vector read
  // The lowest vector index found short; the maximum means none so far.
  std::uint64_t shortFrom_ = std::numeric_limits<std::uint64_t>::max();
  bool told_ = false;
};

}  // namespace

// The length is tested first, so the element size is read only from a head that holds it.
// OpenGeosoft relies on the same length when it takes the first bytes.
bool IdentifyGeosoft(const GridFileHead& file) {
  return file.head.size() >= kGeosoftDosHeaderReadSize &&
         LoadLE<std::int32_t>(file.head, 0) == kGeosoftDosElementSize;
}

std::unique_ptr<IGridSource> OpenGeosoft(const GridFileHead& file,
                                         std::unique_ptr<IByteSource> bytes,
                                         const GridOpenOptions& options, IMessages& messages,
                                         OpenOutcome& outcome) {
  (void)options;
  GeosoftDosHeader header;
  DecodeGeosoftDosHeader(file.head.first(kGeosoftDosHeaderReadSize), header);
  // Counts below 1 are refused before the casts to unsigned, where -1 would become 4294967295.
  if (header.NE < 1 || header.NV < 1) {
    outcome = OpenOutcome::kHeaderUnusable;
    messages.ShowMessage("Error by reading header of grid " + file.fileName);
    return nullptr;
  }
  // KX -1 stores columns; every other KX is read as rows.
  const bool vectorsAreColumns = header.KX == -1;
  // With NV 30 and NE 20, KX -1 gives 30 columns DV apart and 20 rows DE apart. Any other KX gives
  // 20 columns DE apart and 30 rows DV apart.
  GridGeometry g;
  g.ncol = static_cast<std::uint32_t>(vectorsAreColumns ? header.NV : header.NE);
  g.nrow = static_cast<std::uint32_t>(vectorsAreColumns ? header.NE : header.NV);
  g.xmin = header.X0;
  g.ymin = header.Y0;
  g.dx = vectorsAreColumns ? header.DV : header.DE;
  g.dy = vectorsAreColumns ? header.DE : header.DV;
  g.formatName = kFormatName;
  outcome = OpenOutcome::kTaken;
  return std::make_unique<GeosoftSource>(std::move(bytes), header, g, messages);
}

// The pointer leads into the source itself, so it may be used only while that source lives.
const GeosoftDosHeader* GeosoftHeaderOf(const IGridSource& source) {
  const auto* geosoft = dynamic_cast<const GeosoftSource*>(&source);
  return geosoft != nullptr ? &geosoft->Header() : nullptr;
}

}  // namespace palvick
