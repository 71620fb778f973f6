/*
 * Estimates elastic thickness from a height grid and a Bouguer anomaly taken at the same nodes.
 * RunEstimateTe drives it: it refuses a bad request or an output that would overwrite an input,
 * reads the settings, and only then opens the height grid, whose geometry the anomaly is opened
 * against. Both sources go either to EstimateWholeGrid, which writes a table and a plot, or to
 * MapTe, which writes one grid. Failures come back as false, nullptr or nullopt, while an
 * EConvertError passes through to the caller.
 */
#include "runs/estimation/TeRun.h"

#include <cmath>
#include <memory>
#include <new>
#include <optional>

#include "formats/CoordinateSystems.h"
#include "formats/GridDetection.h"
#include "formats/ResampledSource.h"
#include "platform/StrToFloat.h"
#include "platform/files/OutputFile.h"
#include "request/OutputNames.h"
#include "request/RequestTexts.h"
#include "runs/Calc.h"
#include "runs/GridRun.h"
#include "runs/estimation/CoherencePlot.h"
#include "runs/estimation/EstimateRun.h"

namespace palvick {

namespace {

using estimation::EstimateSettings;
using estimation::MapQuantity;

// A text of the request, or the option table's default when it was not given.
std::string TextOr(const std::string& text, std::string_view option) {
  // An empty text is the only sign of an absent option. Parsing, notes and the map's settings all
  // fill the gap here, so they quote the value that was used.
  return text.empty() ? std::string(OptionDefault(option)) : text;
}

// The plate and the tapers of the request: --rho the crust, rho + delrho the mantle, the
// compensation depth the Moho, the plate's constants as flexure reads them. nullopt after
// a message; a text that is no number throws EConvertError, as every run's does.
std::optional<EstimateSettings> ReadEstimateSettings(const RunRequest& request,
                                                     IMessages& messages,
                                                     const TFormatSettings& settings) {
  const AirySettings airy = ReadRunSettings(request, settings);
  const regional::FlexureSettings plate =
      regional::ReadFlexureSettings(request.flexure, airy.rho, airy.delrho, settings);
  // Written as a negated less-than so that a NaN depth is refused along with zero and positive
  // ones. The sign flip below then gives a positive depth: -30000 becomes 30000.
  if (!(airy.depthComp < 0.0)) {
    messages.ShowMessage("The estimate of Te needs the Moho below sea level: --depth is "
                         "negative below it (given " + request.depthText + ")");
    return std::nullopt;
  }
  if (!(airy.rho > 0.0) || !(airy.delrho > 0.0)) {
    messages.ShowMessage("The estimate of Te needs a crust (--rho) and a mantle denser than it "
                         "(--delrho above 0)");
    return std::nullopt;
  }
  EstimateSettings estimate;
  estimate.plate.young = plate.young;
  estimate.plate.poisson = plate.poisson;
  estimate.plate.gravity = plate.gravity;
  estimate.plate.crust = airy.rho;
  estimate.plate.mantle = airy.rho + airy.delrho;
  estimate.mohoDepth = -airy.depthComp;
  estimate.tapers.timeBandwidth =
      StrToFloat(TextOr(request.estimate.bandwidthText, "--bandwidth"), settings);
  std::int32_t tapers = 0;
  if (!ParseCount(TextOr(request.estimate.tapersText, "--tapers"), 2, tapers)) {
    messages.ShowMessage("--tapers must be a whole number, 2 or more");
    return std::nullopt;
  }
  // The count is per direction and the tapers are its products over two directions, so 3 here
  // appears as 9 in the notes.
  estimate.tapers.perDirection = static_cast<std::size_t>(tapers);
  return estimate;
}

// The Bouguer anomaly at the topography's nodes: the file on the same nodes, or with
// --resample any grid of the same coordinate system (or one PROJ takes them into).
std::unique_ptr<IGridSource> OpenAnomaly(const RunRequest& request, const GridGeometry& heights,
                                         IMessages& told) {
  GridOpenOptions anomaly;
  anomaly.lengths = false;  // mGal, as stored
  const std::string& name = request.model.bouguer;
  if (!request.model.resample) {
    return OpenRunGrid(name, RequestRegion(request), told, anomaly);
  }
  // The request's region is not applied here: it cuts the height grid, whose coordinates may
  // differ from this grid's, and the resampling asks only for the height grid's nodes.
  std::unique_ptr<IGridSource> grid = OpenRunGrid(name, GridRegion{}, told, anomaly);
  if (grid == nullptr) {
    return nullptr;
  }
  const std::string system = grid->Geometry().coordinateSystem;
  const CoordinateSystemComparison systems =
      CompareCoordinateSystems(system, heights.coordinateSystem);
  if (systems.match == CoordinateSystemComparison::Match::kSame) {
    // Nodes that already coincide need no interpolation, so the stored values are passed on as
    // they are.
    return SameNodes(grid->Geometry(), heights) ? std::move(grid)
                                                 : MakeResampledSource(std::move(grid), heights);
  }
  // The transform runs from the height grid's system to the anomaly's, because the resampling
  // starts at a height node and has to find it in the anomaly grid. A comparison that is neither
  // same nor different gets no transform and ends in the message below.
  std::unique_ptr<ICoordinateTransform> toAnomaly =
      systems.match == CoordinateSystemComparison::Match::kDifferent
          ? MakeCoordinateTransform(heights.coordinateSystem, system)
          : nullptr;
  if (toAnomaly == nullptr) {
    told.ShowMessage("Grid " + name + " is in " + systems.firstName + ", the height grid in " +
                     systems.secondName +
                     ": PROJ cannot take the height grid's nodes into the grid's system");
    return nullptr;
  }
  return MakeResampledSource(std::move(grid), heights, std::move(toAnomaly));
}

bool WriteText(const std::string& text, const std::string& fileName, IMessages& messages) {
  OutputFile file;
  if (!file.Open(fileName)) {
    messages.ShowMessage("Error by opening file " + fileName);
    return false;
  }
  // Commit is reached only when Write succeeded, and a failure of either is told as a writing
  // error.
  if (!file.Write(text.data(), text.size()) || !file.Commit()) {
    messages.ShowMessage("Error by writing file " + fileName);
    return false;
  }
  return true;
}

bool EstimateWholeGrid(IGridSource& topography, IGridSource& anomaly, const RunRequest& request,
                       const EstimateSettings& settings, double seaWater, IMessages& messages) {
  messages.ReportPhase("Estimating Te");
  const std::optional<estimation::TeEstimate> estimate =
      estimation::EstimateFromSources(topography, anomaly, settings, messages, seaWater);
  if (!estimate) {
    return false;
  }
  messages.ReportPhase("Writing");
  const std::string plot = CoherencePlotName(request.outName);
  // The test stops at the first failure, so the plot is tried only once the table is committed,
  // and the result line below appears only when both were written.
  if (!WriteText(estimation::CoherenceTable(*estimate), request.outName, messages) ||
      !estimation::WriteCoherencePlot(*estimate, plot, messages)) {
    return false;
  }
  messages.ShowResult(estimation::EstimateLine(*estimate));
  messages.ShowNote("Coherence table " + request.outName + ", plot " + plot + "; multitaper (" +
                    std::to_string(settings.tapers.perDirection * settings.tapers.perDirection) +
                    " Slepian tapers, NW " + TextOr(request.estimate.bandwidthText, "--bandwidth") +
                    "), Forsyth's load deconvolution; the error is the jackknife over the "
                    "tapers, a lower bound.");
  return true;
}

// What made a map, for the formats that keep it: the request's origin, netCDF variable,
// coordinate system and overviews, and the estimate's settings.
ResultDescription MapDescription(const RunRequest& request, MapQuantity quantity) {
  ResultDescription made = DescribeResult(request);
  // The plate's rows name themselves; the windows and tapers, which no other run has, here.
  const std::string step = request.estimate.stepText.empty()
                               ? "a quarter of the window"
                               : request.estimate.stepText;
  // The window and step are recorded as typed, in km, while MapTe converts them to metres. The
  // wording for an absent step has to follow the divisor MapTe uses for its default.
  made.settings = SettingsText(request, true) + ", window km " + request.estimate.windowText +
                  ", step km " + step + ", tapers " +
                  TextOr(request.estimate.tapersText, "--tapers") + ", NW " +
                  TextOr(request.estimate.bandwidthText, "--bandwidth");
  // Only the load ratio has wording of its own; any other quantity takes the second text, so a new
  // MapQuantity needs a look here.
  made.comment = quantity == MapQuantity::kLoadRatio
                     ? "the internal load's share of the loads' power, estimated in the square "
                       "window centred on the node"
                     : "estimated in the square window centred on the node; blank where Te ran "
                       "to an end of the range the window resolves";
  return made;
}

bool MapTe(IGridSource& topography, IGridSource& anomaly, const RunRequest& request,
           const EstimateSettings& settings, double seaWater, IMessages& messages,
           const TFormatSettings& formatSettings) {
  estimation::TeMapSettings windows;
  // Window and step are typed in km and used in metres. A window of 400 becomes 400000, and
  // without a step text the step is a quarter of that, 100000.
  windows.window = 1000.0 * StrToFloat(request.estimate.windowText, formatSettings);
  windows.step = request.estimate.stepText.empty()
                     ? windows.window / 4.0
                     : 1000.0 * StrToFloat(request.estimate.stepText, formatSettings);
  // The quantity settled here goes to the estimator, the writer and the description alike, so the
  // values and their labels agree.
  const MapQuantity quantity = request.estimate.quantity.value_or(MapQuantity::kTe);
  messages.ReportPhase("Mapping Te");
  const std::optional<estimation::MapGrid> map =
      estimation::TeMapFromSources(topography, anomaly, windows, quantity, settings, messages,
                                   seaWater);
  if (!map) {
    return false;
  }
  messages.ReportPhase("Writing");
  if (!estimation::WriteMapGrid(*map, request.gridFormat, request.outName, quantity,
                                MapDescription(request, quantity), messages)) {
    return false;
  }
  messages.ShowNote("Te map " + request.outName + ": multitaper (" +
                    std::to_string(settings.tapers.perDirection * settings.tapers.perDirection) +
                    " Slepian tapers a window), Forsyth's load deconvolution.");
  return true;
}

}  // namespace

std::string EstimateRequestProblem(const RunRequest& request) {
  if (request.model.bouguer.empty()) {
    return "--estimate-te needs the Bouguer anomaly (--bouguer)";
  }
  if (request.outName == "-") {
    return "--estimate-te writes files (the table and its plot, or a map): give --out a file "
           "name";
  }
  if (request.estimate.Windowed() && request.outputType != OutputType::kGrid) {
    return "--estimate-te --window writes a map: a grid --format (grid, geotiff, netcdf, "
           "surfer6, surfer7, geosoft), not text";
  }
  // The table style is a field apart from the output type, so csv needs a test of its own: the one
  // below looks at the type alone.
  if (!request.estimate.Windowed() && request.tableStyle != TableStyle::kFixedWidth) {
    return "--estimate-te writes its coherence table as text columns: --format text, not csv";
  }
  if (!request.estimate.Windowed() && request.outputType != OutputType::kTable) {
    return "--estimate-te without --window writes the coherence table and its plot: a grid "
           "--format needs --window";
  }
  return {};
}

// The overwrite check in RunEstimateTe and the writing in EstimateWholeGrid both take the name
// from here, so the file checked is the file written: te.txt gives te.png.
std::string CoherencePlotName(const std::string& tableName) {
  return ReplaceExtension(tableName, ".png");
}

bool RunEstimateTe(const RunRequest& request, IMessages& messages,
                   const TFormatSettings& settings) {
  if (const std::string problem = EstimateRequestProblem(request); !problem.empty()) {
    messages.ShowMessage(problem);
    return false;
  }
  // Both inputs are held against each output before anything is opened, since writing onto an
  // input would destroy the data. A map has no plot, so its second name is empty and skipped.
  for (const std::string* input : {&request.gridName, &request.model.bouguer}) {
    for (const std::string& output :
         {request.outName, request.estimate.Windowed() ? std::string()
                                                       : CoherencePlotName(request.outName)}) {
      if (!output.empty() && WritesOnto(output, *input)) {
        messages.ShowMessage("Output file is the input file " + output);
        return false;
      }
    }
  }
  const std::optional<EstimateSettings> estimate =
      ReadEstimateSettings(request, messages, settings);
  if (!estimate) {
    return false;
  }
  // The sea's density, by the option table's default when not given.
  const double seaWater = ReadModelSettings(request.model, settings).densities.water;
  // Declared ahead of the two sources so that it outlives them, as locals are destroyed in reverse
  // order.
  ForwardedMessages told(messages);
  // The request's band and variable select from the height grid only; OpenAnomaly passes neither
  // on.
  const std::unique_ptr<IGridSource> topography =
      OpenRunGrid(request.gridName, RequestRegion(request), told,
                  GridOpenOptions{request.band, request.variable});
  if (topography == nullptr) {
    return false;
  }
  const std::unique_ptr<IGridSource> anomaly = OpenAnomaly(request, topography->Geometry(), told);
  if (anomaly == nullptr) {
    return false;
  }
  // Only running out of memory becomes a message here. MapTe parses the window and step texts
  // inside this block, and their EConvertError is not caught.
  try {
    return request.estimate.Windowed()
               ? MapTe(*topography, *anomaly, request, *estimate, seaWater, messages, settings)
               : EstimateWholeGrid(*topography, *anomaly, request, *estimate, seaWater,
                                   messages);
  } catch (const std::bad_alloc&) {
    messages.ShowMessage(kGridTooBig);
    return false;
  }
}

}  // namespace palvick
