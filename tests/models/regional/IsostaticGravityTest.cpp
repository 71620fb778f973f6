#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include "models/regional/GravityConstants.h"
#include "models/regional/IsostaticGravity.h"
#include "tests/models/regional/CancelAfter.h"
#include "models/regional/Prisms.h"

namespace palvick::regional {
namespace {

constexpr double kRho = 2.67;
constexpr double kWater = 1.027;
// No tolerance: one expansion about the means, as many terms as asked.
constexpr double kOneExpansion = std::numeric_limits<double>::infinity();

// nx x ny nodes at (x0 + i * d, y0 + j * d) with value f(x, y).
spectral::PlanarGrid GridOf(std::size_t nx, std::size_t ny, double d, double x0, double y0,
                            const std::function<double(double, double)>& f) {
  spectral::PlanarGrid grid(nx, ny, d, d);
  for (std::size_t j = 0; j < ny; ++j) {
    for (std::size_t i = 0; i < nx; ++i) {
      grid.At(i, j) = f(x0 + static_cast<double>(i) * d, y0 + static_cast<double>(j) * d);
    }
  }
  return grid;
}

SeriesCorrection Series(const MassLayer& layer, const SeriesSettings& settings) {
  RecordedMessages messages;
  std::optional<SeriesCorrection> result = LayerGravityBySeries(layer, settings, messages);
  EXPECT_TRUE(result);
  return result ? std::move(*result) : SeriesCorrection{};
}

// A uniform load is compensated by a uniform root, whose pull is the slab's: 2 pi G times
// the load's mass, whatever the compensation depth, contrast, terms or margin.
TEST(SeriesReferences, UniformLoadsGiveTheSlab) {
  struct Case {
    const char* name;
    double height;    // m
    double load;      // density of the column's load, g/cm3
    double expected;  // mGal
  };
  const Case cases[] = {{"land plateau 1000 m", 1000.0, kRho, -111.96876},
                        {"sea 4000 m", -4000.0, kRho - kWater, 275.60250}};
  for (const Case& c : cases) {
    for (const double depth : {-30000.0, -60000.0}) {
      for (const double delrho : {0.35, 0.6}) {
        for (const double margin : {0.0, 10.0}) {
          const double root = c.height * c.load / delrho;
          const spectral::PlanarGrid surface(12, 10, 1000.0, 2000.0, depth - root);
          const SeriesCorrection result =
              Series(CompensationLayer(surface, depth, delrho), {4, 0.0, margin});
          for (const double value : result.correction.values) {
            ASSERT_NEAR(value, c.expected, 5e-6)
                << c.name << " depth " << depth << " delrho " << delrho;
          }
        }
      }
    }
  }
}

// An interface 30 km down with a 1000 m cosine of 200 km wavelength, taken as periodic (2 km
// nodes at the pixel centres 1, 3, ... km over 800 km). The layer is the mass between the
// interface and its mean level, of contrast +1 g/cm3: mass above the mean level pulls
// down (positive), so the correction follows the cosine's sign. N = 1 is the linear
// filter 2 pi G drho e^(-k z) A cos(kx); the higher terms add the harmonics.
TEST(SeriesReferences, CosineInterfaceTermByTerm) {
  constexpr double kWavelength = 200e3;
  const spectral::PlanarGrid interface =
      GridOf(400, 4, 2000.0, 1000.0, 1000.0, [](double x, double) {
        return -30000.0 + 1000.0 * std::cos(2.0 * std::numbers::pi * x / kWavelength);
      });
  MassLayer layer;
  layer.nx = interface.nx;
  layer.ny = interface.ny;
  layer.dx = layer.dy = 2000.0;
  layer.upper.grid = &interface;
  layer.lower.constant = -30000.0;
  layer.contrast.constant = 1.0;
  struct Case {
    int terms;
    std::size_t node;  // x = 1 km + node * 2 km
    double expected;   // mGal
  };
  const Case cases[] = {
      {1, 0, 16.332713}, {2, 0, 16.432534}, {4, 0, 16.435506}, {4, 25, -0.613097}};
  for (const Case& c : cases) {
    const SeriesCorrection result = Series(layer, {c.terms, 0.0, 0.0, kOneExpansion});
    EXPECT_NEAR(result.correction.At(c.node, 2), c.expected, 2e-6)
        << c.terms << " terms at node " << c.node;
  }
  // The bound told for the last term holds it, and is not idly loose.
  const SeriesCorrection one = Series(layer, {1, 0.0, 0.0, kOneExpansion});
  const SeriesCorrection two = Series(layer, {2, 0.0, 0.0, kOneExpansion});
  double lastTerm = 0.0;
  for (std::size_t node = 0; node < one.correction.values.size(); ++node) {
    lastTerm =
        std::max(lastTerm, std::abs(two.correction.values[node] - one.correction.values[node]));
  }
  EXPECT_GE(two.lastTermBound, lastTerm * (1.0 - 1e-9));
  EXPECT_LT(two.lastTermBound, 3.0 * lastTerm);
}

// Padding none: the grid, at its own size (286 nodes: not a fast size, so no padding
// could hide in the rounding up), is one period of a periodic world. An interface 30 km
// down with a 1000 m cosine of two periods across it has the periodic closed form
//   dg(x) = 2 pi G drho sum over m >= 1 of e^(-m K z) 2 I_m(m K A) / (m K) cos(m K x),
// the exact pull (e^(|k| r) - 1) / |k| of Parker's relation, its harmonics by
// e^(a cos t) = I_0(a) + 2 sum I_m(a) cos(m t). The margin of mean values is another world
// near the edges; flexure's other paddings are refused.
TEST(SeriesPadding, NoneIsOnePeriodOfTheCosinesClosedForm) {
  constexpr std::size_t kNx = 286;
  constexpr double kSpacing = 2000.0;
  constexpr double kAmplitude = 1000.0;
  constexpr double kDepth = 30000.0;
  const double wave = 2.0 * std::numbers::pi / (kNx * kSpacing / 2.0);
  const spectral::PlanarGrid interface = GridOf(kNx, 3, kSpacing, 0.0, 0.0, [&](double x, double) {
    return -kDepth + kAmplitude * std::cos(wave * x);
  });
  MassLayer layer;
  layer.nx = interface.nx;
  layer.ny = interface.ny;
  layer.dx = layer.dy = kSpacing;
  layer.upper.grid = &interface;
  layer.lower.constant = -kDepth;
  layer.contrast.constant = 1.0;
  const auto closedForm = [&](double x) {
    double sum = 0.0;
    for (int m = 1; m <= 8; ++m) {
      const double k = m * wave;
      sum += std::exp(-k * kDepth) * 2.0 * std::cyl_bessel_i(static_cast<double>(m), k * kAmplitude) /
             k * std::cos(k * x);
    }
    return 2.0 * std::numbers::pi * kGravitationalConstant * kKilogramsPerCubicMetre *
           kMilligalPerMetrePerSecondSquared * sum;
  };
  SeriesSettings periodic;
  periodic.padding = spectral::Padding::kNone;
  const SeriesCorrection none = Series(layer, periodic);
  ASSERT_EQ(SeriesTransformSize(layer, MeansOf(layer), periodic), std::make_pair(kNx, std::size_t{3}));
  double worst = 0.0;
  for (std::size_t i = 0; i < kNx; ++i) {
    worst = std::max(worst, std::abs(none.correction.At(i, 1) - closedForm(layer.X(i))));
  }
  EXPECT_LT(worst, 1e-4);

  const SeriesCorrection mean = Series(layer, {});
  EXPECT_GT(std::abs(mean.correction.At(0, 1) - closedForm(0.0)), 1.0);

  RecordedMessages messages;
  SeriesSettings zero;
  zero.padding = spectral::Padding::kZero;
  EXPECT_THROW(LayerGravityBySeries(layer, zero, messages), std::invalid_argument);
}

// A disc plateau of 1000 m and 100 km radius drawn on 1 km pixels over +-1024 km (2048
// pixel-centred nodes, x = -1023.5 ... 1023.5 km; a pixel is in the disc when its centre
// is), its root (7628.571 m at 2.67 and 0.35) under -30 km. On the axis, at the corner of
// the four central pixels, the prisms give the cylinder's closed form to the disc's
// staircase; at the node nearest the axis, (0.5, 0.5) km, they give the reference
// -76.12807. The series's world goes on beyond the window at the window's mean root (57 m
// here), which adds 0.03 mGal.
TEST(SeriesReferences, DiscPlateauOnItsAxis) {
  constexpr double kRadius = 100e3;
  constexpr double kDelrho = 0.35;
  constexpr std::size_t kPixels = 2048;
  constexpr double kFirst = -1023.5e3;
  const double root = 1000.0 * kRho / kDelrho;
  const double z1 = 30000.0;
  const double z2 = z1 + root;
  const double cylinder = -2.0 * std::numbers::pi * kGravitationalConstant * kDelrho * 1000.0 *
                          kMilligalPerMetrePerSecondSquared *
                          ((z2 - z1) + std::hypot(kRadius, z1) - std::hypot(kRadius, z2));
  EXPECT_NEAR(cylinder, -76.12333, 1e-5);
  const spectral::PlanarGrid surface =
      GridOf(kPixels, kPixels, 1000.0, kFirst, kFirst,
             [&](double x, double y) { return std::hypot(x, y) <= kRadius ? -z1 - root : -z1; });
  MassLayer layer = CompensationLayer(surface, -z1, kDelrho);
  layer.x0 = layer.y0 = kFirst;
  constexpr std::size_t kNearest = kPixels / 2;  // node (0.5, 0.5) km
  RecordedMessages messages;
  const Station stations[] = {{0.0, 0.0, 0.0}, {layer.X(kNearest), layer.Y(kNearest), 0.0}};
  const auto prisms = LayerGravityByPrisms(layer, stations, messages);
  ASSERT_TRUE(prisms);
  EXPECT_NEAR((*prisms)[0], cylinder, 0.01);
  EXPECT_NEAR((*prisms)[1], -76.12807, 1e-5);
  const SeriesCorrection series = Series(layer, {});
  EXPECT_NEAR(series.correction.At(kNearest, kNearest), cylinder, 0.04);
  EXPECT_NEAR(series.correction.At(kNearest, kNearest), (*prisms)[1], 0.04);
}

// A smooth random field of zero mean, amplitude about `amplitude`.
spectral::PlanarGrid RandomField(std::size_t n, double d, double amplitude, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  struct Wave {
    double kx, ky, phase, a;
  };
  std::vector<Wave> waves;
  for (int w = 0; w < 12; ++w) {
    const double wavelength = 15000.0 + 60000.0 * uniform(random);
    const double angle = 2.0 * std::numbers::pi * uniform(random);
    const double k = 2.0 * std::numbers::pi / wavelength;
    waves.push_back({k * std::cos(angle), k * std::sin(angle),
                     2.0 * std::numbers::pi * uniform(random),
                     amplitude * (0.3 + 0.7 * uniform(random)) / 3.0});
  }
  spectral::PlanarGrid grid = GridOf(n, n, d, 0.0, 0.0, [&](double x, double y) {
    double value = 0.0;
    for (const Wave& w : waves) {
      value += w.a * std::cos(w.kx * x + w.ky * y + w.phase);
    }
    return value;
  });
  double mean = 0.0;
  for (const double v : grid.values) {
    mean += v;
  }
  mean /= static_cast<double>(grid.values.size());
  for (double& v : grid.values) {
    v -= mean;
  }
  return grid;
}

// The series against the exact prisms on small random layers of each kind the models make,
// at the nodes of the trusted interior (60 km, two compensation depths, in from the edges; the
// layers' anomalies have no mean, so the world beyond the window is the same to both).
TEST(SeriesAgainstPrisms, RandomLayersInsideTheTrustedInterior) {
  constexpr std::size_t kNodes = 128;
  constexpr double kSpacing = 2000.0;
  const spectral::PlanarGrid relief = RandomField(kNodes, kSpacing, 1500.0, 7);
  const spectral::PlanarGrid otherRelief = RandomField(kNodes, kSpacing, 600.0, 11);

  // Airy: the root of a gentler relief under a 30 km compensation level, as the models
  // give it.
  spectral::PlanarGrid airySurface = RandomField(kNodes, kSpacing, 700.0, 5);
  for (double& v : airySurface.values) {
    v = -30000.0 - v * kRho / 0.4;
  }
  // Pratt: the relief over a compensation depth of 30 km, each column's density anomaly
  // making its mass that of a flat column; observed 10 km up, above every summit (nearer,
  // the prisms' cells and the series' point samples differ by the cells' size).
  spectral::PlanarGrid prattTop = relief;
  spectral::PlanarGrid prattContrast = relief;
  for (std::size_t k = 0; k < relief.values.size(); ++k) {
    prattTop.values[k] = 0.5 * relief.values[k];
    prattContrast.values[k] = -kRho * prattTop.values[k] / (30000.0 + prattTop.values[k]);
  }
  // Less its mean (0.0007 g/cm3), which the series would carry beyond the window over the
  // 30 km of the columns.
  double meanContrast = 0.0;
  for (const double v : prattContrast.values) {
    meanContrast += v;
  }
  meanContrast /= static_cast<double>(prattContrast.values.size());
  for (double& v : prattContrast.values) {
    v -= meanContrast;
  }
  // Two interfaces that both vary, a contrast of no mean between them.
  spectral::PlanarGrid moho = relief;
  spectral::PlanarGrid deeper = otherRelief;
  const spectral::PlanarGrid contrast = RandomField(kNodes, kSpacing, 0.3, 13);
  for (std::size_t k = 0; k < relief.values.size(); ++k) {
    moho.values[k] = -25000.0 + 2.0 * relief.values[k];
    deeper.values[k] = -40000.0 + otherRelief.values[k];
  }

  struct Case {
    const char* name;
    MassLayer layer;
    double observationLevel;
    double interiorMargin;  // m from the edges
  };
  std::vector<Case> cases;
  cases.push_back({"airy root", CompensationLayer(airySurface, -30000.0, 0.4), 0.0, 60000.0});
  MassLayer pratt;
  pratt.nx = pratt.ny = kNodes;
  pratt.dx = pratt.dy = kSpacing;
  pratt.upper.grid = &prattTop;
  pratt.lower.constant = -30000.0;
  pratt.contrast.grid = &prattContrast;
  cases.push_back({"pratt column", pratt, 10000.0, 60000.0});
  MassLayer twoSurfaces = pratt;
  twoSurfaces.upper.grid = &moho;
  twoSurfaces.lower.grid = &deeper;
  twoSurfaces.contrast.grid = &contrast;
  cases.push_back({"two surfaces", twoSurfaces, 0.0, 60000.0});

  for (const Case& c : cases) {
    const SeriesCorrection series = Series(c.layer, {4, c.observationLevel, 10.0});
    std::vector<Station> stations;
    std::vector<double> expectedAt;
    const auto first = static_cast<std::size_t>(c.interiorMargin / kSpacing);
    for (std::size_t j = first; j < kNodes - first; j += 4) {
      for (std::size_t i = first; i < kNodes - first; i += 4) {
        stations.push_back({c.layer.X(i), c.layer.Y(j), c.observationLevel});
        expectedAt.push_back(series.correction.At(i, j));
      }
    }
    RecordedMessages messages;
    const auto prisms = LayerGravityByPrisms(c.layer, stations, messages);
    ASSERT_TRUE(prisms);
    double worst = 0.0;
    double largest = 0.0;
    for (std::size_t s = 0; s < stations.size(); ++s) {
      worst = std::max(worst, std::abs(expectedAt[s] - (*prisms)[s]));
      largest = std::max(largest, std::abs((*prisms)[s]));
    }
    EXPECT_LT(worst, 0.05) << c.name << ": largest pull " << largest << " mGal";
    EXPECT_GT(largest, 2.0) << c.name;  // a test with teeth
  }
}

TEST(SeriesErrors, RefusedSettingsAndLayers) {
  const spectral::PlanarGrid surface(8, 8, 1000.0, 1000.0, -31000.0);
  const MassLayer layer = CompensationLayer(surface, -30000.0, 0.35);
  RecordedMessages messages;
  for (const int terms : {-1, 11}) {  // 0 is kChosenSeriesTerms
    EXPECT_THROW(LayerGravityBySeries(layer, {terms, 0.0, 10.0}, messages), std::invalid_argument);
  }
  EXPECT_THROW(LayerGravityBySeries(layer, {4, -40000.0, 10.0}, messages), std::invalid_argument);
  EXPECT_THROW(LayerGravityBySeries(layer, {4, 0.0, -1.0}, messages), std::invalid_argument);
  const spectral::PlanarGrid other(8, 9, 1000.0, 1000.0, -31000.0);
  MassLayer mismatched = layer;
  mismatched.contrast.grid = &other;
  EXPECT_THROW(LayerGravityBySeries(mismatched, {}, messages), std::invalid_argument);
}

// A blank node is blank in the result and holds no anomaly: its neighbours see the layer
// as if the node were at the mean level.
TEST(SeriesBlanks, BlankNodesStayBlankAndPullNothing) {
  spectral::PlanarGrid surface(32, 32, 1000.0, 1000.0, -31000.0);
  surface.At(5, 7) = std::numeric_limits<double>::quiet_NaN();
  const SeriesCorrection result = Series(CompensationLayer(surface, -30000.0, 0.35), {});
  for (std::size_t node = 0; node < surface.values.size(); ++node) {
    if (node == 7 * 32 + 5) {
      EXPECT_TRUE(std::isnan(result.correction.values[node]));
    } else {
      ASSERT_NEAR(result.correction.values[node],
                  -2.0 * std::numbers::pi * kGravitationalConstant * 350.0 * 1000.0 * 1e5, 1e-9);
    }
  }
}

TEST(SeriesCancel, CancelBetweenTransformsReturnsNothing) {
  spectral::PlanarGrid surface = RandomField(32, 1000.0, 500.0, 3);
  for (double& v : surface.values) {
    v -= 30000.0;
  }
  const MassLayer layer = CompensationLayer(surface, -30000.0, 0.35);
  for (const int asks : {0, 2, 4}) {
    CancelAfter cancel(asks);
    EXPECT_FALSE(LayerGravityBySeries(layer, {}, cancel)) << asks;
  }
}

}  // namespace
}  // namespace palvick::regional
