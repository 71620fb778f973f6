#include "models/global/SphericalGravity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <stdexcept>
#include <vector>

#include "platform/Messages.h"
#include "tests/models/global/GlobalGrids.h"

namespace palvick::global {
namespace {

using namespace testing;

// The reference setting: R 6378137 m, the normal compensation level 35 km down, crust 2.8
// over a contrast of 0.5: 1000 m of land stands on a flat Airy root of 5600 m.
constexpr double kRadius = 6378137.0;
constexpr double kLevel = -35000.0;
constexpr double kDelrho = 0.5;
constexpr double kRoot = 5600.0;

// The large grids' transforms share the machine with the other suites.
constexpr int kThreads = 4;

const Registration kRegistrations[] = {Registration::kNode, Registration::kPixel};

const char* Name(Registration registration) {
  return registration == Registration::kNode ? "node-registered" : "pixel-registered";
}

SphereCorrection Correct(const SphereLayer& layer, const SphereSeriesSettings& settings) {
  RecordedMessages messages;
  std::optional<SphereCorrection> result = LayerGravityOnSphere(layer, settings, messages);
  EXPECT_TRUE(result.has_value());
  return result.value_or(SphereCorrection{});
}

TEST(SphericalGravity, AUniformRootShellPullsAsItsMassAtEveryHeight) {
  struct Case {
    double height;
    double expected;  // mGal
  };
  // The flat slab of the same root pulls -117.420418 mGal: the shell, twice that at the
  // surface less the shell's curvature.
  const Case cases[] = {{0.0, -232.065534}, {10000.0, -231.339551}, {400000.0, -205.483827}};
  for (const Registration registration : kRegistrations) {
    SCOPED_TRACE(Name(registration));
    const SphereGrid grid = Globe(5.0, registration);
    const std::vector<double> surface(grid.Nodes(), kLevel - kRoot);
    const SphereLayer layer = CompensationLayer(grid, kRadius, surface, kLevel, kDelrho);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.height);
      SphereSeriesSettings settings;
      settings.observationHeight = c.height;
      const SphereCorrection result = Correct(layer, settings);
      EXPECT_NEAR(result.degreeZero, c.expected, 1e-6);
      for (double value : result.correction) {
        ASSERT_NEAR(value, c.expected, 1e-6);
      }
      EXPECT_LT(result.lastTermBound, 1e-9);
    }
  }
}

TEST(SphericalGravity, DegreeZeroIsTheExactMassWhateverTheTerms) {
  // A root growing from none at the south pole to 5600 m at the north, (1 + sin(lat)) / 2:
  // one term of the series holds only the first power of the relief, but degree 0 is the
  // cubic mass all the same, mean(t^3 - (t - a y)^3) / 3 = (t^3 - (t^4 - (t - a)^4) / 4a) / 3.
  const SphereGrid grid = Globe(2.0, Registration::kNode);
  const std::vector<double> surface =
      Fill(grid, [](double lat, double) { return kLevel - kRoot * (1.0 + std::sin(lat * kRadians)) / 2.0; });
  const SphereLayer layer = CompensationLayer(grid, kRadius, surface, kLevel, kDelrho);
  const double t = kRadius + kLevel;
  const double a = kRoot;
  const double t4 = t * t * t * t;
  const double b = t - a;
  const double mean = (t * t * t - (t4 - b * b * b * b) / (4.0 * a)) / 3.0;
  const double expected = 4.0 * kPi * 6.6743e-11 * (-kDelrho * 1000.0) * mean / (kRadius * kRadius) * 1e5;
  for (int terms : {1, 4}) {
    SphereSeriesSettings settings;
    settings.terms = terms;
    EXPECT_NEAR(Correct(layer, settings).degreeZero, expected, 1e-9 * std::abs(expected)) << terms;
  }
}

// The option's auto leaves the sphere's series its one default: it has no tolerance to
// choose by, and its results are those of 4 terms to the bit.
TEST(SphericalGravity, ChosenTermsAreItsFour) {
  const SphereGrid grid = Globe(10.0, Registration::kNode);
  const std::vector<double> surface =
      Fill(grid, [](double lat, double lon) { return kLevel - kRoot * (1.0 + std::sin(lat * kRadians) * std::cos(lon * kRadians)) / 2.0; });
  const SphereLayer layer = CompensationLayer(grid, kRadius, surface, kLevel, kDelrho);
  SphereSeriesSettings four;
  four.terms = kSphereDefaultTerms;
  SphereSeriesSettings chosen;
  chosen.terms = kSphereChosenTerms;
  const SphereCorrection a = Correct(layer, four);
  const SphereCorrection b = Correct(layer, chosen);
  EXPECT_EQ(kSphereDefaultTerms, 4);
  EXPECT_EQ(a.correction, b.correction);
  EXPECT_EQ(a.lastTermBound, b.lastTermBound);
}

