// Which model a run computes, what it writes, and the model's settings beyond the three
// of the Airy model.
//
// A run request carries these as texts, as the window's fields and the command line hold
// them; ReadModelSettings reads them with the locale's number rule and the Airy model's
// errors. The table of quantities is the one place that names each output: its option
// name, what a result grid says it holds, its unit and its column in the tables.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "models/local/ColumnModel.h"
#include "platform/FormatSettings.h"

namespace palvick {

enum class ModelKind { kAiry, kPratt, kFlexure };

// Which of the compensation's two depths a result grid of the Airy kinds holds: the depth
// in metres of the compensation level (the Airy depth), or the root in metres above sea
// level.
enum class DepthType { kDepth, kRoot };

enum class Quantity {
  kRoot,
  kDepth,
  kRet,
  kDensity,
  kDensityContrast,
  kCorrection,  // the isostatic correction: the pull of the compensating masses, mGal
  kResidual,    // the Bouguer anomaly less the correction, mGal
};

// Whether a quantity is the gravity of the model's masses rather than of one column.
inline bool IsGravity(Quantity quantity) {
  return quantity == Quantity::kCorrection || quantity == Quantity::kResidual;
}

// How the correction is summed: Parker's series on the grid's spectrum, or the exact
// attraction of one prism a column.
enum class GravityMethod { kSeries, kPrisms };

struct ModelDescription {
  ModelKind kind;
  std::string_view name;   // "airy", "pratt", "flexure"
  std::string_view title;  // "Airy", "Pratt", "Flexure"
  bool regional;           // an operator over the whole grid, not a function of a column
};
std::span<const ModelDescription> Models();
const ModelDescription& DescribeModel(ModelKind kind);
std::optional<ModelKind> FindModel(std::string_view name);

struct QuantityDescription {
  Quantity quantity;
  std::string_view name;   // --quantity
  std::string_view units;  // "m", "g/cm3"
  int decimals;            // in the tables
};
std::span<const QuantityDescription> Quantities();
const QuantityDescription& DescribeQuantity(Quantity quantity);
std::optional<Quantity> FindQuantity(std::string_view name);
// "root, depth, ret, density, density-contrast"
std::string QuantityNames();
// What a result grid of the quantity holds under the model: "Airy root", "Flexural depth",
// "Rock-equivalent height", "Pratt density" ...
std::string QuantityTitle(ModelKind kind, Quantity quantity);
// The table column of the quantity under the model: "Airy_depth[m.a.s]" for the Airy
// root, "Flexural_depth[m]", "Ret[m]", "Density[g.cm-3]" ...
std::string QuantityColumn(ModelKind kind, Quantity quantity);
// The quantity of a column's results.
double ColumnQuantity(const ColumnResult& result, Quantity quantity);
// The quantities a model computes, in the order of their table columns.
std::span<const Quantity> ModelQuantities(ModelKind kind);
bool ModelComputes(ModelKind kind, Quantity quantity);

// The model part of a run request. Layers and the mask are a grid file's name or, for
// layers, a number (a constant thickness in metres); numbers are texts as typed, read by
// ReadModelSettings; every text empty when not given (a number's default then applies).
struct ModelRequest {
  ModelKind kind = ModelKind::kAiry;
  std::optional<Quantity> quantity;  // none: the depth type's (root or depth), Pratt's density
  std::string ice;
  std::string iceDensityText;
  std::string sediments;
  std::string sedimentDensityText;  // no default: a sediment layer needs its density
  std::string waterDensityText;     // the Airy model's sea water
  std::string mask;
  bool resample = false;  // layer grids of another geometry resampled onto the heights'
  // A grid in degrees computed on one plane scaled at its middle latitude (the regional
  // models); the plate's own settings are the regional model's (models/regional/Flexure.h).
  bool flatEarth = false;
  // Gravity of the compensating masses.
  std::string bouguer;                  // grid of the Bouguer anomaly, mGal, for the residual
  std::string topography;               // the grid a point run's model is computed on
  std::string observationHeightText;    // m above sea level
  int terms = 0;                        // of Parker's series, 1..10; 0: chosen (auto)
  // The bound its last terms must reach, mGal; empty: the series' default
  // (regional::kDefaultSeriesToleranceMilligal). The future --tolerance.
  std::string toleranceText;
  std::optional<GravityMethod> method;  // none: the series on grids, as fits for stations
  // The memory budget of a regional model's transforms, a size such as 512M or 2G (half
  // the available memory); beyond it they run out of core.
  std::string memory;

  // True for the plain Airy model of the original system (no layers, no mask, the sea's
  // density, root or depth): the runs then take their own fast paths, byte for byte.
  bool IsPlainAiry() const;
};

// A layer given as a number rather than a grid file: its thickness.
std::optional<double> LayerConstant(std::string_view text, const TFormatSettings& settings);

struct ModelSettings {
  LayerDensities densities;
  double observationHeight = 0.0;  // m
  std::uint64_t memoryBytes = 0;  // 0: the default budget
  double toleranceMilligal = 0.0;  // 0: the series' default
};

// A size in bytes: a number with an optional binary multiple K, M, G or T (any case, an
// optional B after it): "512M", "2G", "1.5g", "65536". No value for anything else or 0.
std::optional<std::uint64_t> ParseMemorySize(std::string_view text);

// Reads the model's numbers; the first text that is not a number (or a size) throws
// EConvertError.
ModelSettings ReadModelSettings(const ModelRequest& request, const TFormatSettings& settings);

// The quantity a run writes: the one asked for, else the depth type's (0 depth,
// otherwise root) or Pratt's density.
Quantity ChosenQuantity(const ModelRequest& request, DepthType depthType);

}  // namespace palvick
