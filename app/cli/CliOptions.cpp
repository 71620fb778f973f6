#include "app/cli/CliOptions.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <set>

#include "airyroot/OutputFormats.h"
#include "airyroot/OutputNames.h"
#include "platform/StrToFloat.h"

namespace palvick::cli {

namespace {

constexpr std::string_view kUsage =
    "Usage: palvick-cli (--points FILE | --grid FILE) [options]\n"
    "       palvick-cli --info FILE [--band N]\n"
    "Computes the Airy isostatic compensation of every point of a point data file or\n"
    "every node of a grid: Surfer 6 and 7 (binary or ASCII), Geosoft, netCDF (GMT and CF\n"
    "grids), GeoTIFF and the other rasters GDAL reads, recognised by their content.\n"
    "\n"
    "Input (exactly one):\n"
    "  --points FILE         point data file: longitude, latitude, identifier, height\n"
    "  --grid FILE           grid file\n"
    "  --info FILE           describe the grid file instead of running: format, nodes,\n"
    "                        extent and spacing, rotation, registration, units,\n"
    "                        coordinate system, value range and blanks\n"
    "  --band N              band of a multi-band raster (default 1)\n"
    "Output:\n"
    "  --out FILE            output file (default: derived from the input name, as the\n"
    "                        window does: _airy_depth.dat, or _airy_depth_m or\n"
    "                        _airy_depth_mas and the grid format's extension, in place\n"
    "                        of the extension); - writes to standard output\n"
    "  --format FORMAT       text: text table; grid: Geosoft grid of 2-byte elements,\n"
    "                        scaled; geotiff, netcdf: float GeoTIFF or netCDF;\n"
    "                        surfer6, surfer7: Surfer binary grid (float, double);\n"
    "                        geosoft: Geosoft grid of 4-byte floats. Every format but\n"
    "                        text needs --grid. Without it, the --out name's extension\n"
    "                        chooses for a grid: .tif/.tiff geotiff, .nc netcdf,\n"
    "                        .grd grid, .dat text; otherwise text. geotiff, netcdf and\n"
    "                        surfer7 need a file: not --out -\n"
    "  --north-up            a rotated grid's result grid resampled (bilinear) onto a\n"
    "                        north-up grid covering it, blank outside, for readers that\n"
    "                        take no rotation (GMT, rioxarray)\n"
    "  --depth-type m|mas    quantity of a result grid: m = metres (compensation level),\n"
    "                        mas = metres above sea level (root; default)\n"
    "Settings (read like the window's fields, in the locale's number format):\n"
    "  --depth NUMBER        compensation depth of sea-shore points, m a.s.l. (-30000)\n"
    "  --rho NUMBER          density above the Moho, g/cm3 (2.67)\n"
    "  --delrho NUMBER       density contrast under minus above the Moho, g/cm3 (0.34)\n"
    "Grid window:\n"
    "  --region XMIN/XMAX/YMIN/YMAX   load only the nodes inside these bounds\n"
    "  --border N            and N more nodes around them\n"
    "Other:\n"
    "  --quiet               do not print the final message\n"
    "  --help                print this text\n"
    "  --version             print the version\n"
    "\n"
    "Messages go to standard error. Exit status: 0 completed cleanly; 1 the run ended\n"
    "with a message or error, or completed after one (such as a grid cut short);\n"
    "2 usage error.\n";

// The option names that take a value.
constexpr std::array<std::string_view, 12> kValueOptions = {
    "--points", "--grid",   "--out",    "--format", "--depth-type", "--depth",
    "--rho",    "--delrho", "--region", "--border", "--info",       "--band"};

bool TakesValue(std::string_view name) {
  for (const std::string_view option : kValueOptions) {
    if (option == name) {
      return true;
    }
  }
  return false;
}

// Four numbers separated by slashes.
bool ParseRegion(std::string_view text, const TFormatSettings& settings,
                 std::array<double, 4>& bounds) {
  for (std::size_t k = 0; k < bounds.size(); ++k) {
    const std::size_t slash = k + 1 < bounds.size() ? text.find('/') : text.size();
    if (slash == std::string_view::npos) {
      return false;
    }
    const std::optional<double> value = TryStrToFloat(text.substr(0, slash), settings);
    if (!value) {
      return false;
    }
    bounds[k] = *value;
    text.remove_prefix(slash == text.size() ? slash : slash + 1);
  }
  return true;
}

// A whole number, minimum or more.
bool ParseCount(std::string_view text, std::int32_t minimum, std::int32_t& count) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  return error == std::errc() && end == text.data() + text.size() && count >= minimum;
}

}  // namespace

std::string_view UsageText() { return kUsage; }

