// A run of a model on the sphere: a degree grid's heights (and layers) from its columns to
// the root and the isostatic correction, the grid global or a continental window placed in
// the globe with a normal crust outside. Plain parameters: the request's options are read
// by the request layer, which hands them here.
//
// Which geometry: `auto` computes on the sphere exactly the degree grids a flat plate
// refuses (more than kMaxFlatPlateExtentDegrees in either direction, a pole reached, the
// globe) and keeps every other run on the plane; `sphere` takes any degree grid; a
// projected grid is plane only.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "models/global/GlobalWindow.h"
#include "models/global/ShellFlexure.h"
#include "models/global/SphericalGravity.h"
#include "models/local/ColumnModel.h"
#include "platform/Messages.h"

namespace palvick::runs::global {

enum class Geometry { kPlane, kSphere, kAuto };
enum class Balance { kFlat, kSphere };
enum class GlobalModel { kAiry, kPratt, kFlexure };

// True when the run computes on the sphere; a refusal (a projected grid asked for the
// sphere) throws std::invalid_argument with the reason.
bool ComputesOnSphere(Geometry geometry, const palvick::global::DegreeWindow& grid, bool projected);

struct GlobalRunSettings {
  GlobalModel model = GlobalModel::kAiry;
  Balance balance = Balance::kFlat;
  double radius = 6371008.8;  // m: --radius, default the mean radius of WGS 84
  AirySettings airy;          // depthComp (m, negative), rho, delrho, rhoMinusWater
  LayerDensities layers;
  SeaRule seaRule = SeaRule::kHeight;  // without a mask
  // Flexure: Te and the shell's constants (its rho, delrho and radius are the run's).
  palvick::global::ShellSettings shell;
  palvick::global::SphereSeriesSettings series;  // --terms, --observation-height, threads
  // False for a run that wants the root alone (flexure without its correction).
  bool correction = true;
};

// The grid's columns: heights (m), and where given (empty: none) the ice and sediment
// thicknesses and the land-sea mask (1 sea, 0 land), each grid.nx * grid.ny values, rows
// from the south.
struct GlobalInputs {
  palvick::global::DegreeWindow grid;
  std::span<const double> heights;
  std::span<const double> ice;
  std::span<const double> sediments;
  std::span<const double> seaMask;
  // A coarser global relief (m) on the nodes of the globe the window is placed in, for
  // what lies beyond the window (empty: a normal crust there; NaN: a normal column); its
  // columns are computed as the window's are, without layers, the sea by the height.
  std::span<const double> farField;
  // Stations (empty: none): the correction at each of them instead of at the grid's nodes.
  std::span<const palvick::global::Station> stations;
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

// The run; nullopt when cancelled. Notes tell the geometry, the degree and the degree-0
// value, the window's embedding and the last term's bound. Throws std::invalid_argument
// with the reason for a grid that cannot be placed, inputs of another size, or settings
// that do not apply (the spherical balance is Airy's alone: the shell's filter and Pratt's
// columns refuse it).
std::optional<GlobalRunResult> RunGlobalModel(const GlobalInputs& inputs,
                                              const GlobalRunSettings& settings, IMessages& messages);

}  // namespace palvick::runs::global
