// The series on reliefs that break one expansion about the mean: the default method (the
// slices where one expansion cannot carry the relief, held to the default tolerance, with
// the terms chosen and with 4 a slice)
// against the exact sum of the masses the series stands for: the prisms of the window,
// and beyond it the layer between the mean levels, of the mean contrast (the margin's),
// which is the infinite slab less its block under the window. A relief no slicing
// reaches is refused, never returned.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "formats/GridDetection.h"
#include "formats/GridValues.h"
#include "models/regional/GravityConstants.h"
#include "models/regional/IsostaticGravity.h"
#include "models/regional/Prisms.h"
#include "platform/Messages.h"

namespace palvick::regional {
namespace {

constexpr double kCrust = 2.67;
constexpr double kSea = 1.027;
constexpr double kDelrho = 0.35;
constexpr double kNormalLevel = -30000.0;

// The Airy compensation surface (levels) of heights under a normal level: roots under
// land, anti-roots under sea; blank where the height is.
spectral::PlanarGrid AiryDepths(const spectral::PlanarGrid& heights,
                                double normalLevel = kNormalLevel) {
  spectral::PlanarGrid surface = heights;
  for (double& v : surface.values) {
    const double load = v >= 0.0 ? v * kCrust : v * (kCrust - kSea);
    v = normalLevel - load / kDelrho;
  }
  return surface;
}

spectral::PlanarGrid HeightsOf(std::size_t nx, std::size_t ny, double d,
                               const std::function<double(double, double)>& height) {
  spectral::PlanarGrid grid(nx, ny, d, d);
  for (std::size_t j = 0; j < ny; ++j) {
    for (std::size_t i = 0; i < nx; ++i) {
      grid.At(i, j) = height(static_cast<double>(i) * d, static_cast<double>(j) * d);
    }
  }
  return grid;
}

// Every step-th node of the shared Kilauea relief (30 m nodes, the sea blank): empty when
// the shared grids are absent.
spectral::PlanarGrid KilaueaHeights(std::size_t step) {
  const std::filesystem::path path =
      std::filesystem::path(PALVICK_SHARED_GRIDS) / "gmt_Kilauea.utm.nc";
  if (!std::filesystem::exists(path)) {
    return {};
  }
  RecordedMessages messages;
  const std::unique_ptr<IGridSource> source = OpenGridSource(path.string(), messages);
  if (source == nullptr) {
    ADD_FAILURE() << path << " not read";
    return {};
  }
  const GridGeometry& g = source->Geometry();
  std::vector<float> values(g.Nodes());
  EXPECT_EQ(source->ReadRows(0, g.nrow, ColumnSpan{}, values, nullptr), BandRead::kComplete);
  const std::size_t nx = g.ncol / step;
  const std::size_t ny = g.nrow / step;
  spectral::PlanarGrid heights(nx, ny, g.dx * static_cast<double>(step),
                               g.dy * static_cast<double>(step));
  for (std::size_t j = 0; j < ny; ++j) {
    for (std::size_t i = 0; i < nx; ++i) {
      const float v = values[j * step * g.ncol + i * step];
      heights.At(i, j) = IsBlankValue(v) ? std::nan("") : static_cast<double>(v);
    }
  }
  return heights;
}

// The pull at each station of the layer's prisms and, beyond the window, of the layer
// between its mean levels (the infinite slab less its block under the window).
std::vector<double> PrismsWithMeanLayer(const MassLayer& layer, const std::vector<Station>& stations) {
  RecordedMessages messages;
  const LayerMeans means = MeansOf(layer);
  MassLayer meanLayer = layer;
  meanLayer.upper = {means.upper};
  meanLayer.lower = {means.lower};
  meanLayer.contrast = {means.contrast};
  const auto window = LayerGravityByPrisms(layer, stations, messages);
  const auto block = LayerGravityByPrisms(meanLayer, stations, messages);
  EXPECT_TRUE(window && block);
  const double slab = 2.0 * std::numbers::pi * kGravitationalConstant * kKilogramsPerCubicMetre *
                      kMilligalPerMetrePerSecondSquared * means.contrast * (means.upper - means.lower);
  std::vector<double> pulls(stations.size());
  for (std::size_t s = 0; s < stations.size(); ++s) {
    pulls[s] = (*window)[s] + slab - (*block)[s];
  }
  return pulls;
}

TEST(SeriesOnHighRelief, SlicesHoldThePrismsWhereOneExpansionBreaks) {
  // An island of 4 km over a sea 5 km deep: its root 30 km under the normal level, the
  // sea's anti-root 23 km above it, the mean surface near the anti-roots'.
  const spectral::PlanarGrid island = HeightsOf(80, 80, 1000.0, [](double x, double y) {
    const double r = std::hypot(x - 40000.0, y - 38000.0);
    return -5000.0 + 9000.0 * std::max(0.0, 1.0 - r / 22000.0);
  });
  // A trench 8 km deep beside a mountain range of 4 km, a coastal plain between, over a
  // normal level 40 km down (the trench's anti-root reaches 2.5 km below sea level).
  const spectral::PlanarGrid trench = HeightsOf(72, 48, 2000.0, [](double x, double y) {
    const double range = 300.0 + 3700.0 * std::exp(-std::pow((x - 40000.0) / 14000.0, 2.0)) *
                                     (0.8 + 0.2 * std::cos(y / 9000.0));
    const double sea = -3000.0 - 5000.0 * std::exp(-std::pow((x - 100000.0) / 6000.0, 2.0));
    return x < 75000.0 ? range : sea;
  });
  const spectral::PlanarGrid kilauea = KilaueaHeights(8);

  struct Case {
    const char* name;
    const spectral::PlanarGrid* heights;
    double normalLevel;
    double marginDepths;
    bool pratt = false;  // else Airy
  };
  const Case cases[] = {{"island of 4 km in 5 km of sea", &island, kNormalLevel, 10.0},
                        {"trench beside a mountain range", &trench, -40000.0, 10.0},
                        {"Kilauea, every 8th node", &kilauea, kNormalLevel, 3.0},
                        // Pratt's masses reach the summit, where the observation level is.
                        {"Kilauea by Pratt, observed at the summit", &kilauea, kNormalLevel, 3.0, true}};
  for (const Case& c : cases) {
    if (c.heights->values.empty()) {
      std::printf("%s: the shared grids are absent, skipped\n", c.name);
      continue;
    }
    SCOPED_TRACE(c.name);
    const spectral::PlanarGrid surface =
        c.pratt ? *c.heights : AiryDepths(*c.heights, c.normalLevel);
    spectral::PlanarGrid contrast = *c.heights;
    double summit = 0.0;
    for (double& v : contrast.values) {
      summit = std::isnan(v) ? summit : std::max(summit, v);
      v = -kCrust * v / (v - c.normalLevel);
    }
    MassLayer layer = CompensationLayer(surface, c.normalLevel, kDelrho);
    if (c.pratt) {
      layer.upper = {0.0, &surface};
      layer.lower = {c.normalLevel};
      layer.contrast = {0.0, &contrast};
    }
    const double level = c.pratt ? summit : 0.0;
    SeriesSettings settings;
    settings.marginDepths = c.marginDepths;
    settings.observationLevel = level;
    RecordedMessages messages;
    // The terms chosen (the default), and 4 of them in each slice.
    for (const int terms : {kChosenSeriesTerms, 4}) {
      SCOPED_TRACE(terms == kChosenSeriesTerms ? "chosen terms" : "4 terms");
      settings.terms = terms;
      const auto series = LayerGravityBySeries(layer, settings, messages);
      ASSERT_TRUE(series);
      EXPECT_LE(series->lastTermBound, kDefaultSeriesToleranceMilligal);

      std::vector<Station> stations;
      std::vector<double> atStations;
      const std::size_t step = std::max<std::size_t>(1, std::max(layer.nx, layer.ny) / 16);
      for (std::size_t j = 0; j < layer.ny; j += step) {
        for (std::size_t i = 0; i < layer.nx; i += step) {
          const double value = series->correction.At(i, j);
          if (!std::isnan(value)) {
            stations.push_back({layer.X(i), layer.Y(j), level});
            atStations.push_back(value);
          }
        }
      }
      const std::vector<double> exact = PrismsWithMeanLayer(layer, stations);
      double worst = 0.0;
      double largest = 0.0;
      for (std::size_t s = 0; s < stations.size(); ++s) {
        worst = std::max(worst, std::abs(atStations[s] - exact[s]));
        largest = std::max(largest, std::abs(exact[s]));
      }
      EXPECT_LT(worst, 0.1) << series->slices << " slices of " << series->terms << " terms, largest pull "
                            << largest << " mGal";
      EXPECT_GT(largest, 20.0);  // a relief with teeth
      if (terms == 4) {
        EXPECT_EQ(series->terms, 4);
      }
      std::printf("%s, %s: %zu slices of %d terms, within %.3g mGal of the prisms\n", c.name,
                  terms == 4 ? "4 terms" : "chosen", series->slices, series->terms, worst);
    }

    // The one expansion the series made before: far off on these reliefs, and its bound
    // tells it.
    SeriesSettings one = settings;
    one.terms = 4;
    one.tolerance = std::numeric_limits<double>::infinity();
    const auto single = LayerGravityBySeries(layer, one, messages);
    ASSERT_TRUE(single);
    std::printf("%s: one expansion's last term at most %.3g mGal\n", c.name, single->lastTermBound);
  }
}

// A relief the tolerance cannot be reached on is refused: one term per slice is the
// linear filter, whose last term is the whole pull, and no terms chosen reach 1e-30 mGal;
// so is one with an observation level
// inside the masses, or a node no plane holds, at once and before any transform.
TEST(SeriesOnHighRelief, UnreachableReliefsAreRefused) {
  const spectral::PlanarGrid island = AiryDepths(HeightsOf(40, 40, 1000.0, [](double x, double y) {
    return -5000.0 + 9000.0 * std::max(0.0, 1.0 - std::hypot(x - 20000.0, y - 20000.0) / 12000.0);
  }));
  const MassLayer layer = CompensationLayer(island, kNormalLevel, kDelrho);
  RecordedMessages messages;
  SeriesSettings linear;
  linear.terms = 1;
  EXPECT_THROW(LayerGravityBySeries(layer, linear, messages), SeriesNotConverged);
  // Chosen terms go up to 16 a slice; a tolerance far below any rounding needs more than
  // the most slices even so.
  SeriesSettings beyond;
  beyond.tolerance = 1e-30;
  EXPECT_THROW(LayerGravityBySeries(layer, beyond, messages), SeriesNotConverged);

  SeriesSettings inside;
  inside.observationLevel = -100000.0;
  EXPECT_THROW(LayerGravityBySeries(layer, inside, messages), std::invalid_argument);
  EXPECT_THROW(SeriesTransformSize(layer, MeansOf(layer), inside), std::invalid_argument);

  spectral::PlanarGrid spike(50, 50, 1000.0, 1000.0, kNormalLevel);
  spike.At(20, 30) = kNormalLevel - 1e20;
  const MassLayer tall = CompensationLayer(spike, kNormalLevel, kDelrho);
  EXPECT_THROW(SeriesTransformSize(tall, MeansOf(tall), SeriesSettings{}), std::invalid_argument);
  EXPECT_THROW(LayerGravityBySeries(tall, SeriesSettings{}, messages), std::invalid_argument);
}

}  // namespace
}  // namespace palvick::regional
