/*
 * Turns command line arguments into a filled RunRequest, or into an error with the offending words
 * and a hint, and builds the help text from the same option table. One pass over the arguments
 * lets the options write their values into the request and records them in the order given. The
 * checks that involve several options then work on that record and on the request: input kind,
 * output format, default numbers, applicability, doubtful values and the consistency of the model
 * or estimate. The first refusal ends the parsing. The output name is settled last, since it
 * depends on the outcome of the earlier steps.
 */
#include "app/cli/CliOptions.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <vector>

#include "formats/OutputFormats.h"
#include "runs/ModelRun.h"
#include "runs/estimation/TeRun.h"
#include "request/OutputNames.h"
#include "request/Options.h"
#include "request/RequestTexts.h"
#include "formats/GridDetection.h"
#include "spectral/Padding.h"
#include "platform/StrToFloat.h"

namespace palvick::cli {

namespace {

constexpr std::string_view kUsageHead =
    "Usage: palvick-cli (--points FILE | --grid FILE) [options]\n"
    "       palvick-cli --info FILE [--band N] [--variable NAME]\n"
    "Computes the isostatic compensation (Airy, Pratt, an elastic plate) and the gravity\n"
    "of its masses at every point of a point data file or every node of a grid: Surfer 6\n"
    "and 7 (binary or ASCII), Geosoft, netCDF (GMT and CF grids), GeoTIFF and the other\n"
    "rasters GDAL reads, recognised by their content.\n";

constexpr std::string_view kUsageTail =
    "\n"
    "Messages and notes go to standard error. Exit status: 0 completed cleanly (a note,\n"
    "such as the accuracy of an approximation, is no failure); 1 the run ended with a\n"
    "message or error, or completed after one (such as a grid cut short); 2 usage error.\n";

constexpr std::string_view kHelpHint = "palvick-cli --help for the rest";


// One option of --help: its name and value form, then its description, unit and default
// wrapped under the description column.
void AppendOptionHelp(std::string& text, const Option& option) {
  // Descriptions start at column 24 and lines break before column 88 where a space allows it; a
  // word too long for its line overruns it rather than being split.
  constexpr std::size_t kColumn = 24;
  constexpr std::size_t kWidth = 88;
  std::string head = "  " + std::string(option.name);
  if (option.TakesValue()) {
    head.append(" ").append(option.valueForm);
  }
  std::string description(option.help);
  if (!option.unit.empty()) {
    description.append(", ").append(option.unit);
  }
  if (!option.defaultText.empty()) {
    description.append(" (default ").append(option.defaultText).append(")");
  }
  std::string line = head;
  // At least two spaces part the head from its description. A head of 22 characters is padded to
  // 24; one of 23 or more gets two spaces, and its first line starts further right.
  if (line.size() + 2 > kColumn) {
    line.append("  ");
  } else {
    line.resize(kColumn, ' ');
  }
  std::size_t start = 0;
  bool first = true;
  while (start < description.size()) {
    // Only the first line carries the head, so its room differs: a head of 30 characters leaves 88
    // - 32 = 56, while later lines have 88 - 24 = 64.
    const std::size_t room = kWidth - line.size();
    std::size_t end = description.size();
    if (end - start > room) {
      // The search starts at start + room itself, so text that fills the line exactly and is
      // followed by a space stays whole. With no space after start within reach, the break moves
      // on to the next space or to the end of the text.
      end = description.rfind(' ', start + room);
      end = end == std::string::npos || end <= start ? description.find(' ', start) : end;
      end = end == std::string::npos ? description.size() : end;
    }
    line.append(description, start, end - start);
    text.append(line).append("\n");
    // Steps over the space the line was broken at, which also guarantees that each pass advances.
    start = end < description.size() ? end + 1 : end;
    line.assign(kColumn, ' ');
    first = false;
  }
  // An empty description never enters the loop, so its head is written here, without the padding.
  if (first) {
    text.append(head).append("\n");
  }
}

std::string BuildUsage() {
  std::string text(kUsageHead);
  // An empty optional differs from any group, so the first option gets a title too. A title is
  // written at each change of group, so the options of one group must stand together in the table
  // or their title would repeat.
  std::optional<OptionGroup> group;
  for (const Option& option : Options()) {
    if (option.group != group) {
      group = option.group;
      text.append(option.group == OptionGroup::kInput ? "\n" : "").append(GroupTitle(*group));
      text.append("\n");
    }
    AppendOptionHelp(text, option);
  }
  return text.append(kUsageTail);
}

// The options of a run that --info does not take.
bool TakenByInfo(std::string_view name) {
  // True for the options that may stand beside --info. It lists --info itself because that is also
  // in the list of given options; --progress and --force are absent and thus refused.
  return name == "--info" || name == "--band" || name == "--variable" || name == "--quiet" ||
         name == "--verbose" || name == "--help" || name == "--version";
}

}  // namespace

std::string_view GroupTitle(OptionGroup group) {
  switch (group) {
    case OptionGroup::kInput:
      return "Input (exactly one of --points and --grid, or --info):";
    case OptionGroup::kOutput:
      return "Output:";
    case OptionGroup::kSettings:
      return "Settings (read like the window's fields, in the locale's number format):";
    case OptionGroup::kModel:
      return "Model (default: Airy, no layers, sea where the height is 0 or below):";
    case OptionGroup::kGravity:
      return "Gravity of the compensating masses (--quantity correction or residual, mGal):";
    case OptionGroup::kEstimate:
      return "Estimating the elastic thickness (--estimate-te --grid TOPOGRAPHY --bouguer FILE):";
    case OptionGroup::kGridWindow:
      return "Grid window:";
    case OptionGroup::kOther:
      return "Other:";
  }
  // Reached only for a value outside the cases above. Leaving out a default label lets the
  // compiler warn when a new group has no title.
  return {};
}

// Built at the first call and kept in a static, so the returned view stays valid after the
// function returns.
std::string_view UsageText() {
  static const std::string usage = BuildUsage();
  return usage;
}

// Parsing starts at element 0, so args must not include the program name. On a refusal the options
// are left partly filled, and a caller has to look at error first. The views held in the local
// list point into args; what goes into the result is copied.
ParsedOptions ParseCliOptions(std::span<const std::string_view> args,
                              const TFormatSettings& settings) {
  ParsedOptions parsed;
  CliOptions& options = parsed.options;
  RunRequest& request = options.request;
  // Returns a copy of the whole result, so that a check can refuse and leave in one statement.
  auto fail = [&parsed](std::string message, std::string_view word = {},
                        std::string hint = std::string(kHelpHint)) {
    parsed.error = std::move(message);
    parsed.word = std::string(word);
    parsed.hint = std::move(hint);
    return parsed;
  };

  struct Given {
    const Option* option;
    std::string_view argument;  // the name as typed, with "=value" when so given
    std::string_view value;
  };
  std::vector<Given> given;
  // An option as the user gave it, for the line that shows what was refused.
  const auto Typed = [](const Given& g) {
    // An argument such as --band=2 is shown as typed, --band 2 is joined again from its two words,
    // and a flag stands alone.
    return g.argument.find('=') != std::string_view::npos || !g.option->TakesValue()
               ? std::string(g.argument)
               : std::string(g.argument) + " " + std::string(g.value);
  };
  std::optional<std::string> info;
  bool force = false;

  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string_view argument = args[k];
    std::string_view name = argument;
    std::optional<std::string_view> value;
    // Split at the first equals sign only, so a value may contain more of them: --out=a=b gives
    // a=b. An empty value, as in --out=, still counts as given and does not draw in the next
    // argument.
    if (const std::size_t equals = name.find('='); name.starts_with("--") &&
                                                   equals != std::string_view::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    const Option* option = FindOption(name);
    if (option == nullptr) {
      // A word without a leading dash is a stray argument rather than a misspelt option, so no
      // similar name is suggested.
      if (!name.starts_with("-")) {
        return fail("unknown argument " + std::string(argument), argument);
      }
      const Option* meant = NearestOption(name);
      return fail("unknown option " + std::string(name), argument,
                  meant != nullptr
                      ? "did you mean " + std::string(meant->name) + "? " + std::string(kHelpHint)
                      : std::string(kHelpHint));
    }
    if (value && !option->TakesValue()) {
      return fail("option " + std::string(name) + " takes no value", argument);
    }
    if (option->TakesValue() && !value) {
      if (k + 1 >= args.size()) {
        return fail("option " + std::string(name) + " needs a value", argument);
      }
      // Taken whatever it begins with, so that --depth -30000 and --out - work. Advancing k keeps
      // the value from being parsed as an argument of its own.
      value = args[++k];
    }
    given.push_back({option, argument, value.value_or("")});
    if (name == "--help") {
      options.help = true;
    } else if (name == "--version") {
      options.version = true;
    } else if (name == "--quiet") {
      options.quiet = true;
    } else if (name == "--verbose") {
      options.verbose = true;
    } else if (name == "--progress") {
      options.progress = true;
    } else if (name == "--force") {
      force = true;
    } else if (name == "--info") {
      // The names tested above steer the program, or are held back for later checks, and stay out
      // of the request. The rest go to the option's fill function, which writes into the request
      // and answers with an empty text on success.
      info = std::string(*value);
    } else if (const std::string problem = option->fill(value.value_or(""), request, settings);
               !problem.empty()) {
      return fail(std::string(name) + " " + problem,
                  value ? std::string(name) + " " + std::string(*value) : argument);
    }
  }
  // Help and version skip the checks between options, so --help works beside an incomplete run. An
  // unknown option or a bad value has already been refused in the loop, even after --help.
  if (options.help || options.version) {
    return parsed;
  }
  if (options.quiet && options.verbose) {
    return fail("--quiet and --verbose ask for less and more: give one", "--verbose");
  }
  // Compares the table's name, not the word typed, so --out=x is found as --out. The pointer stays
  // valid because the list no longer grows.
  const auto givenOption = [&given](std::string_view name) -> const Given* {
    for (const Given& g : given) {
      if (g.option->name == name) {
        return &g;
      }
    }
    return nullptr;
  };
  const bool points = givenOption("--points") != nullptr;
  const bool grid = givenOption("--grid") != nullptr;

  // FILE?NAME names one grid of a file, as GMT writes it.
  const bool variableGiven = givenOption("--variable") != nullptr;
  // Pointers let the stripped file name be written back to wherever it came from; null stands for
  // an input not given.
  for (std::string* input : {grid ? &request.gridName : nullptr, info ? &*info : nullptr}) {
    if (input == nullptr) {
      continue;
    }
    NamedGrid named = SplitGridName(*input);
    if (!named.variable.empty()) {
      // Naming the same grid in both places is accepted; only a contradiction is refused.
      if (variableGiven && request.variable != named.variable) {
        return fail("--variable " + request.variable + " and " + *input + " name different grids");
      }
      request.variable = named.variable;
      *input = named.file;
    }
  }
  // Comes before the input check because --info takes the place of --points and --grid, which are
  // both refused here.
  if (info) {
    for (const Given& g : given) {
      if (!TakenByInfo(g.option->name)) {
        return fail("--info takes only --band and --variable", Typed(g));
      }
    }
    options.info = *info;
    return parsed;
  }
  // Equal means that both were given or neither.
  if (points == grid) {
    return fail("give exactly one of --points and --grid");
  }
  request.inputType = points ? InputType::kPoints : InputType::kGrid;

  // Without --format, a grid run's output name chooses by its extension; a point run
  // always writes its table.
  const Given* format = givenOption("--format");
  const bool out = givenOption("--out") != nullptr;
  // Starts from the format that the request's fields describe by now, be it from --format or from
  // their defaults; the steps below may replace it.
  const OutputFormat* chosen =
      &OutputFormatOf(request.outputType, request.gridFormat, request.tableStyle);
  if (format) {
    if (points && chosen->outputType == OutputType::kGrid) {
      return fail("--format " + std::string(chosen->name) + " needs --grid input", Typed(*format));
    }
  } else if (grid && out) {
    if (const OutputFormat* byName = OutputFormatChosenBy(request.outName)) {
      chosen = byName;
    }
  }
  // A Te map is a grid: the default grid format unless a format was chosen.
  if (request.estimate.Windowed() && !format && !(out && OutputFormatChosenBy(request.outName))) {
    chosen = &OutputFormatOf(OutputType::kGrid, request.gridFormat);
  }
  // Written back before the context and the derived name are taken from the request, so that both
  // see the format finally chosen.
  request.outputType = chosen->outputType;
  request.gridFormat = chosen->gridFormat;
  request.tableStyle = chosen->tableStyle;
  // A format that has to seek, or that a library writes by name, cannot go to a stream, so the
  // dash is refused before the run starts.
  if (out && request.outName == "-" && !chosen->streamable) {
    return fail("--format " + std::string(chosen->name) +
                " cannot be written to standard output: give --out a file name");
  }

  // The window's default texts, written as numbers are written here, so that a comma
  // locale does not refuse the defaults nobody typed.
  for (const std::string_view name : {"--depth", "--rho", "--delrho"}) {
    if (!givenOption(name)) {
      std::string& text = name == "--depth" ? request.depthText
                          : name == "--rho" ? request.rhoText
                                            : request.delrhoText;
      // With a decimal comma, 0.34 becomes 0,34. Texts the user gave are left alone, as they are
      // already read in the locale's form.
      text = LocalNumberText(text, settings);
    }
  }
  ModelRequest& model = request.model;
  if (model.quantity && (*model.quantity == Quantity::kRoot || *model.quantity == Quantity::kDepth)) {
    // --quantity root and depth are the depth types under other names.
    request.depthType = *model.quantity == Quantity::kDepth ? DepthType::kDepth : DepthType::kRoot;
  }

  // Nothing given is ignored: an option that does not apply is refused with the reason.
  const OptionContext context = ContextOf(request);
  // Runs once the whole line is read and the formats are settled, so an option may depend on one
  // given after it. A null notApplying or needs means that the option sets no such condition.
  for (const Given& g : given) {
    if (g.option->notApplying != nullptr) {
      if (const std::string reason = g.option->notApplying(context); !reason.empty()) {
        return fail(std::string(g.option->name) + " " + reason, Typed(g));
      }
    }
    if (g.option->needs != nullptr) {
      if (const std::string_view missing = g.option->needs(request); !missing.empty()) {
        return fail(std::string(g.option->name) + " needs " + std::string(missing), Typed(g));
      }
    }
  }
  // What the window asks about before it runs, refused here unless insisted on.
  if (!force) {
    // Only values actually given are questioned, not defaults. --force lifts just this check; the
    // refusals before and after it still hold.
    for (const Given& g : given) {
      if (const std::string doubt = DoubtOf(*g.option, g.value, settings); !doubt.empty()) {
        std::string shown = std::string(g.value);
        if (!g.option->unit.empty()) {
          shown.append(" ").append(g.option->unit);
        }
        return fail(std::string(g.option->name) + " " + shown + " " + doubt,
                    std::string(g.option->name) + " " + std::string(g.value),
                    "--force runs it as given; " + std::string(kHelpHint));
      }
    }
  }
  // An estimate has rules of its own in place of the model's, so exactly one of the two checks
  // runs.
  if (request.estimate.on) {
    if (const std::string problem = EstimateRequestProblem(request); !problem.empty()) {
      return fail(problem);
    }
  } else if (const std::string problem = ModelRequestProblem(request); !problem.empty()) {
    return fail(problem);
  }

  // A name given with --out is kept as typed. Otherwise the name is formed from the input in use,
  // the final format and depth type, and a stem that tells an estimate from a model run.
  request.outName =
      out ? request.outName
          : DerivedOutputName(points ? request.dataName : request.gridName, request.outputType,
                              request.depthType, request.gridFormat,
                              request.estimate.on
                                  ? EstimateStem(request.estimate, request.outputType)
                                  : ModelStem(model, request.outputType, request.depthType),
                              request.tableStyle);
  return parsed;
}

}  // namespace palvick::cli