struct CapCase {
  const char* name;
  double alpha;      // radians
  double expected;   // mGal, on the axis at sea level
  double tolerance;  // relative: a sharp edge sampled at 0.05 degree
};

// A 1000 m cap's root on its axis. The small caps are limited by their sharp edge on the
// grid (the sampled step aliases into the degrees that reach the axis); the flat limit's
// cap is 100 km wide at the top of the root, and the flat disc pulls -75.915072.
const CapCase kCaps[] = {
    {"1 degree", 1.0 * kRadians, -79.596031, 6e-4},
    {"10 degrees", 10.0 * kRadians, -122.215469, 2e-5},
    {"30 degrees", 30.0 * kRadians, -144.819339, 2e-5},
    {"90 degrees", 90.0 * kRadians, -197.836116, 2e-5},
    {"100 km, the flat limit", 100000.0 / (kRadius + kLevel), -75.967206, 6e-4},
};

TEST(SphericalGravity, CapsOnTheirAxis) {
  for (const Registration registration : kRegistrations) {
    SCOPED_TRACE(Name(registration));
    const double spacing = 0.05;
    const SphereGrid grid = Globe(spacing, registration);
    // On the pole where the grid has one; else on a node by the equator.
    const std::size_t row = registration == Registration::kNode ? grid.ny - 1 : grid.ny / 2;
    const std::size_t column = registration == Registration::kNode ? 0 : grid.nx / 2;
    const double axisLat = grid.Lat(row);
    const double axisLon = grid.Lon(column);
    for (const CapCase& cap : kCaps) {
      SCOPED_TRACE(cap.name);
      const std::vector<double> surface = Fill(grid, [&](double lat, double lon) {
        return kLevel - kRoot * CapShare(AngularDistance(lat, lon, axisLat, axisLon), cap.alpha, spacing);
      });
      const SphereLayer layer = CompensationLayer(grid, kRadius, surface, kLevel, kDelrho);
      SphereSeriesSettings settings;
      settings.threads = kThreads;
      const SphereCorrection result = Correct(layer, settings);
      EXPECT_NEAR(result.correction[row * grid.nx + column], cap.expected,
                  cap.tolerance * std::abs(cap.expected));
      // The closed form the table was made with.
      EXPECT_NEAR(CapPull(cap.alpha, kRadius + kLevel - kRoot, kRadius + kLevel, -kDelrho, kRadius),
                  cap.expected, 1e-6);
    }
  }
}

// The degree-10 part of a zonal field at the north pole: synthesised alone and read where
// P10 is known.
double DegreeTenAtThePole(const SphereGrid& grid, const std::vector<double>& field, int lmax) {
  const auto transform = spectral::sphere::MakeSphericalTransform(grid, lmax, 1);
  spectral::sphere::Coefficients coefficients;
  transform->Analysis(field, coefficients);
  coefficients.ForEach([](int l, std::complex<double>& value) {
    if (l != 10) {
      value = 0.0;
    }
  });
  std::vector<double> degreeTen(grid.Nodes());
  transform->Synthesis(coefficients, degreeTen);
  const std::size_t row = grid.ny - 1;
  const double x = std::sin(grid.Lat(row) * kRadians);
  return degreeTen[row * grid.nx] / std::legendre(10, x);
}

TEST(SphericalGravity, TheSeriesOfAnInterfaceConvergesToItsExactMoment) {
  // Relief 20 km * P10(cos theta) about the level 35 km down, of contrast 0.5: the degree-10
  // pull on the axis at R, term by term.
  const double expected[] = {411.255722, 411.799457, 411.812486, 411.812531};
  for (const Registration registration : kRegistrations) {
    SCOPED_TRACE(Name(registration));
    const SphereGrid grid = Globe(1.0, registration);
    const std::vector<double> interface = Fill(grid, [](double lat, double) {
      return kLevel + 20000.0 * std::legendre(10, std::sin(lat * kRadians));
    });
    SphereLayer layer;
    layer.grid = grid;
    layer.radius = kRadius;
    layer.upper.values = interface;
    layer.lower.constant = kLevel;
    layer.contrast.constant = kDelrho;
    for (int terms = 1; terms <= 4; ++terms) {
      SCOPED_TRACE(terms);
      SphereSeriesSettings settings;
      settings.terms = terms;
      const SphereCorrection result = Correct(layer, settings);
      EXPECT_NEAR(DegreeTenAtThePole(grid, result.correction, result.lmax), expected[terms - 1], 2e-6);
    }
  }
}

