// fuzz_point_line: one line of a point data file through NormaliseDataLine and
// ParseDataLine, under a full-stop and under a comma decimal separator.
//
// Each step is compared with a plain, step-by-step reading of the line format written
// here: the normalisation replaces, trims and shrinks exactly as the format says, the
// fields split at single spaces with the quoting rule, and the point carries the numbers
// of fields 1, 2 and 4 and the identifier of field 3, ended by a NUL byte if it holds one
// and cut to 99 bytes without splitting a UTF-8 character. Any difference stops the fuzzer.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/text/PointList.h"
#include "platform/StrToFloat.h"

namespace {

using palvick::TFormatSettings;

[[noreturn]] void Mismatch(char separator, const char* what) {
  std::fprintf(stderr, "point line mismatch (separator '%c'): %s\n", separator, what);
  __builtin_trap();
}

// The normalisation step by step, in the order of the format's description.
std::string ReferenceNormalise(std::string_view line, char separator) {
  std::string text(line);
  for (char& c : text) {
    if ((c == ',' && separator != ',') || c == ';' || c == '\t') {
      c = ' ';
    }
  }
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  std::size_t first = 0;
  while (first < text.size() && blank(text[first])) {
    ++first;
  }
  std::size_t last = text.size();
  while (last > first && blank(text[last - 1])) {
    --last;
  }
  text = text.substr(first, last - first);
  for (std::size_t pair = text.find("  "); pair != std::string::npos; pair = text.find("  ")) {
    text.erase(pair, 1);
  }
  return text;
}

// Every field of a normalised line: split at single spaces; a field that begins with a
// double quote runs to the next double quote that is not doubled ("" stands for one), or
// to the end of the line, and a character right after its closing quote starts the next
// field.
std::vector<std::string> ReferenceFields(std::string_view line) {
  std::vector<std::string> fields;
  if (line.empty()) {
    return fields;
  }
  std::size_t pos = 0;
  for (;;) {
    std::string field;
    if (pos < line.size() && line[pos] == '"') {
      std::size_t i = pos + 1;
      bool closed = false;
      while (i < line.size()) {
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          closed = true;
          break;
        }
        field += line[i++];
      }
      fields.push_back(field);
      if (!closed || i + 1 == line.size()) {
        return fields;
      }
      pos = i + 1;
      if (line[pos] == ' ') {
        ++pos;
      }
    } else {
      const std::size_t space = line.find(' ', pos);
      if (space == std::string_view::npos) {
        fields.emplace_back(line.substr(pos));
        return fields;
      }
      fields.emplace_back(line.substr(pos, space - pos));
      pos = space + 1;
    }
  }
}

bool IsValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) {
      return false;
    }
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) {
        return false;
      }
      code = (code << 6) | (next & 0x3F);
    }
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// field is field 3 as split; the identifier is what precedes its first NUL, if any.
void CheckIdentifier(std::string_view field, const palvick::PointRecord& point, char separator) {
  field = field.substr(0, field.find('\0'));
  const std::string_view id = point.PointId();
  if (id.size() > palvick::kMaxPointIdBytes || point.pointId[id.size()] != '\0') {
    Mismatch(separator, "identifier overruns its place or is not terminated");
  }
  if (field.substr(0, id.size()) != id) {
    Mismatch(separator, "identifier is not the start of field 3");
  }
  if (field.size() <= palvick::kMaxPointIdBytes) {
    if (id.size() != field.size()) {
      Mismatch(separator, "a short identifier was cut");
    }
    return;
  }
  // A UTF-8 character is at most 4 bytes long, so at most 3 bytes are given up.
  if (id.size() + 3 < palvick::kMaxPointIdBytes) {
    Mismatch(separator, "identifier cut shorter than needed");
  }
  if (IsValidUtf8(field)) {
    const auto next = static_cast<unsigned char>(field[id.size()]);
    if ((next & 0xC0) == 0x80 || !IsValidUtf8(id)) {
      Mismatch(separator, "identifier cut inside a UTF-8 character");
    }
    // The longest prefix on a character boundary within the limit.
    for (std::size_t longer = id.size() + 1; longer <= palvick::kMaxPointIdBytes; ++longer) {
      if ((static_cast<unsigned char>(field[longer]) & 0xC0) != 0x80) {
        Mismatch(separator, "identifier cut shorter than its last whole character");
      }
    }
  }
}

void Check(std::string_view line, char separator) {
  const TFormatSettings settings{separator};

  const std::string normalised = palvick::NormaliseDataLine(line, settings);
  if (normalised != ReferenceNormalise(line, separator)) {
    Mismatch(separator, "NormaliseDataLine");
  }
  // The overload that reuses its output must give the same, whatever the string held.
  std::string reused = "left over from an earlier line;\t  ";
  palvick::NormaliseDataLine(line, settings, reused);
  if (reused != normalised) {
    Mismatch(separator, "NormaliseDataLine into a reused string");
  }
  // Normalising twice changes nothing more.
  if (palvick::NormaliseDataLine(normalised, settings) != normalised) {
    Mismatch(separator, "NormaliseDataLine is not idempotent");
  }

  const std::optional<palvick::PointRecord> point = palvick::ParseDataLine(normalised, settings);
  const std::vector<std::string> fields = ReferenceFields(normalised);
  std::optional<double> lon;
  std::optional<double> lat;
  std::optional<double> h;
  if (fields.size() >= 4) {
    lon = palvick::TryStrToFloat(fields[0], settings);
    lat = palvick::TryStrToFloat(fields[1], settings);
    h = palvick::TryStrToFloat(fields[3], settings);
  }
  const bool expectPoint = lon && lat && h;
  if (point.has_value() != expectPoint) {
    Mismatch(separator, expectPoint ? "ParseDataLine gave no point" : "ParseDataLine gave a point");
  }
  if (point) {
    if (!SameBits(point->lon, *lon) || !SameBits(point->lat, *lat) || !SameBits(point->h, *h)) {
      Mismatch(separator, "ParseDataLine numbers");
    }
    CheckIdentifier(fields[2], *point, separator);
  }

  // Outside its contract (a line not normalised) the parser must still be safe.
  (void)palvick::ParseDataLine(line, settings);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  Check(line, '.');
  Check(line, ',');
  return 0;
}
