// The options of a run, each written once: its name on the command line, its caption in
// the window, its unit and default, where it applies, how its text is read into the run
// request and the message when it cannot be, and the values that look like a slip of
// units. The command line, its --help, the window's fields, a result grid's settings
// text and the scripting module all read this table; none of them keeps its own list.
//
// A new option is one row of the table in Options.cpp: the functions a row points to are
// small and sit beside it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "formats/GridWriter.h"
#include "models/local/ModelSettings.h"
#include "platform/FormatSettings.h"
#include "spectral/Padding.h"

namespace palvick {

struct RunRequest;

// The sections of --help, in their order.
enum class OptionGroup {
  kInput, kOutput, kSettings, kModel, kGravity, kEstimate, kGridWindow, kOther
};

// Where a run computes its regional models (--geometry): auto takes the sphere for the
// degree grids a flat plate cannot stand for, and the plane for every other grid.
enum class GeometryChoice { kAuto, kPlane, kSphere };
// How an Airy column is balanced (--balance): by the flat rule or in its cone on the sphere.
enum class BalanceChoice { kFlat, kSphere };

// What decides whether an option applies: the input, the model, what is computed and
// written. The command line takes it from the request it parsed; the window from its
// controls, to show only the fields that apply.
struct OptionContext {
  bool gridInput = true;
  bool gridOutput = false;  // a result grid rather than a table
  GridFormat gridFormat = GridFormat::kGeosoft16;  // of a result grid
  ModelKind model = ModelKind::kAiry;
  std::optional<Quantity> quantity;  // as asked for: none is the depth type's or Pratt's
  std::optional<GravityMethod> method;
  GeometryChoice geometry = GeometryChoice::kAuto;
  BalanceChoice balance = BalanceChoice::kFlat;
  bool estimate = false;        // --estimate-te: Te estimated instead of a model run
  bool windowed = false;        // in moving windows (--window), a map
  bool mapQuantity = false;     // --quantity names a Te map's quantity (te, te-error, load-ratio)
  std::optional<spectral::Padding> padding;  // as given: the correction takes fewer modes
  bool Gravity() const { return quantity && IsGravity(*quantity); }
};
OptionContext ContextOf(const RunRequest& request);

struct Option {
  std::string_view name = {};         // "--te"
  std::string_view valueForm = {};    // "KM", "FILE|NUMBER"; empty for a flag
  std::string_view caption = {};      // the window's label, & before its Alt letter; empty: no field
  std::string_view field = {};        // the window's edit ("txt_te")
  std::string_view title = {};        // how the window's messages name it, where the caption is long
  std::string_view unit = {};         // "km", "g/cm³"; empty for a number without one
  std::string_view defaultText = {};  // as written in --help, the window and the metadata; empty: none
  std::optional<double> defaultValue = {};  // the number defaultText reads to, where it is one
  std::string_view placeholder = {};  // the window's empty field, where the default does not say it
  std::string_view help = {};         // --help's description, without the default
  std::string_view settingName = {};  // in a result's settings text ("Te km"); empty: not there
  OptionGroup group = OptionGroup::kOther;
  // Why the option does not apply in the context ("needs --model flexure: ..."), said after
  // its name; empty when it applies. Null: it applies everywhere.
  std::string (*notApplying)(const OptionContext& context) = nullptr;
  // Reads a text into the request; the message (after the name) when it cannot. Null for
  // the options of a front alone (--help, --quiet), which that front handles.
  std::string (*fill)(std::string_view text, RunRequest& request,
                      const TFormatSettings& settings) = nullptr;
  // The option this one needs beside it and is not in the request, once all are read
  // ("--region" for --border); empty when it has what it needs. Each front names it its
  // way: the command line by its name, the window by its caption.
  std::string_view (*needs)(const RunRequest& request) = nullptr;
  // A value that is possible but most likely a slip of units: what it looks like, after
  // the value and unit ("looks like kg/m³; Palvick takes g/cm³"); empty when it looks
  // right. The run takes it when the user insists (--force, or yes in the window).
  std::string (*doubt)(double value) = nullptr;
  // The option's text in the request, empty when it was not given; for the settings text.
  std::string (*given)(const RunRequest& request) = nullptr;

  bool TakesValue() const { return !valueForm.empty(); }
  bool InTheWindow() const { return !field.empty(); }
};

// --terms' default: the series chooses its terms (on the plane, those that reach the
// tolerance in the fewest transforms).
inline constexpr std::string_view kChosenTermsText = "auto";

std::span<const Option> Options();
// The row of that name; null when there is none.
const Option* FindOption(std::string_view name);
// The option a mistyped name most likely meant (at most two edits away, or the only one
// it starts); null when none is near.
const Option* NearestOption(std::string_view name);
// The row's default; an option without one is a programming error.
std::string_view OptionDefault(std::string_view name);

// The caption without its Alt marker: "Elastic thickness Te [km]".
std::string PlainCaption(const Option& option);
// How the window's messages name the option: its title, else its plain caption, else its
// name.
std::string WindowName(const Option& option);

// The settings that made a result, as its grid's metadata and the window name them:
// "depth -30000, rho 2.67, delrho 0.34", then for a model beyond the plain Airy one
// (withModel) the model and each of its settings that applies, as given or by its default.
std::string SettingsText(const RunRequest& request, bool withModel);

// The option's doubt about text read under settings; empty when it has none or the text
// is no number (the run's reading then says what is wrong).
std::string DoubtOf(const Option& option, std::string_view text, const TFormatSettings& settings);

}  // namespace palvick
