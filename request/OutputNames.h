// Output file names derived from input file names.
#pragma once

#include <string>
#include <string_view>

#include "formats/GridWriter.h"
#include "formats/OutputFormats.h"
#include "models/local/ModelSettings.h"
#include "request/RunRequest.h"

namespace palvick {

// name with its last extension replaced by suffix, or suffix appended when the last part
// of the path has none. The path separators are the slash, the backslash and the colon,
// so that names typed in either style behave alike; a point in a folder is no extension.
std::string ReplaceExtension(std::string_view name, std::string_view suffix);

// The output name proposed for a confirmed input file: "_airy_depth.dat" for a text
// table (OutputType::kTable; ".csv" for a CSV table), otherwise "_airy_depth_m"
// (DepthType::kDepth) or "_airy_depth_mas"
// followed by the grid format's tag and extension (OutputFormats.h: ".grd", ".tif", ".nc",
// "_surfer6.grd"), in place of the extension.
// A model's run (ModelStem) puts its own stem in place of "_airy_depth" and
// "_airy_depth_m(as)": "_pratt_density.tif", "_flexure.dat".
std::string DerivedOutputName(std::string_view inputName, OutputType outputType,
                              DepthType depthType, GridFormat gridFormat = GridFormat::kGeosoft16,
                              std::string_view modelStem = {},
                              TableStyle tableStyle = TableStyle::kFixedWidth);

// The result grid suffix of a depth type and grid format: "_airy_depth_m.grd",
// "_airy_depth_mas.tif", ...
std::string ResultGridSuffix(DepthType depthType, GridFormat gridFormat = GridFormat::kGeosoft16);

// The stem of a model's output names: empty for the Airy model's root and depth, which
// keep the names they have always had; "_flexure_root", "_pratt_density", "_airy_ret" ...
// for a result grid, "_flexure", "_pratt" for a table (OutputType::kTable).
std::string ModelStem(const ModelRequest& model, OutputType outputType, DepthType depthType);

// The stem of the estimate of Te's output names: "_te_coherence" for its table (the plot
// beside it takes the table's name with .png), "_te", "_te_error", "_te_load_ratio" for
// a map.
std::string EstimateStem(const EstimateRequest& estimate, OutputType outputType);

}  // namespace palvick
