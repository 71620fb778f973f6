// palvick-cli as a script sees it: exit status, stderr and the files it writes, each
// output compared byte for byte with the core's own run of the same request.
#include <gtest/gtest.h>
#include <locale.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/Cli.h"
#include "tests/support/GridFiles.h"
#include "tests/support/TestFiles.h"

namespace palvick::testing {
namespace {

// Runs the command line as a separate process and judges its exit status, its two output streams
// and the files left in a temporary folder. The CliRun fixture writes a small point file and a
// small grid before each test. Where the content of an output matters, CoreOutput first passes the
// same request to RunCore and the test compares the two files. Status 0 means a finished run, 1 a
// run that failed on its settings or input, and 2 options refused as wrong usage. The CliUsage
// tests need no input files and so use no fixture.
constexpr const char* kPoints =
    "Lon Lat Id Height\n"
    "10.5 45.25 P1 1200\n"
    "11;46;\"Deep 2\";-3500.5\n"
    "12\t47\tP3\t0\n";

// Four by three nodes one unit apart: x from 10 to 13 and y from 40 to 42. The region tests count
// on this spacing, and the "region outside" message quotes these limits.
Surfer6Grid SmallGrid() {
  Surfer6Grid grid;
  grid.nx = 4;
  grid.ny = 3;
  grid.xlo = 10.0;
  grid.xhi = 13.0;
  grid.ylo = 40.0;
  grid.yhi = 42.0;
  grid.values = {-4000, -2500, -10, 0, 15, 300, 1250, 2400, 3100, 4200, 800, -200};
  // The header's range has to match the values above, whose lowest is -4000 and highest 4200;
  // change them together.
  grid.zlo = -4000;
  grid.zhi = 4200;
  return grid;
}

class CliRun : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so a test may overwrite points_ or add files
  // without disturbing the others.
  void SetUp() override {
    points_ = dir_.File("points.txt");
    WriteFile(points_, kPoints);
    grid_ = dir_.File("topo.grd");
    WriteSurfer6Grid(grid_, SmallGrid());
  }

  // The core's output for a request, written to its own file.
  std::string CoreOutput(RunRequest request, char decimalSeparator = '.') {
    // The request is a copy, so the new output name does not reach the caller. Each call writes
    // the same file again, which is why the content is returned and not the name.
    request.outName = dir_.File("core.out");
    const std::vector<std::string> messages = RunCore(request, decimalSeparator);
    // EXPECT and not ASSERT, because a fatal assertion can only return from a void function. After
    // a mismatch the test is marked failed but still goes on to read the file.
    EXPECT_EQ(messages, std::vector<std::string>{kFinalMessage});
    return ReadFile(request.outName);
  }

  TempDir dir_;
  // Full paths. Tests that run inside the folder give the bare names points.txt and topo.grd
  // instead.
  std::string points_;
  std::string grid_;
};

TEST_F(CliRun, OutputsEqualTheCoresByteForByte) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    RunRequest request;
  };
  RunRequest points;
  points.inputType = InputType::kPoints;
  // Left at its defaults, which must therefore mean the same as --grid with --format text; the
  // grid requests below change only what differs from it.
  RunRequest nodeTable;
  RunRequest rootGrid;
  rootGrid.outputType = OutputType::kGrid;
  RunRequest depthGrid = rootGrid;
  depthGrid.depthType = DepthType::kDepth;
  RunRequest settings = points;
  settings.depthText = "-25000";
  settings.rhoText = "2.8";
  settings.delrhoText = "-0.5";
  const Case cases[] = {
      {"point table", {"--points", "points.txt"}, points},
      {"node table", {"--grid", "topo.grd", "--format", "text"}, nodeTable},
      {"root grid", {"--grid", "topo.grd", "--format", "grid"}, rootGrid},
      {"depth grid", {"--grid", "topo.grd", "--format", "grid", "--depth-type", "m"}, depthGrid},
      {"settings",
       {"--points", "points.txt", "--depth", "-25000", "--rho", "2.8", "--delrho", "-0.5"},
       settings},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunRequest request = c.request;
    // Both names are set in every case, so the table need not hold paths that are known only once
    // the fixture exists.
    request.dataName = points_;
    request.gridName = grid_;
    const std::string expected = CoreOutput(request);
    // Two empty files would compare equal, so an empty expectation has to stop the test here.
    ASSERT_FALSE(expected.empty());

    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"--out", "cli.out"});
    // The options use bare file names, which resolve only because the command runs inside the
    // fixture's folder.
    const ProcessResult result = RunCli(args, InFolder(dir_.Path()));
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, kFinalLine);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(ReadFile(dir_.File("cli.out")), expected);
  }
}

