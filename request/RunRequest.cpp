/*
 * Reads a run request's setting texts and builds the description its result grid carries.
 * DescribeResult first splits the plain Airy model from the rest, which decides title, unit and
 * settings text. DescribeOrigin then fills in what both branches share, with the sign convention
 * ConventionOf gives for the quantity. No state is kept between calls.
 */
#include "request/RunRequest.h"

#include <utility>

#include "request/Options.h"

namespace palvick {

namespace {

// CF's name of a quantity where the standard name table has one, and its sign convention.
struct QuantityConvention {
  // Empty, never null, for a quantity without such a name; of the cases below only kDepth has one.
  const char* standardName;
  const char* comment;
};

QuantityConvention ConventionOf(Quantity quantity) {
  switch (quantity) {
    case Quantity::kRoot:
      return {"", "positive downwards: the root's thickness below the compensation depth "
                  "under land; negative (an anti-root above it) under sea"};
    case Quantity::kDepth:
      // The level of the compensation surface is a height above sea level.
      return {"altitude", "the compensation surface's level, metres above sea level: negative "
                          "below it, deepest under mountains"};
    case Quantity::kRet:
      return {"", "rock-equivalent height: positive above sea level, the loads of water, ice "
                  "and sediments taken as rock of the crust's density"};
    case Quantity::kDensity:
      return {"", "the density of the column from its solid surface down to the compensation "
                  "depth"};
    case Quantity::kDensityContrast:
      return {"", "the column's density less the crust's: negative under mountains, positive "
                  "under oceans"};
    case Quantity::kCorrection:
      return {"", "the attraction of the compensating masses: negative over mountains (the "
                  "roots are a mass deficit), positive over oceans; subtracted from the Bouguer "
                  "anomaly it gives the isostatic residual"};
    case Quantity::kResidual:
      return {"", "the Bouguer anomaly less the isostatic correction"};
  }
  // Reached only by a value outside the cases above.
  return {"", ""};
}

// What the history says made the result, and of which file.
void DescribeOrigin(const RunRequest& request, Quantity quantity, ResultDescription& result) {
  result.origin = request.commandLine;
  result.coordinateSystem = request.coordinateSystem;
  result.variableName = request.variableName;
  result.overviews = request.overviews;
  // The variable tells apart the grids of one file: "relief.nc" with variable "z" gives
  // "relief.nc?z", and without a variable the name stays as it is.
  result.inputName =
      request.variable.empty() ? request.gridName : request.gridName + "?" + request.variable;
  const QuantityConvention convention = ConventionOf(quantity);
  result.standardName = convention.standardName;
  result.comment = convention.comment;
}

}  // namespace

// Nothing is caught here: ReadRunSettingsAfterReading relies on the exception to read the rest of
// the grid before passing it on.
AirySettings ReadRunSettings(const RunRequest& request, const TFormatSettings& settings) {
  return ReadAirySettings(request.depthText, request.rhoText, request.delrhoText, settings);
}

ResultDescription DescribeResult(const RunRequest& request) {
  const ModelRequest& model = request.model;
  // The plain model offers two results, both in metres, so depthType alone picks between them and
  // the titles are fixed here.
  if (model.IsPlainAiry()) {
    ResultDescription result{request.depthType == DepthType::kDepth ? "Airy depth" : "Airy root",
                             "m", SettingsText(request, false), "Palvick " PALVICK_VERSION};
    DescribeOrigin(request,
                   request.depthType == DepthType::kDepth ? Quantity::kDepth : Quantity::kRoot,
                   result);
    return result;
  }
  // Chosen once, so that title, units and sign convention describe the same quantity.
  const Quantity quantity = ChosenQuantity(model, request.depthType);
  ResultDescription result{QuantityTitle(model.kind, quantity),
                           std::string(DescribeQuantity(quantity).units),
                           SettingsText(request, true), "Palvick " PALVICK_VERSION};
  DescribeOrigin(request, quantity, result);
  return result;
}

}  // namespace palvick
