/*
 * Checks the table of command-line options and the texts drawn from it. Rows are reached by
 * walking Options() or by name through FindOption, and a row's fill reads a text into a
 * RunRequest. The checks on a row's use answer in words, where an empty text means there is
 * nothing to object to: DoubtOf judges a value by itself, notApplying judges an option against the
 * rest of the run. SettingsText goes the other way, from a filled RunRequest back to one line of
 * settings. Expected messages are compared whole, so rewording one in the program fails here.
 */
#include "request/Options.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/StrToFloat.h"
#include "request/RunRequest.h"

namespace palvick {
namespace {

// Each default is written once, as text; where the model holds the number itself, the
// row's value is the model's, and the text must read to it.
TEST(Options, DefaultTextsReadToTheirValues) {
  const TFormatSettings settings{'.'};
  // Rows without a number of their own are passed over. For the others the comparison is exact,
  // with no tolerance, so a rounded text fails.
  for (const Option& option : Options()) {
    SCOPED_TRACE(std::string(option.name));
    if (option.defaultValue) {
      ASSERT_FALSE(option.defaultText.empty());
      EXPECT_EQ(StrToFloat(std::string(option.defaultText), settings), *option.defaultValue);
    }
  }
  // A request nobody has filled must carry the same defaults as the table, or a run without
  // options would differ from what the table states.
  const RunRequest request;
  EXPECT_EQ(request.depthText, OptionDefault("--depth"));
  EXPECT_EQ(request.rhoText, OptionDefault("--rho"));
  EXPECT_EQ(request.delrhoText, OptionDefault("--delrho"));
  EXPECT_EQ(request.band, *FindOption("--band")->defaultValue);
  // --terms' default is a word (auto, the terms chosen), read as the table reads it.
  RunRequest filled;
  // fill returns its message, empty on success. Reading the default text into a second request
  // must leave the terms as they stand in the untouched one.
  EXPECT_EQ(FindOption("--terms")->fill(OptionDefault("--terms"), filled, settings), "");
  EXPECT_EQ(request.model.terms, filled.model.terms);
  EXPECT_EQ(OptionDefault("--terms"), "auto");
}

TEST(Options, NamesAndFieldsAreEachOnce) {
  std::set<std::string_view> names;
  std::set<std::string_view> fields;
  for (const Option& option : Options()) {
    EXPECT_TRUE(option.name.starts_with("--")) << option.name;
    // insert gives false in second when the name is already in the set, so the later of two equal
    // rows is the one reported.
    EXPECT_TRUE(names.insert(option.name).second) << option.name;
    EXPECT_FALSE(option.help.empty()) << option.name;
    // Field, caption and fill are required only of rows shown in the window; the others may leave
    // them empty without clashing in the set.
    if (option.InTheWindow()) {
      EXPECT_TRUE(fields.insert(option.field).second) << option.field;
      EXPECT_FALSE(option.caption.empty()) << option.name;
      EXPECT_NE(option.fill, nullptr) << option.name;
    }
  }
}

TEST(Options, NearMissesNameTheOptionMeant) {
  struct Case {
    const char* typed;
    const char* meant;  // null: none is near
  };
  // Extra, missing and swapped letters, wrong case and a cut-off word still find their option. A
  // single dash does not: "-te" is one character from "--te" and yet gets no suggestion.
  const Case cases[] = {
      {"--tee", "--te"},          {"--trems", "--terms"},   {"--quantiy", "--quantity"},
      {"--Rho", "--rho"},         {"--pad", "--padding"},   {"--sediment", "--sediments"},
      {"--nonsense", nullptr},    {"-te", nullptr},         {"--", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const Option* nearest = NearestOption(c.typed);
    if (c.meant == nullptr) {
      // The streamed name is evaluated only when the check fails, which means nearest is not null
      // there.
      EXPECT_EQ(nearest, nullptr) << nearest->name;
    } else {
      ASSERT_NE(nearest, nullptr);
      EXPECT_EQ(nearest->name, c.meant);
    }
  }
}

TEST(Options, DoubtsAreSlipsOfUnits) {
  struct Case {
    const char* option;
    const char* text;
    const char* doubt;  // empty: looks right
  };
  // Size counts for densities, not sign: -340 is doubted as 917 is, while 10 passes. For --depth
  // the sign decides, so 30000 is doubted and -30000 is not.
  const Case cases[] = {
      {"--rho", "2670", "looks like kg/m³; Palvick takes g/cm³"},
      {"--delrho", "-340", "looks like kg/m³; Palvick takes g/cm³"},
      {"--ice-density", "917", "looks like kg/m³; Palvick takes g/cm³"},
      {"--rho", "2.67", ""},
      {"--rho", "10", ""},
      {"--rho", "abc", ""},  // the run's reading says what is wrong with it
      {"--te", "10000", "looks like metres; kilometres are expected"},
      {"--te", "300", ""},
      {"--te", "25", ""},
      {"--depth", "30000", "lies above sea level; depths below it are negative"},
      {"--depth", "-30000", ""},
      {"--terms", "4", ""},  // no doubt of its own
  };
  const TFormatSettings settings{'.'};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.text);
    EXPECT_EQ(DoubtOf(*FindOption(c.option), c.text, settings), c.doubt);
  }
}

TEST(Options, WhereOptionsApply) {
  // Left at its defaults, this context stands for a local model on grid input with neither
  // correction nor residual asked for. The later contexts are copies that change one thing more,
  // so each must be copied after its source is set.
  OptionContext airy;
  OptionContext flexure;
  flexure.model = ModelKind::kFlexure;
  OptionContext prisms;
  prisms.quantity = Quantity::kCorrection;
  prisms.method = GravityMethod::kPrisms;
  OptionContext residual;
  residual.quantity = Quantity::kResidual;
  OptionContext zeroPadded = residual;
  zeroPadded.padding = spectral::Padding::kZero;
  OptionContext zeroPaddedPlate = zeroPadded;
  zeroPaddedPlate.model = ModelKind::kFlexure;
  OptionContext stations = residual;
  stations.gridInput = false;
  OptionContext stationsBySeries = stations;
  stationsBySeries.method = GravityMethod::kSeries;
  struct Case {
    const char* option;
    // Held by reference: the contexts above must outlive the table of cases.
    const OptionContext& context;
    const char* reason;
  };
  const Case cases[] = {
      {"--te", airy, "needs --model flexure: only the elastic plate has it"},
      {"--te", flexure, ""},
      {"--padding", airy,
       "needs --model flexure or --quantity correction or residual: a local model has no "
       "spectrum"},
      {"--padding", residual, ""},
      {"--padding", prisms, "does not apply to --method prisms: the prisms pad nothing"},
      {"--padding", zeroPadded, "zero is flexure's only: the correction by the series takes "
                                "none or mean"},
      {"--padding", zeroPaddedPlate, ""},
      {"--tolerance", residual, ""},
      {"--tolerance", airy, "needs --quantity correction or residual"},
      {"--tolerance", prisms, "does not apply to --method prisms: the prisms sum no series"},
      {"--tolerance", stations,
       "needs --method fft at stations: without it, up to a few thousand stations take the "
       "prisms, which sum no series"},
      {"--tolerance", stationsBySeries, ""},
      {"--terms", prisms, "does not apply to --method prisms: the prisms sum no series"},
      {"--terms", airy, "needs --quantity correction or residual"},
      {"--terms", residual, ""},
      {"--bouguer", prisms,
       "needs --quantity residual: the residual is the Bouguer anomaly less the correction"},
      {"--bouguer", residual, ""},
      {"--memory", airy,
       "needs --model flexure or --quantity correction or residual: a local model computes "
       "column by column"},
      {"--memory", residual, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    const Option& option = *FindOption(c.option);
    // The function is called next, so a row without one has to end the test here.
    ASSERT_NE(option.notApplying, nullptr);
    EXPECT_EQ(option.notApplying(c.context), c.reason);
  }
}

// A result's settings: the three, then the model's that apply, each as given or by its
// default, in the order the metadata has always named them.
TEST(Options, SettingsTextNamesWhatApplies) {
  const std::string airy = "depth -30000, rho 2.67, delrho 0.34";
  RunRequest plain;
  EXPECT_EQ(SettingsText(plain, false), airy);

  RunRequest flexure;
  flexure.model.kind = ModelKind::kFlexure;
  flexure.flexure.te = "25";
  flexure.flexure.padding = "none";  // not a setting of the text
  // Only Te was given; water density, E, nu and g appear by their defaults.
  EXPECT_EQ(SettingsText(flexure, true),
            airy + ", model flexure, water density 1.027, Te km 25, E 7.0e10, nu 0.25, "
                   "g 9.806199203");

  RunRequest ice;
  ice.model.ice = "300";
  ice.rhoText = "2.7";
  // The ice density shows up by default because ice was given; the flexure text above, without
  // ice, has none.
  EXPECT_EQ(SettingsText(ice, true), "depth -30000, rho 2.7, delrho 0.34, model airy, "
                                     "water density 1.027, ice 300, ice density 0.917");

  RunRequest pratt;
  pratt.model.kind = ModelKind::kPratt;
  pratt.model.sediments = "s.nc";
  pratt.model.sedimentDensityText = "2.2";
  pratt.model.mask = "m.nc";
  pratt.model.waterDensityText = "1.03";
  pratt.flexure.young = "1e11";  // refused where given; never named for Pratt
  EXPECT_EQ(SettingsText(pratt, true),
            airy + ", model pratt, water density 1.03, sediments s.nc, sediment density 2.2, "
                   "mask m.nc");
}

}  // namespace
}  // namespace palvick
