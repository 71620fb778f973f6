/*
 * Holds the tables that name the local models and the quantities, and turns a run request's texts
 * into numbers. Option names go through the Find functions to enum values, and the Describe, title
 * and column functions lead back from those values to text for output. ColumnQuantity picks the
 * matching field out of a column's results. ReadModelSettings starts from the defaults and
 * overwrites those whose text is given, while ChosenQuantity settles what is written when the
 * request names nothing. The tables are constant, so no call depends on an earlier one.
 */
#include "models/local/ModelSettings.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>

#include "platform/Exceptions.h"
#include "platform/FloatChecks.h"
#include "platform/StrToFloat.h"

namespace palvick {

namespace {

// The first row is also what DescribeModel falls back to, so moving Airy from the top changes that
// fallback.
constexpr std::array<ModelDescription, 3> kModels = {{
    {ModelKind::kAiry, "airy", "Airy", false},
    {ModelKind::kPratt, "pratt", "Pratt", false},
    {ModelKind::kFlexure, "flexure", "Flexure", true},
}};

// Row order is the order in which QuantityNames lists the names, and the first row is
// DescribeQuantity's fallback.
constexpr std::array<QuantityDescription, 7> kQuantities = {{
    {Quantity::kRoot, "root", "m", 3},
    {Quantity::kDepth, "depth", "m", 3},
    {Quantity::kRet, "ret", "m", 3},
    {Quantity::kDensity, "density", "g/cm3", 6},
    {Quantity::kDensityContrast, "density-contrast", "g/cm3", 6},
    {Quantity::kCorrection, "correction", "mGal", 3},
    {Quantity::kResidual, "residual", "mGal", 3},
}};

// This order is that of the table columns, so depth comes before root here, unlike in kQuantities.
constexpr std::array<Quantity, 3> kCompensationQuantities = {Quantity::kDepth, Quantity::kRoot,
                                                             Quantity::kRet};
constexpr std::array<Quantity, 2> kPrattQuantities = {Quantity::kDensity,
                                                      Quantity::kDensityContrast};

}  // namespace

std::span<const ModelDescription> Models() { return kModels; }

const ModelDescription& DescribeModel(ModelKind kind) {
  for (const ModelDescription& model : kModels) {
    if (model.kind == kind) {
      return model;
    }
  }
  return kModels[0];
}

// The match is exact and case-sensitive: "airy" is found, "Airy" is not.
std::optional<ModelKind> FindModel(std::string_view name) {
  for (const ModelDescription& model : kModels) {
    if (model.name == name) {
      return model.kind;
    }
  }
  return std::nullopt;
}

std::span<const QuantityDescription> Quantities() { return kQuantities; }

const QuantityDescription& DescribeQuantity(Quantity quantity) {
  for (const QuantityDescription& description : kQuantities) {
    if (description.quantity == quantity) {
      return description;
    }
  }
  return kQuantities[0];
}

std::optional<Quantity> FindQuantity(std::string_view name) {
  for (const QuantityDescription& description : kQuantities) {
    if (description.name == name) {
      return description.quantity;
    }
  }
  return std::nullopt;
}

std::string QuantityNames() {
  std::string names;
  for (const QuantityDescription& description : kQuantities) {
    names.append(names.empty() ? "" : ", ").append(description.name);
  }
  return names;
}

std::string QuantityTitle(ModelKind kind, Quantity quantity) {
  // Only root and depth use this word, and ModelQuantities lists neither for Pratt, so two words
  // are enough.
  const std::string model = kind == ModelKind::kFlexure ? "Flexural" : "Airy";
  switch (quantity) {
    case Quantity::kRoot:
      return model + " root";
    case Quantity::kDepth:
      return model + " depth";
    case Quantity::kRet:
      return "Rock-equivalent height";
    case Quantity::kDensity:
      return "Pratt density";
    case Quantity::kDensityContrast:
      return "Pratt density contrast";
    case Quantity::kCorrection:
      return "Isostatic correction";
    case Quantity::kResidual:
      return "Isostatic residual anomaly";
  }
  return {};
}

std::string QuantityColumn(ModelKind kind, Quantity quantity) {
  // The Airy columns keep the names the tables have always had.
  const std::string model = kind == ModelKind::kFlexure ? "Flexural" : "Airy";
  switch (quantity) {
    // Root and depth share the "_depth" stem; only the bracketed unit tells the two columns apart.
    case Quantity::kRoot:
      return model + "_depth[m.a.s]";
    case Quantity::kDepth:
      return model + "_depth[m]";
    case Quantity::kRet:
      return "Ret[m]";
    case Quantity::kDensity:
      return "Density[g.cm-3]";
    case Quantity::kDensityContrast:
      return "Density_contrast[g.cm-3]";
    case Quantity::kCorrection:
      return "Isostatic_correction[mGal]";
    case Quantity::kResidual:
      return "Isostatic_residual[mGal]";
  }
  return {};
}

double ColumnQuantity(const ColumnResult& result, Quantity quantity) {
  switch (quantity) {
    case Quantity::kRoot:
      return result.root;
    case Quantity::kDepth:
      return result.depth;
    case Quantity::kRet:
      return result.ret;
    case Quantity::kDensity:
      return result.density;
    case Quantity::kDensityContrast:
      return result.densityContrast;
    case Quantity::kCorrection:
      return result.correction;
    case Quantity::kResidual:
      return result.residual;
  }
  return 0.0;
}

// Flexure shares Airy's list. The gravity quantities are in neither list; ModelComputes handles
// them separately.
std::span<const Quantity> ModelQuantities(ModelKind kind) {
  if (kind == ModelKind::kPratt) {
    return kPrattQuantities;
  }
  return kCompensationQuantities;
}

bool ModelComputes(ModelKind kind, Quantity quantity) {
  // Tested before the list, which holds no gravity quantity and would answer false for both.
  if (IsGravity(quantity)) {
    return true;  // every model's masses pull
  }
  for (const Quantity computed : ModelQuantities(kind)) {
    if (computed == quantity) {
      return true;
    }
  }
  return false;
}

// Texts are tested for being empty, not for their value: a typed water density equal to the
// default still makes the request not plain. An ice or sediment density without its layer leaves
// it plain.
bool ModelRequest::IsPlainAiry() const {
  return kind == ModelKind::kAiry &&
         (!quantity || *quantity == Quantity::kRoot || *quantity == Quantity::kDepth) &&
         ice.empty() && sediments.empty() && mask.empty() && waterDensityText.empty() &&
         bouguer.empty() && topography.empty();
}

std::optional<double> LayerConstant(std::string_view text, const TFormatSettings& settings) {
  return TryStrToFloat(text, settings);
}

std::optional<std::uint64_t> ParseMemorySize(std::string_view text) {
  // Sizes are written the same in every locale: digits and a point.
  double number = 0.0;
  // The fixed format takes no exponent, so "1e3" stops at "e3", which is then refused as a unit.
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), number, std::chars_format::fixed);
  if (error != std::errc() || !(number > 0.0)) {
    return std::nullopt;
  }
  std::string_view unit = text.substr(static_cast<std::size_t>(end - text.data()));
  double scale = 1.0;
  if (!unit.empty()) {
    // toupper is undefined for negative values, which a plain char may hold, hence the cast.
    const char multiple = static_cast<char>(std::toupper(static_cast<unsigned char>(unit.front())));
    constexpr std::string_view kMultiples = "KMGT";
    const std::size_t power = kMultiples.find(multiple);
    if (power != std::string_view::npos) {
      // K is at index 0 and gives 2^10; for "1.5g" the index is 2, the scale 2^30 and the result
      // 1610612736 bytes.
      scale = std::ldexp(1.0, 10 * static_cast<int>(power + 1));
      unit.remove_prefix(1);
    }
    // A B may also stand alone, so "64B" is 64 bytes; "MiB" leaves "iB" and is refused.
    if (unit == "B" || unit == "b") {
      unit.remove_prefix(1);
    }
  }
  const double bytes = std::floor(number * scale);
  // The upper bound lies just under 2^64, which keeps the cast below defined; infinity fails it
  // too. Rounding down comes first, so "0.5" becomes 0 and is refused while "0.5K" gives 512.
  if (!unit.empty() || !(bytes >= 1.0) || !(bytes < 1.8e19)) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(bytes);
}