TEST_F(CliRun, OutputNameIsDerivedFromTheInput) {
  // The input's extension gives way to _airy_depth and .dat, or for a grid to the depth type and
  // .grd: topo.grd becomes topo_airy_depth_mas.grd, or topo_airy_depth_m.grd with --depth-type m.
  // The four names differ, so no case can pass on a file left by another.
  const struct {
    std::vector<std::string> args;
    const char* output;
  } cases[] = {
      {{"--points", "points.txt"}, "points_airy_depth.dat"},
      {{"--grid", "topo.grd"}, "topo_airy_depth.dat"},
      {{"--grid", "topo.grd", "--format", "grid"}, "topo_airy_depth_mas.grd"},
      {{"--grid", "topo.grd", "--format", "grid", "--depth-type", "m"}, "topo_airy_depth_m.grd"},
  };
  for (const auto& c : cases) {
    const ProcessResult result = RunCli(c.args, InFolder(dir_.Path()));
    EXPECT_EQ(result.exitStatus, 0) << c.output << ": " << result.err;
    EXPECT_FALSE(ReadFile(dir_.File(c.output)).empty()) << c.output;
  }
}

TEST_F(CliRun, QuietDropsOnlyTheFinalMessage) {
  const ProcessResult clean =
      RunCli({"--points", points_, "--out", dir_.File("a.dat"), "--quiet"});
  EXPECT_EQ(clean.exitStatus, 0);
  EXPECT_EQ(clean.err, "");

  // The same kind of run with a setting that cannot be read: the error must still reach stderr, or
  // a script using --quiet would see only the status.
  const ProcessResult failed =
      RunCli({"--points", points_, "--out", dir_.File("b.dat"), "--rho", "x", "--quiet"});
  EXPECT_EQ(failed.exitStatus, 1);
  EXPECT_EQ(failed.err, "'x' is not a valid floating point value\n");
}

// --quiet drops the notes too; --verbose cannot go with it.
TEST_F(CliRun, QuietDropsNotesToo) {
  // A region between nodes is told as the nodes it takes: a note.
  const std::vector<std::string> run = {"--grid", grid_, "--region", "10.1/11/40/41",
                                        "--out", dir_.File("r.dat")};
  // The run without --quiet comes first to prove that this region does raise a note; otherwise the
  // empty stderr below would show nothing. The west limit 10.1 falls between the nodes at 10 and
  // 11.
  const ProcessResult told = RunCli(run);
  EXPECT_EQ(told.exitStatus, 0);
  EXPECT_NE(told.err.find("taken to the nodes"), std::string::npos) << told.err;
  std::vector<std::string> quiet = run;
  quiet.push_back("--quiet");
  const ProcessResult silent = RunCli(quiet);
  EXPECT_EQ(silent.exitStatus, 0);
  EXPECT_EQ(silent.err, "");
  // Added to the list that already holds --quiet, so the pair is refused as a usage error, status
  // 2.
  quiet.push_back("--verbose");
  EXPECT_EQ(RunCli(quiet).exitStatus, 2);
}

