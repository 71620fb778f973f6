// The three settings looked at before a run, so that a setting that looks wrong is named
// with its field before anything is read: what the run would refuse stops it, what is
// unusual but possible is a warning the user may pass.
#pragma once

#include <string>
#include <vector>

#include "platform/FormatSettings.h"

namespace palvick {

enum class SettingField { kRho, kDepth, kDelrho };

struct SettingConcern {
  SettingField field;
  std::string text;   // names the field: "Density contrast: 0 is not allowed"
  bool stopsTheRun;   // the run would refuse it; otherwise a warning
};

// The concerns of the three texts, in the order of the fields (density, depth, contrast),
// each field's first concern only.
std::vector<SettingConcern> CheckSettings(const std::string& rhoText, const std::string& depthText,
                                          const std::string& delrhoText,
                                          const TFormatSettings& settings);

}  // namespace palvick
