// The locale's number format, as the text-to-number conversion needs it.
//
// Read once from the environment (LC_ALL, LC_NUMERIC, LANG, resolved as the C library
// resolves them) and then passed explicitly; the core never reads the global locale.
#pragma once

namespace palvick {

struct TFormatSettings {
  char DecimalSeparator = '.';

  // The decimal separator of the environment's numeric locale; a full stop when the
  // locale is not installed or its separator is not a single byte.
  static TFormatSettings FromEnvironment();
};

}  // namespace palvick