TEST(SphericalGravity, OversamplingMakesThePowersExact) {
  // A relief of degree 10 on a grid of degree 22: its fourth power (degree 40) aliases on
  // the grid's own nodes and not on a grid three times finer.
  const SphereGrid grid = Globe(180.0 / 44.0, Registration::kNode);
  const std::vector<double> interface = Fill(grid, [](double lat, double) {
    return kLevel + 20000.0 * std::legendre(10, std::sin(lat * kRadians));
  });
  SphereLayer layer;
  layer.grid = grid;
  layer.radius = kRadius;
  layer.upper.values = interface;
  layer.lower.constant = kLevel;
  layer.contrast.constant = kDelrho;
  SphereSeriesSettings settings;
  settings.oversample = 3;
  const SphereCorrection fine = Correct(layer, settings);
  EXPECT_TRUE(fine.powersExact);
  EXPECT_NEAR(DegreeTenAtThePole(grid, fine.correction, fine.lmax), 411.812531, 2e-6);
  settings.oversample = 1;
  EXPECT_FALSE(Correct(layer, settings).powersExact);
}

TEST(SphericalGravity, PrattColumnsByTheirLaterallyVaryingDensity) {
  // A 30-degree cap of 1000 m balanced by Pratt down to 100 km: the column's density less
  // the normal one between the compensation depth and the surface, observed 200 km up.
  const double depth = 100000.0;
  const double height = 1000.0;
  const double contrast = -2.8 * height / (depth + height);
  const double alpha = 30.0 * kRadians;
  // High enough that the degrees beyond the grid's reach the station attenuated below 1e-12:
  // the top of the Pratt columns lies at the surface.
  const double observation = 200000.0;
  const double expected = CapPull(alpha, kRadius - depth, kRadius + height, contrast, kRadius + observation);
  for (const Registration registration : kRegistrations) {
    SCOPED_TRACE(Name(registration));
    const double spacing = 0.1;
    const SphereGrid grid = Globe(spacing, registration);
    const std::size_t row = registration == Registration::kNode ? grid.ny - 1 : grid.ny / 2;
    const std::size_t column = registration == Registration::kNode ? 0 : grid.nx / 2;
    std::vector<double> surface(grid.Nodes());
    std::vector<double> density(grid.Nodes());
    for (std::size_t j = 0; j < grid.ny; ++j) {
      for (std::size_t i = 0; i < grid.nx; ++i) {
        const double share = CapShare(AngularDistance(grid.Lat(j), grid.Lon(i), grid.Lat(row), grid.Lon(column)),
                                      alpha, spacing);
        // Inside, the cap's column; outside, the normal one; on the edge a column of its
        // share of the cap's mass.
        surface[j * grid.nx + i] = share * height;
        density[j * grid.nx + i] = share * contrast * (depth + height) / (depth + share * height);
      }
    }
    SphereLayer layer;
    layer.grid = grid;
    layer.radius = kRadius;
    layer.upper.values = surface;
    layer.lower.constant = -depth;
    layer.contrast.values = density;
    SphereSeriesSettings settings;
    settings.observationHeight = observation;
    settings.threads = kThreads;
    const SphereCorrection result = Correct(layer, settings);
    EXPECT_NEAR(result.correction[row * grid.nx + column], expected, 2e-4 * std::abs(expected));
  }
}

