// The one face the Python module binds: grids in memory in, results into memory the
// caller owns, every model through the core's column functions and regional operators,
// every file through the core's readers and writers. Nothing here knows Python; the
// module turns the messages and notes it is told into exceptions and warnings.
//
// Units are the core's: densities in g/cm3, lengths in metres, levels positive up (the
// compensation depth -30000 is 30 km below sea level), gravity in mGal. Grids are row by
// row from the smallest y, each row from the smallest x; NaN marks a blank node.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/GridSource.h"
#include "models/global/GlobalConstants.h"
#include "models/local/ColumnModel.h"
#include "models/local/ModelSettings.h"
#include "models/regional/Flexure.h"
#include "platform/Messages.h"
#include "spectral/projection/Projection.h"

namespace palvick::facade {

// A grid's values in memory owned by the caller, in double or single precision (read as
// they are: no copy is made of either).
struct Values {
  const void* data = nullptr;
  bool single = false;  // float rather than double
  std::size_t size = 0;

  static Values Of(std::span<const double> values) { return {values.data(), false, values.size()}; }
  static Values Of(std::span<const float> values) { return {values.data(), true, values.size()}; }
  bool Given() const { return data != nullptr; }
  double At(std::size_t k) const {
    return single ? static_cast<const float*>(data)[k] : static_cast<const double*>(data)[k];
  }
};

// A layer of the columns: a grid of the heights' nodes, or one thickness for all.
struct LayerValues {
  Values grid;
  double constant = 0.0;
  double At(std::size_t k) const { return grid.Given() ? grid.At(k) : constant; }
};

// What a model's columns are: heights and layers on the same nodes, and the mask
// (0 sea, any other value land; NaN blank) when given.
struct Columns {
  std::size_t nx = 0;
  std::size_t ny = 0;
  double dx = 0.0;  // m, for the regional operators
  double dy = 0.0;
  Values heights;
  LayerValues ice;
  LayerValues sediments;
  Values mask;
  // A grid in degrees: the regional operators work on a local azimuthal equidistant
  // plane of it and sample their results back (dx, dy unused).
  bool inDegrees = false;
  spectral::DegreeGrid degrees;
  std::size_t Nodes() const { return nx * ny; }
};

// The settings of a model, in the core's units.
struct ModelSetup {
  ModelKind kind = ModelKind::kAiry;
  AirySettings airy;
  ModelSettings model;
  regional::FlexureSettings plate;  // flexure's; rho and delrho are airy's
};

// The settings of a model from its numbers; throws std::invalid_argument with the core's
// text for a setting it refuses (a sediment layer without its density, a padding it does
// not know).
ModelSetup MakeSetup(ModelKind kind, double depthComp, double rho, double delrho,
                     const LayerDensities& densities, double teMetres, double young,
                     double poisson, double gravity, const std::string& padding,
                     bool sediments);

// A number given in SI units by the module for an option of the core's table (a density
// in kg/m3 for one in g/cm3, Te in metres for one in km), in the option's unit. Throws
// std::invalid_argument, naming the module's parameter, for a value the table's doubt
// shows to be in the option's own unit rather than SI (2.67 given for 2670 kg/m3).
double FromSi(const std::string& option, const std::string& parameter, double value);

// Reads text as the core's table reads the option; throws std::invalid_argument, naming
// the module's parameter, with the table's reason when it refuses it (a padding it does
// not know, terms outside the series' range).
void CheckByTable(const std::string& option, const std::string& parameter,
                  const std::string& text);
// The series' terms as --terms reads text (a count, or the chosen terms' "auto"); throws
// std::invalid_argument with the table's reason after "terms".
int TermsOf(const std::string& text);

// One quantity of every column (root, depth, ret, density, density-contrast) into out,
// NaN for a blank column (no height, a blank layer or mask). The columns are computed in
// bands on every core. False when cancelled; the core's floating-point errors
// (EOverflow, EZeroDivide, EInvalidOp) are thrown.
bool LocalQuantity(const Columns& columns, const ModelSetup& setup, Quantity quantity,
                   std::span<double> out, IMessages& messages);

// The flexural root of the columns' loads (their rock-equivalent heights) into out, or
// its level (depth) when depth is true. False when cancelled or after a message.
bool FlexuralQuantity(const Columns& columns, const ModelSetup& setup, bool depth,
                      std::span<double> out, IMessages& messages);

// The isostatic correction of the model's masses, mGal at observationHeight (m), by
// Parker's series of terms terms or by prisms, into out; with bouguer given, the residual
// bouguer - correction. The series' last term is told as a note. False when cancelled or
// after a message.
bool Correction(const Columns& columns, const ModelSetup& setup, GravityMethod method, int terms,
                double observationHeight, Values bouguer, std::span<double> out,
                IMessages& messages);

// The sphere: the models of a grid in degrees by spherical harmonics, the grid global or
// a continental window placed in the globe with a normal crust outside (no compensating
// mass beyond it), told as a note, as are the radius, the highest degree and degree 0.
struct SphereSetup {
  double radius = global::kMeanRadiusWgs84;  // m, of sea level
  bool pixel = false;            // pixel-registered: lon0, lat0 the first cell's centre
  bool sphericalBalance = false;  // Airy's columns balanced in their cones (Airy's alone)
  int terms = 0;  // as --terms reads it: 0 the chosen terms (on the sphere 4)
  double observationHeight = 0.0;  // m above sea level
  std::uint64_t memoryBytes = 0;   // the budget (memory=, as --memory); 0: half the available
};
enum class SphereOutput { kRoot, kDepth, kCorrection };

// True for a grid in degrees a flat plate cannot stand for: more than
// spectral::kMaxFlatPlateExtentDegrees along either axis, a pole reached, or the globe
// (the geometry "auto" takes the sphere exactly for these).
bool FlatPlateRefuses(const spectral::DegreeGrid& grid, bool pixel);

// The root (Airy or flexure, m), its level, or the isostatic correction (mGal; the
// residual bouguer - correction with bouguer given) of columns.degrees on the sphere,
// into out. False when cancelled or after a message (a window off the sphere's lattice,
// the spherical balance asked of flexure or Pratt).
bool OnSphere(const Columns& columns, const ModelSetup& setup, const SphereSetup& sphere,
              SphereOutput output, Values bouguer, std::span<double> out, IMessages& messages);

// A grid file read whole through the core's detection and sources, in single precision
// (NaN for blank), into memory the caller gives once it knows the size: room(geometry)
// returns room for geometry.Nodes() values. lengths: the values are heights or
// thicknesses (a length unit the file names is converted). Nothing after a message.
template <typename Room>
std::optional<GridGeometry> ReadGridInto(const std::string& path, int band,
                                         const std::string& variable, bool lengths,
                                         IMessages& messages, Room&& room);
bool ReadSource(IGridSource& source, std::span<float> values, IMessages& messages);
std::unique_ptr<IGridSource> OpenGrid(const std::string& path, int band,
                                      const std::string& variable, bool lengths,
                                      IMessages& messages);

// The names of the grid formats the core writes ("geotiff", "netcdf", ...), and the one a
// file name's extension chooses (empty for none).
std::vector<std::string> WriteFormatNames();
std::string FormatChosenBy(const std::string& path);

// Writes values of geometry's nodes (NaN blank) to path in the named format through the
// core's writer and output file: the result appears whole under its name or not at all.
// quantity, units and settings describe it where the format can. False after a message
// or when cancelled.
bool WriteGridFile(const std::string& path, const std::string& format,
                   const GridGeometry& geometry, Values values, const std::string& quantity,
                   const std::string& units, const std::string& settings, IMessages& messages);

// The spacings in metres of a grid in degrees on the flat-earth scale of its middle
// latitude, told as a note as the command line tells it; a grid too large for one plane
// is refused. False after a message.
bool FlatEarthSpacing(std::size_t nlon, std::size_t nlat, double lon0, double lat0, double dlon,
                      double dlat, const std::string& coordinateSystem, double& dx, double& dy,
                      IMessages& messages);

// values (NaN blank) of the nodes of from read at the nodes of to, bilinearly as the grid
// run resamples a layer (--resample): blank outside from's nodes or next to a blank one;
// in single precision, as a layer's grid file holds it.
void Resample(Values values, const GridGeometry& from, const GridGeometry& to,
              std::span<float> out);

// The title of a quantity under a model ("Airy root", "Flexural depth", ...), its unit.
std::string TitleOf(ModelKind kind, Quantity quantity);
std::string UnitsOf(Quantity quantity);

template <typename Room>
std::optional<GridGeometry> ReadGridInto(const std::string& path, int band,
                                         const std::string& variable, bool lengths,
                                         IMessages& messages, Room&& room) {
  const std::unique_ptr<IGridSource> source = OpenGrid(path, band, variable, lengths, messages);
  if (source == nullptr) {
    return std::nullopt;
  }
  const std::span<float> values = room(source->Geometry());
  if (values.size() != source->Geometry().Nodes() || !ReadSource(*source, values, messages)) {
    return std::nullopt;
  }
  return source->Geometry();
}

}  // namespace palvick::facade
