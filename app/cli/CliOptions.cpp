#include "app/cli/CliOptions.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <set>

#include "formats/OutputFormats.h"
#include "runs/ModelRun.h"
#include "request/OutputNames.h"
#include "request/RequestTexts.h"
#include "formats/GridDetection.h"
#include "spectral/Padding.h"
#include "platform/StrToFloat.h"

namespace palvick::cli {

namespace {

constexpr std::string_view kUsage =
    "Usage: palvick-cli (--points FILE | --grid FILE) [options]\n"
    "       palvick-cli --info FILE [--band N] [--variable NAME]\n"
    "Computes the isostatic compensation (Airy, Pratt, an elastic plate) and the gravity\n"
    "of its masses at every point of a point data file or every node of a grid: Surfer 6\n"
    "and 7 (binary or ASCII), Geosoft, netCDF (GMT and CF grids), GeoTIFF and the other\n"
    "rasters GDAL reads, recognised by their content.\n"
    "\n"
    "Input (exactly one):\n"
    "  --points FILE         point data file: longitude, latitude, identifier, height\n"
    "  --grid FILE           grid file\n"
    "  --info FILE           describe the grid file instead of running: format, nodes,\n"
    "                        extent and spacing, rotation, registration, units,\n"
    "                        coordinate system, value range and blanks\n"
    "  --band N              band of a multi-band raster (default 1)\n"
    "  --variable NAME       the grid to read from a file of several (a netCDF\n"
    "                        variable); FILE?NAME names it too\n"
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
    "Model (default: Airy, no layers, sea where the height is 0 or below):\n"
    "  --model airy|pratt|flexure   the compensation: Airy roots, Pratt densities down to\n"
    "                        the compensation depth, or the Airy root bent by an elastic\n"
    "                        plate (grids only)\n"
    "  --quantity NAME       what a result grid holds: root, depth (as --depth-type mas\n"
    "                        and m), ret (rock-equivalent height), density,\n"
    "                        density-contrast (Pratt), correction, residual (the\n"
    "                        isostatic correction and anomaly, mGal); tables hold\n"
    "                        every quantity\n"
    "  --ice FILE|NUMBER     ice thickness, m: a grid or a constant\n"
    "  --ice-density NUMBER  g/cm3 (0.917)\n"
    "  --sediments FILE|NUMBER   sediment thickness, m, below the surface height\n"
    "  --sediment-density NUMBER g/cm3 (no default: needed with --sediments)\n"
    "  --water-density NUMBER    sea water, g/cm3 (1.027)\n"
    "  --mask FILE           land-sea mask grid: 0 is sea, any other value land\n"
    "  --resample            read layer and mask grids of other nodes at the heights'\n"
    "                        nodes (bilinear; blank where they do not reach)\n"
    "  --te KM               elastic thickness of the plate (flexure; 0 gives Airy)\n"
    "  --young NUMBER        Young's modulus, Pa (7.0e10)\n"
    "  --poisson NUMBER      Poisson's ratio (0.25)\n"
    "  --gravity-acceleration NUMBER  m/s2 (9.806199203)\n"
    "  --padding MODE        none|zero|mean|edge|mirror|symmetric around the grid for\n"
    "                        flexure's spectrum (default symmetric)\n"
    "  --flat-earth          a grid in degrees computed with one scale at its middle\n"
    "                        latitude\n"
    "  --memory SIZE         memory for a regional model's grid values and transforms,\n"
    "                        e.g. 512M, 2G (half the available memory); beyond it they\n"
    "                        run out of core through scratch files beside the output or\n"
    "                        in TMPDIR\n"
    "Gravity of the compensating masses (--quantity correction or residual, mGal):\n"
    "  --bouguer FILE        Bouguer anomaly grid (mGal); residual = Bouguer - correction\n"
    "  --topography FILE     with --points: the grid the model is computed on; the points\n"
    "                        are stations at their heights (m), a fifth field their\n"
    "                        Bouguer anomaly\n"
    "  --observation-height NUMBER   level of a grid's correction, m (0)\n"
    "  --terms N             terms of Parker's series, 1 to 10 (4)\n"
    "  --method fft|prisms   Parker's series (default) or one prism a column (exact, slow)\n"
    "Grid window:\n"
    "  --region XMIN/XMAX/YMIN/YMAX   load only the nodes inside these bounds\n"
    "  --border N            and N more nodes around them\n"
    "Other:\n"
    "  --quiet               do not print the final message\n"
    "  --help                print this text\n"
    "  --version             print the version\n"
    "\n"
    "Messages and notes go to standard error. Exit status: 0 completed cleanly (a note,\n"
    "such as the accuracy of an approximation, is no failure); 1 the run ended with a\n"
    "message or error, or completed after one (such as a grid cut short); 2 usage error.\n";

// The option names that take a value.
constexpr std::array<std::string_view, 32> kValueOptions = {
    "--points",      "--grid",         "--out",       "--format",
    "--depth-type",  "--depth",        "--rho",       "--delrho",
    "--region",      "--border",       "--info",      "--band",
    "--model",       "--quantity",     "--ice",       "--ice-density",
    "--sediments",   "--sediment-density", "--water-density", "--mask",
    "--te",          "--young",        "--poisson",   "--gravity-acceleration",
    "--padding",     "--bouguer",      "--topography", "--observation-height",
    "--terms",       "--method",       "--variable",  "--memory"};

// Options that take no value.
constexpr std::array<std::string_view, 6> kFlags = {"--help",     "--version",    "--quiet",
                                                    "--resample", "--flat-earth", "--north-up"};

bool IsFlag(std::string_view name) {
  return std::find(kFlags.begin(), kFlags.end(), name) != kFlags.end();
}

bool TakesValue(std::string_view name) {
  for (const std::string_view option : kValueOptions) {
    if (option == name) {
      return true;
    }
  }
  return false;
}

// The model's option that holds a text as typed: a number, a file name, or either.
std::string* ModelText(ModelRequest& model, std::string_view name) {
  const std::pair<std::string_view, std::string*> texts[] = {
      {"--ice", &model.ice},
      {"--ice-density", &model.iceDensityText},
      {"--sediments", &model.sediments},
      {"--sediment-density", &model.sedimentDensityText},
      {"--water-density", &model.waterDensityText},
      {"--mask", &model.mask},
      {"--te", &model.teText},
      {"--young", &model.youngText},
      {"--poisson", &model.poissonText},
      {"--gravity-acceleration", &model.gravityText},
      {"--bouguer", &model.bouguer},
      {"--topography", &model.topography},
      {"--observation-height", &model.observationHeightText},
  };
  for (const auto& [option, text] : texts) {
    if (option == name) {
      return text;
    }
  }
  return nullptr;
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
  std::optional<std::string> variable;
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
    if (value && IsFlag(name)) {
      return fail("option " + std::string(name) + " takes no value");
    }
    if (name == "--help") {
      options.help = true;
    } else if (name == "--version") {
      options.version = true;
    } else if (name == "--quiet") {
      options.quiet = true;
    } else if (name == "--resample") {
      request.model.resample = true;
      runOptionGiven = true;
    } else if (name == "--flat-earth") {
      request.model.flatEarth = true;
      runOptionGiven = true;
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
                                          name != "--variable" && name != "--points" &&
                                          name != "--grid");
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
      } else if (name == "--model") {
        const std::optional<ModelKind> kind = FindModel(*value);
        if (!kind) {
          return fail("--model must be airy, pratt or flexure");
        }
        request.model.kind = *kind;
      } else if (name == "--quantity") {
        request.model.quantity = FindQuantity(*value);
        if (!request.model.quantity) {
          return fail("--quantity must be one of " + QuantityNames());
        }
      } else if (name == "--terms") {
        std::int32_t terms = 0;
        if (!ParseCount(*value, 1, terms) || terms > 10) {
          return fail("--terms must be a whole number from 1 to 10");
        }
        request.model.terms = terms;
      } else if (name == "--method") {
        if (*value == "fft") {
          request.model.method = GravityMethod::kSeries;
        } else if (*value == "prisms") {
          request.model.method = GravityMethod::kPrisms;
        } else {
          return fail("--method must be fft or prisms");
        }
      } else if (name == "--padding") {
        if (!spectral::PaddingFromName(*value)) {
          return fail("--padding must be one of " + spectral::PaddingNames());
        }
        request.model.padding = std::string(*value);
      } else if (name == "--memory") {
        if (!ParseMemorySize(*value)) {
          return fail("--memory must be a size such as 512M or 2G");
        }
        request.model.memory = std::string(*value);
      } else if (std::string* text = ModelText(request.model, name)) {
        *text = std::string(*value);
      } else if (name == "--info") {
        info = std::string(*value);
      } else if (name == "--band") {
        band = *value;
      } else if (name == "--variable") {
        variable = std::string(*value);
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
  if (variable && variable->empty()) {
    return fail("--variable needs a name");
  }
  // FILE?NAME names one grid of a file, as GMT writes it.
  for (std::optional<std::string>* input : {&grid, &info}) {
    if (!input->has_value()) {
      continue;
    }
    NamedGrid named = SplitGridName(**input);
    if (!named.variable.empty()) {
      if (variable && *variable != named.variable) {
        return fail("--variable " + *variable + " and " + **input + " name different grids");
      }
      variable = named.variable;
      *input = named.file;
    }
  }
  if (variable) {
    request.variable = *variable;
  }
  if (info) {
    if (points || grid || runOptionGiven) {
      return fail("--info takes only --band and --variable");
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
  if (variable && points) {
    return fail("--variable needs --grid input");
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
  ModelRequest& model = request.model;
  if (!model.sediments.empty() && model.sedimentDensityText.empty()) {
    return fail("--sediments needs --sediment-density");
  }
  if (model.quantity && (*model.quantity == Quantity::kRoot || *model.quantity == Quantity::kDepth)) {
    // --quantity root and depth are the depth types under other names.
    request.depthType = *model.quantity == Quantity::kDepth ? 0 : 1;
  }
  if (const std::string problem = ModelRequestProblem(request); !problem.empty()) {
    return fail(problem);
  }

  request.outName =
      out ? *out
          : DerivedOutputName(points ? *points : *grid, request.outputType, request.depthType,
                              request.gridFormat,
                              ModelStem(model, request.outputType, request.depthType));
  return parsed;
}

}  // namespace palvick::cli
