/*
 * Checks the density, depth and density contrast as typed, before a run starts. Each text is
 * parsed with the locale's separator; a failed parse or a zero contrast stops the run, and a doubt
 * from the option's row is only a warning.
 */
#include "window/SettingsCheck.h"

#include <cmath>
#include <optional>

#include "window/GridPicture.h"
#include "platform/StrToFloat.h"
#include "request/Options.h"

namespace palvick {

namespace {

std::string Shown(double value, const TFormatSettings& settings) {
  return NumberText(value, settings.DecimalSeparator).toStdString();
}

}  // namespace

std::vector<SettingConcern> CheckSettings(const std::string& rhoText, const std::string& depthText,
                                          const std::string& delrhoText,
                                          const TFormatSettings& settings) {
  struct Field {
    SettingField field;
    const Option& option;  // its name in messages and its doubts
    const std::string& text;
  };
  const Field fields[] = {{SettingField::kRho, *FindOption("--rho"), rhoText},
                          {SettingField::kDepth, *FindOption("--depth"), depthText},
                          {SettingField::kDelrho, *FindOption("--delrho"), delrhoText}};
  std::vector<SettingConcern> concerns;
  // A field gives at most one concern: a text that is no number skips the later checks, and a zero
  // contrast is not asked for doubts as well.
  for (const Field& f : fields) {
    const std::string name = WindowName(f.option);
    const std::optional<double> value = TryStrToFloat(f.text, settings);
    if (!value) {
      std::string text = name + ": '" + f.text + "' is not a number";
      // The other separator typed where the locale's is wanted: say which to type.
      const char other = settings.DecimalSeparator == ',' ? '.' : ',';
      std::string mended = f.text;
      for (char& c : mended) {
        c = c == other ? settings.DecimalSeparator : c;
      }
      // With a point as the separator, "2,67" is mended to "2.67" and the hint is "type 2.67". No
      // hint is given when the swap changes nothing or still leaves no number.
      if (mended != f.text && TryStrToFloat(mended, settings)) {
        text += "; type " + mended;
      }
      concerns.push_back({f.field, text, true});
      continue;
    }
    if (f.field == SettingField::kDelrho && *value == 0.0) {
      concerns.push_back({f.field, name + ": 0 is not allowed", true});
    } else if (const std::string doubt = f.option.doubt(*value); !doubt.empty()) {
      concerns.push_back(
          {f.field,
           name + ": " + Shown(*value, settings) + " " + std::string(f.option.unit) + " " + doubt,
           false});
    }
  }
  return concerns;
}

}  // namespace palvick
