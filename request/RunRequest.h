// The run request: what the window's controls hold or the command line gives, as the
// runs read it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "formats/GridWriter.h"
#include "formats/OutputFormats.h"
#include "models/local/AiryModel.h"
#include "models/estimation/TwoLoads.h"
#include "models/local/ModelSettings.h"
#include "models/regional/Flexure.h"
#include "platform/FormatSettings.h"
#include "request/Options.h"

namespace palvick {

// What a run reads: a point data file (dataName) or a grid file (gridName).
enum class InputType { kPoints, kGrid };

// The estimate of the elastic thickness from the grid's topography and a Bouguer anomaly
// (--estimate-te) in place of a model. Texts as typed, empty when not given (the option
// table's default then applies); read by the run.
struct EstimateRequest {
  bool on = false;
  std::string windowText;     // km; empty: one estimate of the whole grid
  std::string stepText;       // km; empty: a quarter of the window
  std::string tapersText;     // K, tapers per direction
  std::string bandwidthText;  // NW
  std::optional<estimation::MapQuantity> quantity;  // of a map; none: Te
  bool Windowed() const { return !windowText.empty(); }
};

struct RunRequest {
  InputType inputType = InputType::kGrid;
  std::string dataName;
  std::string gridName;
  std::string outName;
  OutputType outputType = OutputType::kTable;
  TableStyle tableStyle = TableStyle::kFixedWidth;  // of a text table
  GridFormat gridFormat = GridFormat::kGeosoft16;  // the result grid's format
  DepthType depthType = DepthType::kRoot;          // of a result grid of the Airy kinds
  // The three settings as typed; their defaults are the option table's.
  std::string depthText{OptionDefault("--depth")};
  std::string rhoText{OptionDefault("--rho")};
  std::string delrhoText{OptionDefault("--delrho")};
  // Window of the grid to load; all 0 loads the whole grid (the window never sets them).
  double wxmin = 0.0;
  double wxmax = 0.0;
  double wymin = 0.0;
  double wymax = 0.0;
  std::int32_t border = 0;
  std::int32_t band = 1;  // the band of a multi-band raster, from 1
  std::string variable;   // the grid of a file that holds several (a netCDF variable)
  // The model and its settings beyond the three above; the plain Airy model by default.
  ModelRequest model;
  // The elastic plate's settings, read by the flexure model itself.
  regional::FlexureTexts flexure;
  // Te estimated instead of a model run.
  EstimateRequest estimate;
  // A rotated grid's result grid resampled onto a north-up grid (NorthUpWriter.h); the
  // window never sets it.
  bool northUp = false;
  // The command line that made the request, as a shell would take it, for the history a
  // result grid keeps; empty from the window (the settings then say what made it).
  std::string commandLine;
  // The result grid's coordinate system over the heights' (--crs), as WKT; empty: theirs.
  std::string coordinateSystem;
  std::string variableName = "z";   // a netCDF result's variable (--variable-name)
  std::optional<bool> overviews;    // a GeoTIFF's overviews (--overviews); none: by size
  // The sphere's options: where the regional models compute, the radius of sea level
  // (empty: the mean radius of the grid's ellipsoid), the balance of an Airy column, and
  // a coarser global relief beyond a window (empty: a normal crust there).
  GeometryChoice geometry = GeometryChoice::kAuto;
  std::string radiusText;
  BalanceChoice balance = BalanceChoice::kFlat;
  std::string farField;
  // The result grid also written as a picture (--png); empty: none. The window never sets it.
  std::string pictureName;
};

// The request's three setting texts, read by ReadAirySettings.
AirySettings ReadRunSettings(const RunRequest& request, const TFormatSettings& settings);

// What a result grid of the request holds: the quantity's title and unit, and the
// settings that made it.
ResultDescription DescribeResult(const RunRequest& request);

}  // namespace palvick
