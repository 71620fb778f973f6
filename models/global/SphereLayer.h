// The compensating masses on the sphere, as the global operators see them: a layer of a
// density contrast between two surfaces over a global grid (spectral/sphere/), the radial
// counterpart of regional::MassLayer.
//
// Levels are in metres, positive up, sea level 0 being the sphere of radius `radius`: the
// surface of level z is at radius radius + z. The mass of a column per unit solid angle is
// contrast * ((radius + upper)^3 - (radius + lower)^3) / 3, negative where the upper
// surface runs below the lower one, so that one layer holds roots and anti-roots alike:
//   Airy, flexure: upper = the normal compensation level (a constant), lower = the model's
//     compensation surface depth - root, contrast = -delrho;
//   Pratt: upper = the solid surface, lower = the compensation depth, contrast = the
//     column's density less the normal density.
// NaN in a grid marks a blank column: it holds the layer's mean column, and its result is
// blank.
#pragma once

#include <cmath>
#include <cstddef>
#include <span>

#include "spectral/sphere/SphericalTransform.h"

namespace palvick::global {

// One value per node of the grid (values not owned, grid.Nodes() of them), or one constant
// for all.
struct NodeValues {
  double constant = 0.0;
  std::span<const double> values;

  bool Varies() const { return !values.empty(); }
  double At(std::size_t node) const { return values.empty() ? constant : values[node]; }
};

struct SphereLayer {
  spectral::sphere::SphereGrid grid;
  double radius = 6371008.8;  // m, of sea level
  NodeValues upper;           // level, m
  NodeValues lower;           // level, m
  NodeValues contrast;        // g/cm3

  bool Blank(std::size_t node) const {
    return std::isnan(upper.At(node)) || std::isnan(lower.At(node)) || std::isnan(contrast.At(node));
  }
};

// Throws std::invalid_argument for a grid the transforms refuse, a radius that is not
// positive, or values of another size than the grid.
void CheckLayer(const SphereLayer& layer);

// The layer of Airy and flexure: the masses between the normal compensation level (m, e.g.
// -35000) and the compensation surface (levels, m: normalLevel - root), of contrast
// -|delrho| (g/cm3).
SphereLayer CompensationLayer(const spectral::sphere::SphereGrid& grid, double radius,
                              std::span<const double> surface, double normalLevel, double delrho);

// The means over the sphere (area-weighted, blank columns left out) of the upper and
// lower levels and of the contrast; a constant is its own mean, exactly.
struct SphereMeans {
  double upper = 0.0;
  double lower = 0.0;
  double contrast = 0.0;
  double area = 0.0;  // share of the sphere's area not blank, 0 .. 1
};
SphereMeans MeansOf(const SphereLayer& layer, const spectral::sphere::SphericalTransform& transform,
                    int threads = 0);

}  // namespace palvick::global
