/*
 * Reads the decimal separator from the environment's locale and rewrites number texts between that
 * separator and the full stop, replacing characters without checking that the text is a number.
 */
#include "platform/FormatSettings.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cstring>

namespace palvick {

TFormatSettings TFormatSettings::FromEnvironment() {
  TFormatSettings settings;
  // An empty locale name makes the C library resolve LC_ALL, LC_NUMERIC and LANG.
  locale_t numeric = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  if (numeric == static_cast<locale_t>(nullptr)) {
    return settings;
  }
  const char* radix = nl_langinfo_l(RADIXCHAR, numeric);
  if (radix != nullptr && std::strlen(radix) == 1) {
    settings.DecimalSeparator = radix[0];
  }
  freelocale(numeric);
  return settings;
}

std::string LocalNumberText(std::string_view text, const TFormatSettings& settings) {
  std::string local(text);
  std::replace(local.begin(), local.end(), '.', settings.DecimalSeparator);
  return local;
}

std::string PortableNumberText(std::string_view text, const TFormatSettings& settings) {
  std::string portable(text);
  // A text that already has a full stop is left alone: under a comma "1,5" becomes "1.5", but
  // "1.234,5" stays as it is, since replacing would give it two full stops.
  if (settings.DecimalSeparator != '.' && portable.find('.') == std::string::npos) {
    std::replace(portable.begin(), portable.end(), settings.DecimalSeparator, '.');
  }
  return portable;
}

}  // namespace palvick