TEST(SphericalGravity, StationsOnNodesGetTheGridsValues) {
  // A massif's root on a 2-degree globe: stations on nodes at the observation height get
  // the grid's value there; a station higher up gets the grid run at its height.
  for (const Registration registration : kRegistrations) {
    SCOPED_TRACE(Name(registration));
    const SphereGrid grid = Globe(2.0, registration);
    const std::vector<double> surface = Fill(grid, [](double lat, double lon) {
      const double distance = AngularDistance(lat, lon, 35.0, 80.0);
      return kLevel - (distance < 0.4 ? 20000.0 * std::pow(std::cos(distance / 0.4 * kPi / 2.0), 2.0) : 0.0);
    });
    const SphereLayer layer = CompensationLayer(grid, kRadius, surface, kLevel, kDelrho);
    const SphereCorrection onGrid = Correct(layer, {});
    SphereSeriesSettings high;
    high.observationHeight = 30000.0;
    const SphereCorrection onGridHigh = Correct(layer, high);
    std::vector<Station> stations;
    std::vector<double> expected;
    for (const auto& [i, j] : {std::pair{0UL, 0UL}, std::pair{130UL, 62UL}, std::pair{140UL, 63UL},
                               std::pair{37UL, grid.ny - 1}}) {
      stations.push_back({grid.Lat(j), grid.Lon(i), 0.0});
      expected.push_back(onGrid.correction[j * grid.nx + i]);
      stations.push_back({grid.Lat(j), grid.Lon(i), 30000.0});
      expected.push_back(onGridHigh.correction[j * grid.nx + i]);
    }
    RecordedMessages messages;
    const std::optional<StationCorrection> atStations = LayerGravityAtStations(layer, {}, stations, messages);
    ASSERT_TRUE(atStations.has_value());
    for (std::size_t s = 0; s < stations.size(); ++s) {
      EXPECT_NEAR(atStations->correction[s], expected[s], 1e-9 * std::abs(expected[s]) + 1e-10) << s;
    }
    EXPECT_THROW(LayerGravityAtStations(layer, {}, std::vector<Station>{{0.0, 0.0, -60000.0}}, messages),
                 std::invalid_argument);
    EXPECT_THROW(LayerGravityAtStations(layer, {}, std::vector<Station>{{95.0, 0.0, 0.0}}, messages),
                 std::invalid_argument);
  }
}

TEST(SphericalGravity, ABlankColumnHoldsTheMeanAndStaysBlank) {
  const SphereGrid grid = Globe(5.0, Registration::kPixel);
  std::vector<double> surface(grid.Nodes(), kLevel - kRoot);
  surface[100] = std::numeric_limits<double>::quiet_NaN();
  const SphereLayer layer = CompensationLayer(grid, kRadius, surface, kLevel, kDelrho);
  const SphereCorrection result = Correct(layer, {});
  EXPECT_TRUE(std::isnan(result.correction[100]));
  EXPECT_NEAR(result.correction[101], -232.065534, 1e-6);
}

TEST(SphericalGravity, RefusesWhatTheSeriesCannotSum) {
  const SphereGrid grid = Globe(10.0, Registration::kNode);
  const std::vector<double> surface(grid.Nodes(), kLevel - kRoot);
  const SphereLayer layer = CompensationLayer(grid, kRadius, surface, kLevel, kDelrho);
  RecordedMessages messages;
  for (int terms : {-1, 11}) {  // 0 is kSphereChosenTerms
    SphereSeriesSettings settings;
    settings.terms = terms;
    EXPECT_THROW(LayerGravityOnSphere(layer, settings, messages), std::invalid_argument);
  }
  SphereSeriesSettings below;
  below.observationHeight = -50000.0;
  EXPECT_THROW(LayerGravityOnSphere(layer, below, messages), std::invalid_argument);
  SphereSeriesSettings beyond;
  beyond.lmax = 18;
  EXPECT_THROW(LayerGravityOnSphere(layer, beyond, messages), std::invalid_argument);
  SphereLayer shortLayer = layer;
  shortLayer.lower.values = std::span<const double>(surface).first(10);
  EXPECT_THROW(LayerGravityOnSphere(shortLayer, {}, messages), std::invalid_argument);
}

class CancelAtOnce final : public RecordedMessages {
 public:
  bool CancelRequested() override { return true; }
};

TEST(SphericalGravity, ACancelledRunGivesNothing) {
  const SphereGrid grid = Globe(10.0, Registration::kNode);
  const std::vector<double> surface =
      Fill(grid, [](double lat, double) { return kLevel - kRoot * (lat > 45.0 ? 1.0 : 0.0); });
  const SphereLayer layer = CompensationLayer(grid, kRadius, surface, kLevel, kDelrho);
  CancelAtOnce messages;
  EXPECT_FALSE(LayerGravityOnSphere(layer, {}, messages).has_value());
}

}  // namespace
}  // namespace palvick::global
