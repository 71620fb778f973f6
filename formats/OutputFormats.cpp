/*
 * Keeps one constant table of output formats and answers lookups on it: by exact name, by the
 * extension of a file name, or by output type, grid format and table style. The lookups scan from
 * the first row and stop at the first match, so row order is part of the behaviour. Results point
 * into the table, which lives as long as the program, so callers never free them.
 */
#include "formats/OutputFormats.h"

#include <algorithm>
#include <cctype>

namespace palvick {

namespace {

// The formats GDAL writes are rows only in a build with GDAL.
constexpr std::size_t kTables = 2;
// The two table rows stay first, text before csv, and the default grid right after them, since
// OutputFormatOf and ResultGridFormats go by position. A row with an empty extension list is never
// chosen by file name: "a.grd" gives "grid", not "surfer6".
constexpr OutputFormat kFormats[] = {
    {"text", "Text table (.dat)", ".dat", ".dat", OutputType::kTable, GridFormat::kGeosoft16, true},
    {"csv", "CSV table (.csv)", ".csv", ".csv", OutputType::kTable, GridFormat::kGeosoft16, true,
     "", TableStyle::kCsv},
    {"grid", "Geosoft grid, 16-bit scaled (.grd)", ".grd", ".grd", OutputType::kGrid, GridFormat::kGeosoft16,
     true},
#if PALVICK_GDAL_WRITERS
    {"geotiff", "GeoTIFF, float (.tif)", ".tif", ".tif .tiff", OutputType::kGrid, GridFormat::kGeoTiff, false},
    {"netcdf", "netCDF, float (.nc)", ".nc", ".nc", OutputType::kGrid, GridFormat::kNetCdf, false},
#endif
    {"surfer6", "Surfer 6 binary, float (.grd)", ".grd", "", OutputType::kGrid, GridFormat::kSurfer6, true,
     "_surfer6"},
#if PALVICK_GDAL_WRITERS
    {"surfer7", "Surfer 7 binary, double (.grd)", ".grd", "", OutputType::kGrid, GridFormat::kSurfer7, false,
     "_surfer7"},
#endif
    {"geosoft", "Geosoft grid, float (.grd)", ".grd", "", OutputType::kGrid, GridFormat::kGeosoftFloat, true,
     "_float"},
};

// Lengths must agree too, so ".tif" does not match ".tiff". The casts keep negative chars out of
// tolower, where they are undefined.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// The last extension of the last part of a path, with its point ("" when none), by the
// separators ReplaceExtension knows.
std::string_view ExtensionOf(std::string_view name) {
  // Whichever of these comes last decides: "out.v2/result" ends at the slash and has no extension,
  // "a.b.TIF" gives ".TIF".
  const std::size_t last = name.find_last_of(".\\/:");
  return last != std::string_view::npos && name[last] == '.' ? name.substr(last)
                                                             : std::string_view();
}

}  // namespace

std::span<const OutputFormat> OutputFormats() { return kFormats; }

std::span<const OutputFormat> ResultGridFormats() {
  return std::span<const OutputFormat>(kFormats).subspan(kTables);
}

const OutputFormat* FindOutputFormat(std::string_view name) {
  for (const OutputFormat& format : kFormats) {
    if (format.name == name) {
      return &format;
    }
  }
  return nullptr;
}

const OutputFormat& OutputFormatOf(OutputType outputType, GridFormat gridFormat,
                                   TableStyle tableStyle) {
  if (outputType == OutputType::kTable) {
    return tableStyle == TableStyle::kCsv ? kFormats[1] : kFormats[0];
  }
  // Table rows also carry kGeosoft16, so the search covers the grid rows alone.
  for (const OutputFormat& format : ResultGridFormats()) {
    if (format.gridFormat == gridFormat) {
      return format;
    }
  }
  // A grid format this build does not write: its run refuses it; names stay those of
  // the default grid.
  return kFormats[kTables];
}

const OutputFormat* OutputFormatChosenBy(std::string_view fileName) {
  const std::string_view extension = ExtensionOf(fileName);
  if (extension.empty()) {
    return nullptr;
  }
  for (const OutputFormat& format : kFormats) {
    std::string_view list = format.chosenBy;
    while (!list.empty()) {
      const std::size_t space = list.find(' ');
      if (SameIgnoringCase(list.substr(0, space), extension)) {
        return &format;
      }
      // With ".tif .tiff" the space is at 4, so 5 characters go and ".tiff" is left; the last
      // entry empties the list and ends the loop.
      list.remove_prefix(space == std::string_view::npos ? list.size() : space + 1);
    }
  }
  return nullptr;
}

// Joined in table order, as "text|csv|grid|surfer6|geosoft" in a build without GDAL.
std::string OutputFormatNames() {
  std::string names;
  for (const OutputFormat& format : kFormats) {
    if (!names.empty()) {
      names += '|';
    }
    names += format.name;
  }
  return names;
}

}  // namespace palvick
