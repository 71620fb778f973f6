// A run of a model on the sphere, whichever front end drives it: a degree grid's heights
// (and layers) from its columns to the root and the isostatic correction, the grid global
// or a continental window placed in the globe with a normal crust outside. Plain arrays
// and settings: the front ends read their options and hand them here. Also which degree
// grids the geometry `auto` puts on the sphere, and the memory a run on the sphere holds.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "models/global/GlobalWindow.h"
#include "models/global/ShellFlexure.h"
#include "models/global/SphericalGravity.h"
#include "models/local/ColumnModel.h"
#include "platform/Messages.h"

namespace palvick::global {

// True for a grid in degrees a flat plate cannot stand for: more than
// spectral::kMaxFlatPlateExtentDegrees along either axis, a pole reached (a node on it, or
// a cell's edge), or the globe. The geometry `auto` takes the sphere exactly for these.
bool BeyondFlatPlate(const DegreeWindow& grid);

// The bytes a run on the sphere holds at once: inputArrays + 1 arrays of the window's
// nodes (its inputs and its result), globeArrays of the globe's (its surfaces, a far
// field), and, when it transforms, the correction's peak (CorrectionBytes), which holds
// its own result.
double SphereRunBytes(std::size_t windowNodes, std::size_t inputArrays,
                      const spectral::sphere::SphereGrid& globe, std::size_t globeArrays,
                      bool transforms, const SphereSeriesSettings& series, bool contrastVaries);

enum class Balance { kFlat, kSphere };
enum class GlobalModel { kAiry, kPratt, kFlexure };

struct GlobalRunSettings {
  GlobalModel model = GlobalModel::kAiry;
  Balance balance = Balance::kFlat;
  double radius = 6371008.8;  // m, of sea level: by default the mean radius of WGS 84
  AirySettings airy;          // depthComp (m, negative), rho, delrho, rhoMinusWater
  LayerDensities layers;
  SeaRule seaRule = SeaRule::kHeight;  // without a mask
  // Flexure: Te and the shell's constants (its rho, delrho and radius are the run's).
  ShellSettings shell;
  SphereSeriesSettings series;  // terms, observation height (m), threads
  // False for a run that wants the root alone (flexure without its correction).
  bool correction = true;
};

// The grid's columns: heights (m), and where given (empty: none) the ice and sediment
// thicknesses and the land-sea mask (1 sea, 0 land), each grid.nx * grid.ny values, rows
// from the south.
struct GlobalInputs {
  DegreeWindow grid;
  std::span<const double> heights;
  std::span<const double> ice;
  std::span<const double> sediments;
  std::span<const double> seaMask;
  // A coarser global relief (m) on the nodes of the globe the window is placed in, for
  // what lies beyond the window (empty: a normal crust there; NaN: a normal column); its
  // columns are computed as the window's are, without layers, the sea by the height.
  std::span<const double> farField;
  // Stations (empty: none): the correction at each of them instead of at the grid's nodes.
  std::span<const Station> stations;
};

struct GlobalRunResult {
  std::vector<double> root;        // m, the grid's nodes (Airy, flexure; empty for Pratt)
  std::vector<double> density;     // g/cm3 less the normal one (Pratt; empty otherwise)
  std::vector<double> correction;  // mGal, the grid's nodes, or one a station
  double degreeZero = 0.0;         // mGal
  double lastTermBound = 0.0;      // mGal
  int lmax = 0;
  bool window = false;  // placed in the globe with a normal crust outside
};

// The run; nullopt when cancelled. Pratt's observation level is raised to the top of its
// masses (the window's relief and the far field's), told, unless at stations. Notes tell
// the degree and the degree-0 value, the window's embedding and the last term's bound.
// Throws std::invalid_argument with the reason for a grid that cannot be placed, inputs of
// another size, or settings that do not apply (the spherical balance is Airy's alone: the
// shell's filter and Pratt's columns refuse it).
std::optional<GlobalRunResult> RunGlobalModel(const GlobalInputs& inputs,
                                              const GlobalRunSettings& settings, IMessages& messages);

}  // namespace palvick::global
