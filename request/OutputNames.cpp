/*
 * Builds output file names by swapping the input name's last extension for a suffix. The suffix is
 * a stem, naming the model and quantity or the estimate, then the format's tag and extension. An
 * empty stem from ModelStem makes DerivedOutputName fall back to the "_airy_depth" names.
 */
#include "request/OutputNames.h"

#include <algorithm>

#include "formats/OutputFormats.h"

namespace palvick {

std::string ReplaceExtension(std::string_view name, std::string_view suffix) {
  // Points and separators are searched together, so whichever comes last decides: "a.b.grd" loses
  // only ".grd", while "run.1/grid" stops at the slash and is kept whole.
  const std::size_t last = name.find_last_of(".\\/:");
  std::string result(
      name.substr(0, last != std::string_view::npos && name[last] == '.' ? last : name.size()));
  result += suffix;
  return result;
}

std::string ResultGridSuffix(DepthType depthType, GridFormat gridFormat) {
  const OutputFormat& format = OutputFormatOf(OutputType::kGrid, gridFormat);
  return std::string(depthType == DepthType::kDepth ? "_airy_depth_m" : "_airy_depth_mas") +
         std::string(format.nameTag) + std::string(format.extension);
}

std::string DerivedOutputName(std::string_view inputName, OutputType outputType,
                              DepthType depthType, GridFormat gridFormat,
                              std::string_view modelStem, TableStyle tableStyle) {
  if (!modelStem.empty()) {
    const OutputFormat& format = OutputFormatOf(outputType, gridFormat, tableStyle);
    return ReplaceExtension(inputName, std::string(modelStem) + std::string(format.nameTag) +
                                           std::string(format.extension));
  }
  // The depth type plays no part in a table's name, and the format's tag is left out here, unlike
  // in the branch above.
  if (outputType == OutputType::kTable) {
    return ReplaceExtension(
        inputName, "_airy_depth" + std::string(OutputFormatOf(OutputType::kTable, gridFormat,
                                                              tableStyle)
                                                   .extension));
  }
  return ReplaceExtension(inputName, ResultGridSuffix(depthType, gridFormat));
}

std::string ModelStem(const ModelRequest& model, OutputType outputType, DepthType depthType) {
  const Quantity quantity = ChosenQuantity(model, depthType);
  // An Airy table gets the empty stem whatever its quantity; an Airy grid only for root or depth.
  if (model.kind == ModelKind::kAiry &&
      (outputType == OutputType::kTable || quantity == Quantity::kRoot ||
       quantity == Quantity::kDepth)) {
    return {};
  }
  std::string stem = "_";
  stem.append(DescribeModel(model.kind).name);
  if (outputType == OutputType::kGrid) {
    std::string name(DescribeQuantity(quantity).name);
    // Hyphens become underscores so that the stem has one kind of separator.
    std::replace(name.begin(), name.end(), '-', '_');
    stem.append("_").append(name);
  }
  return stem;
}

std::string EstimateStem(const EstimateRequest& estimate, OutputType outputType) {
  if (outputType == OutputType::kTable) {
    return "_te_coherence";
  }
  // An estimate without a quantity is named as Te.
  switch (estimate.quantity.value_or(estimation::MapQuantity::kTe)) {
    case estimation::MapQuantity::kTe:
      return "_te";
    case estimation::MapQuantity::kTeError:
      return "_te_error";
    case estimation::MapQuantity::kLoadRatio:
      return "_te_load_ratio";
  }
  // Reached only by a value outside the cases above.
  return "_te";
}

}  // namespace palvick
