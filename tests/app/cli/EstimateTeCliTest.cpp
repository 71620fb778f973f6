// The estimate of Te through the built command line, on synthetic grids of a plate of known
// Te written by the test: the line on standard output, the table and plot beside it, a
// map in every grid format read back, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "formats/GridDetection.h"
#include "formats/GridValues.h"
#include "formats/OutputFormats.h"
#include "tests/models/estimation/SyntheticPlate.h"
#include "tests/support/Cli.h"
#include "tests/support/GridFiles.h"
#include "tests/support/TestFiles.h"

namespace palvick::testing {
namespace {

constexpr double kTe = 10000.0;  // m
constexpr std::size_t kNodes = 128;
constexpr double kSpacing = 4000.0;

// The reference plate's constants, as the synthetic grids were made with them; the option
// table's defaults are Palvick's models' own.
const std::vector<std::string> kReferencePlate = {
    "--rho", "2.7", "--delrho", "0.5", "--depth", "-35000", "--gravity-acceleration", "9.81"};

Surfer6Grid SurferOf(const spectral::PlanarGrid& grid, double shift, double xmin) {
  Surfer6Grid surfer;
  surfer.nx = static_cast<std::int16_t>(grid.nx);
  surfer.ny = static_cast<std::int16_t>(grid.ny);
  surfer.xlo = xmin;
  surfer.xhi = xmin + (grid.nx - 1) * grid.dx;
  surfer.ylo = 4000000.0;
  surfer.yhi = surfer.ylo + (grid.ny - 1) * grid.dy;
  for (const double v : grid.values) surfer.values.push_back(static_cast<float>(v + shift));
  return surfer;
}

struct Estimate {
  double te = 0.0;  // km
  double error = 0.0;
  double loadRatio = 0.0;
};

// "Te 9.8 km ± 0.4 km, load ratio F 0.47" and nothing else on standard output: read, then
// written again the same way, it must be the same text.
std::optional<Estimate> ReadLine(const std::string& out) {
  Estimate e;
  if (std::sscanf(out.c_str(), "Te %lf km \u00b1 %lf km, load ratio F %lf", &e.te, &e.error,
                  &e.loadRatio) != 3) {
    return std::nullopt;
  }
  char again[128];
  std::snprintf(again, sizeof again, "Te %.1f km \u00b1 %.1f km, load ratio F %.2f\n", e.te,
                e.error, e.loadRatio);
  return out == again ? std::optional<Estimate>(e) : std::nullopt;
}

std::vector<std::string> Args(std::vector<std::string> args, bool reference = true) {
  if (reference) args.insert(args.end(), kReferencePlate.begin(), kReferencePlate.end());
  return args;
}

class CliEstimateTe : public ::testing::Test {
 protected:
  // The grids once for every case: 128 x 128 nodes at 4 km, Te 10 km, F 0.5, the
  // topography raised 10 km so that it is all land (its rock-equivalent heights are the
  // heights).
  static void SetUpTestSuite() {
    estimation::testing::SyntheticCase c;
    c.te = kTe;
    c.nodes = kNodes;
    c.spacing = kSpacing;
    const auto grids = estimation::testing::MakeSynthetic(c);
    dir_ = new TempDir;
    WriteSurfer6Grid(dir_->File("topo.grd"), SurferOf(grids.topography, 10000.0, 500000.0));
    WriteSurfer6Grid(dir_->File("bouguer.grd"), SurferOf(grids.bouguer, 0.0, 500000.0));
    // The same heights about sea level: about half of them sea.
    WriteSurfer6Grid(dir_->File("sea.grd"), SurferOf(grids.topography, 0.0, 500000.0));
    // The anomaly on nodes half a spacing east.
    WriteSurfer6Grid(dir_->File("shifted.grd"),
                     SurferOf(grids.bouguer, 0.0, 500000.0 + 0.5 * kSpacing));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  static std::string File(const std::string& name) { return dir_->File(name); }
  static ProcessResult Run(std::vector<std::string> args) {
    return RunCli(std::move(args), InFolder(dir_->Path()));
  }

  static TempDir* dir_;
};

TempDir* CliEstimateTe::dir_ = nullptr;

bool HasNote(const std::string& err, const std::string& start) {
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(start, 0) == 0) return true;
  }
  return false;
}

// The whole grid: one line on standard output, the notes of the limits on standard error,
// the table at the derived name and its plot beside it; no final message of the Airy run.
TEST_F(CliEstimateTe, EstimatesTheWholeGridOnOneLine) {
  const ProcessResult run = Run(Args({"--estimate-te", "--grid", "topo.grd", "--bouguer",
                                      "bouguer.grd"}));
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::optional<Estimate> estimate = ReadLine(run.out);
  ASSERT_TRUE(estimate) << run.out;
  EXPECT_NEAR(estimate->te / (kTe / 1000.0), 1.0, 0.15) << run.out;
  EXPECT_GT(estimate->error, 0.0);
  EXPECT_NEAR(estimate->loadRatio, 0.5, 0.2);
  EXPECT_TRUE(HasNote(run.err, "Fitted band: wavelengths ")) << run.err;
  EXPECT_TRUE(HasNote(run.err, "Transition wavelength (predicted coherence 0.5): ")) << run.err;
  EXPECT_TRUE(HasNote(run.err, "Te resolvable by this window: ")) << run.err;
  EXPECT_TRUE(HasNote(run.err, "Coherence table ")) << run.err;
  EXPECT_EQ(run.err.find(kFinalLine), std::string::npos) << run.err;

  const std::string table = ReadFile(File("topo_te_coherence.dat"));
  std::istringstream rows(table);
  std::string header;
  std::getline(rows, header);
  EXPECT_EQ(header, "wavelength_km observed predicted error fitted");
  int fitted = 0;
  double wavelength = 0.0, observed = 0.0, predicted = 0.0, error = 0.0, longest = 0.0;
  for (std::string inBand; rows >> wavelength >> observed >> predicted >> error >> inBand;) {
    longest = std::max(longest, wavelength);
    EXPECT_GE(predicted, 0.0);
    EXPECT_LE(predicted, 1.0);
    fitted += inBand == "yes";
  }
  EXPECT_GT(fitted, 5);
  // The first annulus, one fundamental wide, is the longest: within the window's side.
  EXPECT_GT(longest, 0.5 * kNodes * kSpacing / 1000.0);
  EXPECT_LE(longest, kNodes * kSpacing / 1000.0);

  const std::vector<std::uint8_t> png = ReadBytes(File("topo_te_coherence.png"));
  const std::vector<std::uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  ASSERT_GT(png.size(), 100u);
  EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png.begin()));
}

