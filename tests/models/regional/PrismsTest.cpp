#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "models/regional/GravityConstants.h"
#include "models/regional/Prisms.h"
#include "tests/models/regional/CancelAfter.h"

namespace palvick::regional {
namespace {

// x, y in -5..5 km, 1 to 2 km below sea level, 1 g/cm3.
const Prism kBlock{-5000.0, 5000.0, -5000.0, 5000.0, -2000.0, -1000.0, 1.0};

TEST(PrismGravity, ReferenceValuesAtSeaLevel) {
  struct Case {
    double x;
    double expected;  // mGal
  };
  const Case cases[] = {{0.0, 31.04981772}, {5000.0, 16.62401593}, {20000.0, 0.135814563}};
  for (const Case& c : cases) {
    EXPECT_NEAR(PrismGravity(kBlock, {c.x, 0.0, 0.0}), c.expected, 1e-8) << c.x;
  }
}

// On the faces, edges and corners the form has removable singularities: the values there
// are finite and continuous with those a millimetre away.
TEST(PrismGravity, FacesEdgesAndCornersAreContinuous) {
  const Station onPrism[] = {
      {0.0, 0.0, -1000.0},        // top face
      {5000.0, 0.0, -1500.0},     // side face
      {5000.0, 5000.0, -1500.0},  // vertical edge
      {5000.0, 0.0, -1000.0},     // top edge
      {5000.0, 5000.0, -1000.0},  // corner
      {5000.0, 5000.0, -2000.0},  // bottom corner
      {-5000.0, -5000.0, 0.0},    // above a corner
      {0.0, 0.0, -2000.0},        // bottom face
  };
  for (const Station& s : onPrism) {
    const double at = PrismGravity(kBlock, s);
    ASSERT_TRUE(std::isfinite(at)) << s.x << " " << s.y << " " << s.z;
    for (const double d : {1e-3, -1e-3}) {
      EXPECT_NEAR(PrismGravity(kBlock, {s.x + d, s.y + d, s.z + d}), at, 1e-3)
          << s.x << " " << s.y << " " << s.z;
    }
  }
  // Between the faces the pull reverses: down above the top, up below the bottom.
  EXPECT_GT(PrismGravity(kBlock, {0.0, 0.0, -1000.0}), 0.0);
  EXPECT_LT(PrismGravity(kBlock, {0.0, 0.0, -2000.0}), 0.0);
  EXPECT_NEAR(PrismGravity(kBlock, {0.0, 0.0, -1500.0}), 0.0, 1e-9);
}

// Far away a prism pulls as a point of its mass, even at 1000 km where the corner terms
// are 10^7 times the result.
TEST(PrismGravity, FarAwayAsAPointMass) {
  const double mass = 1000.0 * 1e4 * 1e4 * 1e3;  // kg
  // The quadrupole of a 10 km block fades as (10 km / r)^2.
  struct Case {
    double r;
    double tolerance;
  };
  for (const auto [r, tolerance] : {Case{200e3, 2e-3}, Case{1000e3, 1e-4}}) {
    const double depth = 1500.0;
    const double distance = std::hypot(r, depth);
    const double point = kGravitationalConstant * mass * depth / (distance * distance * distance) *
                         kMilligalPerMetrePerSecondSquared;
    EXPECT_NEAR(PrismGravity(kBlock, {r, 0.0, 0.0}) / point, 1.0, tolerance) << r;
  }
}

// A layer of columns sums its prisms at every station, its upper surface below its lower
// one makes mass of the other sign, and a blank column is the mean column, as the series
// takes it.
TEST(LayerGravityByPrisms, SumsColumnsWithSignsAndBlanks) {
  spectral::PlanarGrid lower(2, 1, 5000.0, 10000.0);
  lower.values = {-2000.0, -2000.0};
  MassLayer layer;
  layer.nx = 2;
  layer.ny = 1;
  layer.dx = 5000.0;
  layer.dy = 10000.0;
  layer.x0 = -2500.0;
  layer.upper.constant = -1000.0;
  layer.lower.grid = &lower;
  layer.contrast.constant = 1.0;
  const std::vector<Station> stations{{0.0, 0.0, 0.0}, {20000.0, 0.0, 0.0}};
  RecordedMessages messages;
  const auto gravity = LayerGravityByPrisms(layer, stations, messages);
  ASSERT_TRUE(gravity);
  EXPECT_NEAR((*gravity)[0], 31.04981772, 1e-8);
  EXPECT_NEAR((*gravity)[1], 0.135814563, 1e-8);

  layer.upper.constant = -3000.0;  // the same thickness below: a deficit
  const Prism westHalf{-5000.0, 0.0, -5000.0, 5000.0, -3000.0, -2000.0, -1.0};
  const Prism eastHalf{0.0, 5000.0, -5000.0, 5000.0, -3000.0, -2500.0, -1.0};
  lower.values = {-2000.0, -2500.0};
  const auto deficit = LayerGravityByPrisms(layer, stations, messages);
  ASSERT_TRUE(deficit);
  EXPECT_NEAR((*deficit)[0],
              PrismGravity(westHalf, stations[0]) + PrismGravity(eastHalf, stations[0]), 1e-10);
  // The east column blank: the mean of the others, the west one.
  lower.values = {-2000.0, std::nan("")};
  const auto blank = LayerGravityByPrisms(layer, stations, messages);
  ASSERT_TRUE(blank);
  const Prism eastAsWest{0.0, 5000.0, -5000.0, 5000.0, -3000.0, -2000.0, -1.0};
  EXPECT_NEAR((*blank)[0],
              PrismGravity(westHalf, stations[0]) + PrismGravity(eastAsWest, stations[0]), 1e-10);
}

TEST(LayerGravityByPrisms, CancelledRunReturnsNothing) {
  spectral::PlanarGrid surface(512, 512, 1000.0, 1000.0, -31000.0);
  const MassLayer layer = CompensationLayer(surface, -30000.0, 0.35);
  const std::vector<Station> stations(64, Station{});
  CancelAfter cancel(0);
  EXPECT_FALSE(LayerGravityByPrisms(layer, stations, cancel));
}

}  // namespace
}  // namespace palvick::regional
