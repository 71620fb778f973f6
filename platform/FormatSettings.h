// The locale's number format, as the text-to-number conversion needs it.
//
// Read once from the environment (LC_ALL, LC_NUMERIC, LANG, resolved as the C library
// resolves them) and then passed explicitly; the core never reads the global locale.
#pragma once

#include <string>
#include <string_view>

namespace palvick {

struct TFormatSettings {
  char DecimalSeparator = '.';

  // The decimal separator of the environment's numeric locale; a full stop when the
  // locale is not installed or its separator is not a single byte.
  static TFormatSettings FromEnvironment();
};

// A number the program writes for the user (a default nobody typed) in the form the
// text-to-number conversion reads under settings: its full stop is the decimal separator.
std::string LocalNumberText(std::string_view text, const TFormatSettings& settings);

// The reverse: a number typed under settings, written with a full stop, as kept between
// starts so that a change of locale does not turn it into text that is not a number.
std::string PortableNumberText(std::string_view text, const TFormatSettings& settings);

}  // namespace palvick