// --out names the table, and the plot takes its name with .png; --quiet leaves the line
// alone.
TEST_F(CliEstimateTe, WritesThePlotBesideTheNamedTable) {
  const ProcessResult run = Run(Args({"--estimate-te", "--grid", "topo.grd", "--bouguer",
                                      "bouguer.grd", "--out", "curve.txt", "--quiet"}));
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_TRUE(ReadLine(run.out)) << run.out;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadFile(File("curve.txt")).rfind("wavelength_km ", 0), 0u);
  EXPECT_FALSE(ReadBytes(File("curve.png")).empty());
}

// The plate's constants reach the fit: the coherence fixes the rigidity D = E Te^3 /
// (12 (1 - nu^2)), so twice Young's modulus gives Te / 2^(1/3) for the same data.
TEST_F(CliEstimateTe, FitsTheRigidityOfThePlateGiven) {
  const ProcessResult once = Run(Args({"--estimate-te", "--grid", "topo.grd", "--bouguer",
                                       "bouguer.grd", "--out", "e1.dat"}));
  const ProcessResult twice = Run(Args({"--estimate-te", "--grid", "topo.grd", "--bouguer",
                                        "bouguer.grd", "--out", "e2.dat", "--young", "1.4e11"}));
  ASSERT_EQ(once.exitStatus, 0) << once.err;
  ASSERT_EQ(twice.exitStatus, 0) << twice.err;
  const auto a = ReadLine(once.out), b = ReadLine(twice.out);
  ASSERT_TRUE(a && b) << once.out << twice.out;
  EXPECT_NEAR(b->te / a->te, std::pow(0.5, 1.0 / 3.0), 0.02);
  // The table's defaults are the models' (rho 2.67, delrho 0.34, depth -30000, g
  // 9.806199203), not the reference plate's: the estimate moves with them.
  const ProcessResult defaults = Run(Args({"--estimate-te", "--grid", "topo.grd", "--bouguer",
                                           "bouguer.grd", "--out", "e3.dat"},
                                          false));
  ASSERT_EQ(defaults.exitStatus, 0) << defaults.err;
  const auto c = ReadLine(defaults.out);
  ASSERT_TRUE(c) << defaults.out;
  EXPECT_NE(c->te, a->te);
}

