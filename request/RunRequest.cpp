#include "request/RunRequest.h"

#include <utility>

namespace palvick {

AirySettings ReadRunSettings(const RunRequest& request, const TFormatSettings& settings) {
  return ReadAirySettings(request.depthText, request.rhoText, request.delrhoText, settings);
}

ResultDescription DescribeResult(const RunRequest& request) {
  std::string settings = "depth ";
  settings.append(request.depthText).append(", rho ").append(request.rhoText);
  settings.append(", delrho ").append(request.delrhoText);
  const ModelRequest& model = request.model;
  if (model.IsPlainAiry()) {
    return ResultDescription{request.depthType == 0 ? "Airy depth" : "Airy root", "m",
                             std::move(settings), "Palvick " PALVICK_VERSION};
  }
  // The model's settings as given, each default named by its value.
  const auto add = [&settings](const char* name, const std::string& text, const char* fallback) {
    settings.append(", ").append(name).append(" ").append(text.empty() ? fallback : text);
  };
  settings.append(", model ").append(DescribeModel(model.kind).name);
  add("water density", model.waterDensityText, "1.027");
  if (!model.ice.empty()) {
    add("ice", model.ice, "");
    add("ice density", model.iceDensityText, "0.917");
  }
  if (!model.sediments.empty()) {
    add("sediments", model.sediments, "");
    add("sediment density", model.sedimentDensityText, "");
  }
  if (!model.mask.empty()) {
    add("mask", model.mask, "");
  }
  if (model.kind == ModelKind::kFlexure) {
    add("Te km", model.teText, "0");
    add("E", model.youngText, "7.0e10");
    add("nu", model.poissonText, "0.25");
    add("g", model.gravityText, "9.806199203");
  }
  const Quantity quantity = ChosenQuantity(model, request.depthType);
  return ResultDescription{QuantityTitle(model.kind, quantity),
                           std::string(DescribeQuantity(quantity).units), std::move(settings),
                           "Palvick " PALVICK_VERSION};
}

}  // namespace palvick