ModelSettings ReadModelSettings(const ModelRequest& request, const TFormatSettings& settings) {
  ModelSettings result;
  // In the order of the options' list; an empty text keeps the default.
  const auto read = [&settings](const std::string& text, double& value) {
    if (!text.empty()) {
      value = StrToFloat(text, settings);
    }
  };
  read(request.waterDensityText, result.densities.water);
  read(request.iceDensityText, result.densities.ice);
  read(request.sedimentDensityText, result.densities.sediments);
  read(request.observationHeightText, result.observationHeight);
  read(request.toleranceText, result.toleranceMilligal);
  // Zero stands for the series' default in the result, so a typed 0 is refused rather than read as
  // that. The negated comparison refuses NaN as well.
  if (!request.toleranceText.empty() && !(result.toleranceMilligal > 0.0)) {
    throw EConvertError("the tolerance must be a positive number of mGal, not '" +
                        request.toleranceText + "'");
  }
  if (!request.memory.empty()) {
    const std::optional<std::uint64_t> bytes = ParseMemorySize(request.memory);
    if (!bytes) {
      throw EConvertError("'" + request.memory + "' is not a size such as 512M or 2G");
    }
    result.memoryBytes = *bytes;
  }
  return result;
}

// A quantity asked for is returned without checking that the model computes it; ModelComputes
// answers that. Depth type counts for Airy and Flexure only.
Quantity ChosenQuantity(const ModelRequest& request, DepthType depthType) {
  if (request.quantity) {
    return *request.quantity;
  }
  if (request.kind == ModelKind::kPratt) {
    return Quantity::kDensity;
  }
  return depthType == DepthType::kDepth ? Quantity::kDepth : Quantity::kRoot;
}

}  // namespace palvick