// The rock-equivalent topography takes the sea at --water-density, as the models do: a
// denser sea gives another estimate of heights half under it, none of an all-land grid.
TEST_F(CliEstimateTe, TakesTheSeaAtTheWaterDensityGiven) {
  const auto estimate = [](const std::string& grid, const std::string& water) {
    const ProcessResult run =
        Run(Args({"--estimate-te", "--grid", grid, "--bouguer", "bouguer.grd", "--out",
                  "w.dat", "--water-density", water}));
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    return run.out;
  };
  EXPECT_NE(estimate("sea.grd", "1.027"), estimate("sea.grd", "2.0"));
  EXPECT_EQ(estimate("topo.grd", "1.027"), estimate("topo.grd", "2.0"));
}

// A map of each quantity in every grid format, read back: nodes at the windows' centres
// (256 km windows every 64 km: 5 x 5), Te and its error in km, F a fraction.
TEST_F(CliEstimateTe, WritesTheMapInEveryGridFormat) {
  for (const OutputFormat& format : ResultGridFormats()) {
    for (const char* quantity : {"te", "te-error", "load-ratio"}) {
      SCOPED_TRACE(std::string(format.name) + " " + quantity);
      const std::string out = std::string("map_") + quantity + std::string(format.extension);
      const ProcessResult run =
          Run(Args({"--estimate-te", "--grid", "topo.grd", "--bouguer", "bouguer.grd",
                    "--window", "256", "--step", "64", "--quantity", quantity, "--format",
                    std::string(format.name), "--out", out}));
      ASSERT_EQ(run.exitStatus, 0) << run.err;
      EXPECT_TRUE(run.out.empty()) << run.out;
      EXPECT_TRUE(HasNote(run.err, "25 windows of 256 km")) << run.err;
      RecordedMessages messages;
      GridOpenOptions plain;
      plain.lengths = false;
      const auto back = OpenGridSource(File(out), messages, plain);
      ASSERT_TRUE(back) << (messages.texts.empty() ? "" : messages.texts.back());
      const GridGeometry& g = back->Geometry();
      EXPECT_EQ(g.ncol, 5u);
      EXPECT_EQ(g.nrow, 5u);
      EXPECT_NEAR(g.dx, 64000.0, 1e-6);
      EXPECT_NEAR(g.xmin, 500000.0 + 0.5 * 63 * kSpacing, 1e-3);
      std::vector<float> values(25);
      ASSERT_EQ(back->ReadRows(0, 5, {}, values, nullptr), BandRead::kComplete);
      int vouched = 0;
      for (const float v : values) {
        if (IsBlankValue(v) || std::isnan(v)) continue;
        ++vouched;
        if (std::string(quantity) == "te") {
          EXPECT_GT(v, 5.0);  // km, not metres
          EXPECT_LT(v, 25.0);
        } else if (std::string(quantity) == "te-error") {
          EXPECT_GE(v, 0.0);
          EXPECT_LT(v, 10.0);
        } else {
          EXPECT_GE(v, 0.0);
          EXPECT_LE(v, 1.0);
        }
      }
      EXPECT_GT(vouched, 12);
    }
  }
}

// What a map's file keeps of its making, as every result grid does: the netCDF variable
// and the coordinate system asked for.
TEST_F(CliEstimateTe, WritesTheMapsVariableAndCoordinateSystem) {
  if (FindOutputFormat("netcdf") == nullptr) {
    GTEST_SKIP() << "no netCDF writer in this build";
  }
  const ProcessResult run = Run(Args({"--estimate-te", "--grid", "topo.grd", "--bouguer",
                                      "bouguer.grd", "--window", "256", "--step", "128",
                                      "--out", "utm.nc", "--variable-name", "te", "--crs",
                                      "EPSG:32633"}));
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  RecordedMessages messages;
  GridOpenOptions te;
  te.lengths = false;
  te.variable = "te";
  const auto back = OpenGridSource(File("utm.nc"), messages, te);
  ASSERT_TRUE(back) << (messages.texts.empty() ? "" : messages.texts.back());
  EXPECT_NE(back->Geometry().coordinateSystem.find("UTM zone 33N"), std::string::npos)
      << back->Geometry().coordinateSystem;
  EXPECT_EQ(back->Geometry().ncol, 3u);
}

// Without --format or --out a map is the default grid format at a derived name.
TEST_F(CliEstimateTe, DerivesTheMapsName) {
  const ProcessResult run = Run(Args({"--estimate-te", "--grid", "topo.grd", "--bouguer",
                                      "bouguer.grd", "--window", "256", "--step", "128",
                                      "--quantity", "load-ratio"}));
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_FALSE(ReadBytes(File("topo_te_load_ratio.grd")).empty());
}

