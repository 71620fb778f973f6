// The compensating masses as the gravity operators see them: a layer of a density contrast
// between two surfaces over a grid of columns, whatever model made it.
//
// Levels are in metres, positive up, with sea level at 0, as the compensation depth of the
// models is (-30000 is 30 km below sea level). The mass of a column per unit area is
// contrast * (upper - lower): where the "upper" surface runs below the "lower" one, the
// column holds mass of the opposite sign. That keeps one layer for roots and anti-roots:
//   Airy, layers, flexure: upper = the normal compensation level `depth` (a constant),
//     lower = the model's compensation surface `depth - root`, contrast = -delrho: a land
//     root (crust where mantle would be) is a mass deficit, a sea anti-root an excess;
//   Pratt: upper = the solid surface (the height on land, the sea floor at sea), lower =
//     the compensation depth, contrast = the column's density less the normal density.
//
// Node (i, j) is at (x0 + i * dx, y0 + j * dy) and its column spans dx by dy around it.
// NaN in a grid marks a blank column: it holds no anomaly, and its result is blank.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <vector>

#include "spectral/NodeStore.h"
#include "spectral/PlanarGrid.h"

namespace palvick::regional {

// A value over the columns: one per node of a grid or of a node store (in memory or in
// scratch: read a row at a time by the series, never node by node), or one constant for
// all.
struct ColumnValues {
  double constant = 0.0;
  const spectral::PlanarGrid* grid = nullptr;  // not owned; the layer's geometry when set
  const spectral::NodeStore* store = nullptr;  // not owned; the layer's nodes when set

  bool Varies() const { return grid != nullptr || store != nullptr; }
  double At(std::size_t node) const;
  // The values of nodes first .. first + to.size() - 1.
  void Read(std::size_t first, std::span<double> to) const;
};

struct MassLayer {
  std::size_t nx = 0;
  std::size_t ny = 0;
  double dx = 0.0;  // m
  double dy = 0.0;
  double x0 = 0.0;  // position of node (0, 0), m
  double y0 = 0.0;
  ColumnValues upper;     // level, m
  ColumnValues lower;     // level, m
  ColumnValues contrast;  // g/cm3

  std::size_t Nodes() const { return nx * ny; }
  double X(std::size_t i) const { return x0 + static_cast<double>(i) * dx; }
  double Y(std::size_t j) const { return y0 + static_cast<double>(j) * dy; }
  // True when the upper, lower or contrast value of the node is blank.
  bool Blank(std::size_t node) const;
};

// The layer's values a row at a time, for passes over the whole layer.
class LayerRows {
 public:
  explicit LayerRows(const MassLayer& layer);
  // Reads row j (0 .. ny - 1).
  void Read(std::size_t j);
  const double* Upper() const { return upper_.data(); }
  const double* Lower() const { return lower_.data(); }
  const double* Contrast() const { return contrast_.data(); }
  // True when column i of the row read is blank (MassLayer::Blank).
  bool Blank(std::size_t i) const {
    return std::isnan(upper_[i]) || std::isnan(lower_[i]) || std::isnan(contrast_[i]);
  }

 private:
  const MassLayer& layer_;
  std::vector<double> upper_;
  std::vector<double> lower_;
  std::vector<double> contrast_;
};

// The means of the upper level, the lower level and the contrast over the columns that
// are not blank (a constant is its own mean, exactly): the column the operators put where
// a column is blank, so that a blank column holds no anomaly.
struct LayerMeans {
  double upper = 0.0;
  double lower = 0.0;
  double contrast = 0.0;
  std::size_t columns = 0;  // that are not blank
  // The highest upper level of a column that is not blank (-infinity for none).
  double highestUpper = -std::numeric_limits<double>::infinity();
  // The range of each surface over the columns that are not blank (a constant's is
  // itself; +-infinity reversed for none).
  double lowestUpper = std::numeric_limits<double>::infinity();
  double lowestLower = std::numeric_limits<double>::infinity();
  double highestLower = -std::numeric_limits<double>::infinity();
  // The largest magnitude of the contrast over the same columns.
  double largestContrast = 0.0;
};
// One pass over the layer's rows.
LayerMeans MeansOf(const MassLayer& layer);

// The layer of the local models and of flexure: the masses between the normal compensation
// level (m, e.g. -30000) and the model's compensation surface (levels, m: depth - root),
// of contrast -delrho (g/cm3, taken as its absolute value). The layer refers to surface.
MassLayer CompensationLayer(const spectral::PlanarGrid& surface, double normalLevel, double delrho);
// The same of a surface in a node store of shape's nodes.
MassLayer CompensationLayer(const spectral::NodeStore& surface, const spectral::GridShape& shape,
                            double normalLevel, double delrho);

// Pratt's layer: the masses between the solid surface (levels, m) and the compensation
// level, of each column's contrast (g/cm3). The layer refers to surface and contrast.
MassLayer PrattLayer(const ColumnValues& surface, const ColumnValues& contrast,
                     const spectral::GridShape& shape, double compensationLevel);

// Throws std::invalid_argument when the layer has no columns, a spacing that is not
// positive, or a grid whose size is not the layer's.
void CheckLayer(const MassLayer& layer);

}  // namespace palvick::regional
