/*
 * Answers band requests for one grid's nodes out of another grid's rows. ReadRows first turns the
 * band's nodes into fractional source indices in positions_, noting the lowest and highest source
 * row they need, then reads those rows in pieces into rowsRead_ and lets Interpolate fill the
 * nodes each piece covers. Statistics come last, from the finished band. The work vectors are
 * members overwritten by each call, so one object serves one ReadRows at a time.
 */
#include "formats/ResampledSource.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace palvick {

namespace {

// The tolerance scales with the spacing: nodes 1000 apart may differ by 0.001. A NaN on either
// side gives false.
bool Close(double a, double b, double spacing) { return std::fabs(a - b) <= 1e-6 * spacing; }

// Source rows read at once while a target band is interpolated: bounded, so that a band
// whose nodes span the whole source (a rotated target) is read in pieces.
constexpr std::size_t kMostSourceNodes = std::size_t{1} << 22;

class ResampledSource final : public IGridSource {
 public:
  ResampledSource(std::unique_ptr<IGridSource> source, const GridGeometry& target,
                  std::unique_ptr<ICoordinateTransform> toSource)
      : source_(std::move(source)), target_(target), toSource_(std::move(toSource)) {
    // Read through source_, since the parameter has been moved from by now. source must not be
    // null.
    const GridGeometry& from = source_->Geometry();
    cos_ = std::cos(from.rotation * kRadiansPerDegree);
    sin_ = std::sin(from.rotation * kRadiansPerDegree);
  }

  const GridGeometry& Geometry() const override { return target_; }

  BandRead ReadRows(std::uint32_t firstRow, std::uint32_t rows, ColumnSpan columns,
                    std::span<float> band, BandStatistics* statistics) override {
    const std::uint32_t cols =
        CheckBand(target_.ncol, target_.nrow, firstRow, rows, columns, band.size());
    const GridGeometry& from = source_->Geometry();
    // Where each node falls in the source, in fractional source indices.
    positions_.resize(std::size_t{rows} * cols);
    xs_.resize(positions_.size());
    ys_.resize(positions_.size());
    for (std::uint32_t j = 0; j < rows; ++j) {
      for (std::uint32_t i = 0; i < cols; ++i) {
        // Coordinates in the target's own system, its rotation included; xs_, ys_ and positions_
        // share the band's row-major order.
        const NodePosition p = NodeAt(target_, columns.first + i, firstRow + j);
        xs_[std::size_t{j} * cols + i] = p.x;
        ys_[std::size_t{j} * cols + i] = p.y;
      }
    }
    // Without a transform the target's coordinates are taken as being in the source's system
    // already.
    if (toSource_ != nullptr) {
      toSource_->Transform(xs_, ys_);
    }
    double lowest = INFINITY;
    double highest = -INFINITY;
    for (std::uint32_t j = 0; j < rows; ++j) {
      for (std::uint32_t i = 0; i < cols; ++i) {
        // Example with a source rotated by 90 degrees and dx 10: u = 0 and v = 20 give fi = 20 /
        // 10 = 2 and fj = 0, so the node lies on source column 2 of row 0.
        const double u = xs_[std::size_t{j} * cols + i] - from.xmin;
        const double v = ys_[std::size_t{j} * cols + i] - from.ymin;
        // Into the source's own frame: the inverse of its rotation.
        const double fi = (u * cos_ + v * sin_) / from.dx;
        const double fj = (-u * sin_ + v * cos_) / from.dy;
        positions_[std::size_t{j} * cols + i] = {fi, fj};
        // Nodes off the source's rows, and NaN ones, must not widen the range of rows to read. If
        // no node passes, lowest stays above highest and nothing is read.
        if (fj >= -1e-9 && fj <= from.nrow - 1 + 1e-9) {
          lowest = std::min(lowest, fj);
          highest = std::max(highest, fj);
        }
      }
    }
    // Interpolate skips nodes outside the source, so the blanks must be in place before it runs.
    std::fill(band.begin(), band.begin() + static_cast<std::ptrdiff_t>(std::size_t{rows} * cols),
              kBlankValue);
    BandRead read = BandRead::kComplete;
    if (lowest <= highest) {
      const auto first = static_cast<std::uint32_t>(std::max(0.0, std::floor(lowest)));
      const auto last =
          static_cast<std::uint32_t>(std::min<double>(from.nrow - 1, std::ceil(highest)));
      // At least two rows, because pieces overlap by one: with a step of 1, top would never
      // advance. For 4096 columns the step is 1024, so rows 0 to 2000 are read as 0 to 1023, then
      // 1023 to 2000.
      const std::uint32_t step = static_cast<std::uint32_t>(
          std::max<std::size_t>(2, kMostSourceNodes / std::max<std::uint32_t>(from.ncol, 1)));
      // Pieces of source rows overlapping by one row, so each cell lies wholly in one.
      for (std::uint32_t top = first; top <= last;) {
        const std::uint32_t count = std::min(step, last - top + 1);
        rowsRead_.resize(std::size_t{count} * from.ncol);
        // Full source rows, the layout Interpolate indexes. No statistics are asked for, as they
        // would count source nodes instead of the target's. A short read is remembered, but the
        // remaining pieces are still read.
        if (source_->ReadRows(top, count, ColumnSpan{}, rowsRead_, nullptr) == BandRead::kShort) {
          read = BandRead::kShort;
        }
        Interpolate(top, count, band);
        if (top + count > last) {
          break;
        }
        top += count - 1;
      }
    }
    if (statistics != nullptr) {
      // Adds to what the caller passes in, so one BandStatistics can gather several bands.
      for (std::size_t k = 0; k < std::size_t{rows} * cols; ++k) {
        const float value = band[k];
        if (IsBlankValue(value)) {
          ++statistics->nblank;
        } else {
          statistics->zmin = std::min<double>(statistics->zmin, value);
          statistics->zmax = std::max<double>(statistics->zmax, value);
        }
      }
    }
    return read;
  }

