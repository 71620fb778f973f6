/*
 * Keeps the options of a run in one table and answers questions about them: where an option
 * applies, how its text goes into a RunRequest, whether a value looks like a slip of units, what
 * it is called and what its default is. Each row of the table points at small functions for these
 * steps; a check or a fill returns an empty text for success and otherwise the reason to show. The
 * fills write the request, ContextOf condenses the filled request into the facts the applicability
 * checks read, and those checks judge the combination. For that reason the context belongs after
 * the last fill. FindOption, NearestOption and OptionDefault look rows up by name, while
 * SettingsText walks the table in order to describe a run in one line.
 */
#include "request/Options.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/OutputFormats.h"
#include "models/global/SphericalGravity.h"
#include "models/regional/Flexure.h"
#include "models/regional/IsostaticGravity.h"
#include "platform/StrToFloat.h"
#include "request/RequestTexts.h"
#include "request/RunRequest.h"
#include "spectral/Padding.h"

namespace palvick {

namespace {

// Densities in g/cm³ lie far below this; a value above it was typed in kg/m³.
constexpr double kHighestDensity = 10.0;
// No plate on Earth is this thick; a larger Te was typed in metres.
constexpr double kThickestPlateKm = 300.0;

// --- where an option applies -------------------------------------------------------------

std::string GridsOnly(const OptionContext& context) {
  // An empty text means that the option applies; any other text is the reason it does not. The
  // checks below keep to this contract, so they can be chained, and SettingsText tests their
  // result with empty().
  return context.gridInput ? "" : "needs --grid input";
}

// Declared ahead of its definition because BouguerApplies, which stands earlier, hands over to it.
std::string ResidualOnly(const OptionContext& context);

// The estimate of Te reads plain heights and a Bouguer anomaly: the layers, the mask and
// the model's other settings have no part in it.
constexpr std::string_view kNotInTheEstimate = "does not apply to --estimate-te: ";

// Builds a std::string from the prefix first, since two string_views cannot be joined with +.
std::string NotInTheEstimate(std::string_view why) {
  return std::string(kNotInTheEstimate).append(why);
}

// The estimate is tested before the model. EstimateApplies accepts no model but Airy, so without
// this order an estimate run would be told to add --model flexure, which --estimate-te then
// refuses.
std::string FlexureOnly(const OptionContext& context) {
  if (context.estimate) {
    return NotInTheEstimate("Te is what it estimates");
  }
  return context.model == ModelKind::kFlexure
             ? ""
             : "needs --model flexure: only the elastic plate has it";
}

// The plate's constants: the flexure model's, and the plate the estimate fits.
std::string PlateOnly(const OptionContext& context) {
  // The estimate has to be named beside the model: it runs with the model kind left at Airy, so a
  // test of the model alone would refuse it the constants of the plate it fits.
  return context.model == ModelKind::kFlexure || context.estimate
             ? ""
             : "needs --model flexure or --estimate-te: only the elastic plate has it";
}

// Flexure's spectrum takes every mode; the correction of a grid by the series its own few
// (the margin of mean values or none); the prisms and the stations pad nothing.
std::string PaddedOnly(const OptionContext& context) {
  // The tests run from the widest reason to the narrowest, so that the text returned names the
  // first thing to change. Moving the flexure test down would refuse a plate run its padding for
  // lack of a gravity quantity.
  if (context.estimate) {
    return NotInTheEstimate("its tapers take each window as it is");
  }
  // Flexure leaves here with any mode, before the tests of method and input, which concern the
  // correction by the series.
  if (context.model == ModelKind::kFlexure) {
    return "";
  }
  if (!context.Gravity()) {
    return "needs --model flexure or --quantity correction or residual: a local model has no "
           "spectrum";
  }
  // A run without --method passes this test, as the comparison holds just for prisms that were
  // asked for.
  if (context.method == GravityMethod::kPrisms) {
    return "does not apply to --method prisms: the prisms pad nothing";
  }
  if (!context.gridInput) {
    return "needs --grid input: the series at stations takes the margin of mean values";
  }
  // Here the value given matters as well as the option's presence: on an Airy grid with --quantity
  // correction, mean passes and zero is refused. When the request's text names no mode,
  // context.padding is empty and the test is skipped.
  if (context.padding && !regional::SeriesTakesPadding(*context.padding)) {
    return std::string(spectral::PaddingName(*context.padding)) +
           " is flexure's only: the correction by the series takes none or mean";
  }
  return "";
}

// The base of the gravity checks: SeriesOnly and GridGravityOnly call it first and add their own
// condition, and ToleranceOnly reaches it through SeriesOnly. A new condition put here therefore
// reaches all of them.
std::string GravityOnly(const OptionContext& context) {
  if (context.estimate) {
    return NotInTheEstimate("it computes no correction");
  }
  return context.Gravity() ? "" : "needs --quantity correction or residual";
}

// A run over the whole grid at once: the plate, or the gravity of the masses.
std::string RegionalOnly(const OptionContext& context) {
  // The estimate is refused first, since the message below would otherwise send the user to
  // --model or --quantity values that an estimate run does not accept.
  if (context.estimate) {
    return NotInTheEstimate("it takes projected grids only and holds them in memory");
  }
  return context.model == ModelKind::kFlexure || context.Gravity()
             ? ""
             : "needs --model flexure or --quantity correction or residual: a local model "
               "computes column by column";
}

// Ice and sediments: the estimate's rock-equivalent topography is the plain model's, the
// sea by the height (of --water-density).
std::string ModelLayer(const OptionContext& context) {
  // For the model's own runs the layers carry no condition, with points as well as with grids;
  // GridModelLayer adds the grid for the mask.
  return context.estimate ? NotInTheEstimate("its rock-equivalent topography is the plain "
                                             "model's: heights and the sea")
                          : "";
}

// Passes on the first reason found. The estimate comes first because it needs grid input itself,
// so GridsOnly alone would let the mask through in an estimate run.
std::string GridModelLayer(const OptionContext& context) {
  if (std::string problem = ModelLayer(context); !problem.empty()) {
    return problem;
  }
  return GridsOnly(context);
}

std::string DepthsOnly(const OptionContext& context) {
  return context.estimate ? NotInTheEstimate("it writes no depths") : "";
}

// The model is compared by its kind, not by whether --model was typed, so an explicit --model airy
// is accepted together with the estimate.
std::string EstimateApplies(const OptionContext& context) {
  if (!context.gridInput) {
    return "needs --grid input: the topography, with the Bouguer anomaly on its nodes";
  }
  return context.model == ModelKind::kAiry
             ? ""
             : "does not apply with --model: the estimate fits its own plate to the data";
}

std::string EstimateOnly(const OptionContext& context) {
  return context.estimate ? "" : "needs --estimate-te";
}

// --quantity names either a model's quantity or a Te map's.
std::string QuantityApplies(const OptionContext& context) {
  // FillQuantity recognised the name as a Te map's. Such a name needs both the estimate and a
  // window: te without --estimate-te stops at the first test, and te with the estimate of the
  // whole grid at the second.
  if (context.mapQuantity) {
    if (!context.estimate) {
      return "te, te-error and load-ratio need --estimate-te --window: they are maps of the "
             "estimate of Te";
    }
    return context.windowed ? ""
                            : "te, te-error and load-ratio need --window: the whole grid's "
                              "estimate is a line, a table and a plot";
  }
  // What arrives here is not a map's quantity, for instance root or correction. Those belong to
  // the models, so the estimate refuses them and every other run takes them.
  return context.estimate ? "with --estimate-te must be te, te-error or load-ratio (a map's, "
                            "with --window)"
                          : "";
}

// The estimate reads the Bouguer anomaly as its input, whatever the quantity, so the residual's
// conditions are set aside for it. In other runs the anomaly serves the residual alone.
std::string BouguerApplies(const OptionContext& context) {
  return context.estimate ? "" : ResidualOnly(context);
}

// Refuses prisms that were asked for by --method. With no method given the option passes, even at
// stations; ToleranceOnly is the stricter check for that case.
std::string SeriesOnly(const OptionContext& context) {
  if (std::string problem = GravityOnly(context); !problem.empty()) {
    return problem;
  }
  return context.method == GravityMethod::kPrisms
             ? "does not apply to --method prisms: the prisms sum no series"
             : "";
}

// The series' tolerance: where the series is summed. At stations the method is chosen by
// their number unless --method says it, and the prisms have no tolerance.
std::string ToleranceOnly(const OptionContext& context) {
  // SeriesOnly has already refused the prisms, so at stations two cases are left: --method fft,
  // which passes, and no method at all, which the text below answers. A grid passes in both cases.
  if (std::string problem = SeriesOnly(context); !problem.empty()) {
    return problem;
  }
  return context.gridInput || context.method == GravityMethod::kSeries
             ? ""
             : "needs --method fft at stations: without it, up to a few thousand stations take "
               "the prisms, which sum no series";
}

// One observation level suits a grid's correction; at stations each point brings a height of its
// own, hence the test of the input after that of the quantity.
std::string GridGravityOnly(const OptionContext& context) {
  if (std::string problem = GravityOnly(context); !problem.empty()) {
    return problem;
  }
  return context.gridInput ? "" : "needs --grid input: stations are at their own heights";
}

// With no quantity given the comparison also counts as different from the residual, so a run
// without --quantity gets the first text. The input is tested second because the advice about the
// fifth field makes sense for a residual at stations.
std::string ResidualOnly(const OptionContext& context) {
  if (context.quantity != Quantity::kResidual) {
    return "needs --quantity residual: the residual is the Bouguer anomaly less the correction";
  }
  return context.gridInput ? "" : "needs --grid input: stations give theirs in a fifth field";
}

// The input is tested before the quantity: in a grid run the masses are computed on the input
// itself, so advice about --quantity would lead nowhere.
std::string StationsOnly(const OptionContext& context) {
  if (context.gridInput) {
    return "needs --points input: a grid run computes the masses on its own grid";
  }
  return context.Gravity()
             ? ""
             : "serves the isostatic correction at points (--quantity correction or residual)";
}

// The estimate is refused even when its result is a grid, because a rotated grid, the case this
// option is for, does not get into an estimate at all.
std::string GridOutputOnly(const OptionContext& context) {
  if (context.estimate) {
    return NotInTheEstimate("it refuses rotated grids");
  }
  return context.gridOutput ? "" : "needs a grid output (--grid and a grid --format)";
}

// Differs from GridOutputOnly in leaving the estimate out of the test, so a windowed Te map that
// is written as a grid can have its picture.
std::string GridResultOnly(const OptionContext& context) {
  return context.gridOutput ? "" : "needs a grid result (--grid and a grid --format): a table is no map";
}

// The picture is drawn from the result as written, so the result must be a file.
std::string_view PictureNeedsAFile(const RunRequest& request) {
  // A needs check returns the option that is missing, here with the reason behind it, or an empty
  // text when nothing is missing. The views point at string literals and so outlive the call. "-"
  // is the name that sends the result to standard output, from where it cannot be read back.
  return request.outName == "-" ? "--out FILE: the picture is read back from the written result"
                                : "";
}

// gridFormat is copied into the context whatever the output is, so it is tested together with
// gridOutput; the format alone does not show that a grid is written.
std::string CoordinateSystemOutputOnly(const OptionContext& context) {
  const bool carries = context.gridOutput && (context.gridFormat == GridFormat::kGeoTiff ||
                                              context.gridFormat == GridFormat::kNetCdf);
  return carries ? ""
                 : "needs a GeoTIFF or netCDF result (--format geotiff or netcdf): the tables "
                   "and the other grid formats have no place for a coordinate system";
}

std::string NetCdfOutputOnly(const OptionContext& context) {
  return context.gridOutput && context.gridFormat == GridFormat::kNetCdf
             ? ""
             : "names a netCDF result's variable: needs --format netcdf (or an .nc --out)";
}

std::string GeoTiffOutputOnly(const OptionContext& context) {
  return context.gridOutput && context.gridFormat == GridFormat::kGeoTiff
             ? ""
             : "needs a GeoTIFF result (--format geotiff or a .tif --out)";
}

// The runs the sphere serves: the plate's (a shell there) and the masses' attraction over a
// grid or at stations, and the spherical balance of Airy's columns.
std::string SphereRunOnly(const OptionContext& context) {
  // --balance sphere counts as a sphere run by itself, so it opens --geometry and --radius to a
  // local Airy model. The check of --balance, AiryOnSphereOnly, does not call this one; if it did,
  // the option would serve as its own justification.
  if (context.model == ModelKind::kFlexure || context.Gravity() ||
      context.balance == BalanceChoice::kSphere) {
    return "";
  }
  return "needs --model flexure, --quantity correction or residual, or --balance sphere: a "
         "local model computes column by column, the same on any geometry";
}

// Refuses the plane when it was asked for. With auto the option passes, although the run may still
// end on the plane: the context knows nothing of the grid's extent, on which that choice depends.
std::string SphereOnly(const OptionContext& context) {
  if (std::string problem = SphereRunOnly(context); !problem.empty()) {
    return problem;
  }
  return context.geometry == GeometryChoice::kPlane
             ? "does not apply to --geometry plane: the plane has no sphere"
             : "";
}

// Leads from the model to the input and then to the geometry. Pratt and flexure stop at the first
// test; Airy at points passes the second one when a gravity quantity is asked for, since the
// points are then stations over a topography grid.
std::string AiryOnSphereOnly(const OptionContext& context) {
  if (context.model != ModelKind::kAiry) {
    return "needs --model airy: the shell's filter acts on the load balanced by the flat "
           "rule, and Pratt balances each column by its density";
  }
  if (!context.gridInput && !context.Gravity()) {
    return "needs --grid input, or stations on a --topography grid: a point alone is "
           "balanced by the flat rule";
  }
  return context.geometry == GeometryChoice::kPlane
             ? "does not apply to --geometry plane: the plane balances columns by the flat rule"
             : "";
}

// Joins two checks: the far field lies around a grid's window, so grid input is asked for first,
// and then a run that the sphere can serve.
std::string FarFieldOnly(const OptionContext& context) {
  if (std::string problem = GridsOnly(context); !problem.empty()) {
    return problem;
  }
  return SphereOnly(context);
}

// --- reading a text into the request -----------------------------------------------------

// Read through PROJ, kept as WKT.
std::string FillCoordinateSystem(std::string_view text, RunRequest& request,
                                 const TFormatSettings&) {
  // The reader reports through error, which stays empty when the text was understood. The returned
  // WKT is assigned in either case, so the returned text, not the field, tells whether the reading
  // succeeded.
  std::string error;
  request.coordinateSystem = CoordinateSystemWkt(std::string(text), error);
  return error;
}

// A netCDF name: a letter or underscore first, then letters, digits and underscores, as
// GMT and the CF readers take one without quoting.
std::string FillVariableName(std::string_view text, RunRequest& request, const TFormatSettings&) {
  // Compares with ASCII ranges instead of calling isalpha, so the answer does not depend on the
  // locale and bytes of UTF-8 letters are refused. Upper and lower case are both taken.
  const auto letter = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  };
  // The empty test must come first, as front() of an empty view is undefined. "_topo2" passes;
  // "2topo" fails on its first character although each of its characters would be allowed further
  // on.
  const bool valid = !text.empty() && letter(text.front()) &&
                     std::all_of(text.begin(), text.end(), [&](char c) {
                       return letter(c) || (c >= '0' && c <= '9');
                     });
  if (!valid) {
    return "must be a netCDF name: a letter or _ first, then letters, digits and _";
  }
  request.variableName = std::string(text);
  return {};
}

// Takes the two words exactly as written: "Yes" is refused, and a refused text leaves the setting
// as it was.
std::string FillOverviews(std::string_view text, RunRequest& request, const TFormatSettings&) {
  if (text != "yes" && text != "no") {
    return "must be yes or no";
  }
  request.overviews = text == "yes";
  return {};
}

// A text the run reads later (a number, a file name, or either), kept as typed.
template <std::string RunRequest::*member>
std::string KeepRequestText(std::string_view text, RunRequest& request, const TFormatSettings&) {
  // The member is a template argument, so each instantiation is an ordinary function whose address
  // fits the table's fill. Nothing is checked here, and an empty text is stored too; a needs check
  // or SettingsText then treats the setting as not given.
  request.*member = std::string(text);
  return {};
}

// The same as KeepRequestText for the texts held in request.model; pairs with ModelText, which
// must be instantiated with the same member in a table row, or SettingsText would report another
// setting's value.
template <std::string ModelRequest::*member>
std::string KeepModelText(std::string_view text, RunRequest& request, const TFormatSettings&) {
  request.model.*member = std::string(text);
  return {};
}

// The reading side of KeepRequestText, used as a row's given. It returns the stored text, not a
// parsed number, so a report repeats what was typed: 2.670 stays 2.670.
template <std::string RunRequest::*member>
std::string RequestText(const RunRequest& request) {
  return request.*member;
}

template <std::string ModelRequest::*member>
std::string ModelText(const RunRequest& request) {
  return request.model.*member;
}

// The plate's constants are stored in request.flexure, apart from the model's texts, which is why
// they have a pair of functions of their own.
template <std::string regional::FlexureTexts::*member>
std::string KeepPlateText(std::string_view text, RunRequest& request, const TFormatSettings&) {
  request.flexure.*member = std::string(text);
  return {};
}

// Reads back what KeepPlateText stored; an empty result makes SettingsText fall back to the row's
// default.
template <std::string regional::FlexureTexts::*member>
std::string PlateText(const RunRequest& request) {
  return request.flexure.*member;
}

// Sets the type of input together with the name. After an earlier --grid it turns the type to
// points while gridName keeps its text, so inputType decides which of the two names counts.
std::string FillPoints(std::string_view text, RunRequest& request, const TFormatSettings&) {
  request.inputType = InputType::kPoints;
  request.dataName = std::string(text);
  return {};
}

// The counterpart of FillPoints. inputType set here is what ContextOf turns into gridInput, on
// which GridsOnly and many other checks rest.
std::string FillGrid(std::string_view text, RunRequest& request, const TFormatSettings&) {
  request.inputType = InputType::kGrid;
  request.gridName = std::string(text);
  return {};
}

// One format name stands for three settings, taken from one row of the formats. They are written
// together so that a later --format replaces an earlier one completely, with no table style or
// grid format left over.
std::string FillFormat(std::string_view text, RunRequest& request, const TFormatSettings&) {
  const OutputFormat* format = FindOutputFormat(text);
  if (format == nullptr) {
    return "must be one of " + OutputFormatNames();
  }
  request.outputType = format->outputType;
  request.gridFormat = format->gridFormat;
  request.tableStyle = format->tableStyle;
  return {};
}

// An option without a value: its presence is the setting, so the text is ignored. FillResample,
// FillFlatEarth and FillEstimate work in the same way.
std::string FillNorthUp(std::string_view, RunRequest& request, const TFormatSettings&) {
  request.northUp = true;
  return {};
}

// m selects the depth of the compensation level and mas the root, counted above sea level. The two
// share a unit but differ in reference, so swapping the branches would still give plausible grids.
std::string FillDepthType(std::string_view text, RunRequest& request, const TFormatSettings&) {
  if (text == "m") {
    request.depthType = DepthType::kDepth;
  } else if (text == "mas") {
    request.depthType = DepthType::kRoot;
  } else {
    return "must be m or mas";
  }
  return {};
}

// The text is parsed into a local array and copied at the end, so a region that is refused leaves
// the request's bounds untouched. 10/20/-5/5 gives x from 10 to 20 and y from -5 to 5.
std::string FillRegion(std::string_view text, RunRequest& request,
                       const TFormatSettings& settings) {
  std::array<double, 4> bounds{};
  if (!ParseRegion(text, settings, bounds)) {
    return "must be XMIN/XMAX/YMIN/YMAX";
  }
  // Equal bounds are allowed and describe a single line of nodes or one node. A region written
  // across the 180 degree meridian as 170/-170/... is refused, since 170 is greater than -170.
  if (bounds[0] > bounds[1] || bounds[2] > bounds[3]) {
    return "needs XMIN <= XMAX and YMIN <= YMAX";
  }
  request.wxmin = bounds[0];
  request.wxmax = bounds[1];
  request.wymin = bounds[2];
  request.wymax = bounds[3];
  return {};
}

// ParseCount takes the lowest count allowed as its second argument and stores the result itself.
// Zero is valid here and adds no nodes.
std::string FillBorder(std::string_view text, RunRequest& request, const TFormatSettings&) {
  return ParseCount(text, 0, request.border) ? "" : "must be a whole number of nodes, 0 or more";
}

// Four zero bounds stand for no region. One bound other than zero is enough, so 0/10/0/5 counts as
// given, while 0/0/0/0 reads as the whole grid and makes --border ask for --region.
std::string_view NeedsRegion(const RunRequest& request) {
  const bool region = request.wxmin != 0.0 || request.wxmax != 0.0 || request.wymin != 0.0 ||
                      request.wymax != 0.0;
  return region ? "" : "--region";
}

// Bands are counted from 1, so 0 is refused, unlike for --border.
std::string FillBand(std::string_view text, RunRequest& request, const TFormatSettings&) {
  return ParseCount(text, 1, request.band) ? "" : "must be a whole number, 1 or more";
}

// Refuses an empty name at once, where the plain KeepRequestText fills would store it and let it
// pass as not given.
std::string FillVariable(std::string_view text, RunRequest& request, const TFormatSettings&) {
  if (text.empty()) {
    return "needs a name";
  }
  request.variable = std::string(text);
  return {};
}

// The kind is stored as soon as the name is known; whether the model suits the input and the
// quantity is left to the checks, which see the whole request.
std::string FillModel(std::string_view text, RunRequest& request, const TFormatSettings&) {
  const std::optional<ModelKind> kind = FindModel(text);
  if (!kind) {
    return "must be airy, pratt or flexure";
  }
  request.model.kind = *kind;
  return {};
}

// Looks the name up in both lists and assigns both results, so a later --quantity clears what an
// earlier one of the other kind had set: root followed by te leaves just the map's quantity. A
// name found in neither list leaves both empty and is refused.
std::string FillQuantity(std::string_view text, RunRequest& request, const TFormatSettings&) {
  request.model.quantity = FindQuantity(text);
  request.estimate.quantity = estimation::MapQuantityFromName(text);
  return request.model.quantity || request.estimate.quantity
             ? ""
             : "must be one of " + QuantityNames() + " (a model's) or " +
                   estimation::MapQuantityNames() + " (a Te map's)";
}

std::string FillResample(std::string_view, RunRequest& request, const TFormatSettings&) {
  request.model.resample = true;
  return {};
}

// A density means nothing without its layer. SettingsText also uses this check, to keep the
// default ice density out of the report of a run without ice.
std::string_view NeedsIce(const RunRequest& request) {
  return request.model.ice.empty() ? "--ice" : "";
}

// Sediments and their density ask for each other: the density has no default, so a thickness alone
// could not be weighed. NeedsSediments is the other half of the pair.
std::string_view NeedsSedimentDensity(const RunRequest& request) {
  return request.model.sedimentDensityText.empty() ? "--sediment-density" : "";
}

std::string_view NeedsSediments(const RunRequest& request) {
  return request.model.sediments.empty() ? "--sediments" : "";
}

// Accepts every known mode, also those that the series does not take; PaddedOnly refuses these
// once model and quantity are known. The text is stored, and ContextOf turns it into a mode again.
std::string FillPadding(std::string_view text, RunRequest& request, const TFormatSettings&) {
  if (!spectral::PaddingFromName(text)) {
    return "must be one of " + spectral::PaddingNames();
  }
  request.flexure.padding = std::string(text);
  return {};
}

std::string FillFlatEarth(std::string_view, RunRequest& request, const TFormatSettings&) {
  request.model.flatEarth = true;
  return {};
}

// The size is parsed here just to refuse a bad text early. The result is dropped and the text
// kept, so whoever uses the memory limit has to parse it again.
std::string FillMemory(std::string_view text, RunRequest& request, const TFormatSettings&) {
  if (!ParseMemorySize(text)) {
    return "must be a size such as 512M or 2G";
  }
  request.model.memory = std::string(text);
  return {};
}

// The plane's and the sphere's series read one count: auto is the same to both (the
// request's default is read back through this fill by the option table's tests).
static_assert(regional::kChosenSeriesTerms == global::kSphereChosenTerms);

// The count is read into a local variable, so a refused text leaves the request's terms as they
// were. The second test relies on the first: terms is compared with the upper limit after
// ParseCount has succeeded. With the documented range of 1 to 10, 0 fails in ParseCount and 11 in
// the comparison.
std::string FillTerms(std::string_view text, RunRequest& request, const TFormatSettings&) {
  std::int32_t terms = 0;
  if (text == kChosenTermsText) {
    terms = regional::kChosenSeriesTerms;
  } else if (!ParseCount(text, 1, terms) || terms > regional::kMostSeriesTerms) {
    return "must be auto or a whole number from 1 to " + std::to_string(regional::kMostSeriesTerms);
  }
  request.model.terms = terms;
  return {};
}

std::string FillEstimate(std::string_view, RunRequest& request, const TFormatSettings&) {
  request.estimate.on = true;
  return {};
}

// A text that must read as a number of at least lowest (above it for 0: a length in km),
// kept as typed for the run.
template <std::string EstimateRequest::*member>
std::string FillEstimateNumber(std::string_view text, RunRequest& request,
                               const TFormatSettings& settings, double lowest,
                               std::string_view what) {
  // A lowest of exactly 0 switches from "at least" to "more than". A window of 0 km is therefore
  // refused, while a bandwidth of 0.5 passes with a lowest of 0.5. isfinite keeps out infinity,
  // which would satisfy both comparisons.
  const std::optional<double> value = TryStrToFloat(text, settings);
  const bool accepted =
      value && std::isfinite(*value) && (lowest == 0.0 ? *value > 0.0 : *value >= lowest);
  if (!accepted) {
    return std::string("must be ").append(what);
  }
  request.estimate.*member = std::string(text);
  return {};
}

// Passes 0.0 as lowest for its meaning of strictly above zero, since a window without length holds
// no nodes. --step follows the same rule.
std::string FillWindow(std::string_view text, RunRequest& request,
                       const TFormatSettings& settings) {
  return FillEstimateNumber<&EstimateRequest::windowText>(text, request, settings, 0.0,
                                                          "a length in km, more than 0");
}

std::string FillStep(std::string_view text, RunRequest& request, const TFormatSettings& settings) {
  return FillEstimateNumber<&EstimateRequest::stepText>(text, request, settings, 0.0,
                                                        "a length in km, more than 0");
}

// Takes fractions, unlike --tapers. 0.5 itself is accepted, because a lowest other than 0 is
// inclusive.
std::string FillBandwidth(std::string_view text, RunRequest& request,
                          const TFormatSettings& settings) {
  return FillEstimateNumber<&EstimateRequest::bandwidthText>(text, request, settings, 0.5,
                                                             "a number, 0.5 or more");
}

// Holds the lower limit alone. The upper one, 2 NW - 1, depends on --bandwidth, which may come
// later on the command line, so it cannot be judged here. With the default NW of 3 it is 5, and
// the default of 3 tapers lies within. The parsed count serves the check; the text is what is
// kept.
std::string FillTapers(std::string_view text, RunRequest& request, const TFormatSettings&) {
  std::int32_t tapers = 0;
  if (!ParseCount(text, 2, tapers)) {
    return "must be a whole number, 2 or more (the jackknife leaves one out)";
  }
  request.estimate.tapersText = std::string(text);
  return {};
}

// --step has no meaning without windows to move, so it names --window as missing when the estimate
// covers the whole grid.
std::string_view NeedsWindow(const RunRequest& request) {
  return request.estimate.Windowed() ? "" : "--window";
}

std::string_view NeedsBouguer(const RunRequest& request) {
  return request.model.bouguer.empty() ? "--bouguer" : "";
}

// Reads back the texts of the estimate for a row's given, as typed and possibly empty.
template <std::string EstimateRequest::*member>
std::string EstimateText(const RunRequest& request) {
  return request.estimate.*member;
}


// A positive, finite number of mGal: the bound the series' last terms must reach. An
// infinite one would let a divergent series through as a result.
std::string FillTolerance(std::string_view text, RunRequest& request,
                          const TFormatSettings& settings) {
  // !(x > 0) is written instead of x <= 0 so that a NaN is refused too: each comparison with NaN
  // is false. The order matters as well, since the value must not be read before the optional is
  // known to hold one.
  const std::optional<double> milligal = TryStrToFloat(text, settings);
  if (!milligal || !(*milligal > 0.0) || !std::isfinite(*milligal)) {
    return "must be a positive number of mGal";
  }
  request.model.toleranceText = std::string(text);
  return {};
}

// Leaving --method out is a third state beside these two: ToleranceOnly treats stations without it
// differently from stations with fft, so an unset method must not be replaced by fft here.
std::string FillMethod(std::string_view text, RunRequest& request, const TFormatSettings&) {
  if (text == "fft") {
    request.model.method = GravityMethod::kSeries;
  } else if (text == "prisms") {
    request.model.method = GravityMethod::kPrisms;
  } else {
    return "must be fft or prisms";
  }
  return {};
}

// auto is stored like the others, so a later --geometry auto undoes an earlier choice.
std::string FillGeometry(std::string_view text, RunRequest& request, const TFormatSettings&) {
  if (text == "auto") {
    request.geometry = GeometryChoice::kAuto;
  } else if (text == "plane") {
    request.geometry = GeometryChoice::kPlane;
  } else if (text == "sphere") {
    request.geometry = GeometryChoice::kSphere;
  } else {
    return "must be plane, sphere or auto";
  }
  return {};
}

std::string FillRadius(std::string_view text, RunRequest& request,
                       const TFormatSettings& settings) {
  // Refuses zero, negative, infinite and NaN radii outright. A positive radius that is too small
  // to be metres is accepted here and left to RadiusDoubt, which questions it without making it an
  // error.
  const std::optional<double> radius = TryStrToFloat(text, settings);
  if (!radius || !(*radius > 0.0) || !std::isfinite(*radius)) {
    return "must be a radius in metres, more than 0";
  }
  request.radiusText = std::string(text);
  return {};
}

// Has an effect beyond its own setting: kSphere makes SphereRunOnly accept the run, and with it
// --geometry and --radius.
std::string FillBalance(std::string_view text, RunRequest& request, const TFormatSettings&) {
  if (text == "flat") {
    request.balance = BalanceChoice::kFlat;
  } else if (text == "sphere") {
    request.balance = BalanceChoice::kSphere;
  } else {
    return "must be flat or sphere";
  }
  return {};
}

std::string FillFarField(std::string_view text, RunRequest& request, const TFormatSettings&) {
  if (text.empty()) {
    return "needs a grid file";
  }
  request.farField = std::string(text);
  return {};
}

// --- values that look like a slip of units -----------------------------------------------

std::string DensityDoubt(double value) {
  // Compares the absolute value because a density contrast may be negative: -340 is questioned
  // like 340. 2.67 passes and 2670 does not. A doubt is no refusal, since --force runs with the
  // value all the same.
  return std::abs(value) > kHighestDensity ? "looks like kg/m³; Palvick takes g/cm³" : "";
}

// Catches a depth typed without its sign: 30000 is questioned, the default -30000 is not. Sea
// level itself, 0, passes.
std::string DepthDoubt(double value) {
  return value > 0.0 ? "lies above sea level; depths below it are negative" : "";
}

// A Te of 25 passes and 25000 is questioned. The limit of 300 km itself still passes.
std::string TeDoubt(double value) {
  return value > kThickestPlateKm ? "looks like metres; kilometres are expected" : "";
}

// No planet a crust is modelled on is this small; a smaller radius was typed in km.
constexpr double kSmallestRadius = 100000.0;

// 6371 is questioned as kilometres, while 6371008.8 passes.
std::string RadiusDoubt(double value) {
  return value < kSmallestRadius ? "looks like kilometres; metres are expected" : "";
}

// --- the table ---------------------------------------------------------------------------

constexpr regional::FlexureSettings kPlate{};
// Like kPlate, default-built settings of the computation, read for the defaultValue of the rows
// below so that those numbers follow the models. The defaultText beside them is written by hand
// and must be changed along with them, as it is what help texts and reports can show.
constexpr LayerDensities kLayers{};
constexpr estimation::TaperSettings kTapers{};

using enum OptionGroup;

// Names must be unique, since FindOption returns the first match, and the order of rows is the
// order of SettingsText. Fields left out keep the defaults of Option; notApplying, needs and doubt
// are tested for null before use. A row with a settingName must also have a given, which
// SettingsText calls without a test. Rows without a fill, such as --info and --help, put nothing
// into the request and have to be handled by name. In a caption, & marks the letter of the
// keyboard shortcut.
const Option kOptions[] = {
    // Input.
    {.name = "--points", .valueForm = "FILE",
     .help = "point data file: longitude, latitude, identifier, height",
     .group = kInput, .fill = FillPoints},
    {.name = "--grid", .valueForm = "FILE", .help = "grid file", .group = kInput,
     .fill = FillGrid},
    {.name = "--info", .valueForm = "FILE",
     .help = "describe the grid file instead of running: format, nodes, extent and spacing, "
             "rotation, registration, units, coordinate system, value range and blanks",
     .group = kInput},
    {.name = "--band", .valueForm = "N", .caption = "&Band", .field = "txt_band",
     .defaultText = "1", .defaultValue = 1.0,
     .placeholder = "1 (a raster's band, a netCDF's time step)",
     .help = "band of a multi-band raster", .group = kInput, .notApplying = GridsOnly,
     .fill = FillBand},
    {.name = "--variable", .valueForm = "NAME",
     .help = "the grid to read from a file of several (a netCDF variable); FILE?NAME names "
             "it too",
     .group = kInput, .notApplying = GridsOnly, .fill = FillVariable},
    // Output.
    {.name = "--out", .valueForm = "FILE",
     .help = "output file (default: derived from the input name, as the window does: "
             "_airy_depth.dat, or _airy_depth_m or _airy_depth_mas and the grid format's "
             "extension, in place of the extension); - writes to standard output",
     .group = kOutput, .fill = KeepRequestText<&RunRequest::outName>},
    {.name = "--format", .valueForm = "FORMAT",
     .help = "text: text table; csv: the table comma-separated, a header row; grid: Geosoft "
             "grid of 2-byte elements, scaled; geotiff, netcdf: float GeoTIFF or netCDF; "
             "surfer6, surfer7: Surfer binary grid (float, double); geosoft: Geosoft grid of "
             "4-byte floats. Every format but text and csv needs --grid. Without it, the --out "
             "name's extension chooses for a grid: .tif/.tiff geotiff, .nc netcdf, .grd grid, "
             ".csv csv, .dat text; otherwise text. geotiff, netcdf and surfer7 need a file: not "
             "--out -",
     .group = kOutput, .fill = FillFormat},
    {.name = "--crs", .valueForm = "CODE|WKT",
     .help = "the coordinate system of the heights over what the file says, used by the run "
             "and written into the result: an EPSG code (EPSG:32605), a PROJ string, WKT or a "
             "file of WKT, read through PROJ",
     .group = kOutput, .notApplying = CoordinateSystemOutputOnly, .fill = FillCoordinateSystem},
    {.name = "--variable-name", .valueForm = "NAME", .defaultText = "z",
     .help = "the variable a netCDF result's values are written as", .group = kOutput,
     .notApplying = NetCdfOutputOnly, .fill = FillVariableName},
    {.name = "--overviews", .valueForm = "yes|no", .defaultText = "yes beyond 4096 x 4096 nodes",
     .help = "reduced copies in a GeoTIFF result, for quick display (QGIS)", .group = kOutput,
     .notApplying = GeoTiffOutputOnly, .fill = FillOverviews},
    {.name = "--png", .valueForm = "FILE",
     .help = "the result grid also written as a PNG picture, read back from the written "
             "result and drawn as the window draws it: title, unit, colour bar, axes and "
             "scale bar",
     .group = kOutput, .notApplying = GridResultOnly,
     .fill = KeepRequestText<&RunRequest::pictureName>, .needs = PictureNeedsAFile},
    {.name = "--north-up",
     .help = "a rotated grid's result grid resampled (bilinear) onto a north-up grid "
             "covering it, blank outside, for readers that take no rotation (GMT, rioxarray)",
     .group = kOutput, .notApplying = GridOutputOnly, .fill = FillNorthUp},
    {.name = "--depth-type", .valueForm = "m|mas", .defaultText = "mas",
     .help = "quantity of a result grid: m = metres (compensation level), mas = metres "
             "above sea level (root)",
     .group = kOutput, .notApplying = DepthsOnly, .fill = FillDepthType},
    // The three settings of the Airy model.
    {.name = "--depth", .valueForm = "NUMBER",
     .caption = "Depth of com&pensation for sea shore points [m.a.s]", .field = "txt_depth",
     .title = "Depth of compensation",
     .unit = "m", .defaultText = "-30000", .defaultValue = -30000.0,
     .help = "compensation depth of sea-shore points, above sea level", .settingName = "depth",
     .group = kSettings,
     .fill = KeepRequestText<&RunRequest::depthText>, .doubt = DepthDoubt,
     .given = RequestText<&RunRequest::depthText>},
    {.name = "--rho", .valueForm = "NUMBER", .caption = "Densit&y above Moho [g.cm-3]",
     .field = "txt_rho", .title = "Density above Moho", .unit = "g/cm³", .defaultText = "2.67",
     .defaultValue = 2.67,
     .help = "density above the Moho", .settingName = "rho",
     .group = kSettings,
     .fill = KeepRequestText<&RunRequest::rhoText>, .doubt = DensityDoubt,
     .given = RequestText<&RunRequest::rhoText>},
    {.name = "--delrho", .valueForm = "NUMBER",
     .caption = "Density co&ntrast under Moho minus above Moho [g.cm-3]", .field = "txt_delrho",
     .title = "Density contrast", .unit = "g/cm³", .defaultText = "0.34", .defaultValue = 0.34,
     .help = "density contrast under minus above the Moho", .settingName = "delrho",
     .group = kSettings,
     .fill = KeepRequestText<&RunRequest::delrhoText>, .doubt = DensityDoubt,
     .given = RequestText<&RunRequest::delrhoText>},
    // The model.
    {.name = "--model", .valueForm = "airy|pratt|flexure", .defaultText = "airy",
     .help = "the compensation: Airy roots, Pratt densities down to the compensation depth, "
             "or the Airy root bent by an elastic plate (grids only)",
     .group = kModel, .fill = FillModel},
    {.name = "--quantity", .valueForm = "NAME",
     .help = "what a result grid holds: root, depth (as --depth-type mas and m), ret "
             "(rock-equivalent height), density, density-contrast (Pratt), correction, "
             "residual (the isostatic correction and anomaly, mGal); tables hold every "
             "quantity. With --estimate-te --window: te, te-error (km) or load-ratio (F), "
             "the map's quantity, te when not given",
     .group = kModel, .notApplying = QuantityApplies, .fill = FillQuantity},
    {.name = "--water-density", .valueForm = "NUMBER", .caption = "Water density [g.cm-3]",
     .field = "txt_water_density", .unit = "g/cm³", .defaultText = "1.027",
     .defaultValue = kLayers.water, .help = "sea water", .settingName = "water density",
     .group = kModel,
     .fill = KeepModelText<&ModelRequest::waterDensityText>, .doubt = DensityDoubt,
     .given = ModelText<&ModelRequest::waterDensityText>},
    {.name = "--ice", .valueForm = "FILE|NUMBER", .caption = "Ice thic&kness [m]",
     .field = "txt_ice", .unit = "m", .placeholder = "a grid file or a number: none",
     .help = "ice thickness, a grid or a constant", .settingName = "ice",
     .group = kModel, .notApplying = ModelLayer,
     .fill = KeepModelText<&ModelRequest::ice>,
     .given = ModelText<&ModelRequest::ice>},
    {.name = "--ice-density", .valueForm = "NUMBER", .caption = "Ice density [g.cm-3]",
     .field = "txt_ice_density", .unit = "g/cm³", .defaultText = "0.917",
     .defaultValue = kLayers.ice, .help = "density of the ice", .settingName = "ice density",
     .group = kModel, .notApplying = ModelLayer,
     .fill = KeepModelText<&ModelRequest::iceDensityText>, .needs = NeedsIce,
     .doubt = DensityDoubt,
     .given = ModelText<&ModelRequest::iceDensityText>},
    {.name = "--sediments", .valueForm = "FILE|NUMBER", .caption = "&Sediment thickness [m]",
     .field = "txt_sediments", .unit = "m", .placeholder = "a grid file or a number: none",
     .help = "sediment thickness below the surface height, a grid or a constant",
     .settingName = "sediments",
     .group = kModel, .notApplying = ModelLayer,
     .fill = KeepModelText<&ModelRequest::sediments>, .needs = NeedsSedimentDensity,
     .given = ModelText<&ModelRequest::sediments>},
    {.name = "--sediment-density", .valueForm = "NUMBER",
     .caption = "Sediment density [g.cm-3]", .field = "txt_sediment_density", .unit = "g/cm³",
     .placeholder = "needed with sediments",
     .help = "density of the sediments (no default: needed with --sediments)",
     .settingName = "sediment density",
     .group = kModel, .notApplying = ModelLayer,
     .fill = KeepModelText<&ModelRequest::sedimentDensityText>,
     .needs = NeedsSediments, .doubt = DensityDoubt,
     .given = ModelText<&ModelRequest::sedimentDensityText>},
    {.name = "--mask", .valueForm = "FILE", .caption = "L&and-sea mask", .field = "txt_mask",
     .placeholder = "a grid file, 0 for sea: by the height",
     .help = "land-sea mask grid: 0 is sea, any other value land", .settingName = "mask",
     .group = kModel,
     .notApplying = GridModelLayer, .fill = KeepModelText<&ModelRequest::mask>,
     .given = ModelText<&ModelRequest::mask>},
    {.name = "--resample",
     .help = "read layer and mask grids (with --estimate-te the Bouguer anomaly) of other "
             "nodes at the heights' nodes (bilinear; blank where they do not reach)",
     .group = kModel, .fill = FillResample},
    {.name = "--te", .valueForm = "KM", .caption = "Elastic thickness Te [km]", .field = "txt_te",
     .unit = "km", .defaultText = "0", .defaultValue = kPlate.te / 1000.0,
     .help = "elastic thickness of the plate (0 gives Airy)", .settingName = "Te km",
     .group = kModel,
     .notApplying = FlexureOnly, .fill = KeepPlateText<&regional::FlexureTexts::te>,
     .doubt = TeDoubt,
     .given = PlateText<&regional::FlexureTexts::te>},
    {.name = "--young", .valueForm = "NUMBER", .unit = "Pa", .defaultText = "7.0e10",
     .defaultValue = kPlate.young, .help = "Young's modulus of the plate", .settingName = "E",
     .group = kModel,
     .notApplying = PlateOnly, .fill = KeepPlateText<&regional::FlexureTexts::young>,
     .given = PlateText<&regional::FlexureTexts::young>},
    {.name = "--poisson", .valueForm = "NUMBER", .defaultText = "0.25",
     .defaultValue = kPlate.poisson, .help = "Poisson's ratio of the plate", .settingName = "nu",
     .group = kModel,
     .notApplying = PlateOnly, .fill = KeepPlateText<&regional::FlexureTexts::poisson>,
     .given = PlateText<&regional::FlexureTexts::poisson>},
    {.name = "--gravity-acceleration", .valueForm = "NUMBER", .unit = "m/s²",
     .defaultText = "9.806199203", .defaultValue = kPlate.gravity,
     .help = "the acceleration that weighs the plate's load", .settingName = "g",
     .group = kModel,
     .notApplying = PlateOnly, .fill = KeepPlateText<&regional::FlexureTexts::gravity>,
     .given = PlateText<&regional::FlexureTexts::gravity>},
    {.name = "--padding", .valueForm = "MODE", .caption = "Padding", .field = "txt_padding",
     .defaultText = "symmetric", .placeholder = "none, zero, mean, edge, mirror or symmetric",
     .help = "for the correction of an Airy or Pratt grid by the series: mean (its default, "
             "the margin of mean values) or none (the grid as one period of a periodic "
             "model), and a flexure model's correction takes the margin of mean values; for "
             "flexure's spectrum: none|zero|mean|edge|mirror|symmetric around the grid",
     .group = kModel, .notApplying = PaddedOnly, .fill = FillPadding},
    {.name = "--flat-earth",
     .help = "a grid in degrees computed with one scale at its middle latitude",
     .group = kModel, .notApplying = RegionalOnly, .fill = FillFlatEarth},
    {.name = "--geometry", .valueForm = "plane|sphere|auto", .defaultText = "auto",
     .help = "where flexure and the correction are computed: auto takes the sphere (spherical "
             "harmonics) for a grid in degrees spanning more than 60 degrees, reaching a pole "
             "or global, and the plane for every other grid; sphere takes any grid in "
             "degrees; a projected grid is plane only",
     .group = kModel, .notApplying = SphereRunOnly, .fill = FillGeometry},
    {.name = "--radius", .valueForm = "METRES", .unit = "m",
     .placeholder = "the mean radius of the grid's ellipsoid",
     .help = "radius of the sphere of sea level; without it the mean radius (2a + b) / 3 of "
             "the grid's ellipsoid, 6371008.8 for WGS 84",
     .group = kModel, .notApplying = SphereOnly, .fill = FillRadius, .doubt = RadiusDoubt},
    {.name = "--balance", .valueForm = "flat|sphere", .defaultText = "flat",
     .help = "an Airy column's balance on the sphere: flat (the plain rule) or sphere (the "
             "column's mass balanced in its cone of solid angle)",
     .group = kModel, .notApplying = AiryOnSphereOnly, .fill = FillBalance},
    {.name = "--far-field", .valueForm = "FILE",
     .help = "a coarser global relief grid, resampled, for what lies beyond a window on the "
             "sphere (without it, a normal crust there)",
     .group = kModel, .notApplying = FarFieldOnly, .fill = FillFarField},
    {.name = "--memory", .valueForm = "SIZE",
     .help = "memory for a regional model's grid values and transforms, e.g. 512M, 2G (half "
             "the available memory); beyond it they run out of core through scratch files "
             "beside the output or in TMPDIR",
     .group = kModel, .notApplying = RegionalOnly, .fill = FillMemory},
    // The gravity of the compensating masses.
    {.name = "--bouguer", .valueForm = "FILE", .caption = "Bo&uguer anomaly [mGal]",
     .field = "txt_bouguer", .unit = "mGal", .placeholder = "a grid file, for the residual",
     .help = "Bouguer anomaly grid; residual = Bouguer - correction; with --estimate-te the "
             "anomaly Te is estimated from",
     .group = kGravity, .notApplying = BouguerApplies,
     .fill = KeepModelText<&ModelRequest::bouguer>},
    {.name = "--topography", .valueForm = "FILE", .caption = "Topogr&aphy of the stations",
     .field = "txt_topography", .placeholder = "the grid the masses are computed on",
     .help = "with --points: the grid the model is computed on; the points are stations at "
             "their heights (m), a fifth field their Bouguer anomaly",
     .group = kGravity, .notApplying = StationsOnly,
     .fill = KeepModelText<&ModelRequest::topography>},
    {.name = "--observation-height", .valueForm = "NUMBER", .caption = "Observation height [m]",
     .field = "txt_observation", .unit = "m", .defaultText = "0", .defaultValue = 0.0,
     .placeholder = "0 (sea level)", .help = "level of a grid's correction",
     .group = kGravity, .notApplying = GridGravityOnly,
     .fill = KeepModelText<&ModelRequest::observationHeightText>},
    {.name = "--terms", .valueForm = "N|auto", .caption = "Terms of the series", .field = "txt_terms",
     .defaultText = kChosenTermsText,
     .help = "terms of each expansion of Parker's series, 1 to 10; auto takes, on the plane, "
             "those that reach the tolerance in the fewest transforms, on the sphere 4",
     .group = kGravity, .notApplying = SeriesOnly, .fill = FillTerms},
    {.name = "--tolerance", .valueForm = "MGAL", .unit = "mGal", .defaultText = "0.01",
     .defaultValue = regional::kDefaultSeriesToleranceMilligal,
     .help = "the bound the last terms of Parker's series must reach, or the run fails; "
             "--terms 1 is the linear filter and needs a large one",
     .group = kGravity, .notApplying = ToleranceOnly, .fill = FillTolerance},
    {.name = "--method", .valueForm = "fft|prisms", .defaultText = "fft",
     .help = "Parker's series or one prism a column (exact, slow)", .group = kGravity,
     .notApplying = GravityOnly, .fill = FillMethod},
    // The estimate of the elastic thickness.
    {.name = "--estimate-te",
     .help = "estimate Te from the coherence of the grid's topography (its rock-equivalent "
             "heights) and the --bouguer anomaly, by Forsyth's load deconvolution: one line "
             "on standard output and the coherence curve as a table (--out, default "
             "_te_coherence.dat) with its PNG plot beside it; with --window a map. The plate "
             "is --rho, --delrho (the mantle is rho + delrho), --depth (the Moho), --young, "
             "--poisson, --gravity-acceleration. Projected grids without blanks",
     .group = kEstimate, .notApplying = EstimateApplies, .fill = FillEstimate,
     .needs = NeedsBouguer},
    {.name = "--window", .valueForm = "KM", .caption = "Window side [km]",
     .field = "txt_window", .unit = "km", .placeholder = "none: the whole grid",
     .help = "estimate in square windows of this side, written as a grid of --quantity at "
             "their centres (default: one estimate of the whole grid)",
     .group = kEstimate, .notApplying = EstimateOnly, .fill = FillWindow,
     .given = EstimateText<&EstimateRequest::windowText>},
    {.name = "--step", .valueForm = "KM", .caption = "Window step [km]",
     .field = "txt_step", .unit = "km", .placeholder = "a quarter of the window",
     .help = "move the windows by this much (default: a quarter of --window)",
     .group = kEstimate, .notApplying = EstimateOnly, .fill = FillStep, .needs = NeedsWindow,
     .given = EstimateText<&EstimateRequest::stepText>},
    {.name = "--tapers", .valueForm = "K", .caption = "Tapers a direction",
     .field = "txt_tapers", .defaultText = "3",
     .defaultValue = static_cast<double>(kTapers.perDirection),
     .help = "Slepian tapers per direction (K × K in all), 2 to 2 NW - 1",
     .group = kEstimate, .notApplying = EstimateOnly, .fill = FillTapers,
     .given = EstimateText<&EstimateRequest::tapersText>},
    {.name = "--bandwidth", .valueForm = "NW", .caption = "Time-bandwidth NW",
     .field = "txt_bandwidth", .defaultText = "3",
     .defaultValue = kTapers.timeBandwidth,
     .help = "the tapers' time-bandwidth product", .group = kEstimate,
     .notApplying = EstimateOnly, .fill = FillBandwidth,
     .given = EstimateText<&EstimateRequest::bandwidthText>},
    // The grid window.
    {.name = "--region", .valueForm = "XMIN/XMAX/YMIN/YMAX", .caption = "R&egion",
     .field = "txt_region", .placeholder = "xmin/xmax/ymin/ymax: the whole grid",
     .help = "load only the nodes inside these bounds", .group = kGridWindow,
     .notApplying = GridsOnly, .fill = FillRegion},
    {.name = "--border", .valueForm = "N", .caption = "Bo&rder", .field = "txt_border",
     .defaultText = "0", .defaultValue = 0.0, .placeholder = "nodes around the region: 0",
     .help = "and N more nodes around them", .group = kGridWindow, .notApplying = GridsOnly,
     .fill = FillBorder, .needs = NeedsRegion},
    // The command line's own.
    {.name = "--force",
     .help = "run with a value that looks like a slip of units (a density in kg/m³, a Te in "
             "metres)",
     .group = kOther},
    {.name = "--quiet", .help = "print neither the final message nor notes", .group = kOther},
    {.name = "--verbose", .help = "tell each phase of the run and its time as well",
     .group = kOther},
    {.name = "--progress",
     .help = "progress as lines of a log (the phase, its share done, the time left), also "
             "when standard error is no terminal",
     .group = kOther},
    {.name = "--help", .help = "print this text", .group = kOther},
    {.name = "--version", .help = "print the version", .group = kOther},
};

// Levenshtein distance, enough for option names.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  // One row of the distance table is enough, as each row depends on the one above it. After round
  // i, row[j] holds the edits between the first i characters of a and the first j of b.
  std::vector<std::size_t> row(b.size() + 1);
  // Before the first round a's part is empty, and reaching j characters of b takes j insertions.
  // If a is empty, this row is already the answer.
  for (std::size_t j = 0; j <= b.size(); ++j) {
    row[j] = j;
  }
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // Saves the value up and to the left before row[0] is overwritten with i, the cost of deleting
    // i characters of a.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // row[j] still holds the previous round's value here. It is kept because the next column
      // needs it as its diagonal once row[j] has been replaced.
      const std::size_t above = row[j];
      // The cheapest of deleting a character of a, inserting one of b, and replacing one, which is
      // free when the two agree. From "--ruo" to "--rho" one replacement is needed, so the
      // distance is 1.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

// Takes a snapshot: later changes to the request do not reach the context. Build it after the last
// option has been filled, or a check would depend on the order of the command line; --tolerance
// typed before --quantity correction would be refused.
OptionContext ContextOf(const RunRequest& request) {
  OptionContext context;
  context.gridInput = request.inputType == InputType::kGrid;
  context.gridOutput = request.outputType == OutputType::kGrid;
  context.gridFormat = request.gridFormat;
  context.model = request.model.kind;
  context.quantity = request.model.quantity;
  context.method = request.model.method;
  context.geometry = request.geometry;
  context.balance = request.balance;
  context.estimate = request.estimate.on;
  context.windowed = request.estimate.Windowed();
  context.mapQuantity = request.estimate.quantity.has_value();
  // The request keeps the padding as text, so it is parsed here. A text that names no mode leaves
  // the context's padding empty, and PaddedOnly then has no mode to object to.
  context.padding = spectral::PaddingFromName(request.flexure.padding);
  return context;
}

// The span covers a table with static storage, so it and pointers to its rows stay valid for the
// whole run.
std::span<const Option> Options() { return kOptions; }

// Matches the full name with its dashes, in exact case; a shortened name gives a null pointer. The
// pointer found leads into the table and must not be deleted.
const Option* FindOption(std::string_view name) {
  for (const Option& option : kOptions) {
    if (option.name == name) {
      return &option;
    }
  }
  return nullptr;
}

const Option* NearestOption(std::string_view name) {
  // Asks for at least two characters after the dashes. With fewer, short names would come within
  // reach by chance: "--a" is two edits from "--te".
  if (!name.starts_with("--") || name.size() < 4) {
    return nullptr;
  }
  const Option* nearest = nullptr;
  std::size_t best = 3;  // more than two edits is no near miss
  const Option* extending = nullptr;
  int extensions = 0;
  for (const Option& option : kOptions) {
    const std::size_t distance = EditDistance(name, option.name);
    // The strict comparison keeps the first of equally near names in table order, and with best
    // starting at 3 it accepts distances of 0 to 2.
    if (distance < best) {
      best = distance;
      nearest = &option;
    }
    // Counts the names that begin with the text, since distance alone misleads for shortened ones:
    // "--pad" is two edits from "--band" but four from "--padding". "--ic" begins both "--ice" and
    // "--ice-density", so the count is 2 and the nearest name, "--ice" at one edit, is returned.
    if (option.name.starts_with(name)) {
      extending = &option;
      ++extensions;
    }
  }
  // A unique beginning is the surest guess ("--pad"); otherwise the nearest name.
  return extensions == 1 ? extending : nearest;
}

// Meant for names fixed in the code, so an unknown name or a row without a default raises a
// logic_error instead of returning an empty text. "--rho" gives 2.67; "--ice" throws, because its
// placeholder is no default. The view points into the table and needs no copy.
std::string_view OptionDefault(std::string_view name) {
  const Option* option = FindOption(name);
  if (option == nullptr || option->defaultText.empty()) {
    throw std::logic_error("no default for " + std::string(name));
  }
  return option->defaultText;
}

// Drops each shortcut mark, turning "Densit&y above Moho [g.cm-3]" into "Density above Moho
// [g.cm-3]". A doubled && would vanish too, so a caption cannot carry a visible ampersand through
// here.
std::string PlainCaption(const Option& option) {
  std::string caption(option.caption);
  std::erase(caption, '&');
  return caption;
}

// Walks the table once and joins the name and value of each setting that has a part in the run. At
// the defaults and without the model this gives "depth -30000, rho 2.67, delrho 0.34". Values are
// the typed texts, not numbers formatted again.
std::string SettingsText(const RunRequest& request, bool withModel) {
  std::string text;
  // Puts the separator before each entry but the first, by looking at whether the text is still
  // empty, so rows that are skipped leave no stray commas.
  const auto add = [&text](std::string_view name, std::string_view value) {
    text.append(text.empty() ? "" : ", ").append(name).append(" ").append(value);
  };
  const OptionContext context = ContextOf(request);
  bool modelNamed = false;
  for (const Option& option : kOptions) {
    if (option.settingName.empty() || (option.group != kSettings && !withModel)) {
      continue;
    }
    // Names the model once, ahead of the first model row with a settingName. This stands before
    // the test of applicability, so the model is named even if that row is then skipped. The
    // estimate has its own name here because its model kind stays Airy and would be misleading.
    if (option.group == kModel && !modelNamed) {
      add("model", request.estimate.on ? "estimate-te" : DescribeModel(request.model.kind).name);
      modelNamed = true;
    }
    // Tested before the value is read, so a Te typed for another model, or a layer the estimate
    // does not use, stays out of the description even when the request holds its text.
    if (option.notApplying != nullptr && !option.notApplying(context).empty()) {
      continue;
    }
    std::string value = option.given(request);
    if (value.empty()) {
      // Not given: named by its default, where it has one and what it needs is there.
      if (option.defaultText.empty() ||
          (option.needs != nullptr && !option.needs(request).empty())) {
        // Without ice, the ice density's default of 0.917 is left out because NeedsIce names --ice
        // as missing. Layers and the mask have no default text and are left out when not given.
        continue;
      }
      value = std::string(option.defaultText);
    }
    add(option.settingName, value);
  }
  return text;
}

// Falls back from the title to the caption without its shortcut mark and then to the option's
// name: --depth gives "Depth of compensation", --band gives "Band", and --crs, which has neither
// title nor caption, gives "--crs".
std::string WindowName(const Option& option) {
  if (!option.title.empty()) {
    return std::string(option.title);
  }
  return option.caption.empty() ? std::string(option.name) : PlainCaption(option);
}

// Questions a value, it does not validate it: a text that is no number, such as the file name
// --ice may take, gives no doubt, and so does a row without a doubt function. Reporting an
// unreadable number is left to the code that reads the setting. The settings must be those the
// value is read with, or the number judged would differ from the one used.
std::string DoubtOf(const Option& option, std::string_view text, const TFormatSettings& settings) {
  if (option.doubt == nullptr) {
    return {};
  }
  const std::optional<double> value = TryStrToFloat(text, settings);
  return value ? option.doubt(*value) : std::string();
}

}  // namespace palvick
