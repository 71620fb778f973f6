/*
 * Turns typed text into numbers, accepting it only as a whole; callers may use the outputs only
 * after true.
 */
#include "request/RequestTexts.h"

#include <charconv>
#include <optional>

#include "platform/StrToFloat.h"

namespace palvick {

bool ParseRegion(std::string_view text, const TFormatSettings& settings,
                 std::array<double, 4>& bounds) {
  for (std::size_t k = 0; k < bounds.size(); ++k) {
    // The fourth number takes all that is left, so "1/2/3" fails at its third number for want of a
    // slash.
    const std::size_t slash = k + 1 < bounds.size() ? text.find('/') : text.size();
    if (slash == std::string_view::npos) {
      return false;
    }
    const std::optional<double> value = TryStrToFloat(text.substr(0, slash), settings);
    if (!value) {
      return false;
    }
    bounds[k] = *value;
    text.remove_prefix(slash == text.size() ? slash : slash + 1);
  }
  return true;
}

bool ParseCount(std::string_view text, std::int32_t minimum, std::int32_t& count) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  // "12x" is refused because parsing stops before the x, though count already holds 12.
  return error == std::errc() && end == text.data() + text.size() && count >= minimum;
}

}  // namespace palvick