// --progress writes the progress into a log, whatever stderr is: each phase by name as it
// begins and with its time as it ends (the share and the time left come every few
// seconds, ProgressLinesTest).
TEST_F(CliRun, ProgressIntoALogWithThePhases) {
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> phases;
    const char* final;  // the run's final line: the quantity it wrote, with its unit
  } cases[] = {
      {{"--format", "grid"}, {"Reading", "Writing"}, "Airy depth are calculated and saved"},
      {{"--model", "flexure", "--te", "5", "--format", "surfer6"}, {"Reading", "Flexure", "Writing"},
       "Flexural root [m] is calculated and saved"},
      {{"--quantity", "correction", "--format", "surfer6", "--terms", "2"},
       {"Series term 1 of 2", "Series term 2 of 2", "Writing"},
       "Isostatic correction [mGal] is calculated and saved"},
  };
  // A relief one expansion of the series carries, so that its terms are the phases.
  Surfer6Grid gentle = SmallGrid();
  // Brings the heights down to between -40 and 42. The header's limits are divided by the same 100
  // below to stay in step with them.
  for (float& height : gentle.values) {
    height /= 100.0f;
  }
  gentle.zlo /= 100.0;
  gentle.zhi /= 100.0;
  const std::string gentleGrid = dir_.File("gentle.grd");
  WriteSurfer6Grid(gentleGrid, gentle);
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--grid", gentleGrid, "--out", dir_.File("p.grd"),
                                     "--progress"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The five common arguments fill places 0 to 4, so this is the case's own first option, such
    // as --model. Adding a common argument moves the index.
    SCOPED_TRACE(args[5]);
    const ProcessResult result = RunCli(args);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    // Each search starts where the last match began, so the phases must appear in the listed
    // order, each with its start line before its "done in" line.
    std::size_t at = 0;
    for (const std::string& phase : c.phases) {
      at = result.err.find(phase + "\n", at);
      ASSERT_NE(at, std::string::npos) << phase << " in " << result.err;
      at = result.err.find(phase + ": done in ", at);
      ASSERT_NE(at, std::string::npos) << phase << " in " << result.err;
    }
    // The "s" ends the time of the last phase, so the final message must follow that line directly
    // and nothing may come after it.
    EXPECT_TRUE(result.err.ends_with("s\n" + std::string(c.final) + "\n")) << result.err;
  }
}

// A terminal gets a progress line, cleared before the final message; a pipe gets none.
TEST_F(CliRun, ProgressOnlyOnATerminal) {
  ProcessOptions terminal;
  terminal.stderrIsTerminal = true;
  const ProcessResult shown = RunCli({"--grid", grid_, "--out", dir_.File("t.dat")}, terminal);
  EXPECT_EQ(shown.exitStatus, 0);
  EXPECT_NE(shown.err.find("100.0%"), std::string::npos) << shown.err;
  // The carriage return goes back to the start of the progress line and ESC [K erases it to the
  // end, so the message does not land on leftover text. The line ends in \r\n here, where a pipe
  // gets a plain \n.
  EXPECT_TRUE(shown.err.ends_with("\r\033[KAiry depth are calculated and saved\r\n"))
      << shown.err;

  const ProcessResult piped = RunCli({"--grid", grid_, "--out", dir_.File("p.dat")});
  EXPECT_EQ(piped.err, kFinalLine);
}

TEST_F(CliRun, NumbersFollowTheLocale) {
  // Only asks whether the system has the locale: newlocale returns null if not, and does not
  // switch this process to it. The command gets the locale through its own options below.
  locale_t comma = ::newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
  if (comma == nullptr) {
    GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  }
  ::freelocale(comma);
  WriteFile(points_, "10,5 45,25 P1 1200\n");
  RunRequest request;
  request.inputType = InputType::kPoints;
  request.dataName = points_;
  request.rhoText = "2,7";
  // The command below is given only --rho, so equal files also depend on its default contrast
  // being 0.34.
  request.delrhoText = "0,34";
  const std::string expected = CoreOutput(request, ',');
  // Shows that 10,5 was read as ten and a half and that the table is written with a point even
  // when the input uses commas.
  ASSERT_NE(expected.find("10.500000"), std::string::npos);

  const ProcessResult result =
      RunCli({"--points", points_, "--out", dir_.File("cli.out"), "--rho", "2,7"},
             WithLocale("de_DE.UTF-8"));
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(ReadFile(dir_.File("cli.out")), expected);
}

