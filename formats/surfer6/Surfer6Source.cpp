#include "formats/surfer6/Surfer6Source.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "formats/LittleEndian.h"
#include "formats/surfer6/Surfer6Header.h"

namespace palvick {

namespace {

constexpr const char* kFormatName = "Surfer 6 binary";

class Surfer6Source final : public IGridSource {
 public:
  Surfer6Source(std::unique_ptr<IByteSource> bytes, const GridGeometry& geometry,
                IMessages& messages)
      : bytes_(std::move(bytes)), geometry_(geometry), messages_(messages) {}

  const GridGeometry& Geometry() const override { return geometry_; }

  BandRead ReadRows(std::uint32_t firstRow, std::uint32_t rows, ColumnSpan columns,
                    std::span<float> band, BandStatistics* statistics) override {
    const std::uint32_t count =
        CheckBand(geometry_.ncol, geometry_.nrow, firstRow, rows, columns, band.size());
    const std::uint64_t rowBytes = std::uint64_t{count} * kSurfer6ValueSize;
    const auto rowOffset = [&](std::uint32_t row) {
      return kSurfer6HeaderSize +
             (std::uint64_t{geometry_.ncol} * row + columns.first) * kSurfer6ValueSize;
    };
    // The values are read straight into the band and decoded in place.
    auto* raw = reinterpret_cast<std::uint8_t*>(band.data());
    std::uint32_t done = 0;  // rows of the band read whole
    if (count == geometry_.ncol) {
      // Whole rows lie one after the other: one read for the band.
      const std::size_t got =
          bytes_->ReadAt(rowOffset(firstRow), std::span(raw, rowBytes * rows));
      done = static_cast<std::uint32_t>(got / std::max<std::uint64_t>(rowBytes, 1));
    } else {
      while (done < rows &&
             bytes_->ReadAt(rowOffset(firstRow + done),
                            std::span(raw + rowBytes * done, rowBytes)) == rowBytes) {
        ++done;
      }
    }
    // A row found short once stays short, so a failed read is never half-repaired.
    if (firstRow + done > shortFrom_) {
      done = shortFrom_ > firstRow ? shortFrom_ - firstRow : 0;
    }

    BandStatistics stats;
    if (statistics != nullptr) {
      stats = *statistics;
    }
    const std::size_t values = std::size_t{done} * count;
    for (std::size_t k = 0; k < values; ++k) {
      const float value =
          LoadLE<float>(std::span<const std::uint8_t>(raw + k * kSurfer6ValueSize, 4), 0);
      // Blanks take part in the extremes; NaN values in nothing.
      const double widened = value;
      if (widened >= kBlankThreshold) {
        ++stats.nblank;
        band[k] = kBlankValue;
      } else {
        band[k] = value;
      }
      if (widened < stats.zmin) {
        stats.zmin = widened;
      }
      if (widened > stats.zmax) {
        stats.zmax = widened;
      }
    }
    if (statistics != nullptr) {
      *statistics = stats;
    }
    if (done == rows) {
      return BandRead::kComplete;
    }
    std::fill(band.begin() + static_cast<std::ptrdiff_t>(values),
              band.begin() + static_cast<std::ptrdiff_t>(std::size_t{rows} * count), kBlankValue);
    shortFrom_ = std::min(shortFrom_, firstRow + done);
    if (!told_) {
      told_ = true;
      messages_.ShowMessage("Error by reading grid");
    }
    return BandRead::kShort;
  }

  std::uint64_t Device() const override { return bytes_->Device(); }
  std::uint64_t Inode() const override { return bytes_->Inode(); }
  int Descriptor() const override { return bytes_->Descriptor(); }

 private:
  std::unique_ptr<IByteSource> bytes_;
  GridGeometry geometry_;
  IMessages& messages_;
  std::uint32_t shortFrom_ = std::numeric_limits<std::uint32_t>::max();
  bool told_ = false;
};

}  // namespace

bool IdentifySurfer6(const GridFileHead& file) {
  return file.head.size() >= kSurfer6Tag.size() &&
         std::equal(kSurfer6Tag.begin(), kSurfer6Tag.end(), file.head.begin());
}

std::unique_ptr<IGridSource> OpenSurfer6(const GridFileHead& file,
                                         std::unique_ptr<IByteSource> bytes,
                                         const GridOpenOptions& options, IMessages& messages,
                                         OpenOutcome& outcome) {
  (void)options;
  Surfer6Header header;
  DecodeSurfer6Header(file.head, header);
  const auto refuse = [&] {
    outcome = OpenOutcome::kHeaderUnusable;
    messages.ShowMessage("Error by reading header of grid " + file.fileName);
    return nullptr;
  };
  // Fewer than two nodes a side leave no spacing; stored counts of 32768 and more read
  // as negative.
  if (file.head.size() < kSurfer6HeaderSize || header.nx < 2 || header.ny < 2) {
    return refuse();
  }
  GridGeometry g;
  g.ncol = static_cast<std::uint32_t>(header.nx);
  g.nrow = static_cast<std::uint32_t>(header.ny);
  g.xmin = header.xlo;
  g.ymin = header.ylo;
  g.dx = (header.xhi - header.xlo) / (header.nx - 1);
  g.dy = (header.yhi - header.ylo) / (header.ny - 1);
  g.formatName = kFormatName;
  // Ranges that are reversed, empty or not finite place no node where the tables expect
  // it; a file that does not hold even its first row is no grid but a claim.
  if (!UsableGeometry(g) ||
      file.size < kSurfer6HeaderSize + std::uint64_t{g.ncol} * kSurfer6ValueSize) {
    return refuse();
  }
  outcome = OpenOutcome::kTaken;
  return std::make_unique<Surfer6Source>(std::move(bytes), g, messages);
}

}  // namespace palvick
