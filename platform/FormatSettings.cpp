#include "platform/FormatSettings.h"

#include <langinfo.h>
#include <locale.h>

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

}  // namespace palvick
