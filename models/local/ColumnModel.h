// The local models: the compensation of one column, from its height, the layers on and
// in it and whether it is land or sea.
//
// A column's load is taken as rock-equivalent topography (RET): the height of rock of
// the crust's density rho that weighs what the column weighs above sea level,
//
//   ret = h - t_sed * (1 - rho_sed / rho) + t_ice * rho_ice / rho + d * rho_w / rho
//
// over the solid surface h (metres above sea level; for a sea node h = -d, d the water's
// depth). Airy compensates it by a root ret * rho / delrho below the compensation depth;
// with no layers this is the Airy model's own rule to the bit (AiryModel.h). Pratt
// balances the column down to the compensation depth D by its density instead:
//
//   rho_c * (D + h - t_sed) + rho_sed * t_sed + rho_w * d + rho_ice * t_ice = rho * D,
//
// which is rho * D / (D + h) on bare land and (rho * D - rho_w * d) / (D - d) at sea.
// Densities in g/cm3, thicknesses and heights in metres. Checked arithmetic throughout:
// division by zero, overflow and invalid operations throw as in the Airy model.
#pragma once

#include <cmath>
#include <limits>

#include "models/local/AiryModel.h"

namespace palvick {

// The constants of the layers, g/cm3.
struct LayerDensities {
  double water = rhoWater;
  double ice = 0.917;
  // A sediment layer needs its density: NaN until one is given.
  double sediments = std::numeric_limits<double>::quiet_NaN();
};

// One column: the solid surface, the thicknesses of its layers (0 when absent) and the
// depth of the water above it (0 on land).
struct Column {
  double h = 0.0;
  double ice = 0.0;
  double sediments = 0.0;
  double water = 0.0;
};

// The water over a node: without a mask, every height at or below 0 is sea (today's
// rule); a mask says land or sea, and a sea node has water up to sea level.
enum class SeaRule { kHeight, kMaskLand, kMaskSea };
inline double WaterDepth(double h, SeaRule rule) {
  switch (rule) {
    case SeaRule::kHeight:
      return h > 0.0 ? 0.0 : -h;
    case SeaRule::kMaskLand:
      return 0.0;
    case SeaRule::kMaskSea:
      return h < 0.0 ? -h : 0.0;
  }
  return 0.0;
}

// Everything a local model gives of a column; a model fills what it computes.
struct ColumnResult {
  double ret = 0.0;              // rock-equivalent height, m
  double root = 0.0;             // Airy root, m (negative: an anti-root)
  double depth = 0.0;            // level of the compensation surface, m
  double density = 0.0;          // Pratt column density, g/cm3
  double densityContrast = 0.0;  // Pratt density minus rho, g/cm3
  // The gravity of the model's masses over the whole grid, at this column's node, mGal.
  double correction = std::numeric_limits<double>::quiet_NaN();
  double residual = std::numeric_limits<double>::quiet_NaN();
};

// The column's load as mass per area over rho: rock-equivalent height times rho. With no
// layers and water up to sea level it is h * (rho - rho_w), as the Airy rule has it.
double ColumnLoad(const Column& column, const AirySettings& airy, const LayerDensities& layers);

// RET, root and compensation level of a column.
ColumnResult ComputeAiryColumn(const Column& column, const AirySettings& airy,
                               const LayerDensities& layers);

// Pratt's density of the column down to D = -airy.depthComp (metres below sea level).
ColumnResult ComputePrattColumn(const Column& column, const AirySettings& airy,
                                const LayerDensities& layers);

}  // namespace palvick
