// The correction's own options through the command line: --padding none takes the grid as
// one period of a periodic world, --tolerance sets the bound the series must reach.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "formats/LittleEndian.h"
#include "models/regional/GravityConstants.h"
#include "tests/support/Cli.h"
#include "tests/support/GridFiles.h"
#include "tests/support/TestFiles.h"

namespace palvick::testing {
namespace {

// Land of 500 m mean height with a cosine of two periods across a 286-node grid (not a fast
// transform size: no rounding up could hide a margin), 2 km nodes. Its Airy root (2.67,
// 0.34: 7.853 times the height) is an interface at m = -30 km - 7.853 * 500 m with a cosine
// of A = 1000 m, deepest under the crests. The correction is the slab of the mean root,
// -2 pi G rho 500 m, plus the cosine's periodic closed form: the deficit reaching below m
// is a layer of +0.34 above m with a surface m - A cos(K x):
//   dg(x) = 2 pi G drho sum over n >= 1 of e^(-n K |m|) 2 I_n(n K (-A)) / (n K) cos(n K x),
// I_n(-a) = (-1)^n I_n(a).
TEST(CorrectionCli, PaddingNoneGivesTheCosinesPeriodicClosedForm) {
  constexpr int kNx = 286;
  constexpr int kNy = 3;
  constexpr double kSpacing = 2000.0;
  constexpr double kRho = 2.67;
  constexpr double kDelrho = 0.34;
  constexpr double kMeanHeight = 500.0;
  constexpr double kRootAmplitude = 1000.0;
  const double ratio = kRho / kDelrho;
  const double wave = 2.0 * std::numbers::pi / (kNx * kSpacing / 2.0);
  Surfer6Grid grid;
  grid.nx = kNx;
  grid.ny = kNy;
  grid.xhi = (kNx - 1) * kSpacing;
  grid.yhi = (kNy - 1) * kSpacing;
  for (int j = 0; j < kNy; ++j) {
    for (int i = 0; i < kNx; ++i) {
      grid.values.push_back(static_cast<float>(
          kMeanHeight + kRootAmplitude / ratio * std::cos(wave * i * kSpacing)));
    }
  }
  grid.zlo = kMeanHeight - kRootAmplitude / ratio;
  grid.zhi = kMeanHeight + kRootAmplitude / ratio;
  TempDir dir;
  WriteSurfer6Grid(dir.File("cosine.grd"), grid);

  const double depth = 30000.0 + ratio * kMeanHeight;
  const double milligal =
      2.0 * std::numbers::pi * regional::kGravitationalConstant * regional::kKilogramsPerCubicMetre *
      regional::kMilligalPerMetrePerSecondSquared;
  const auto closedForm = [&](double x) {
    double sum = 0.0;
    for (int n = 1; n <= 8; ++n) {
      const double k = n * wave;
      const double sign = n % 2 == 0 ? 1.0 : -1.0;
      sum += std::exp(-k * depth) * 2.0 * sign *
             std::cyl_bessel_i(static_cast<double>(n), k * kRootAmplitude) / k * std::cos(k * x);
    }
    return milligal * (-kRho * kMeanHeight + kDelrho * sum);
  };
  // The middle row of a result, from its Surfer 6 grid.
  const auto middleRow = [&](const std::string& name) {
    const std::vector<std::uint8_t> bytes = ReadBytes(dir.File(name));
    std::vector<double> row;
    if (bytes.size() != kSurfer6HeaderSize + 4u * kNx * kNy) {
      ADD_FAILURE() << name << ": " << bytes.size() << " bytes";
      return row;
    }
    for (int i = 0; i < kNx; ++i) {
      row.push_back(LoadLE<float>(bytes, kSurfer6HeaderSize + 4u * (kNx + i)));
    }
    return row;
  };
  double worstNone = 0.0;
  double worstMean = 0.0;
  for (const char* padding : {"none", "mean"}) {
    SCOPED_TRACE(padding);
    const std::string out = std::string(padding) + ".grd";
    const ProcessResult result =
        RunCli({"--grid", "cosine.grd", "--quantity", "correction", "--padding", padding,
                "--format", "surfer6", "--out", out, "--quiet"},
               InFolder(dir.Path()));
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::vector<double> row = middleRow(out);
    for (std::size_t i = 0; i < row.size(); ++i) {
      const double off = std::abs(row[i] - closedForm(static_cast<double>(i) * kSpacing));
      (std::string(padding) == "none" ? worstNone : worstMean) =
          std::max(off, std::string(padding) == "none" ? worstNone : worstMean);
    }
  }
  // Float results of about 56 mGal: a few 1e-6 mGal of rounding.
  EXPECT_LT(worstNone, 1e-3);
  // The margin of mean values is another world near the edges.
  EXPECT_GT(worstMean, 0.5);
}

// The tolerance is the series' bound: a loose one lets the linear filter through on a
// gentle relief where the default refuses it, and the run says why.
TEST(CorrectionCli, ToleranceDecidesWhetherTheSeriesMayReport) {
  Surfer6Grid grid;
  grid.nx = 40;
  grid.ny = 40;
  grid.xhi = 39 * 1000.0;
  grid.yhi = 39 * 1000.0;
  for (int j = 0; j < grid.ny; ++j) {
    for (int i = 0; i < grid.nx; ++i) {
      const double r = std::hypot(i - 20.0, j - 20.0) * 1000.0;
      grid.values.push_back(static_cast<float>(-5000.0 + 9000.0 * std::max(0.0, 1.0 - r / 15000.0)));
    }
  }
  grid.zlo = -5000.0;
  grid.zhi = 4000.0;
  TempDir dir;
  WriteSurfer6Grid(dir.File("island.grd"), grid);
  struct Case {
    std::vector<std::string> extra;
    int status;
    const char* told;  // a part of stderr
  };
  const Case cases[] = {
      {{"--terms", "1"}, 1, "cannot reach 0.01 mGal"},
      {{"--terms", "1", "--tolerance", "1e6"}, 0, ""},
      {{"--tolerance", "0"}, 2, "--tolerance must be a positive number of mGal"},
      {{"--method", "prisms", "--tolerance", "0.1"}, 2,
       "--tolerance does not apply to --method prisms: the prisms sum no series"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.extra));
    std::vector<std::string> args = {"--grid", "island.grd", "--quantity", "correction",
                                     "--format", "surfer6", "--out", "out.grd"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const ProcessResult result = RunCli(args, InFolder(dir.Path()));
    EXPECT_EQ(result.exitStatus, c.status) << result.err;
    EXPECT_NE(result.err.find(c.told), std::string::npos) << result.err;
  }
}

}  // namespace
}  // namespace palvick::testing
