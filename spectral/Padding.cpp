#include "spectral/Padding.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/UsableCpus.h"

namespace palvick::spectral {

namespace {

constexpr std::array<std::string_view, 6> kNames{"none", "zero", "mean", "edge", "mirror", "symmetric"};

// The index, in 0 .. n - 1, of offset k (any integer) reflected about the first and last
// nodes without repeating them: period 2 (n - 1).
std::size_t Reflect(long long k, std::size_t n) {
  if (n == 1) {
    return 0;
  }
  const long long period = 2 * (static_cast<long long>(n) - 1);
  long long r = k % period;
  if (r < 0) {
    r += period;
  }
  return static_cast<std::size_t>(r < static_cast<long long>(n) ? r : period - r);
}

// Half-cosine weight of a margin node d (1 .. margin) from the edge: near 1 at the edge,
// near 0 at the margin's far end, where the two sides' margins meet.
double Taper(std::size_t d, std::size_t margin) {
  return 0.5 * (1.0 + std::cos(std::numbers::pi * static_cast<double>(d) / static_cast<double>(margin + 1)));
}

// How one axis's margins take their values: for margin node d (1 .. margin) on each side,
// the inner node mirrored to it (d nodes inside the edge, reflected on as far as needed)
// and the symmetric mode's taper weight. Worked out once per axis, used on every line.
struct AxisExtension {
  std::size_t first = 0;  // the original's first node in the padded line
  std::size_t n = 0;      // the original's nodes
  std::vector<std::size_t> leftInner, rightInner;  // [d - 1]: offsets in the padded line
  std::vector<double> leftWeight, rightWeight;

