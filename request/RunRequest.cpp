#include "request/RunRequest.h"

#include <utility>

#include "request/Options.h"

namespace palvick {

AirySettings ReadRunSettings(const RunRequest& request, const TFormatSettings& settings) {
  return ReadAirySettings(request.depthText, request.rhoText, request.delrhoText, settings);
}

ResultDescription DescribeResult(const RunRequest& request) {
  const ModelRequest& model = request.model;
  if (model.IsPlainAiry()) {
    return ResultDescription{request.depthType == DepthType::kDepth ? "Airy depth" : "Airy root",
                             "m", SettingsText(request, false), "Palvick " PALVICK_VERSION};
  }
  const Quantity quantity = ChosenQuantity(model, request.depthType);
  return ResultDescription{QuantityTitle(model.kind, quantity),
                           std::string(DescribeQuantity(quantity).units),
                           SettingsText(request, true), "Palvick " PALVICK_VERSION};
}

}  // namespace palvick
