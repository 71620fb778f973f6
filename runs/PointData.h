// The point data file: one point a line (longitude, latitude, point identifier, height).
//
// UTF-8 text, an optional byte-order mark at the start, lines ended by LF, CR LF or a
// lone CR, of any length. Fields are separated by spaces, tabs and semicolons, and by
// commas when the locale's decimal separator is not a comma; a field that begins with a
// double quote runs to the next single double quote ("" inside stands for one) and may
// hold spaces. A line that does not give four fields, or whose longitude, latitude or
// height is not a number, gives no point and is passed over silently. A fifth field is
// kept when it is a number; further fields are passed over.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/FormatSettings.h"

namespace palvick {

// Identifiers longer than this many bytes are cut on a UTF-8 character boundary.
inline constexpr std::size_t kMaxPointIdBytes = 99;

struct PointRecord {
  double lon = 0.0;  // degrees
  double lat = 0.0;  // degrees
  double h = 0.0;    // metres above sea level
  char pointId[kMaxPointIdBytes + 1] = {};  // bytes as read, zero-terminated
  std::size_t pointIdLength = 0;
  // A fifth field that is a number (the Bouguer anomaly of a gravity station, mGal).
  std::optional<double> fifth;

  std::string_view PointId() const { return {pointId, pointIdLength}; }
};

// Separators become single spaces: commas (unless the decimal separator is a comma),
// semicolons and tabs are spaces; characters up to code 32 are trimmed from both ends;
// runs of spaces shrink to one.
std::string NormaliseDataLine(std::string_view line, const TFormatSettings& settings);
// The same into out, reusing its storage.
void NormaliseDataLine(std::string_view line, const TFormatSettings& settings,
                       std::string& out);

// The point of a normalised line, or nothing when the line gives none.
std::optional<PointRecord> ParseDataLine(std::string_view normalised,
                                         const TFormatSettings& settings);

// Told when a point run's file gives no point: "No points read from <name>".
std::string NoPointsMessage(const std::string& fileName);

}  // namespace palvick
