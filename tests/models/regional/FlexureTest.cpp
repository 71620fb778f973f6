#include "models/regional/Flexure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "platform/Exceptions.h"

namespace palvick::regional {
namespace {

using spectral::Padding;
using spectral::PlanarGrid;

// Every reference case at rho 2.8 and mantle 3.3, Te 10 km unless it says otherwise.
FlexureSettings Plate(double te, Padding padding = Padding::kNone) {
  FlexureSettings s;
  s.te = te;
  s.rho = 2.8;
  s.delrho = 0.5;
  s.padding = padding;
  return s;
}

// The root at a distance x (metres) from node (i0, j0) along the row, interpolated
// linearly between nodes.
double RootAlongRow(const PlanarGrid& root, std::size_t i0, std::size_t j0, double x) {
  const double at = static_cast<double>(i0) + x / root.dx;
  const auto i = static_cast<std::size_t>(std::floor(at));
  const double f = at - std::floor(at);
  return (1.0 - f) * root.At(i, j0) + f * root.At(i + 1, j0);
}

struct Probe {
  double x;     // metres from the load's centre, along x
  double root;  // expected root, metres (positive down): minus the deflection w quoted
};

struct ReferenceCase {
  const char* name;
  FlexureSettings settings;
  std::size_t nx, ny;
  double spacing;
  std::function<double(double x, double y)> load;  // rock-equivalent height at (x, y) from the centre
  std::vector<Probe> probes;
  double tolerance;  // metres
};

double Disc(double x, double y) {
  // The load of a 4000 m seamount of density 2.8 in water of 1.0 (contrast 1.8), area-
  // weighted on 1 km cells (8 x 8 samples), its deflection filled with crust: the plate
  // is restored by mantle minus crust, 0.5 (restored by mantle minus water instead, 2.3,
  // the centre would sink only 462 m).
  constexpr int kSamples = 8;
  int inside = 0;
  for (int a = 0; a < kSamples; ++a) {
    for (int b = 0; b < kSamples; ++b) {
      const double sx = x + ((a + 0.5) / kSamples - 0.5) * 1000.0;
      const double sy = y + ((b + 0.5) / kSamples - 0.5) * 1000.0;
      inside += sx * sx + sy * sy <= 15000.0 * 15000.0 ? 1 : 0;
    }
  }
  return 4000.0 * (1.8 / 2.8) * inside / (kSamples * kSamples);
}

// Closed forms: the periodic load's amplitude 5600 / (1 + Dflex k^4 / (delrho g)); the
// disc's Kelvin-function solution; the line load's w0 = V0 alpha'^3 / (8 Dflex), zero at
// 3 pi alpha' / 4 and forebulge at pi alpha', alpha' = (4 Dflex / (delrho g))^(1/4). The
// grids are periodic (padding none) and wide enough that the neighbouring periods do
// not reach the probes.
const std::vector<ReferenceCase>& ReferenceCases() {
  static const std::vector<ReferenceCase> cases = {
      {"PeriodicLoad", Plate(10000.0), 400, 4, 2000.0,
       [](double x, double) { return 1000.0 * std::cos(2.0 * std::numbers::pi * x / 200000.0); },
       {{0.0, 2504.2943}, {50000.0, 0.0}, {100000.0, -2504.2943}}, 1e-4},
      {"PeriodicLoadTe0", Plate(0.0), 400, 4, 2000.0,
       [](double x, double) { return 1000.0 * std::cos(2.0 * std::numbers::pi * x / 200000.0); },
       {{0.0, 5600.0}, {100000.0, -5600.0}}, 1e-9},
      {"Disc", Plate(10000.0), 1024, 1024, 1000.0, Disc,
       {{0.0, 1051.2628}, {30000.0, 752.7246}, {100000.0, 78.6769}, {140000.0, -7.0973}},
       5e-4 * 1051.2628},
      // 1000 m over one 1 km column, uniform along y.
      {"LineLoad", Plate(10000.0), 2048, 4, 1000.0,
       [](double x, double) { return std::abs(x) < 1.0 ? 1000.0 : 0.0; },
       {{0.0, 58.989}, {111840.0, 0.0}, {149120.0, -2.549}}, 0.03},
      {"UniformLoadDefaultPadding", Plate(10000.0, FlexureSettings{}.padding), 37, 29, 5000.0,
       [](double, double) { return 1000.0; }, {{0.0, 5600.0}, {-90000.0, 5600.0}, {85000.0, 5600.0}}, 1e-9},
      {"UniformLoadPeriodic", Plate(50000.0), 37, 29, 5000.0, [](double, double) { return 1000.0; },
       {{0.0, 5600.0}, {-90000.0, 5600.0}, {85000.0, 5600.0}}, 1e-9},
  };
  return cases;
}

class FlexureReference : public ::testing::TestWithParam<std::size_t> {};

TEST_P(FlexureReference, MatchesClosedForm) {
  const ReferenceCase& c = ReferenceCases()[GetParam()];
  PlanarGrid load(c.nx, c.ny, c.spacing, c.spacing);
  const std::size_t ic = c.nx / 2;
  const std::size_t jc = c.ny / 2;
  for (std::size_t j = 0; j < c.ny; ++j) {
    for (std::size_t i = 0; i < c.nx; ++i) {
      load.At(i, j) = c.load((static_cast<double>(i) - static_cast<double>(ic)) * c.spacing,
                             (static_cast<double>(j) - static_cast<double>(jc)) * c.spacing);
    }
  }
  RecordedMessages messages;
  const PlanarGrid root = FlexuralRoot(load, c.settings, messages);
  ASSERT_EQ(root.nx, c.nx);
  ASSERT_EQ(root.ny, c.ny);
  for (const Probe& p : c.probes) {
    EXPECT_NEAR(RootAlongRow(root, ic, jc, p.x), p.root, c.tolerance) << "x = " << p.x;
  }
  // The root written over the load's memory is the same root.
  EXPECT_EQ(FlexuralRoot(PlanarGrid(load), c.settings, messages).values, root.values);
}

INSTANTIATE_TEST_SUITE_P(Cases, FlexureReference, ::testing::Range<std::size_t>(0, 6),
                         [](const auto& info) { return std::string(ReferenceCases()[info.param].name); });

// Te = 0 is Airy on every node, edges included, whatever the padding: the plate's
// correction is zero at every wavenumber. Blank nodes stay blank.
TEST(Flexure, ZeroThicknessIsAiryUnderEveryPadding) {
  PlanarGrid load(37, 23, 1500.0, 2500.0);
  std::mt19937 random(20);
  std::uniform_real_distribution<double> height(-6000.0, 5000.0);
  for (double& v : load.values) {
    v = height(random);
  }
  load.values[5] = std::numeric_limits<double>::quiet_NaN();
  for (const Padding padding : spectral::kPaddings) {
    FlexureSettings s = Plate(0.0, padding);
    s.rho = 2.67;
    s.delrho = 0.34;
    s.marginMetres = 20000.0;
    RecordedMessages messages;
    const PlanarGrid root = FlexuralRoot(load, s, messages);
    ASSERT_EQ(root.values.size(), load.values.size());
    for (std::size_t k = 0; k < load.values.size(); ++k) {
      const double airy = load.values[k] * 2.67 / 0.34;
      if (std::isnan(airy)) {
        EXPECT_TRUE(std::isnan(root.values[k])) << k;
      } else {
        ASSERT_NEAR(root.values[k], airy, 1e-12 * std::abs(airy)) << PaddingName(padding) << ' ' << k;
      }
    }
  }
}

// The flexural length of the reference plate: (Dflex / (delrho g))^(1/4) with
// Dflex = 7e10 * 1e12 / (12 * 0.9375).
TEST(Flexure, RigidityAndLength) {
  const FlexureSettings s = Plate(10000.0);
  EXPECT_NEAR(FlexuralRigidity(s), 7.0e22 / 11.25, 1e6);
  EXPECT_NEAR(FlexuralLength(s), std::pow(7.0e22 / 11.25 / (500.0 * 9.806199203), 0.25), 1e-6);
  EXPECT_DOUBLE_EQ(FlexureMargin(s), kDefaultMarginLengths * FlexuralLength(s));
  FlexureSettings given = s;
  given.marginMetres = 0.0;
  EXPECT_EQ(FlexureMargin(given), 0.0);
}

// The plate's texts as a request carries them: empty for the defaults, numbers under the
// locale's rule, Te in kilometres; a text that is no number or no padding is refused.
TEST(Flexure, ReadsItsSettingsFromTheirTexts) {
  const FlexureSettings defaults;
  FlexureSettings read = ReadFlexureSettings({}, 2.8, 0.5, TFormatSettings{','});
  EXPECT_EQ(read.te, defaults.te);
  EXPECT_EQ(read.young, defaults.young);
  EXPECT_EQ(read.poisson, defaults.poisson);
  EXPECT_EQ(read.gravity, defaults.gravity);
  EXPECT_EQ(read.padding, defaults.padding);
  EXPECT_EQ(read.rho, 2.8);
  EXPECT_EQ(read.delrho, 0.5);

  read = ReadFlexureSettings({"12,5", "1e11", "0,3", "9,81", "mirror"}, 2.67, 0.34,
                             TFormatSettings{','});
  EXPECT_EQ(read.te, 12500.0);
  EXPECT_EQ(read.young, 1e11);
  EXPECT_EQ(read.poisson, 0.3);
  EXPECT_EQ(read.gravity, 9.81);
  EXPECT_EQ(read.padding, spectral::Padding::kMirror);

  const FlexureTexts wrong[] = {{"12.5", "", "", "", ""}, {"", "E", "", "", ""},
                                {"", "", "", "", "wrap"}};
  for (const FlexureTexts& texts : wrong) {
    EXPECT_THROW(ReadFlexureSettings(texts, 2.67, 0.34, TFormatSettings{','}), EConvertError);
  }
}

// The trusted interior: the nodes 6 flexural lengths (222 km for Te = 10 km) or more from
// every edge; none on a grid of a few lengths; all for Te = 0, whose root is Airy's.
TEST(Flexure, TrustedInteriorLiesSixLengthsFromTheEdges) {
  FlexureSettings plate;
  plate.te = 10000.0;
  plate.delrho = 0.34;
  const double distance = 6.0 * FlexuralLength(plate);
  EXPECT_NEAR(distance, 221.8e3, 0.1e3);
  const auto skipped = [&](double spacing) {
    return static_cast<std::size_t>(std::ceil(distance / spacing));
  };
  struct Case {
    const char* name;
    spectral::GridShape shape;
    double te;
    std::size_t columns, rows;
  };
  const Case cases[] = {
      {"a few lengths", {100, 100, 1000.0, 1000.0}, 10000.0, 0, 0},
      {"wide but short", {900, 300, 1000.0, 1000.0}, 10000.0, 900 - 2 * skipped(1000.0), 0},
      {"large", {600, 500, 1000.0, 2000.0}, 10000.0, 600 - 2 * skipped(1000.0), 500 - 2 * skipped(2000.0)},
      {"Te 0", {10, 10, 1000.0, 1000.0}, 0.0, 10, 10},
  };
  for (const Case& c : cases) {
    plate.te = c.te;
    const TrustedInterior interior = TrustedInteriorOf(c.shape, plate);
    EXPECT_EQ(interior.columns, c.columns) << c.name;
    EXPECT_EQ(interior.rows, c.rows) << c.name;
    EXPECT_DOUBLE_EQ(interior.fraction, static_cast<double>(c.columns * c.rows) /
                                            static_cast<double>(c.shape.nx * c.shape.ny))
        << c.name;
  }
}

TEST(Flexure, RefusesSettingsOutOfRange) {
  const PlanarGrid load(4, 4, 1000.0, 1000.0, 1.0);
  RecordedMessages messages;
  const std::function<void(FlexureSettings&)> breaks[] = {
      [](FlexureSettings& s) { s.te = -1.0; },
      [](FlexureSettings& s) { s.te = std::numeric_limits<double>::infinity(); },
      [](FlexureSettings& s) { s.delrho = 0.0; },
      [](FlexureSettings& s) { s.poisson = 0.5; },
      [](FlexureSettings& s) { s.young = 0.0; },
      [](FlexureSettings& s) { s.gravity = -9.8; },
  };
  for (const auto& breakIt : breaks) {
    FlexureSettings s = Plate(10000.0);
    breakIt(s);
    EXPECT_THROW(FlexuralRoot(load, s, messages), std::invalid_argument);
  }
  const PlanarGrid noSpacing(4, 4, 0.0, 1000.0, 1.0);
  EXPECT_THROW(FlexuralRoot(noSpacing, Plate(10000.0), messages), std::invalid_argument);
}

// Progress climbs to the whole; a cancel asked after the first stage ends the run with
// an empty grid at the next check.
class CountingMessages : public IMessages {
 public:
  void ShowMessage(const std::string&) override {}
  void ReportProgress(std::uint64_t done, std::uint64_t total) override {
    EXPECT_GT(done, last);
    EXPECT_LE(done, total);
    last = done;
    lastTotal = total;
    ++reports;
  }
  bool CancelRequested() override { return cancelAfter >= 0 && reports > cancelAfter; }
  std::uint64_t last = 0;
  std::uint64_t lastTotal = 0;
  int reports = 0;
  int cancelAfter = -1;
};

TEST(Flexure, ProgressAndCancel) {
  const PlanarGrid load(30, 20, 1000.0, 1000.0, 100.0);
  CountingMessages whole;
  EXPECT_EQ(FlexuralRoot(load, Plate(10000.0, Padding::kEdge), whole).nx, 30U);
  EXPECT_EQ(whole.last, whole.lastTotal);
  for (int stage = 0; stage < 4; ++stage) {
    CountingMessages cancelling;
    cancelling.cancelAfter = stage;
    const PlanarGrid root = FlexuralRoot(load, Plate(10000.0, Padding::kEdge), cancelling);
    EXPECT_EQ(root.nx, 0U) << stage;
    EXPECT_TRUE(root.values.empty()) << stage;
    EXPECT_EQ(cancelling.reports, stage + 1);
  }
}

// gmt grdflexure on the same load and constants, where gmt is installed, to its single
// precision: hills and basins in the middle of the grid, so that neither program's
// margins reach them.
TEST(Flexure, AgreesWithGmtGrdflexure) {
  if (std::system("command -v gmt > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "gmt is not installed";
  }
  const std::size_t n = 400;
  const double spacing = 2000.0;
  PlanarGrid load(n, n, spacing, spacing);
  std::mt19937 random(7);
  std::uniform_real_distribution<double> where(0.4 * static_cast<double>(n) * spacing,
                                               0.6 * static_cast<double>(n) * spacing);
  std::uniform_real_distribution<double> size(5000.0, 40000.0);
  std::uniform_real_distribution<double> height(-2000.0, 3000.0);
  for (int bump = 0; bump < 40; ++bump) {
    const double x0 = where(random);
    const double y0 = where(random);
    const double r = size(random);
    const double h = height(random);
    for (std::size_t j = 0; j < n; ++j) {
      for (std::size_t i = 0; i < n; ++i) {
        const double dx = static_cast<double>(i) * spacing - x0;
        const double dy = static_cast<double>(j) * spacing - y0;
        load.At(i, j) += h * std::exp(-(dx * dx + dy * dy) / (r * r));
      }
    }
  }
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "palvick-flexure-gmt";
  std::filesystem::create_directories(dir);
  {
    std::ofstream xyz(dir / "load.xyz");
    xyz.precision(17);
    for (std::size_t j = 0; j < n; ++j) {
      for (std::size_t i = 0; i < n; ++i) {
        xyz << static_cast<double>(i) * spacing << ' ' << static_cast<double>(j) * spacing << ' '
            << load.At(i, j) << '\n';
      }
    }
  }
  const std::string d = dir.string();
  const std::string extent = std::to_string(static_cast<long>((n - 1) * spacing));
  const std::string commands = "cd '" + d + "' && gmt xyz2grd load.xyz -R0/" + extent + "/0/" + extent +
                               " -I" + std::to_string(static_cast<long>(spacing)) +
                               " -Gload.nc && gmt grdflexure load.nc -D3300/2800/2800/0 -E10k -Cy7e10 -Cp0.25"
                               " -Gw.nc && gmt grd2xyz w.nc > w.xyz";
  ASSERT_EQ(std::system(commands.c_str()), 0) << commands;

  const FlexureSettings s = Plate(10000.0, FlexureSettings{}.padding);
  RecordedMessages messages;
  const PlanarGrid root = FlexuralRoot(load, s, messages);
  const std::size_t edge = n / 4;
  std::ifstream w(dir / "w.xyz");
  double x = 0.0;
  double y = 0.0;
  double deflection = 0.0;
  double largest = 0.0;
  double worst = 0.0;
  std::size_t compared = 0;
  while (w >> x >> y >> deflection) {
    const auto i = static_cast<std::size_t>(std::lround(x / spacing));
    const auto j = static_cast<std::size_t>(std::lround(y / spacing));
    largest = std::max(largest, std::abs(deflection));
    if (i >= edge && i < n - edge && j >= edge && j < n - edge) {
      worst = std::max(worst, std::abs(root.At(i, j) + deflection));
      ++compared;
    }
  }
  ASSERT_EQ(compared, (n - 2 * edge) * (n - 2 * edge));
  EXPECT_LT(worst, 1e-6 * largest) << "largest deflection " << largest;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace palvick::regional
