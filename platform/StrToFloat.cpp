#include "platform/StrToFloat.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/Exceptions.h"

namespace palvick {

namespace {

enum class Conversion { kValue, kNotANumber, kBeyondDouble };

struct Converted {
  Conversion kind = Conversion::kNotANumber;
  double value = 0.0;
};

// Decimal exponents past which a non-zero value surely over- or underflows the extended
// type; inside them the standard conversion decides.
constexpr std::int64_t kExtendedExponentLimit = 4940;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

Converted Convert(std::string_view text, char separator) {
  std::size_t pos = 0;
  const std::size_t end = text.size();
  while (pos < end && text[pos] == ' ') {
    ++pos;
  }
  std::size_t last = end;
  while (last > pos && text[last - 1] == ' ') {
    --last;
  }

  bool negative = false;
  if (pos < last && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }

  // Mantissa: the digits are gathered without the separator; pointPosition counts the
  // digits before it.
  std::string digits;
  std::size_t integerDigits = 0;
  bool seenSeparator = false;
  while (pos < last) {
    const char c = text[pos];
    if (IsDigit(c)) {
      digits.push_back(c);
      if (!seenSeparator) {
        ++integerDigits;
      }
    } else if (c == separator && !seenSeparator) {
      seenSeparator = true;
    } else {
      break;
    }
    ++pos;
  }
  if (digits.empty()) {
    return {};
  }

  // Exponent, saturated far beyond any meaningful value.
  std::int64_t exponent = 0;
  if (pos < last && (text[pos] == 'e' || text[pos] == 'E')) {
    ++pos;
    bool negativeExponent = false;
    if (pos < last && (text[pos] == '+' || text[pos] == '-')) {
      negativeExponent = text[pos] == '-';
      ++pos;
    }
    if (pos == last || !IsDigit(text[pos])) {
      return {};
    }
    while (pos < last && IsDigit(text[pos])) {
      if (exponent < 1'000'000'000) {
        exponent = exponent * 10 + (text[pos] - '0');
      }
      ++pos;
    }
    if (negativeExponent) {
      exponent = -exponent;
    }
  }
  if (pos != last) {
    return {};
  }

  const std::size_t firstNonZero = digits.find_first_not_of('0');
  if (firstNonZero == std::string::npos) {
    return {Conversion::kValue, negative ? -0.0 : 0.0};
  }
  // The value is 0.d1d2... times ten to magnitude, d1 being the first non-zero digit.
  const std::int64_t magnitude =
      exponent + static_cast<std::int64_t>(integerDigits) - static_cast<std::int64_t>(firstNonZero);
  if (magnitude > kExtendedExponentLimit) {
    return {};
  }
  if (magnitude < -kExtendedExponentLimit) {
    return {Conversion::kValue, negative ? -0.0 : 0.0};
  }

  // Normalised text for std::from_chars: significant digits as 0.ddd, then the exponent.
  std::string normalised = negative ? "-0." : "0.";
  normalised.append(digits, firstNonZero, std::string::npos);
  normalised += 'e';
  normalised += std::to_string(magnitude);
  const char* first = normalised.data();
  const char* stop = first + normalised.size();

  double value = 0.0;
  const auto [ptr, error] = std::from_chars(first, stop, value);
  if (error == std::errc() && ptr == stop) {
    return {Conversion::kValue, value};
  }
  long double extended = 0.0L;
  const auto [extendedPtr, extendedError] = std::from_chars(first, stop, extended);
  if (magnitude > 0) {
    if (extendedError == std::errc() && extendedPtr == stop) {
      return {Conversion::kBeyondDouble, 0.0};
    }
    return {};
  }
  // Below the double range: what the double can hold of it, zero at least.
  if (extendedError == std::errc() && extendedPtr == stop) {
    return {Conversion::kValue, static_cast<double>(extended)};
  }
  return {Conversion::kValue, negative ? -0.0 : 0.0};
}

}  // namespace

double StrToFloat(std::string_view text, const TFormatSettings& settings) {
  const Converted converted = Convert(text, settings.DecimalSeparator);
  switch (converted.kind) {
    case Conversion::kValue:
      return converted.value;
    case Conversion::kBeyondDouble:
      throw EOverflow();
    case Conversion::kNotANumber:
      break;
  }
  throw EConvertError::InvalidFloat(text);
}

std::optional<double> TryStrToFloat(std::string_view text,
                                    const TFormatSettings& settings) noexcept {
  try {
    const Converted converted = Convert(text, settings.DecimalSeparator);
    if (converted.kind == Conversion::kValue) {
      return converted.value;
    }
  } catch (...) {
    // Only allocation can fail here; a text that cannot be converted is no number.
  }
  return std::nullopt;
}

}  // namespace palvick
