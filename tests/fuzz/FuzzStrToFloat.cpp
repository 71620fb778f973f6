// fuzz_strtofloat: StrToFloat and TryStrToFloat against a reference of their own.
//
// The reference is written from the number grammar alone, with both decimal separators:
// optional spaces, an optional sign, digits with at most one separator and at least one
// digit, an optional exponent (E or e, an optional sign, at least one digit), optional
// spaces. A text it accepts is normalised (separator to a full stop, spaces and a plus
// sign dropped) and converted by the C++ library: its value must be the conversion's,
// bit for bit. Beyond the double range the conversion overflows; beyond the extended
// range (about 1.19e4932) the text is no number; below the double range the value is
// what the library rounds to (a subnormal, or a zero keeping the sign). Any difference
// stops the fuzzer.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Exceptions.h"
#include "platform/StrToFloat.h"

namespace {

using palvick::TFormatSettings;

enum class Kind { kNotANumber, kValue, kOverflow };

struct Expected {
  Kind kind = Kind::kNotANumber;
  double value = 0.0;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The text as the C++ library reads numbers, or nothing when the grammar refuses it.
std::optional<std::string> Normalise(std::string_view text, char separator) {
  std::size_t pos = 0;
  std::size_t end = text.size();
  while (pos < end && text[pos] == ' ') {
    ++pos;
  }
  while (end > pos && text[end - 1] == ' ') {
    --end;
  }
  std::string normal;
  if (pos < end && (text[pos] == '+' || text[pos] == '-')) {
    if (text[pos] == '-') {
      normal += '-';
    }
    ++pos;
  }
  bool separatorSeen = false;
  std::size_t digits = 0;
  for (; pos < end; ++pos) {
    if (IsDigit(text[pos])) {
      normal += text[pos];
      ++digits;
    } else if (text[pos] == separator && !separatorSeen) {
      separatorSeen = true;
      normal += '.';
    } else {
      break;
    }
  }
  if (digits == 0) {
    return std::nullopt;
  }
  if (pos < end && (text[pos] == 'e' || text[pos] == 'E')) {
    normal += 'e';
    ++pos;
    if (pos < end && (text[pos] == '+' || text[pos] == '-')) {
      normal += text[pos];
      ++pos;
    }
    std::size_t exponentDigits = 0;
    for (; pos < end && IsDigit(text[pos]); ++pos) {
      normal += text[pos];
      ++exponentDigits;
    }
    if (exponentDigits == 0) {
      return std::nullopt;
    }
  }
  if (pos != end) {
    return std::nullopt;
  }
  return normal;
}

Expected Reference(std::string_view text, char separator) {
  const std::optional<std::string> normal = Normalise(text, separator);
  if (!normal) {
    return {};
  }
  const char* first = normal->data();
  const char* last = first + normal->size();
  double value = 0.0;
  const auto [ptr, error] = std::from_chars(first, last, value);
  if (ptr != last) {
    __builtin_trap();  // the grammar accepted a text the library does not read whole
  }
  if (error == std::errc()) {
    return {Kind::kValue, value};
  }
  // Out of the double range: strtod tells the direction (it rounds correctly, to zero or
  // to infinity), strtold whether the extended type still holds the number.
  errno = 0;
  const double rounded = std::strtod(first, nullptr);
  if (!std::isinf(rounded)) {
    return {Kind::kValue, rounded};
  }
  const long double extended = std::strtold(first, nullptr);
  return {std::isinf(extended) ? Kind::kNotANumber : Kind::kOverflow, 0.0};
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

[[noreturn]] void Mismatch(std::string_view text, char separator, const char* what) {
  std::fprintf(stderr, "StrToFloat mismatch (separator '%c'): %s\ntext: '%.*s'\n", separator,
               what, static_cast<int>(text.size()), text.data());
  __builtin_trap();
}

void Check(std::string_view text, char separator) {
  const TFormatSettings settings{separator};
  const Expected expected = Reference(text, separator);

  const std::optional<double> tried = palvick::TryStrToFloat(text, settings);
  if (expected.kind == Kind::kValue) {
    if (!tried) {
      Mismatch(text, separator, "TryStrToFloat refused a number");
    }
    if (!SameBits(*tried, expected.value)) {
      Mismatch(text, separator, "TryStrToFloat gave another value");
    }
  } else if (tried) {
    Mismatch(text, separator, "TryStrToFloat accepted a text that gives no double");
  }

  try {
    const double converted = palvick::StrToFloat(text, settings);
    if (expected.kind != Kind::kValue) {
      Mismatch(text, separator, "StrToFloat returned for a text that gives no double");
    }
    if (!SameBits(converted, expected.value)) {
      Mismatch(text, separator, "StrToFloat gave another value");
    }
  } catch (const palvick::EOverflow&) {
    if (expected.kind != Kind::kOverflow) {
      Mismatch(text, separator, "StrToFloat overflowed");
    }
  } catch (const palvick::EConvertError& error) {
    if (expected.kind != Kind::kNotANumber) {
      Mismatch(text, separator, "StrToFloat raised a conversion error");
    }
    const std::string message =
        "'" + std::string(text) + "' is not a valid floating point value";
    if (error.Message() != message) {
      Mismatch(text, separator, "the conversion error names the text wrongly");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Check(text, '.');
  Check(text, ',');
  return 0;
}
