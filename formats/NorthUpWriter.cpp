#include "formats/NorthUpWriter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/MemoryStatus.h"

namespace palvick {

namespace {

// Nodes this close to the rotated grid's edge, in nodes, are on it: the corners of the
// covering grid are the rotated grid's own corners, up to rounding.
constexpr double kOnTheEdge = 1e-9;
// North-up rows handed to the target at a time.
constexpr std::uint32_t kRowsPerBand = 64;

class NorthUpWriter final : public IGridWriter {
 public:
  NorthUpWriter(std::unique_ptr<IGridWriter> target, IMessages& messages)
      : target_(std::move(target)), messages_(messages) {}

  bool NeedsExtremes() const override { return target_->NeedsExtremes(); }

  std::uint64_t OutputBytes(const GridGeometry& geometry) const override {
    return target_->OutputBytes(NorthUpGeometry(geometry));
  }

  // Bilinear values lie between those they come from: the rotated grid's extremes bound
  // the north-up grid's too.
  bool Begin(const GridGeometry& geometry, const ResultExtremes& extremes,
             OutputFile& file) override {
    rotated_ = geometry;
    northUp_ = NorthUpGeometry(geometry);
    const std::uint64_t available = AvailablePhysicalMemory();
    const std::uint64_t bytes = geometry.Nodes() * sizeof(float);
    if (available != 0 && bytes > available / 2) {
      messages_.ShowMessage("Grid is too big to fit in memory.");
      return false;
    }
    try {
      held_.assign(geometry.Nodes(), std::numeric_limits<float>::quiet_NaN());
    } catch (const std::bad_alloc&) {
      messages_.ShowMessage("Grid is too big to fit in memory.");
      return false;
    }
    return target_->Begin(northUp_, extremes, file);
  }

  bool WriteRows(std::uint32_t firstRow, std::uint32_t rows, std::span<const float> band) override {
    const std::size_t at = std::size_t{firstRow} * rotated_.ncol;
    const std::size_t count = std::min<std::size_t>(band.size(), std::size_t{rows} * rotated_.ncol);
    if (at > held_.size() || count > held_.size() - at) {
      return false;
    }
    std::copy_n(band.begin(), count, held_.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
  }

  bool Finish() override {
    std::vector<float> band;
    for (std::uint32_t first = 0; first < northUp_.nrow; first += kRowsPerBand) {
      const std::uint32_t rows = std::min(kRowsPerBand, northUp_.nrow - first);
      band.resize(std::size_t{rows} * northUp_.ncol);
      for (std::uint32_t k = 0; k < rows; ++k) {
        for (std::uint32_t i = 0; i < northUp_.ncol; ++i) {
          band[std::size_t{k} * northUp_.ncol + i] = ValueAt(NodeAt(northUp_, i, first + k));
        }
      }
      if (!target_->WriteRows(first, rows, band)) {
        return false;
      }
    }
    held_ = std::vector<float>();
    return target_->Finish();
  }

 private:
  // The rotated grid's value at a point, bilinear between its four nodes around it; NaN
  // outside the grid or where a node that takes part is blank.
  float ValueAt(NodePosition point) const {
    const double angle = rotated_.rotation * kRadiansPerDegree;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double ex = point.x - rotated_.xmin;
    const double ey = point.y - rotated_.ymin;
    const double u = (ex * c + ey * s) / rotated_.dx;  // column, fractional
    const double v = (ey * c - ex * s) / rotated_.dy;  // row, fractional
    const double lastColumn = static_cast<double>(rotated_.ncol - 1);
    const double lastRow = static_cast<double>(rotated_.nrow - 1);
    if (!(u >= -kOnTheEdge && u <= lastColumn + kOnTheEdge && v >= -kOnTheEdge &&
          v <= lastRow + kOnTheEdge)) {
      return std::numeric_limits<float>::quiet_NaN();
    }
    const double cu = std::clamp(u, 0.0, lastColumn);
    const double cv = std::clamp(v, 0.0, lastRow);
    const auto i0 =
        static_cast<std::uint32_t>(std::min(std::floor(cu), std::max(lastColumn - 1, 0.0)));
    const auto j0 =
        static_cast<std::uint32_t>(std::min(std::floor(cv), std::max(lastRow - 1, 0.0)));
    // A node that falls on a rotated node's line up to rounding takes no weight from the
    // line beyond, so that a blank there does not reach it.
    const auto snapped = [](double fraction) {
      return fraction < kOnTheEdge ? 0.0 : fraction > 1.0 - kOnTheEdge ? 1.0 : fraction;
    };
    const double fu = snapped(cu - i0);
    const double fv = snapped(cv - j0);
    double sum = 0.0;
    for (const auto& [di, dj, weight] :
         {std::tuple{0u, 0u, (1 - fu) * (1 - fv)}, std::tuple{1u, 0u, fu * (1 - fv)},
          std::tuple{0u, 1u, (1 - fu) * fv}, std::tuple{1u, 1u, fu * fv}}) {
      if (weight == 0.0) {
        continue;  // also a neighbour beyond a grid one node wide or high
      }
      const float value = held_[std::size_t{j0 + dj} * rotated_.ncol + (i0 + di)];
      if (std::isnan(value)) {
        return value;
      }
      sum += weight * value;
    }
    return static_cast<float>(sum);
  }

  std::unique_ptr<IGridWriter> target_;
  IMessages& messages_;
  GridGeometry rotated_;
  GridGeometry northUp_;
  std::vector<float> held_;  // the rotated grid's results, row by row from the smallest y
};

}  // namespace

GridGeometry NorthUpGeometry(const GridGeometry& geometry) {
  if (geometry.rotation == 0.0) {
    return geometry;
  }
  double xmin = std::numeric_limits<double>::infinity();
  double xmax = -xmin;
  double ymin = xmin;
  double ymax = -xmin;
  const std::uint32_t lastColumn = geometry.ncol - 1;
  const std::uint32_t lastRow = geometry.nrow - 1;
  for (const auto& [i, j] : {std::pair{0u, 0u}, std::pair{lastColumn, 0u},
                             std::pair{0u, lastRow}, std::pair{lastColumn, lastRow}}) {
    const NodePosition p = NodeAt(geometry, i, j);
    xmin = std::min(xmin, p.x);
    xmax = std::max(xmax, p.x);
    ymin = std::min(ymin, p.y);
    ymax = std::max(ymax, p.y);
  }
  GridGeometry northUp = geometry;
  northUp.rotation = 0.0;
  northUp.xmin = xmin;
  northUp.ymin = ymin;
  // Enough nodes to reach the box's far side (a hair short of it counts as reaching).
  const auto nodes = [](double extent, double spacing) {
    const double steps = std::ceil(extent / spacing - 1e-9);
    return static_cast<std::uint32_t>(std::clamp(steps, 0.0, 4294967294.0)) + 1;
  };
  northUp.ncol = nodes(xmax - xmin, geometry.dx);
  northUp.nrow = nodes(ymax - ymin, geometry.dy);
  return northUp;
}

std::unique_ptr<IGridWriter> MakeNorthUpWriter(std::unique_ptr<IGridWriter> target,
                                               IMessages& messages) {
  return std::make_unique<NorthUpWriter>(std::move(target), messages);
}

}  // namespace palvick
