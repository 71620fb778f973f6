#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "models/regional/StationGravity.h"

namespace palvick::regional {
namespace {

// The Airy root of a smooth relief of up to 1200 m, 128 x 128 nodes of 2 km, under
// a compensation level of -30 km; node (0, 0) at (500 km, 4000 km).
class StationFixture : public ::testing::Test {
 protected:
  StationFixture() : surface_(128, 128, 2000.0, 2000.0) {
    for (std::size_t j = 0; j < surface_.ny; ++j) {
      for (std::size_t i = 0; i < surface_.nx; ++i) {
        const double x = static_cast<double>(i) * 2000.0;
        const double y = static_cast<double>(j) * 2000.0;
        const double relief = 800.0 * std::cos(2.0 * std::numbers::pi * x / 120e3 + 0.3) *
                                  std::sin(2.0 * std::numbers::pi * y / 100e3) +
                              400.0 * std::cos(2.0 * std::numbers::pi * (x + y) / 72e3);
        surface_.At(i, j) = -relief * 2.67 / 0.4;
      }
    }
    // A root of no mean: the world beyond the window, where the series and the prisms
    // differ, holds no mass then.
    double mean = 0.0;
    for (const double v : surface_.values) {
      mean += v;
    }
    mean /= static_cast<double>(surface_.values.size());
    for (double& v : surface_.values) {
      v += -30000.0 - mean;
    }
    layer_ = CompensationLayer(surface_, -30000.0, 0.4);
    layer_.x0 = 500e3;
    layer_.y0 = 4000e3;
  }

  std::vector<double> Corrections(const std::vector<Station>& stations, StationMethod method) {
    StationSettings settings;
    settings.method = method;
    RecordedMessages messages;
    auto corrections = StationCorrections(layer_, stations, settings, messages);
    EXPECT_TRUE(corrections);
    return corrections ? *corrections : std::vector<double>();
  }

  spectral::PlanarGrid surface_;
  MassLayer layer_;
};

// Stations anywhere in the trusted interior, from sea level to 3000 m: the series' grids
// at a few levels, interpolated, against the exact prisms.
TEST_F(StationFixture, InterpolatedSeriesAgreesWithPrisms) {
  std::mt19937 random(17);
  std::uniform_real_distribution<double> across(60e3, 194e3);
  std::uniform_real_distribution<double> height(0.0, 3000.0);
  std::vector<Station> stations;
  for (int s = 0; s < 200; ++s) {
    stations.push_back({layer_.x0 + across(random), layer_.y0 + across(random), height(random)});
  }
  const std::vector<double> series = Corrections(stations, StationMethod::kSeries);
  const std::vector<double> prisms = Corrections(stations, StationMethod::kPrisms);
  ASSERT_EQ(series.size(), stations.size());
  ASSERT_EQ(prisms.size(), stations.size());
  double largest = 0.0;

  for (std::size_t s = 0; s < stations.size(); ++s) {
    EXPECT_NEAR(series[s], prisms[s], 0.05)
        << stations[s].x << ", " << stations[s].y << " at " << stations[s].z;
    largest = std::max(largest, std::abs(prisms[s]));
  }
  EXPECT_GT(largest, 5.0);
}

// Stations on grid nodes at one level take the grid's values as they are.
TEST_F(StationFixture, StationsOnNodesTakeTheGridValues) {
  std::vector<Station> stations;
  for (const std::size_t node : {0UL, 5UL, 130UL, 128UL * 128 - 1, 64UL * 128 + 64}) {
    stations.push_back({layer_.X(node % 128), layer_.Y(node / 128), 0.0});
  }
  const std::vector<double> atStations = Corrections(stations, StationMethod::kSeries);
  RecordedMessages messages;
  const auto grid = LayerGravityBySeries(layer_, {}, messages);
  ASSERT_TRUE(grid);
  for (std::size_t s = 0; s < stations.size(); ++s) {
    const auto i = static_cast<std::size_t>(std::lround((stations[s].x - layer_.x0) / 2000.0));
    const auto j = static_cast<std::size_t>(std::lround((stations[s].y - layer_.y0) / 2000.0));
    EXPECT_NEAR(atStations[s], grid->correction.At(i, j), 1e-9) << s;
  }
}

// Beyond the nodes, or without a height, the series has nothing to say; prisms do.
TEST_F(StationFixture, StationsBeyondTheGrid) {
  const std::vector<Station> stations{{layer_.x0 - 1.0, layer_.y0 + 1000.0, 0.0},
                                      {layer_.x0 + 1000.0, layer_.y0 + 254001.0, 0.0},
                                      {layer_.x0 + 1000.0, layer_.y0 + 1000.0, std::nan("")}};
  for (const double value : Corrections(stations, StationMethod::kSeries)) {
    EXPECT_TRUE(std::isnan(value));
  }
  const std::vector<double> prisms = Corrections({stations[0]}, StationMethod::kPrisms);
  EXPECT_TRUE(std::isfinite(prisms[0]));
}

TEST(StationMethods, PrismsForAFewThousandStationsSeriesBeyond) {
  EXPECT_EQ(DefaultStationMethod(1), StationMethod::kPrisms);
  EXPECT_EQ(DefaultStationMethod(2000), StationMethod::kPrisms);
  EXPECT_EQ(DefaultStationMethod(2001), StationMethod::kSeries);
}

}  // namespace
}  // namespace palvick::regional
