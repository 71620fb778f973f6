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

constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The common texts (no blanks, at most 15 significant digits, a small exponent) need no
// general conversion: their digits make an exact double, so do the powers of ten up to
// 1e22, and the one rounding of the product or quotient is the correctly rounded value,
// the same that std::from_chars gives. Anything else is left to Convert.
bool FastConvert(std::string_view text, char separator, double& result) {
  const char* p = text.data();
  const char* const end = p + text.size();
  if (p == end) {
    return false;
  }
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  std::uint64_t mantissa = 0;
  int significantDigits = 0;
  int fractionDigits = 0;
  bool anyDigit = false;
  bool seenSeparator = false;
  for (; p != end; ++p) {
    const char c = *p;
    if (IsDigit(c)) {
      anyDigit = true;
      // Long fractions and long exponents are the general conversion's work; bailing out
      // early keeps the exponent sums below exact and small.
      if (seenSeparator && ++fractionDigits > 1000) {
        return false;
      }
      if (mantissa == 0 && c == '0') {
        continue;
      }
      if (++significantDigits > 15) {
        return false;
      }
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
    } else if (c == separator && !seenSeparator) {
      seenSeparator = true;
    } else {
      break;
    }
  }
  if (!anyDigit) {
    return false;
  }
  int exponent = 0;
  if (p != end) {
    if (*p != 'e' && *p != 'E') {
      return false;
    }
    ++p;
    bool negativeExponent = false;
    if (p != end && (*p == '+' || *p == '-')) {
      negativeExponent = *p == '-';
      ++p;
    }
    if (p == end) {
      return false;
    }
    for (; p != end; ++p) {
      if (!IsDigit(*p)) {
        return false;
      }
      exponent = exponent * 10 + (*p - '0');
      if (exponent >= 1000) {
        return false;
      }
    }
    if (negativeExponent) {
      exponent = -exponent;
    }
  }
  double value = static_cast<double>(mantissa);
  if (mantissa != 0) {
    exponent -= fractionDigits;
    if (exponent < -22 || exponent > 22) {
      return false;
    }
    value = exponent < 0 ? value / kExactPowersOfTen[-exponent]
                         : value * kExactPowersOfTen[exponent];
  }
  result = negative ? -value : value;
  return true;
}

Converted Convert(std::string_view text, char separator) {
  double fast = 0.0;
  if (FastConvert(text, separator, fast)) {
    return {Conversion::kValue, fast};
  }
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
