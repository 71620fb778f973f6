// The platform's locale-aware text-to-number conversion.
//
// Grammar: optional spaces, an optional sign, decimal digits with at most one decimal
// separator (the locale's, never a fixed full stop) and at least one digit, an optional
// exponent (E or e, an optional sign, digits), optional spaces. Nothing else: no
// thousands separators, no hexadecimal, no INF or NAN.
//
// The conversion reaches the extended range (about 1.19e4932); a value that is a number
// but does not fit a double (beyond about 1.80e308) fails when it is stored, with
// "Floating point overflow". Magnitudes too small for a double become zero, keeping the
// sign.
#pragma once

#include <optional>
#include <string_view>

#include "platform/FormatSettings.h"

namespace palvick {

// Throws EConvertError for a text outside the grammar or beyond the extended range,
// EOverflow for a number beyond the double range.
double StrToFloat(std::string_view text, const TFormatSettings& settings);

// The same conversion without exceptions: no value when StrToFloat would throw.
std::optional<double> TryStrToFloat(std::string_view text,
                                    const TFormatSettings& settings) noexcept;

}  // namespace palvick
