/*
 * Checks, builds and averages the layer of masses that the sphere's series reads. CheckLayer
 * belongs before MeansOf, which indexes the value grids by node without testing their size.
 * MeansOf sums each row first and weights the rows afterwards; its area share tells a layer of
 * blank columns only from one whose means happen to be 0.
 */
#include "models/global/SphereLayer.h"

#include <array>
#include <vector>

#include "models/global/NodeLoops.h"

#include <cmath>
#include <stdexcept>
#include <utility>

namespace palvick::global {

void CheckLayer(const SphereLayer& layer) {
  spectral::sphere::CheckSphereGrid(layer.grid);
  // Negated so that NaN, which fails every comparison, is refused too.
  if (!(layer.radius > 0.0) || !std::isfinite(layer.radius)) {
    throw std::invalid_argument("the radius of the sphere must be positive");
  }
  for (const NodeValues* values : {&layer.upper, &layer.lower, &layer.contrast}) {
    if (values->Varies() && values->values.size() != layer.grid.Nodes()) {
      throw std::invalid_argument("a grid of the layer has another size than the layer");
    }
  }
}

SphereLayer CompensationLayer(const spectral::sphere::SphereGrid& grid, double radius,
                              std::span<const double> surface, double normalLevel, double delrho) {
  SphereLayer layer;
  layer.grid = grid;
  layer.radius = radius;
  layer.upper.constant = normalLevel;
  // The span is kept, not copied: the caller's surface must outlive the layer.
  layer.lower.values = surface;
  layer.contrast.constant = -std::abs(delrho);
  return layer;
}

SphereMeans MeansOf(const SphereLayer& layer, const spectral::sphere::SphericalTransform& transform,
                    int threads) {
  SphereMeans means;
  const auto& grid = layer.grid;
  const std::size_t columns = grid.RingColumns();
  // Each row's sums of the upper level, the lower level, the contrast and the nodes.
  std::vector<std::array<double, 4>> rows(grid.ny);
  // Each row fills its own slot and the slots are added in row order below, so the sums do not
  // depend on how the threads share the rows.
  ForEachRow(grid.ny, threads, [&](std::size_t j) {
    std::array<double, 4> sums{};
    for (std::size_t i = 0; i < columns; ++i) {
      const std::size_t node = j * grid.nx + i;
      if (!layer.Blank(node)) {
        sums[0] += layer.upper.At(node);
        sums[1] += layer.lower.At(node);
        sums[2] += layer.contrast.At(node);
        sums[3] += 1.0;
      }
    }
    rows[j] = sums;
  });
  for (std::size_t j = 0; j < grid.ny; ++j) {
    const double weight = transform.NodeWeight(j);
    means.upper += weight * rows[j][0];
    means.lower += weight * rows[j][1];
    means.contrast += weight * rows[j][2];
    means.area += weight * rows[j][3];
  }
  // With no column left the varying means stay 0 instead of becoming 0 / 0.
  if (means.area > 0.0) {
    means.upper /= means.area;
    means.lower /= means.area;
    means.contrast /= means.area;
  }
  for (auto [values, mean] : {std::pair{&layer.upper, &means.upper}, std::pair{&layer.lower, &means.lower},
                              std::pair{&layer.contrast, &means.contrast}}) {
    if (!values->Varies()) {
      *mean = values->constant;
    }
  }
  return means;
}

}  // namespace palvick::global
