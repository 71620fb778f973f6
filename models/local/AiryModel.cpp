#include "models/local/AiryModel.h"

#include <cmath>

#include "platform/StrToFloat.h"

namespace palvick {

AirySettings ReadAirySettings(std::string_view depthText, std::string_view rhoText,
                              std::string_view delrhoText, const TFormatSettings& settings) {
  AirySettings result;
  // The order matters: the first text that is not a number is the one reported.
  result.depthComp = StrToFloat(depthText, settings);
  result.rho = StrToFloat(rhoText, settings);
  result.delrho = std::fabs(StrToFloat(delrhoText, settings));
  result.rhoMinusWater = CheckedSubtract(result.rho, rhoWater);
  return result;
}

AiryResult ComputeAiry(double h, const AirySettings& settings) {
  // Land is balanced by crust against mantle; under the sea the water above takes its
  // share, and a height that is not a number is treated like the sea floor.
  const double density = h > 0.0 ? settings.rho : settings.rhoMinusWater;
  AiryResult result;
  result.airyRoot = CheckedDivide(CheckedMultiply(h, density), settings.delrho);
  result.airyDepth = CheckedSubtract(settings.depthComp, result.airyRoot);
  return result;
}

}  // namespace palvick
