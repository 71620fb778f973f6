/*
 * Checks the command-line parsing of palvick-cli without computing anything. The parser tests pass
 * a list of words through the local Parse helper to ParseCliOptions and look at the ParsedOptions
 * it returns: the run request, the flags beside it, or the error, word and hint of a refusal. Many
 * walk a table of cases, so a new rule is usually one more row. The last test leaves the parser
 * and compares the help text with the option table it describes. The tests share no state and can
 * run in any order or alone.
 */
#include "app/cli/CliOptions.h"

#include "request/Options.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace palvick::cli {
namespace {

// The words start at the first option, with no program name in front. The separator is the decimal
// separator of the number format given to the parser, so a test can act out a comma locale without
// changing the locale of the process.
ParsedOptions Parse(std::vector<std::string_view> args, char separator = '.') {
  return ParseCliOptions(args, TFormatSettings{separator});
}

// An input name alone must fill in the whole request. The output name is the input without its
// extension plus a suffix, so topo.grd gives topo_airy_depth.dat; for this table the name carries
// no mark of the depth type, although the type defaults to kRoot.
TEST(CliOptions, DefaultsAreTheWindowsDefaults) {
  const ParsedOptions parsed = Parse({"--grid", "topo.grd"});
  ASSERT_TRUE(parsed.Ok()) << parsed.error;
  const RunRequest& request = parsed.options.request;
  EXPECT_EQ(request.inputType, InputType::kGrid);
  EXPECT_EQ(request.gridName, "topo.grd");
  EXPECT_EQ(request.outputType, OutputType::kTable);
  EXPECT_EQ(request.depthType, DepthType::kRoot);
  EXPECT_EQ(request.depthText, "-30000");
  EXPECT_EQ(request.rhoText, "2.67");
  EXPECT_EQ(request.delrhoText, "0.34");
  EXPECT_EQ(request.outName, "topo_airy_depth.dat");
  // With no --region the limits stay at zero and the border at 0.
  EXPECT_EQ(request.wxmin, 0.0);
  EXPECT_EQ(request.wymax, 0.0);
  EXPECT_EQ(request.border, 0);
  EXPECT_FALSE(parsed.options.quiet);
}

TEST(CliOptions, OutputNameDerivedAsTheWindowDoes) {
  struct Case {
    std::vector<std::string_view> args;
    std::string outName;
  };
  // Only the extension of the last path component is dropped: in a.b/topo the dot belongs to the
  // directory, so the suffix is appended to the full name. Grid output also marks the depth type,
  // _mas by default and _m for --depth-type m, and takes the extension of its format. A name given
  // with --out is kept as it is.
  const Case cases[] = {
      {{"--points", "data/pts.txt"}, "data/pts_airy_depth.dat"},
      {{"--grid", "a.b/topo"}, "a.b/topo_airy_depth.dat"},
      {{"--grid", "topo.grd", "--format", "grid"}, "topo_airy_depth_mas.grd"},
      {{"--grid", "topo.grd", "--format", "grid", "--depth-type", "m"}, "topo_airy_depth_m.grd"},
      {{"--grid", "topo.grd", "--format=grid", "--out", "x.grd"}, "x.grd"},
  };
  for (const Case& c : cases) {
    const ParsedOptions parsed = Parse(c.args);
    // ASSERT rather than EXPECT, because the request of a refused command line says nothing
    // useful. A failure here ends the whole test, so later rows are not tried.
    ASSERT_TRUE(parsed.Ok()) << parsed.error;
    EXPECT_EQ(parsed.options.request.outName, c.outName);
  }
}

// --format names a format; without it a grid run's output extension chooses, and the
// derived name follows the format.
TEST(CliOptions, FormatByNameOrByOutputExtension) {
  struct Case {
    std::vector<std::string_view> args;
    OutputType outputType;
    // Compared for grid output only; the value in the table rows just fills the field.
    GridFormat gridFormat;
    std::string outName;
  };
  using enum GridFormat;
  // Extensions match in any case, so r.TIFF chooses GeoTIFF as r.tif does, and only the end of the
  // last path component counts: r.nc.d/r has no extension and stays a table. The formats that
  // share .grd are told apart in derived names by _surfer6, _surfer7 and _float. An --out ending
  // in .grd means kGeosoft16, whereas --format geosoft means kGeosoftFloat.
  const Case cases[] = {
      {{"--grid", "t.grd", "--format", "geotiff"}, OutputType::kGrid, kGeoTiff, "t_airy_depth_mas.tif"},
      {{"--grid", "t.grd", "--format", "netcdf", "--depth-type", "m"}, OutputType::kGrid, kNetCdf,
       "t_airy_depth_m.nc"},
      {{"--grid", "t.grd", "--format", "surfer6"}, OutputType::kGrid, kSurfer6, "t_airy_depth_mas_surfer6.grd"},
      {{"--grid", "t.grd", "--format", "surfer7"}, OutputType::kGrid, kSurfer7, "t_airy_depth_mas_surfer7.grd"},
      {{"--grid", "t.grd", "--format", "geosoft"}, OutputType::kGrid, kGeosoftFloat, "t_airy_depth_mas_float.grd"},
      {{"--grid", "t.grd", "--out", "r.TIFF"}, OutputType::kGrid, kGeoTiff, "r.TIFF"},
      {{"--grid", "t.grd", "--out", "r.tif"}, OutputType::kGrid, kGeoTiff, "r.tif"},
      {{"--grid", "t.grd", "--out", "d.b/r.nc"}, OutputType::kGrid, kNetCdf, "d.b/r.nc"},
      {{"--grid", "t.grd", "--out", "r.grd"}, OutputType::kGrid, kGeosoft16, "r.grd"},
      {{"--grid", "t.grd", "--out", "r.dat"}, OutputType::kTable, kGeosoft16, "r.dat"},
      {{"--grid", "t.grd", "--out", "r.xyz"}, OutputType::kTable, kGeosoft16, "r.xyz"},
      {{"--grid", "t.grd", "--out", "r.nc.d/r"}, OutputType::kTable, kGeosoft16, "r.nc.d/r"},
      // The format given wins over the name; a point run always writes its table.
      {{"--grid", "t.grd", "--out", "r.tif", "--format", "text"}, OutputType::kTable, kGeosoft16, "r.tif"},
      {{"--grid", "t.grd", "--out", "r.nc", "--format", "geosoft"}, OutputType::kGrid, kGeosoftFloat, "r.nc"},
      {{"--points", "p.txt", "--out", "r.tif"}, OutputType::kTable, kGeosoft16, "r.tif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outName);
    const ParsedOptions parsed = Parse(c.args);
    ASSERT_TRUE(parsed.Ok()) << parsed.error;
    EXPECT_EQ(parsed.options.request.outputType, c.outputType);
    // The grid format has no bearing on a table, so its value is left unchecked there.
    if (c.outputType == OutputType::kGrid) {
      EXPECT_EQ(parsed.options.request.gridFormat, c.gridFormat);
    }
    EXPECT_EQ(parsed.options.request.outName, c.outName);
  }
}

// Numeric settings pass through as typed, which is why abc is accepted at this stage. The row also
// covers both spellings, --rho=2.7 and --delrho abc, and a value with a leading minus, -25e3,
// which must be read as the value of --depth and not as another option.
TEST(CliOptions, SettingsStayTexts) {
  const ParsedOptions parsed =
      Parse({"--points", "p.txt", "--depth", "-25e3", "--rho=2.7", "--delrho", "abc"});
  ASSERT_TRUE(parsed.Ok()) << parsed.error;
  EXPECT_EQ(parsed.options.request.inputType, InputType::kPoints);
  EXPECT_EQ(parsed.options.request.depthText, "-25e3");
  EXPECT_EQ(parsed.options.request.rhoText, "2.7");
  EXPECT_EQ(parsed.options.request.delrhoText, "abc");  // refused later by the run
}

// The default texts are written with the separator in force, so 0.34 becomes 0,34 while -30000 has
// nothing to change. A text the user gives is not rewritten: 2,5 stays 2,5.
TEST(CliOptions, DefaultSettingsFollowACommaLocale) {
  const ParsedOptions parsed = Parse({"--points", "p.txt", "--rho", "2,5"}, ',');
  ASSERT_TRUE(parsed.Ok()) << parsed.error;
  EXPECT_EQ(parsed.options.request.depthText, "-30000");
  EXPECT_EQ(parsed.options.request.rhoText, "2,5");
  EXPECT_EQ(parsed.options.request.delrhoText, "0,34");
}

// Unlike the settings above, the region is converted to numbers while parsing, in the order
// west/east/south/north as wxmin/wxmax/wymin/wymax. With a comma separator -10,5 becomes -10.5,
// and -3e1 becomes -30. Slashes part the four values, which leaves the comma free for decimals.
// These values are exact in binary, so comparing with EXPECT_EQ holds.
TEST(CliOptions, RegionAndBorder) {
  const ParsedOptions parsed =
      Parse({"--grid", "g.grd", "--region", "-10,5/20/-3e1/40", "--border", "2"}, ',');
  ASSERT_TRUE(parsed.Ok()) << parsed.error;
  const RunRequest& request = parsed.options.request;
  EXPECT_EQ(request.wxmin, -10.5);
  EXPECT_EQ(request.wxmax, 20.0);
  EXPECT_EQ(request.wymin, -30.0);
  EXPECT_EQ(request.wymax, 40.0);
  EXPECT_EQ(request.border, 2);
}

TEST(CliOptions, BandAndInfo) {
  ParsedOptions parsed = Parse({"--grid", "g.tif", "--band", "3"});
  ASSERT_TRUE(parsed.Ok()) << parsed.error;
  EXPECT_EQ(parsed.options.request.band, 3);
  // An empty info marks an ordinary run; --info fills it with the file to describe. Other tests
  // rely on this to tell the two apart.
  EXPECT_TRUE(parsed.options.info.empty());

  // The whole result is replaced, so the band of 3 from the first parse cannot leak into these
  // checks.
  parsed = Parse({"--info", "g.nc", "--band=2"});
  ASSERT_TRUE(parsed.Ok()) << parsed.error;
  EXPECT_EQ(parsed.options.info, "g.nc");
  EXPECT_EQ(parsed.options.request.band, 2);
  // Without --band the first band is meant; bands count from 1, and UsageErrors has 0 refused.
  EXPECT_EQ(Parse({"--info", "g.nc"}).options.request.band, 1);
}

// A grid of a file of several: --variable NAME or FILE?NAME (as GMT writes it), for a run
// and for --info; a name with '?' that is a file as it stands is that file.
TEST(CliOptions, VariableByOptionOrByName) {
  struct Case {
    std::vector<std::string_view> args;
    const char* file;  // the grid or --info file
    const char* variable;
  };
  // A question mark splits off a variable only when a name follows it within the last path
  // component. In why?/two.nc it belongs to a directory and in two.nc? nothing follows, so both
  // names stay whole with an empty variable. Giving the same variable both ways is accepted;
  // UsageErrors holds the case where the two disagree.
  const Case cases[] = {
      {{"--grid", "two.nc", "--variable", "z"}, "two.nc", "z"},
      {{"--grid", "two.nc?z"}, "two.nc", "z"},
      {{"--grid", "two.nc?z", "--variable=z"}, "two.nc", "z"},
      {{"--grid", "dir.d/two.nc?err"}, "dir.d/two.nc", "err"},
      {{"--grid", "two.nc"}, "two.nc", ""},
      {{"--grid", "why?/two.nc"}, "why?/two.nc", ""},
      {{"--grid", "two.nc?"}, "two.nc?", ""},
      {{"--info", "two.nc?w"}, "two.nc", "w"},
      {{"--info", "two.nc", "--variable", "w", "--band", "2"}, "two.nc", "w"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ParsedOptions parsed = Parse(c.args);
    ASSERT_TRUE(parsed.Ok()) << parsed.error;
    const RunRequest& request = parsed.options.request;
    // A row may be a run or an --info request, and the file lands in a different field for each.
    EXPECT_EQ(parsed.options.info.empty() ? request.gridName : parsed.options.info, c.file);
    EXPECT_EQ(request.variable, c.variable);
  }
  // The output name comes from the file, not from the grid's name.
  EXPECT_EQ(Parse({"--grid", "two.nc?z"}).options.request.outName, "two_airy_depth.dat");
}

// --north-up is off unless asked for and goes with grid output. The last check shows that the grid
// may come from the extension alone: --out r.tif chooses GeoTIFF, so no --format is needed.
TEST(CliOptions, FlagsAndInformation) {
  EXPECT_TRUE(Parse({"--help"}).options.help);
  EXPECT_TRUE(Parse({"--version"}).options.version);
  EXPECT_TRUE(Parse({"--grid", "g", "--quiet"}).options.quiet);
  EXPECT_FALSE(Parse({"--grid", "g.grd", "--format", "netcdf"}).options.request.northUp);
  EXPECT_TRUE(
      Parse({"--grid", "g.grd", "--format", "netcdf", "--north-up"}).options.request.northUp);
  EXPECT_TRUE(Parse({"--grid", "g.grd", "--out", "r.tif", "--north-up"}).options.request.northUp);
}

TEST(CliOptions, UsageErrors) {
  // Each row must be refused; the wording is left to later tests. The empty row is a command line
  // with no words. Format names are case-sensitive, so GeoTIFF fails although the extension .TIFF
  // is accepted. A region needs exactly four values with each minimum below its maximum, and
  // --border needs a region. Flags take no value, so --quiet=yes fails. The rows with --out - are
  // compiled only where PALVICK_GDAL_WRITERS is set, and try both option orders because the check
  // must not depend on which comes first.
  const std::vector<std::vector<std::string_view>> cases = {
      {},
      {"--points", "a", "--grid", "b"},
      {"--grid"},
      {"--points", "a", "--format", "grid"},
      {"--points", "a", "--format", "geotiff"},
      {"--grid", "a", "--format", "GeoTIFF"},
      {"--grid", "a", "--format"},
#if PALVICK_GDAL_WRITERS
      {"--grid", "a", "--format", "netcdf", "--out", "-"},
      {"--grid", "a", "--out", "-", "--format", "geotiff"},
#endif
      {"--grid", "a", "--format", "xyz"},
      {"--grid", "a", "--depth-type", "km"},
      {"--grid", "a", "--region", "1/2/3"},
      {"--grid", "a", "--region", "1/2/3/4/5"},
      {"--grid", "a", "--region", "1.5/2/3/4"},  // comma locale below
      {"--grid", "a", "--region", "5/2/3/4"},
      {"--grid", "a", "--border", "2"},
      {"--grid", "a", "--region", "1/2/3/4", "--border", "-1"},
      {"--grid", "a", "--region", "1/2/3/4", "--border", "2x"},
      {"--points", "a", "--region", "1/2/3/4"},
      {"--grid", "a", "extra"},
      {"--grid", "a", "--colour"},
      {"--grid", "a", "--quiet=yes"},
      {"--grid", "a", "--north-up=yes", "--format", "grid"},
      {"--grid", "a", "--north-up"},  // a table
      {"--grid", "a", "--north-up", "--format", "text"},
      {"--points", "a", "--north-up"},
      {"--info", "a", "--north-up"},
      {"--grid", "a", "--band", "0"},
      {"--grid", "a", "--band", "1.5"},
      {"--points", "a", "--band", "2"},
      {"--info"},
      {"--info", "a", "--grid", "b"},
      {"--info", "a", "--out", "b"},
      {"--info", "a", "--band", "-1"},
      {"--grid", "a", "--variable"},
      {"--grid", "a", "--variable="},
      {"--grid", "a?z", "--variable", "w"},
      {"--points", "a", "--variable", "z"},
  };
  for (const auto& args : cases) {
    // The comma separator is what makes the region 1.5/2/3/4 a fault. No other row depends on it
    // for its refusal.
    const ParsedOptions parsed = Parse(args, ',');
    EXPECT_FALSE(parsed.Ok()) << ::testing::PrintToString(args);
  }
}

}  // namespace
}  // namespace palvick::cli

namespace palvick::cli {
namespace {

// The model's options: what they set, the names they derive, and what they refuse.
TEST(CliOptions, ModelOptions) {
  // One table serves both outcomes, so a row fills either the error or the output name.
  struct Case {
    std::vector<std::string_view> args;
    std::string error;    // empty: parsed
    std::string outName;  // when parsed
  };
  // Grid names carry the model and the quantity, with hyphens turned into underscores: pratt with
  // density-contrast gives t_pratt_density_contrast. Without --quantity flexure takes root and
  // pratt takes density. Table names leave the quantity out, hence t_pratt.dat, and a correction
  // at points is still written to p_airy_depth.dat. --ice takes a grid file or a plain number such
  // as 300. Model, quantity and method words are case-sensitive, as is auto for --terms.
  const Case cases[] = {
      {{"--grid", "t.nc", "--model", "flexure", "--te", "25", "--format", "netcdf"}, "", "t_flexure_root.nc"},
      {{"--grid", "t.nc", "--model", "flexure", "--quantity", "depth", "--format", "geotiff"}, "", "t_flexure_depth.tif"},
      {{"--grid", "t.nc", "--model", "pratt", "--format", "surfer6"}, "", "t_pratt_density_surfer6.grd"},
      {{"--grid", "t.nc", "--model", "pratt", "--quantity", "density-contrast", "--format", "surfer6"}, "", "t_pratt_density_contrast_surfer6.grd"},
      {{"--grid", "t.nc", "--ice", "ice.nc", "--quantity", "ret", "--format", "netcdf"}, "", "t_airy_ret.nc"},
      {{"--grid", "t.nc", "--ice", "300", "--format", "netcdf"}, "", "t_airy_depth_mas.nc"},
      {{"--grid", "t.nc", "--model", "pratt"}, "", "t_pratt.dat"},
      {{"--grid", "t.nc", "--model", "airy", "--mask", "m.nc", "--resample"}, "", "t_airy_depth.dat"},
      {{"--grid", "t.nc", "--model", "Pratt"}, "--model must be airy, pratt or flexure", ""},
      {{"--grid", "t.nc", "--quantity", "moho"}, "--quantity must be one of root, depth, ret, density, density-contrast, correction, residual (a model's) or te, te-error, load-ratio (a Te map's)", ""},
      {{"--grid", "t.nc", "--model", "pratt", "--quantity", "root"}, "The Pratt model computes density, density-contrast, not root", ""},
      {{"--grid", "t.nc", "--sediments", "s.nc"}, "--sediments needs --sediment-density", ""},
      {{"--points", "p.txt", "--model", "flexure"}, "The Flexure model needs a grid", ""},
      {{"--grid", "t.nc", "--model", "flexure", "--padding", "wrap"}, "--padding must be one of none|zero|mean|edge|mirror|symmetric", ""},
      {{"--grid", "t.nc", "--resample=yes"}, "option --resample takes no value", ""},
      {{"--grid", "t.nc", "--quantity", "correction", "--format", "netcdf"}, "", "t_airy_correction.nc"},
      {{"--grid", "t.nc", "--model", "flexure", "--quantity", "residual", "--bouguer", "b.nc", "--format", "netcdf"}, "", "t_flexure_residual.nc"},
      {{"--grid", "t.nc", "--quantity", "residual"}, "The isostatic residual needs the Bouguer anomaly (--bouguer)", ""},
      {{"--points", "p.txt", "--quantity", "correction", "--topography", "t.nc", "--terms", "6"}, "", "p_airy_depth.dat"},
      {{"--points", "p.txt", "--quantity", "correction"}, "The isostatic correction at points needs the grid its masses are computed on (--topography)", ""},
      {{"--points", "p.txt", "--topography", "t.nc"}, "--topography serves the isostatic correction at points (--quantity correction or residual)", ""},
      {{"--grid", "t.nc", "--quantity", "correction", "--terms", "11"}, "--terms must be auto or a whole number from 1 to 10", ""},
      {{"--grid", "t.nc", "--quantity", "correction", "--terms", "auto", "--format", "netcdf"}, "", "t_airy_correction.nc"},
      {{"--grid", "t.nc", "--quantity", "correction", "--terms", "Auto"}, "--terms must be auto or a whole number from 1 to 10", ""},
      {{"--grid", "t.nc", "--quantity", "correction", "--method", "parker"}, "--method must be fft or prisms", ""},
      {{"--grid", "t.nc", "--model", "flexure", "--memory", "512M", "--format", "netcdf"}, "", "t_flexure_root.nc"},
      {{"--grid", "t.nc", "--model", "flexure", "--memory", "2 GB"}, "--memory must be a size such as 512M or 2G", ""},
  };
  for (const Case& c : cases) {
    const ParsedOptions parsed = Parse(c.args);
    // The texts are compared in full, and a row meant to parse expects an empty one, so a wrongly
    // refused row fails here too.
    EXPECT_EQ(parsed.error, c.error) << c.args[3];
    if (parsed.Ok()) {
      EXPECT_EQ(parsed.options.request.outName, c.outName);
    }
  }
  // The thickness stays text like the other settings, comma included. --quantity depth also sets
  // the older depthType field, and choosing flexure must stop the request from counting as plain
  // Airy.
  const ParsedOptions parsed =
      Parse({"--grid", "t.nc", "--model", "flexure", "--te", "12,5", "--quantity", "depth"}, ',');
  ASSERT_TRUE(parsed.Ok()) << parsed.error;
  EXPECT_EQ(parsed.options.request.flexure.te, "12,5");
  EXPECT_EQ(parsed.options.request.depthType, DepthType::kDepth);
  EXPECT_FALSE(parsed.options.request.model.IsPlainAiry());
}

}  // namespace
}  // namespace palvick::cli

namespace palvick::cli {
namespace {

// Nothing given is ignored: an option that does not apply to the run is refused naming why.
TEST(CliOptions, OptionsThatDoNotApplyAreRefused) {
  struct Case {
    std::vector<std::string_view> args;
    std::string error;  // empty: parsed
  };
  // The same option can be refused for different reasons, so the text must match the rest of the
  // line. --padding zero fails for the Airy correction, which takes none or mean, yet passes once
  // --model flexure is given. With prisms even none is refused, because they pad nothing. At
  // stations --tolerance needs an explicit --method fft, while ModelOptions shows --terms accepted
  // there without it. The closing rows guard against refusing too much.
  const Case cases[] = {
      {{"--grid", "t.nc", "--te", "10"}, "--te needs --model flexure: only the elastic plate has it"},
      {{"--grid", "t.nc", "--model", "pratt", "--young", "7e10"},
       "--young needs --model flexure or --estimate-te: only the elastic plate has it"},
      {{"--grid", "t.nc", "--padding", "none"},
       "--padding needs --model flexure or --quantity correction or residual: a local model "
       "has no spectrum"},
      {{"--grid", "t.nc", "--quantity", "correction", "--padding", "zero"},
       "--padding zero is flexure's only: the correction by the series takes none or mean"},
      {{"--grid", "t.nc", "--quantity", "correction", "--method", "prisms", "--padding", "none"},
       "--padding does not apply to --method prisms: the prisms pad nothing"},
      {{"--points", "p.txt", "--quantity", "correction", "--topography", "t.nc", "--padding",
        "none"},
       "--padding needs --grid input: the series at stations takes the margin of mean values"},
      {{"--grid", "t.nc", "--tolerance", "0.1"},
       "--tolerance needs --quantity correction or residual"},
      {{"--grid", "t.nc", "--quantity", "correction", "--method", "prisms", "--tolerance", "0.1"},
       "--tolerance does not apply to --method prisms: the prisms sum no series"},
      {{"--points", "p.txt", "--quantity", "correction", "--topography", "t.nc", "--tolerance",
        "0.1"},
       "--tolerance needs --method fft at stations: without it, up to a few thousand stations "
       "take the prisms, which sum no series"},
      {{"--grid", "t.nc", "--quantity", "correction", "--tolerance", "0"},
       "--tolerance must be a positive number of mGal"},
      {{"--grid", "t.nc", "--quantity", "correction", "--tolerance", "-0.5"},
       "--tolerance must be a positive number of mGal"},
      {{"--grid", "t.nc", "--quantity", "correction", "--tolerance", "inf"},
       "--tolerance must be a positive number of mGal"},
      {{"--grid", "t.nc", "--quantity", "correction", "--tolerance", "fine"},
       "--tolerance must be a positive number of mGal"},
      {{"--grid", "t.nc", "--quantity", "correction", "--method", "prisms", "--terms", "6"},
       "--terms does not apply to --method prisms: the prisms sum no series"},
      {{"--grid", "t.nc", "--terms", "6"}, "--terms needs --quantity correction or residual"},
      {{"--grid", "t.nc", "--method", "fft"}, "--method needs --quantity correction or residual"},
      {{"--grid", "t.nc", "--quantity", "correction", "--bouguer", "b.nc"},
       "--bouguer needs --quantity residual: the residual is the Bouguer anomaly less the "
       "correction"},
      {{"--grid", "t.nc", "--bouguer", "b.nc"},
       "--bouguer needs --quantity residual: the residual is the Bouguer anomaly less the "
       "correction"},
      {{"--grid", "t.nc", "--observation-height", "100"},
       "--observation-height needs --quantity correction or residual"},
      {{"--points", "p.txt", "--quantity", "correction", "--topography", "t.nc",
        "--observation-height", "100"},
       "--observation-height needs --grid input: stations are at their own heights"},
      {{"--grid", "t.nc", "--memory", "1G"},
       "--memory needs --model flexure or --quantity correction or residual: a local model "
       "computes column by column"},
      {{"--grid", "t.nc", "--ice-density", "0.9"}, "--ice-density needs --ice"},
      {{"--grid", "t.nc", "--sediment-density", "2.2"}, "--sediment-density needs --sediments"},
      {{"--points", "p.txt", "--mask", "m.nc"}, "--mask needs --grid input"},
      {{"--grid", "t.nc", "--quantity", "correction", "--topography", "t.nc"},
       "--topography needs --points input: a grid run computes the masses on its own grid"},
      // Where they apply they are taken.
      {{"--grid", "t.nc", "--model", "flexure", "--te", "10", "--padding", "none", "--memory", "1G"}, ""},
      {{"--grid", "t.nc", "--quantity", "residual", "--bouguer", "b.nc", "--terms", "6",
        "--method", "fft", "--observation-height", "100"}, ""},
      {{"--grid", "t.nc", "--quantity", "correction", "--method", "prisms"}, ""},
      {{"--grid", "t.nc", "--quantity", "correction", "--padding", "none", "--tolerance", "1"}, ""},
      {{"--grid", "t.nc", "--model", "flexure", "--quantity", "correction", "--padding", "zero"}, ""},
      {{"--points", "p.txt", "--quantity", "correction", "--topography", "t.nc", "--method", "fft",
        "--tolerance", "0.5"}, ""},
      {{"--grid", "t.nc", "--ice", "100", "--ice-density", "0.9"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(Parse(c.args).error, c.error);
  }
}

// The window's plausibility checks: refused with the reason unless --force insists.
TEST(CliOptions, SlipsOfUnitsNeedForce) {
  // The word is the part of the command line at fault, given as option and value with a space
  // between them, even when they were typed with an equals sign as in --delrho=340.
  struct Case {
    std::vector<std::string_view> args;
    std::string error;
    std::string word;
  };
  // These values are well-formed numbers, so only their size or sign gives them away: 2670 as a
  // density, 10000 as a thickness in kilometres, 30000 as a depth that should be negative. The
  // last row shows that the number is read with the separator in force and quoted back as typed.
  const Case cases[] = {
      {{"--grid", "t.nc", "--rho", "2670"},
       "--rho 2670 g/cm\u00b3 looks like kg/m\u00b3; Palvick takes g/cm\u00b3", "--rho 2670"},
      {{"--grid", "t.nc", "--delrho=340"},
       "--delrho 340 g/cm\u00b3 looks like kg/m\u00b3; Palvick takes g/cm\u00b3", "--delrho 340"},
      {{"--grid", "t.nc", "--model", "flexure", "--te", "10000"},
       "--te 10000 km looks like metres; kilometres are expected", "--te 10000"},
      {{"--grid", "t.nc", "--depth", "30000"},
       "--depth 30000 m lies above sea level; depths below it are negative", "--depth 30000"},
      {{"--grid", "t.nc", "--rho", "2670,5"}, "--rho 2670,5 g/cm\u00b3 looks like kg/m\u00b3; "
       "Palvick takes g/cm\u00b3", "--rho 2670,5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ParsedOptions parsed = Parse(c.args, ',');
    EXPECT_EQ(parsed.error, c.error);
    EXPECT_EQ(parsed.word, c.word);
    EXPECT_NE(parsed.hint.find("--force"), std::string::npos) << parsed.hint;
    // A copy, because the case is const; the same words with --force added must then parse.
    std::vector<std::string_view> forced = c.args;
    forced.push_back("--force");
    parsed = Parse(forced, ',');
    EXPECT_TRUE(parsed.Ok()) << parsed.error;
  }
  // Here --force stands before the value it excuses, so its position does not matter. It lifts the
  // refusal without converting anything: the request keeps 2670.
  const ParsedOptions forced = Parse({"--grid", "t.nc", "--force", "--rho", "2670"});
  ASSERT_TRUE(forced.Ok()) << forced.error;
  EXPECT_EQ(forced.options.request.rhoText, "2670");
}

TEST(CliOptions, UsageErrorsNameTheWordAndANearMiss) {
  struct Case {
    std::vector<std::string_view> args;
    std::string error;
    std::string word;
    std::string hint;
  };
  // The hint suggests an option only when one is close to the word typed: --tee is near --te,
  // while --colour is near none and gets the general line. For an unknown option the word is the
  // argument as typed, --quantiy=root with its value, although the error names just the option.
  // For a bad value it is option and value together, --terms x.
  const Case cases[] = {
      {{"--grid", "t.nc", "--tee", "10"}, "unknown option --tee", "--tee",
       "did you mean --te? palvick-cli --help for the rest"},
      {{"--grid", "t.nc", "--quantiy=root"}, "unknown option --quantiy", "--quantiy=root",
       "did you mean --quantity? palvick-cli --help for the rest"},
      {{"--grid", "t.nc", "--colour"}, "unknown option --colour", "--colour",
       "palvick-cli --help for the rest"},
      {{"--grid", "t.nc", "extra"}, "unknown argument extra", "extra",
       "palvick-cli --help for the rest"},
      {{"--grid", "t.nc", "--terms", "x", "--quantity", "correction"},
       "--terms must be auto or a whole number from 1 to 10", "--terms x", "palvick-cli --help for the rest"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ParsedOptions parsed = Parse(c.args);
    EXPECT_EQ(parsed.error, c.error);
    EXPECT_EQ(parsed.word, c.word);
    EXPECT_EQ(parsed.hint, c.hint);
  }
}

// --help is made from the table: every option is in it with its value form and default,
// and no default is in it that the table does not give.
TEST(CliOptions, HelpShowsTheTable) {
  // The help with each description unwrapped: one line an option.
  const std::string_view usage = UsageText();
  // A wrapped description continues on a new line indented by 24 spaces. Changing that indent in
  // the help means changing it here, or the descriptions stay broken and are not found below.
  const std::string continuation = "\n" + std::string(24, ' ');
  std::string help;
  for (std::size_t k = 0; k < usage.size(); ++k) {
    // Near the end of the text substr returns fewer characters, which simply compare unequal.
    if (usage.substr(k, continuation.size()) == continuation) {
      help.push_back(' ');
      // One less than the length, since the loop adds the last step itself: the newline and 24
      // spaces make 25 characters, so k moves by 24 here and by 1 in the loop header.
      k += continuation.size() - 1;
    } else {
      help.push_back(usage[k]);
    }
  }
  // Counts the defaults the help prints, wherever they stand. Compared at the end with the rows
  // that have one, it exposes a default written by hand into a description or heading, which the
  // check of each row would not notice.
  std::size_t defaults = 0;
  for (std::size_t at = help.find("(default "); at != std::string::npos;
       at = help.find("(default ", at + 1)) {
    ++defaults;
  }
  std::size_t rowsWithDefault = 0;
  for (const Option& option : Options()) {
    SCOPED_TRACE(std::string(option.name));
    // The newline and two spaces tie the match to the start of an entry, so a mention of the
    // option inside another description does not count. The space added in the search below keeps
    // a name from matching a longer one that begins with it.
    std::string head = "\n  " + std::string(option.name);
    if (option.TakesValue()) {
      head.append(" ").append(option.valueForm);
    }
    const std::size_t at = help.find(head + " ");
    // Must stop the test on failure, because substr throws when its start is npos.
    ASSERT_NE(at, std::string::npos);
    // The entry begins with the newline that head matched, so the search for its end starts one
    // character later. If the last entry has no newline after it, the length becomes very large
    // and substr cuts it at the end of the text.
    const std::string entry = help.substr(at, help.find('\n', at + 1) - at);
    EXPECT_NE(entry.find(std::string(option.help)), std::string::npos) << entry;
    if (!option.defaultText.empty()) {
      ++rowsWithDefault;
      EXPECT_NE(entry.find("(default " + std::string(option.defaultText) + ")"), std::string::npos)
          << entry;
    }
    if (!option.unit.empty()) {
      EXPECT_NE(entry.find(std::string(option.unit)), std::string::npos) << entry;
    }
  }
  // Each row with a default was found with its exact text above, so equal totals leave no room for
  // an extra one.
  EXPECT_EQ(defaults, rowsWithDefault);
}

}  // namespace
}  // namespace palvick::cli

