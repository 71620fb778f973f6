#include "window/SettingsCheck.h"

#include <cmath>
#include <optional>

#include "window/GridPicture.h"
#include "platform/StrToFloat.h"

namespace palvick {

namespace {

// Densities in g/cm3 lie far below this; a value above it was typed in kg/m3.
constexpr double kHighestDensity = 10.0;

std::string Shown(double value, const TFormatSettings& settings) {
  return NumberText(value, settings.DecimalSeparator).toStdString();
}

}  // namespace

std::vector<SettingConcern> CheckSettings(const std::string& rhoText, const std::string& depthText,
                                          const std::string& delrhoText,
                                          const TFormatSettings& settings) {
  struct Field {
    SettingField field;
    const char* name;
    const std::string& text;
  };
  const Field fields[] = {{SettingField::kRho, "Density above Moho", rhoText},
                          {SettingField::kDepth, "Depth of compensation", depthText},
                          {SettingField::kDelrho, "Density contrast", delrhoText}};
  std::vector<SettingConcern> concerns;
  for (const Field& f : fields) {
    const std::string name = f.name;
    const std::optional<double> value = TryStrToFloat(f.text, settings);
    if (!value) {
      std::string text = name + ": '" + f.text + "' is not a number";
      // The other separator typed where the locale's is wanted: say which to type.
      const char other = settings.DecimalSeparator == ',' ? '.' : ',';
      std::string mended = f.text;
      for (char& c : mended) {
        c = c == other ? settings.DecimalSeparator : c;
      }
      if (mended != f.text && TryStrToFloat(mended, settings)) {
        text += "; type " + mended;
      }
      concerns.push_back({f.field, text, true});
      continue;
    }
    const double v = *value;
    if (f.field == SettingField::kDelrho && v == 0.0) {
      concerns.push_back({f.field, name + ": 0 is not allowed", true});
    } else if (f.field != SettingField::kDepth && std::abs(v) > kHighestDensity) {
      concerns.push_back({f.field, name + ": " + Shown(v, settings) + " g/cm\u00b3 looks like kg/m\u00b3", false});
    } else if (f.field == SettingField::kDepth && v > 0.0) {
      concerns.push_back({f.field,
                          name + ": " + Shown(v, settings) +
                              " m lies above sea level; depths below it are negative",
                          false});
    }
  }
  return concerns;
}

}  // namespace palvick
