// Texts a user gives for the optional parts of a run request, read alike by the command
// line's options and the window's fields.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/FormatSettings.h"

namespace palvick {

// "XMIN/XMAX/YMIN/YMAX", numbers with the locale's decimal separator; false when the text
// is not four numbers so separated.
bool ParseRegion(std::string_view text, const TFormatSettings& settings,
                 std::array<double, 4>& bounds);

// A whole number, minimum or more.
bool ParseCount(std::string_view text, std::int32_t minimum, std::int32_t& count);

}  // namespace palvick
