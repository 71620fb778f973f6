// The Airy isostatic compensation of one height, and the settings of a run.
//
// Heights in metres (positive above sea level), densities in g/cm3. airyRoot is the
// compensating root (negative: an anti-root), the quantity marked "[m.a.s]";
// airyDepth = depthComp - airyRoot is the level of the compensation surface, the
// quantity marked "[m]".
#pragma once

#include <string_view>

#include "platform/FloatChecks.h"
#include "platform/FormatSettings.h"

namespace palvick {

inline constexpr double rhoWater = 1.027;  // sea water, g/cm3

struct AirySettings {
  double depthComp = 0.0;      // m above sea level, the compensation depth under height 0
  double rho = 0.0;            // density above the Moho, g/cm3, as typed
  double delrho = 0.0;         // |contrast under minus above the Moho|, g/cm3
  double rhoMinusWater = 0.0;  // rho - rhoWater
};

struct AiryResult {
  double airyRoot = 0.0;
  double airyDepth = 0.0;
};

// Converts depth, density and contrast in that order; the first text that is not a number
// throws EConvertError (or EOverflow beyond the double range) and the rest are not read.
AirySettings ReadAirySettings(std::string_view depthText, std::string_view rhoText,
                              std::string_view delrhoText, const TFormatSettings& settings);

// rho for heights above 0, rhoMinusWater for 0, below and NaN. Division by zero, overflow
// and invalid operations throw EZeroDivide, EOverflow and EInvalidOp.
AiryResult ComputeAiry(double h, const AirySettings& settings);

}  // namespace palvick