ParsedOptions ParseCliOptions(std::span<const std::string_view> args,
                              const TFormatSettings& settings) {
  ParsedOptions parsed;
  CliOptions& options = parsed.options;
  RunRequest& request = options.request;
  auto fail = [&parsed](std::string message) {
    parsed.error = std::move(message);
    return parsed;
  };

  std::optional<std::string> points;
  std::optional<std::string> grid;
  std::optional<std::string> out;
  std::optional<std::string_view> format;
  std::string_view region;
  std::optional<std::string_view> border;
  std::optional<std::string> info;
  std::optional<std::string_view> band;
  bool runOptionGiven = false;         // an option of a run, which --info does not take
  std::set<const std::string*> given;  // setting texts given on the command line

  for (std::size_t k = 0; k < args.size(); ++k) {
    std::string_view name = args[k];
    std::optional<std::string_view> value;
    if (const std::size_t equals = name.find('='); name.starts_with("--") &&
                                                   equals != std::string_view::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    if (value && (name == "--help" || name == "--version" || name == "--quiet" ||
                  name == "--north-up")) {
      return fail("option " + std::string(name) + " takes no value");
    }
    if (name == "--help") {
      options.help = true;
    } else if (name == "--version") {
      options.version = true;
    } else if (name == "--quiet") {
      options.quiet = true;
    } else if (name == "--north-up") {
      request.northUp = true;
      runOptionGiven = true;
    } else if (TakesValue(name)) {
      if (!value) {
        if (k + 1 >= args.size()) {
          return fail("option " + std::string(name) + " needs a value");
        }
        value = args[++k];
      }
      runOptionGiven = runOptionGiven || (name != "--info" && name != "--band" &&
                                          name != "--points" && name != "--grid");
      if (name == "--points") {
        points = std::string(*value);
      } else if (name == "--grid") {
        grid = std::string(*value);
      } else if (name == "--out") {
        out = std::string(*value);
      } else if (name == "--format") {
        format = *value;
      } else if (name == "--depth-type") {
        if (*value == "m") {
          request.depthType = 0;
        } else if (*value == "mas") {
          request.depthType = 1;
        } else {
          return fail("--depth-type must be m or mas");
        }
      } else if (name == "--depth") {
        request.depthText = std::string(*value);
        given.insert(&request.depthText);
      } else if (name == "--rho") {
        request.rhoText = std::string(*value);
        given.insert(&request.rhoText);
      } else if (name == "--delrho") {
        request.delrhoText = std::string(*value);
        given.insert(&request.delrhoText);
      } else if (name == "--region") {
        region = *value;
      } else if (name == "--info") {
        info = std::string(*value);
      } else if (name == "--band") {
        band = *value;
      } else {
        border = *value;
      }
    } else {
      return fail("unknown argument " + std::string(args[k]));
    }
  }
  if (options.help || options.version) {
    return parsed;
  }

  if (band && !ParseCount(*band, 1, request.band)) {
    return fail("--band must be a whole number, 1 or more");
  }
  if (info) {
    if (points || grid || runOptionGiven) {
      return fail("--info takes only --band");
    }
    options.info = *info;
    return parsed;
  }
  if (points.has_value() == grid.has_value()) {
    return fail("give exactly one of --points and --grid");
  }
  if (band && points) {
    return fail("--band needs --grid input");
  }
  request.inputType = points ? 0 : 1;
  if (points) {
    request.dataName = *points;
  } else {
    request.gridName = *grid;
  }

  // Without --format, a grid run's output name chooses by its extension; a point run
  // always writes its table.
  const OutputFormat* chosen = &OutputFormats()[0];
  if (format) {
    chosen = FindOutputFormat(*format);
    if (chosen == nullptr) {
      return fail("--format must be one of " + OutputFormatNames());
    }
    if (points && chosen->outputType != 0) {
      return fail("--format " + std::string(*format) + " needs --grid input");
    }
  } else if (grid && out) {
    if (const OutputFormat* byName = OutputFormatChosenBy(*out)) {
      chosen = byName;
    }
  }
  request.outputType = chosen->outputType;
  request.gridFormat = chosen->gridFormat;
  if (request.northUp && request.outputType == 0) {
    return fail("--north-up needs a grid output (--grid and a grid --format)");
  }
  if (out && *out == "-" && !chosen->streamable) {
    return fail("--format " + std::string(chosen->name) +
                " cannot be written to standard output: give --out a file name");
  }

  if (!region.empty()) {
    if (points) {
      return fail("--region needs --grid input");
    }
    std::array<double, 4> bounds{};
    if (!ParseRegion(region, settings, bounds)) {
      return fail("--region must be XMIN/XMAX/YMIN/YMAX");
    }
    if (bounds[0] > bounds[1] || bounds[2] > bounds[3]) {
      return fail("--region needs XMIN <= XMAX and YMIN <= YMAX");
    }
    request.wxmin = bounds[0];
    request.wxmax = bounds[1];
    request.wymin = bounds[2];
    request.wymax = bounds[3];
  }
  if (border) {
    if (region.empty()) {
      return fail("--border needs --region");
    }
    if (!ParseCount(*border, 0, request.border)) {
      return fail("--border must be a whole number of nodes, 0 or more");
    }
  }

  // The window's default texts, written as numbers are written here, so that a comma
  // locale does not refuse the defaults nobody typed.
  for (std::string* text : {&request.depthText, &request.rhoText, &request.delrhoText}) {
    if (!given.contains(text)) {
      *text = LocalNumberText(*text, settings);
    }
  }

  request.outName = out ? *out
                         : DerivedOutputName(points ? *points : *grid, request.outputType,
                                             request.depthType, request.gridFormat);
  return parsed;
}

}  // namespace palvick::cli
