// A grid of doubles on a plane, in metres: what the regional models and the spectral
// module work on, whatever format or coordinate system the grid came from.
//
// Values row by row from the smallest y, each row from the smallest x, as the grid
// sources hand them out; NaN marks a node without a value.
#pragma once

#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

namespace palvick::spectral {

// The nodes of a grid on the plane, without their values.
struct GridShape {
  std::size_t nx = 0;  // nodes along x
  std::size_t ny = 0;  // nodes along y
  double dx = 0.0;     // node spacings, metres
  double dy = 0.0;

  std::size_t Nodes() const { return nx * ny; }
};

struct PlanarGrid {
  std::size_t nx = 0;  // nodes along x
  std::size_t ny = 0;  // nodes along y
  double dx = 0.0;     // node spacings, metres
  double dy = 0.0;
  std::vector<double> values;  // nx * ny

  PlanarGrid() = default;
  PlanarGrid(std::size_t columns, std::size_t rows, double spacingX, double spacingY,
             double value = 0.0)
      : nx(columns), ny(rows), dx(spacingX), dy(spacingY), values(columns * rows, value) {}

  GridShape Shape() const { return {nx, ny, dx, dy}; }
  double& At(std::size_t i, std::size_t j) { return values[j * nx + i]; }
  double At(std::size_t i, std::size_t j) const { return values[j * nx + i]; }
};

// The nodes that are blank (NaN) in values: empty when none is.
inline std::vector<bool> BlankNodes(std::span<const double> values) {
  std::vector<bool> blanks;
  for (std::size_t node = 0; node < values.size(); ++node) {
    if (std::isnan(values[node])) {
      blanks.resize(values.size());
      blanks[node] = true;
    }
  }
  return blanks;
}

}  // namespace palvick::spectral