// A run that ends with a message: status 1, the message as the window shows it (without
// leading line ends), and an earlier output of that name left as it was.
TEST_F(CliRun, FailuresGiveStatusOneAndTheSystemsMessage) {
  WriteFile(dir_.File("garbage.grd"), "neither of the two formats");
  // The missing point file is reported by its full path although the argument is a bare name, so
  // that text is built from dir_. The grid messages repeat the name as it was given.
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"bad setting", {"--points", "points.txt", "--delrho", "0.3x"},
       "'0.3x' is not a valid floating point value\n"},
      {"zero contrast", {"--points", "points.txt", "--delrho", "0"},
       "Floating point division by zero\n"},
      {"missing point file", {"--points", "none.txt"},
       "Cannot open file \"" + dir_.File("none.txt") + "\". No such file or directory\n"},
      {"missing grid", {"--grid", "none.grd"},
       "Error by opening file none.grd\nno such file or directory\n"},
      {"a grid read as points", {"--points", "garbage.grd"}, "No points read from garbage.grd\n"},
      {"unknown format", {"--grid", "garbage.grd"},
       "Unknown grid format - allowed formats are Surfer 6 and 7, Geosoft, netCDF, GeoTIFF "
       "and the other rasters GDAL reads\nError by opening file garbage.grd\n"},
      {"region outside", {"--grid", "topo.grd", "--region", "0/50/0/50"},
       "Required grid is greater then topo.grd: the region lies outside the grid's x "
       "10…13 (x 0…50 asked); y 40…42 (y 0…50 asked)\nError by opening file "
       "topo.grd\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir_.File("kept.out");
    // Written again for each case, so a run that truncates or replaces its output before failing
    // is caught in the case that did it.
    WriteFile(out, "earlier result");
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--out", out});
    const ProcessResult result = RunCli(args, InFolder(dir_.Path()));
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(ReadFile(out), "earlier result");
  }
}

TEST_F(CliRun, RegionLoadsOnlyThatWindow) {
  RunRequest request;
  request.gridName = grid_;
  request.wxmin = 11.0;
  request.wxmax = 12.0;
  request.wymin = 41.0;
  request.wymax = 42.0;
  const std::string expected = CoreOutput(request);
  const ProcessResult result =
      RunCli({"--grid", grid_, "--region", "11/12/41/42", "--out", dir_.File("w.dat")});
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(ReadFile(dir_.File("w.dat")), expected);
  // One header line and four nodes: x 11 and 12 by y 41 and 42, with the limits themselves
  // included. This count keeps the comparison from passing if both sides loaded the whole grid of
  // twelve.
  EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 1 + 4);
}

// A usage error is its reason, the words refused where the reason does not show them, and a
// hint: not the whole help.
TEST(CliUsage, UsageErrorsGiveStatusTwoTheReasonAndAHint) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The inputs named "a" are not created by the test: the options must be refused before a missing
  // file could be reported with status 1. The hint changes with the mistake, offering --te for
  // --tee and --force for a density that looks like kg/m³.
  const Case cases[] = {
      {{}, "palvick-cli: give exactly one of --points and --grid\n"
           "palvick-cli --help for the rest\n"},
      {{"--points", "a", "--format", "grid"},
       "palvick-cli: --format grid needs --grid input\npalvick-cli --help for the rest\n"},
      {{"--grid"}, "palvick-cli: option --grid needs a value\npalvick-cli --help for the rest\n"},
      {{"--grid", "a", "--nonsense"},
       "palvick-cli: unknown option --nonsense\npalvick-cli --help for the rest\n"},
      {{"--grid", "a", "--model", "flexure", "--tee", "10"},
       "palvick-cli: unknown option --tee\ndid you mean --te? palvick-cli --help for the rest\n"},
      {{"--grid", "a", "--terms=11", "--quantity", "correction"},
       "palvick-cli: --terms must be auto or a whole number from 1 to 10 (given: --terms 11)\n"
       "palvick-cli --help for the rest\n"},
      {{"--grid", "a", "--rho", "2670"},
       "palvick-cli: --rho 2670 g/cm\u00b3 looks like kg/m\u00b3; Palvick takes g/cm\u00b3\n"
       "--force runs it as given; palvick-cli --help for the rest\n"},
  };
  for (const Case& c : cases) {
    const ProcessResult result = RunCli(c.args);
    EXPECT_EQ(result.exitStatus, 2) << ::testing::PrintToString(c.args);
    // The whole of stderr is compared, so printing the full help after the reason would fail here.
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
  }
}

TEST(CliUsage, HelpAndVersionGoToStdout) {
  const ProcessResult help = RunCli({"--help"});
  EXPECT_EQ(help.exitStatus, 0);
  // Only the beginning is fixed, which leaves the help's wording and the version number free to
  // change.
  EXPECT_TRUE(help.out.starts_with("Usage: palvick-cli")) << help.out;
  const ProcessResult version = RunCli({"--version"});
  EXPECT_EQ(version.exitStatus, 0);
  EXPECT_TRUE(version.out.starts_with("palvick-cli ")) << version.out;
  EXPECT_EQ(version.err, "");
}

}  // namespace
}  // namespace palvick::testing