// Usage errors (status 2) before anything is read, and the run's own refusals (status 1).
TEST_F(CliEstimateTe, RefusesWhatDoesNotApply) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* told;
  };
  const std::vector<std::string> base = {"--estimate-te", "--grid", "topo.grd", "--bouguer",
                                         "bouguer.grd"};
  const auto with = [&base](std::vector<std::string> more) {
    std::vector<std::string> args = base;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  const Case cases[] = {
      {{"--estimate-te", "--grid", "topo.grd"}, 2, "--estimate-te needs --bouguer"},
      {{"--estimate-te", "--points", "p.txt", "--bouguer", "bouguer.grd"}, 2,
       "--estimate-te needs --grid input"},
      {{"--grid", "topo.grd", "--window", "256"}, 2, "--window needs --estimate-te"},
      {{"--grid", "topo.grd", "--tapers", "3"}, 2, "--tapers needs --estimate-te"},
      {{"--grid", "topo.grd", "--quantity", "te"}, 2,
       "--quantity te, te-error and load-ratio need --estimate-te --window"},
      {with({"--quantity", "te"}), 2, "need --window: the whole grid's estimate"},
      {with({"--window", "256", "--quantity", "ret"}), 2,
       "--quantity with --estimate-te must be te, te-error or load-ratio"},
      {with({"--step", "64"}), 2, "--step needs --window"},
      {with({"--window", "0"}), 2, "--window must be a length in km, more than 0"},
      {with({"--tapers", "1"}), 2, "--tapers must be a whole number, 2 or more"},
      {with({"--bandwidth", "0.2"}), 2, "--bandwidth must be a number, 0.5 or more"},
      {with({"--model", "flexure"}), 2, "--estimate-te does not apply with --model"},
      {with({"--te", "10"}), 2, "--te does not apply to --estimate-te"},
      {with({"--padding", "none"}), 2, "--padding does not apply to --estimate-te"},
      {with({"--ice", "100"}), 2, "--ice does not apply to --estimate-te"},
      {with({"--mask", "topo.grd"}), 2, "--mask does not apply to --estimate-te"},
      {with({"--terms", "2"}), 2, "--terms does not apply to --estimate-te"},
      {with({"--depth-type", "m"}), 2, "--depth-type does not apply to --estimate-te"},
      {with({"--memory", "1G"}), 2, "--memory does not apply to --estimate-te"},
      {with({"--window", "256", "--format", "text"}), 2, "writes a map: a grid --format"},
      {with({"--format", "surfer6"}), 2, "a grid --format needs --window"},
      {with({"--out", "-"}), 2, "give --out a file name"},
      {with({"--format", "csv"}), 2, "--format text, not csv"},
      {with({"--variable-name", "te"}), 2, "--variable-name names a netCDF result's variable"},
      {{"--grid", "topo.grd", "--young", "1e11"}, 2,
       "--young needs --model flexure or --estimate-te"},
      {with({"--tapers", "6"}), 1, "Cannot estimate Te"},  // K beyond 2 NW - 1
      {with({"--depth", "1000", "--force"}), 1, "needs the Moho below sea level"},
      {{"--estimate-te", "--grid", "topo.grd", "--bouguer", "shifted.grd"}, 1,
       "not on the same nodes"},
      {{"--estimate-te", "--grid", "topo.grd", "--bouguer", "absent.grd"}, 1, "absent.grd"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const ProcessResult run = Run(c.args);
    EXPECT_EQ(run.exitStatus, c.status) << run.err;
    EXPECT_NE(run.err.find(c.told), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
  }
}

// --resample reads an anomaly of other nodes at the topography's: blank where it does not
// reach, which the estimate refuses with the reason rather than guessing.
TEST_F(CliEstimateTe, ResamplesTheAnomalyOntoTheTopography) {
  const ProcessResult same = Run(Args({"--estimate-te", "--grid", "topo.grd", "--bouguer",
                                       "bouguer.grd", "--resample", "--out", "r1.dat"}));
  ASSERT_EQ(same.exitStatus, 0) << same.err;
  const ProcessResult plain = Run(Args({"--estimate-te", "--grid", "topo.grd", "--bouguer",
                                        "bouguer.grd", "--out", "r2.dat"}));
  EXPECT_EQ(same.out, plain.out);
  const ProcessResult shifted = Run(Args({"--estimate-te", "--grid", "topo.grd", "--bouguer",
                                          "shifted.grd", "--resample", "--out", "r3.dat"}));
  EXPECT_EQ(shifted.exitStatus, 1) << shifted.err;
  EXPECT_NE(shifted.err.find("blank nodes"), std::string::npos) << shifted.err;
}

}  // namespace
}  // namespace palvick::testing
