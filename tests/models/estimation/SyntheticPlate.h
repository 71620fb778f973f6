// Synthetic topography and Bouguer anomaly of a plate under two uncorrelated random loads,
// built with the flexure operator and the series correction: the reference cases of the
// elastic thickness estimate (periodic grids, so that no padding enters).
#pragma once

#include <cstddef>
#include <cmath>
#include <limits>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>

#include "models/estimation/TwoLoads.h"
#include "models/regional/Flexure.h"
#include "models/regional/IsostaticGravity.h"
#include "models/regional/MassLayer.h"
#include "platform/Messages.h"
#include "spectral/PlanarGrid.h"

namespace palvick::estimation::testing {

struct SyntheticCase {
  std::size_t nodes = 512;    // a side
  double spacing = 4000.0;    // m
  double te = 10000.0;        // m
  double loadRatio = 0.5;     // F: the internal load's share of the loads' power
  double crust = 2.7;         // g/cm3
  double mantle = 3.2;
  double compensation = 35000.0;  // m, depth of the Moho and of the internal load
  double young = 7.0e10;
  double poisson = 0.25;
  double gravity = 9.81;
  std::uint32_t seed = 1;
};

// The case's plate and Moho as the estimate takes them.
inline PlateConstants ReferencePlate(const SyntheticCase& c = {}) {
  return PlateConstants{c.young, c.poisson, c.gravity, c.crust, c.mantle};
}

inline EstimateSettings ReferenceSettings(const SyntheticCase& c = {}) {
  EstimateSettings settings;
  settings.plate = ReferencePlate(c);
  settings.mohoDepth = c.compensation;
  return settings;
}

struct SyntheticGrids {
  spectral::PlanarGrid topography;  // m, the final topography
  spectral::PlanarGrid bouguer;     // mGal
  spectral::PlanarGrid root;        // m, the Moho's relief, positive down
};

class QuietMessages final : public IMessages {
 public:
  void ShowMessage(const std::string&) override {}
};

// The initial loads: white noise of standard deviation 1000 m at the surface and an
// initial Moho relief whose load rho_m - rho_c times it has sqrt(F / (1 - F)) times the
// surface load's amplitude.
inline void MakeInitialLoads(const SyntheticCase& c, spectral::PlanarGrid& surface,
                             spectral::PlanarGrid& base) {
  std::mt19937 random(c.seed);
  std::normal_distribution<double> normal(0.0, 1000.0);
  surface = spectral::PlanarGrid(c.nodes, c.nodes, c.spacing, c.spacing);
  base = spectral::PlanarGrid(c.nodes, c.nodes, c.spacing, c.spacing);
  const double f = std::sqrt(c.loadRatio / (1.0 - c.loadRatio));
  const double baseScale = f * c.crust / (c.mantle - c.crust);
  for (double& v : surface.values) v = normal(random);
  for (double& v : base.values) v = baseScale * normal(random);
}

// The plate's response to given initial loads.
inline SyntheticGrids RespondToLoads(const SyntheticCase& c, const spectral::PlanarGrid& surface,
                                     const spectral::PlanarGrid& base) {
  QuietMessages quiet;
  regional::FlexureSettings plate;
  plate.te = c.te;
  plate.young = c.young;
  plate.poisson = c.poisson;
  plate.gravity = c.gravity;
  plate.padding = spectral::Padding::kNone;  // the grid is one period
  // An initial surface load h_i sinks the whole column by w: D k^4 w + rho_m g w =
  // rho_c g h_i, the operator's root with rho = rho_c and the restoring contrast rho_m.
  plate.rho = c.crust;
  plate.delrho = c.mantle;
  const spectral::PlanarGrid sunk = regional::FlexuralRoot(surface, plate, quiet);
  // An initial Moho relief b_i (crust where mantle was, buoyant) lifts it by u:
  // D k^4 u + rho_m g u = (rho_m - rho_c) g b_i.
  plate.rho = c.mantle - c.crust;
  const spectral::PlanarGrid lifted = regional::FlexuralRoot(base, plate, quiet);

  SyntheticGrids grids;
  grids.topography = spectral::PlanarGrid(c.nodes, c.nodes, c.spacing, c.spacing);
  grids.root = spectral::PlanarGrid(c.nodes, c.nodes, c.spacing, c.spacing);
  spectral::PlanarGrid surfaceOfRoot(c.nodes, c.nodes, c.spacing, c.spacing);
  for (std::size_t n = 0; n < surface.values.size(); ++n) {
    grids.topography.values[n] = surface.values[n] - sunk.values[n] + lifted.values[n];
    grids.root.values[n] = sunk.values[n] + base.values[n] - lifted.values[n];
    surfaceOfRoot.values[n] = -c.compensation - grids.root.values[n];
  }
  const regional::MassLayer layer =
      regional::CompensationLayer(surfaceOfRoot, -c.compensation, c.mantle - c.crust);
  regional::SeriesSettings series;
  series.terms = 1;
  series.marginDepths = 0.0;
  // The linear filter of the plate's theory, one expansion, whatever its last term.
  series.tolerance = std::numeric_limits<double>::infinity();
  const auto correction = regional::LayerGravityBySeries(layer, series, quiet);
  if (!correction) throw std::runtime_error("the series was cancelled");
  grids.bouguer = correction->correction;
  return grids;
}

inline SyntheticGrids MakeSynthetic(const SyntheticCase& c) {
  spectral::PlanarGrid surface, base;
  MakeInitialLoads(c, surface, base);
  return RespondToLoads(c, surface, base);
}

}  // namespace palvick::estimation::testing