  // Identity and descriptor are those of the file behind the source, as resampling has no file of
  // its own.
  std::uint64_t Device() const override { return source_->Device(); }
  std::uint64_t Inode() const override { return source_->Inode(); }
  int Descriptor() const override { return source_->Descriptor(); }

 private:
  struct Position {
    double fi;
    double fj;
  };

  // The nodes whose cell lies in source rows top .. top + count - 1.
  void Interpolate(std::uint32_t top, std::uint32_t count, std::span<float> band) const {
    const GridGeometry& from = source_->Geometry();
    const double tolerance = 1e-9;
    // Goes over the whole band for each piece; a node on the row two pieces share is computed
    // twice, and the later piece's result stands.
    for (std::size_t k = 0; k < positions_.size(); ++k) {
      double fi = positions_[k].fi;
      double fj = positions_[k].fj;
      // Written to fail for NaN: a node the transform could not take stays blank.
      if (!(fi >= -tolerance && fi <= from.ncol - 1 + tolerance && fj >= top - tolerance &&
            fj <= top + count - 1 + tolerance)) {
        continue;
      }
      // Brings nodes let in by the tolerance back onto the grid: an index of -1e-10 would
      // otherwise floor to -1, which has no unsigned value.
      fi = std::clamp(fi, 0.0, static_cast<double>(from.ncol - 1));
      fj = std::clamp(fj, static_cast<double>(top), static_cast<double>(top + count - 1));
      // The cell's lower corner stops one short of the last column: with 5 columns, fi = 4 gives
      // i0 = 3, i1 = 4 and tx = 1. With a single column both corners are column 0. Rows are
      // treated alike within the piece.
      const auto i0 = static_cast<std::uint32_t>(
          std::min<double>(std::floor(fi), from.ncol > 1 ? from.ncol - 2 : 0));
      const auto j0 = static_cast<std::uint32_t>(
          std::min<double>(std::floor(fj), count > 1 ? top + count - 2 : top));
      const std::uint32_t i1 = std::min(i0 + 1, from.ncol - 1);
      const std::uint32_t j1 = std::min(j0 + 1, top + count - 1);
      const double tx = fi - i0;
      const double ty = fj - j0;
      const auto at = [&](std::uint32_t i, std::uint32_t j) {
        return rowsRead_[std::size_t{j - top} * from.ncol + i];
      };
      const float z00 = at(i0, j0);
      const float z10 = at(i1, j0);
      const float z01 = at(i0, j1);
      const float z11 = at(i1, j1);
      // One blank corner blanks the node even when its weight is 0. The blank is written
      // explicitly because an earlier piece may have left a value here.
      if (IsBlankValue(z00) || IsBlankValue(z10) || IsBlankValue(z01) || IsBlankValue(z11)) {
        band[k] = kBlankValue;
        continue;
      }
      const double value =
          (1 - ty) * ((1 - tx) * z00 + tx * z10) + ty * ((1 - tx) * z01 + tx * z11);
      band[k] = static_cast<float>(value);
    }
  }

  std::unique_ptr<IGridSource> source_;
  GridGeometry target_;
  double cos_ = 1.0;
  double sin_ = 0.0;
  std::unique_ptr<ICoordinateTransform> toSource_;
  std::vector<double> xs_;  // the band's node coordinates, in the source's system
  std::vector<double> ys_;
  std::vector<Position> positions_;
  std::vector<float> rowsRead_;
};

}  // namespace

// Rotation is compared exactly, and the coordinate systems are not compared at all.
bool SameNodes(const GridGeometry& a, const GridGeometry& b) {
  return a.ncol == b.ncol && a.nrow == b.nrow && a.rotation == b.rotation &&
         Close(a.dx, b.dx, a.dx) && Close(a.dy, b.dy, a.dy) && Close(a.xmin, b.xmin, a.dx) &&
         Close(a.ymin, b.ymin, a.dy);
}

// Takes ownership of both objects. A null toSource means no transformation, so a caller whose
// transform could not be made must catch that before calling.
std::unique_ptr<IGridSource> MakeResampledSource(
    std::unique_ptr<IGridSource> source, const GridGeometry& target,
    std::unique_ptr<ICoordinateTransform> toSource) {
  return std::make_unique<ResampledSource>(std::move(source), target, std::move(toSource));
}

}  // namespace palvick