  AxisExtension(std::size_t firstNode, std::size_t nodes, std::size_t total) : first(firstNode), n(nodes) {
    const std::size_t left = first;
    const std::size_t right = total - n - first;
    for (std::size_t d = 1; d <= left; ++d) {
      leftInner.push_back(first + Reflect(static_cast<long long>(d), n));
      leftWeight.push_back(Taper(d, left));
    }
    for (std::size_t d = 1; d <= right; ++d) {
      rightInner.push_back(first + Reflect(static_cast<long long>(n - 1 + d), n));
      rightWeight.push_back(Taper(d, right));
    }
  }
};

// The value of a margin node from the edge node, the inner node mirrored to it and the
// taper weight.
double Extend(Padding padding, double edge, double inner, double level, double weight) {
  switch (padding) {
    case Padding::kNone:
    case Padding::kZero:
      return 0.0;
    case Padding::kMean:
      return level;
    case Padding::kEdge:
      return edge;
    case Padding::kMirror:
      return inner;
    case Padding::kSymmetric:
      return level + (2.0 * edge - inner - level) * weight;
  }
  return 0.0;
}

// The x margins of one padded row, from the row itself.
void ExtendRow(double* row, const AxisExtension& x, Padding padding, double level) {
  const double leftEdge = row[x.first];
  const double rightEdge = row[x.first + x.n - 1];
  for (std::size_t d = 1; d <= x.leftInner.size(); ++d) {
    row[x.first - d] = Extend(padding, leftEdge, row[x.leftInner[d - 1]], level, x.leftWeight[d - 1]);
  }
  for (std::size_t d = 1; d <= x.rightInner.size(); ++d) {
    row[x.first + x.n - 1 + d] = Extend(padding, rightEdge, row[x.rightInner[d - 1]], level, x.rightWeight[d - 1]);
  }
}

// The mean of the valid nodes (the fill of the blank ones) and the mean of the nodes on
// the grid's boundary, blanks at the fill: the level the symmetric margins taper to. It is
// the grid's level where the grid meets its margins, so that a load standing alone in the
// middle of a quiet plain gets a quiet margin. One pass over the rows.
struct GridLevels {
  double fill = 0.0;
  double boundary = 0.0;
  bool blanks = false;
};

// The sum and count of the valid nodes of rows first .. first + count - 1, and of those on
// the grid's boundary.
struct LevelSums {
  double sum = 0.0;
  std::size_t valid = 0;
  double boundarySum = 0.0;
  std::size_t boundaryValid = 0;
};

void AddRow(LevelSums& sums, std::size_t j, const double* row, std::size_t nx, std::size_t ny) {
  const auto addBoundary = [&](double v) {
    const bool blank = std::isnan(v);
    sums.boundarySum += blank ? 0.0 : v;
    sums.boundaryValid += blank ? 0 : 1;
  };
  for (std::size_t i = 0; i < nx; ++i) {
    const bool blank = std::isnan(row[i]);
    sums.sum += blank ? 0.0 : row[i];
    sums.valid += blank ? 0 : 1;
  }
  if (j == 0 || j + 1 == ny) {
    for (std::size_t i = 0; i < nx; ++i) {
      addBoundary(row[i]);
    }
  } else {
    addBoundary(row[0]);
    if (nx > 1) {
      addBoundary(row[nx - 1]);
    }
  }
}

// Rows summed at once, a band's sums added to the others in the bands' order: the levels
// are the same whatever the threads.
constexpr std::size_t kLevelBandRows = 64;

GridLevels LevelsOf(const NodeStore& values, std::size_t nx, std::size_t ny) {
  LevelSums total;
  if (values.InMemory() && ny > kLevelBandRows) {
    // In memory the bands are summed on every CPU (a scratch store is read in order).
    const std::size_t bands = (ny + kLevelBandRows - 1) / kLevelBandRows;
    std::vector<LevelSums> sums(bands);
    const std::size_t workers = std::min<std::size_t>(bands, UsableCpus());
    const auto sumBands = [&](std::size_t worker) {
      std::vector<double> row(nx);
      for (std::size_t b = bands * worker / workers; b < bands * (worker + 1) / workers; ++b) {
        for (std::size_t j = b * kLevelBandRows; j < std::min(ny, (b + 1) * kLevelBandRows); ++j) {
          values.Read(j * nx, row);
          AddRow(sums[b], j, row.data(), nx, ny);
        }
      }
    };
    std::vector<std::thread> others;
    for (std::size_t worker = 1; worker < workers; ++worker) {
      others.emplace_back(sumBands, worker);
    }
    sumBands(0);
    for (std::thread& other : others) {
      other.join();
    }
    for (const LevelSums& band : sums) {
      total.sum += band.sum;
      total.valid += band.valid;
      total.boundarySum += band.boundarySum;
      total.boundaryValid += band.boundaryValid;
    }
  } else {
    // The same bands in order.
    LevelSums band;
    values.ForEachRow(nx, [&](std::size_t j, const double* row) {
      AddRow(band, j, row, nx, ny);
      if ((j + 1) % kLevelBandRows == 0 || j + 1 == ny) {
        total.sum += band.sum;
        total.valid += band.valid;
        total.boundarySum += band.boundarySum;
        total.boundaryValid += band.boundaryValid;
        band = LevelSums{};
      }
    });
  }
  const double sum = total.sum;
  const std::size_t valid = total.valid;
  const double boundarySum = total.boundarySum;
  const std::size_t boundaryValid = total.boundaryValid;
  GridLevels levels;
  levels.fill = valid > 0 ? sum / static_cast<double>(valid) : 0.0;
  levels.blanks = valid < nx * ny;
  const std::size_t boundary = ny == 1 ? nx : nx == 1 ? ny : 2 * nx + 2 * (ny - 2);
  levels.boundary = (boundarySum + static_cast<double>(boundary - boundaryValid) * levels.fill) /
                    static_cast<double>(boundary);
  return levels;
}

}  // namespace

std::string_view PaddingName(Padding padding) { return kNames.at(static_cast<std::size_t>(padding)); }

std::optional<Padding> PaddingFromName(std::string_view name) {
  for (std::size_t k = 0; k < kNames.size(); ++k) {
    if (kNames[k] == name) {
      return kPaddings[k];
    }
  }
  return std::nullopt;
}

std::string PaddingNames() {
  std::string names;
  for (const std::string_view name : kNames) {
    if (!names.empty()) {
      names += '|';
    }
    names += name;
  }
  return names;
}

std::size_t MarginNodes(double metres, double spacing) {
  if (!(metres > 0.0) || !(spacing > 0.0)) {
    return 0;
  }
  const double nodes = std::ceil(metres / spacing);
  // A margin wider than any grid we could hold is a setting's mistake, not a size.
  if (!(nodes < 1e9)) {
    throw std::invalid_argument("padding margin too wide for the grid spacing");
  }
  return static_cast<std::size_t>(nodes);
}

PaddedGrid Pad(const PlanarGrid& grid, Padding padding, double marginMetres) {
  return Pad(grid, padding, MarginNodes(marginMetres, grid.dx), MarginNodes(marginMetres, grid.dy));
}

PaddedGrid Pad(const PlanarGrid& grid, Padding padding, std::size_t marginX, std::size_t marginY) {
  const RowPadder rows(grid, padding, marginX, marginY);
  PaddedGrid padded{InPlaceGrid(rows.Nx(), rows.Ny()), rows.X0(), rows.Y0(), grid.nx, grid.ny, rows.Fill()};
  for (std::size_t j = 0; j < rows.Ny(); ++j) {
    rows.Row(j, {padded.grid.Row(j), rows.Nx()});
  }
  return padded;
}

struct RowPadder::Extensions {
  AxisExtension x;
  AxisExtension y;
};

RowPadder::RowPadder(const PlanarGrid& grid, Padding padding, double marginMetres)
    : RowPadder(grid, padding, MarginNodes(marginMetres, grid.dx), MarginNodes(marginMetres, grid.dy)) {}

RowPadder::RowPadder(const PlanarGrid& grid, Padding padding, std::size_t marginX, std::size_t marginY)
    : RowPadder(NodeStore::ReadOnlyView(grid.values), grid.Shape(), padding, marginX, marginY, 0) {
  if (grid.values.size() != grid.nx * grid.ny) {
    throw std::invalid_argument("empty or inconsistent grid");
  }
}

RowPadder::RowPadder(const NodeStore& values, const GridShape& shape, Padding padding, double marginMetres)
    : RowPadder(values, shape, padding, MarginNodes(marginMetres, shape.dx), MarginNodes(marginMetres, shape.dy)) {}

RowPadder::RowPadder(const NodeStore& values, const GridShape& shape, Padding padding, std::size_t marginX,
                     std::size_t marginY)
    : values_(values), gridNx_(shape.nx), gridNy_(shape.ny), padding_(padding) {
  Init(marginX, marginY);
}

RowPadder::RowPadder(NodeStore&& view, const GridShape& shape, Padding padding, std::size_t marginX,
                     std::size_t marginY, int)
    : view_(std::move(view)), values_(view_), gridNx_(shape.nx), gridNy_(shape.ny), padding_(padding) {
  Init(marginX, marginY);
}

void RowPadder::Init(std::size_t marginX, std::size_t marginY) {
  if (gridNx_ == 0 || gridNy_ == 0 || values_.Size() != gridNx_ * gridNy_) {
    throw std::invalid_argument("empty or inconsistent grid");
  }
  const bool periodic = padding_ == Padding::kNone;
  nx_ = periodic ? gridNx_ : GoodFftSize(gridNx_ + 2 * marginX);
  ny_ = periodic ? gridNy_ : GoodFftSize(gridNy_ + 2 * marginY);
  x0_ = (nx_ - gridNx_) / 2;
  y0_ = (ny_ - gridNy_) / 2;
  const GridLevels levels = LevelsOf(values_, gridNx_, gridNy_);
  fill_ = levels.fill;
  blanks_ = levels.blanks;
  level_ = padding_ == Padding::kSymmetric ? levels.boundary : fill_;
  extensions_ = std::make_unique<Extensions>(Extensions{AxisExtension(x0_, gridNx_, nx_),
                                                        AxisExtension(y0_, gridNy_, ny_)});
}

RowPadder::~RowPadder() = default;

void RowPadder::OriginalRow(std::size_t j, double* row) const {
  double* to = row + x0_;
  values_.Read(j * gridNx_, {to, gridNx_});
  if (blanks_) {
    for (std::size_t i = 0; i < gridNx_; ++i) {
      to[i] = std::isnan(to[i]) ? fill_ : to[i];
    }
  }
  ExtendRow(row, extensions_->x, padding_, level_);
}

void RowPadder::Row(std::size_t j, std::span<double> row) const {
  if (j >= ny_ || row.size() < nx_) {
    throw std::invalid_argument("padded row out of range");
  }
  if (j >= y0_ && j < y0_ + gridNy_) {
    OriginalRow(j - y0_, row.data());
    return;
  }
  const AxisExtension& y = extensions_->y;
  const bool before = j < y0_;
  const std::size_t d = before ? y0_ - j : j - (y0_ + gridNy_ - 1);
  const std::size_t edgeRow = before ? 0 : gridNy_ - 1;
  const std::size_t innerRow = (before ? y.leftInner[d - 1] : y.rightInner[d - 1]) - y0_;
  const double weight = before ? y.leftWeight[d - 1] : y.rightWeight[d - 1];
  if (padding_ == Padding::kZero || padding_ == Padding::kMean) {
    std::fill(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(nx_), Extend(padding_, 0.0, 0.0, level_, weight));
    return;
  }
  // The edge and the inner row a y margin row is made of, x-extended: a pair a thread, so
  // that rows are padded on several threads at once.
  thread_local std::vector<double> edge;
  thread_local std::vector<double> inner;
  edge.resize(nx_);
  inner.resize(nx_);
  OriginalRow(edgeRow, edge.data());
  OriginalRow(innerRow, inner.data());
  for (std::size_t i = 0; i < nx_; ++i) {
    row[i] = Extend(padding_, edge[i], inner[i], level_, weight);
  }
}

PlanarGrid Crop(const PaddedGrid& padded, const PlanarGrid& source) {
  if (source.nx != padded.nx || source.ny != padded.ny || source.values.size() != source.nx * source.ny) {
    throw std::invalid_argument("crop to a grid of another size");
  }
  PlanarGrid out(source.nx, source.ny, source.dx, source.dy);
  for (std::size_t j = 0; j < source.ny; ++j) {
    const double* row = padded.grid.Row(padded.y0 + j) + padded.x0;
    const double* from = &source.values[j * source.nx];
    double* to = &out.values[j * source.nx];
    for (std::size_t i = 0; i < source.nx; ++i) {
      to[i] = std::isnan(from[i]) ? from[i] : row[i];
    }
  }
  return out;
}

}  // namespace palvick::spectral
