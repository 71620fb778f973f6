/*
 * Checks the Airy root that balances a column of rock, ice, sediments and water on a sphere, where
 * a column narrows with depth, unlike the flat rule. The cases compare it with reference roots,
 * with equivalent columns that must agree, with the flat rule on a huge sphere and with inputs
 * that have no balancing root.
 */
#include "models/global/SphericalBalance.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace palvick::global {
namespace {

constexpr double kRadius = 6378137.0;

AirySettings Reference() {
  AirySettings airy;
  airy.depthComp = -35000.0;
  airy.rho = 2.8;
  airy.delrho = 0.5;
  airy.rhoMinusWater = 2.8 - 1.03;
  return airy;
}

LayerDensities Layers() {
  LayerDensities layers;
  layers.water = 1.03;
  layers.ice = 0.917;
  layers.sediments = 2.3;
  return layers;
}

TEST(SphericalBalance, RootsOfTheReferenceColumns) {
  struct Case {
    const char* name;
    Column column;
    double expected;  // m; the flat rule's in the name
  };
  // The flat figures are 1000 * 2.8 / 0.5 = 5600 and -4000 * 1.77 / 0.5 = -14160. The spherical
  // ones are larger in size because a metre at the root's depth holds less volume than one near
  // the surface.
  const Case cases[] = {
      {"1000 m of land (flat 5600)", {1000.0, 0.0, 0.0, 0.0}, 5667.920},
      {"5000 m of land (flat 28000)", {5000.0, 0.0, 0.0, 0.0}, 28459.544},
      {"4000 m of sea (flat -14160)", {-4000.0, 0.0, 0.0, 4000.0}, -14275.566},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(SphericalAiryRoot(c.column, Reference(), Layers(), kRadius), c.expected, 1e-3) << c.name;
  }
}

TEST(SphericalBalance, LayersStackByTheSameRule) {
  // A layer of the crust's own density is the crust; a column of nothing is balanced by
  // nothing.
  LayerDensities asCrust = Layers();
  asCrust.ice = 2.8;
  asCrust.sediments = 2.8;
  asCrust.water = 2.8;
  const AirySettings airy = Reference();
  // Column's first number includes the sediments but not ice or water, so 1000 + 500 of ice, 1500
  // with 700 of sediments and 1000 + 500 of water all equal 1500 m of crust.
  const double land = SphericalAiryRoot({1500.0, 0.0, 0.0, 0.0}, airy, asCrust, kRadius);
  EXPECT_NEAR(SphericalAiryRoot({1000.0, 500.0, 0.0, 0.0}, airy, asCrust, kRadius), land, 1e-8);
  EXPECT_NEAR(SphericalAiryRoot({1500.0, 0.0, 700.0, 0.0}, airy, asCrust, kRadius), land, 1e-8);
  EXPECT_NEAR(SphericalAiryRoot({1000.0, 0.0, 0.0, 500.0}, airy, asCrust, kRadius), land, 1e-8);
  EXPECT_EQ(SphericalAiryRoot({0.0, 0.0, 0.0, 0.0}, airy, Layers(), kRadius), 0.0);
  // Ice on the sea floor's water lies above the water, lighter sediments weigh less.
  const double sea = SphericalAiryRoot({-1000.0, 0.0, 0.0, 1000.0}, airy, Layers(), kRadius);
  EXPECT_GT(SphericalAiryRoot({-1000.0, 300.0, 0.0, 1000.0}, airy, Layers(), kRadius), sea);
  EXPECT_LT(SphericalAiryRoot({1000.0, 0.0, 400.0, 0.0}, airy, Layers(), kRadius),
            SphericalAiryRoot({1000.0, 0.0, 0.0, 0.0}, airy, Layers(), kRadius));
}

TEST(SphericalBalance, TheFlatRuleIsItsLimitOnALargeSphere) {
  const double root = SphericalAiryRoot({1000.0, 0.0, 0.0, 0.0}, Reference(), Layers(), 1e12);
  // At this radius the narrowing over some 38 km adds only about 0.0004 m, within the tolerance.
  EXPECT_NEAR(root, 5600.0, 1e-3);
}

TEST(SphericalBalance, RefusesWhatNoRootBalances) {
  EXPECT_THROW(SphericalAiryRoot({1000.0, 0.0, 0.0, 0.0}, Reference(), Layers(), 0.0), std::invalid_argument);
  AirySettings deep = Reference();
  // Deeper than the centre of the sphere, whose radius is 6378137 m.
  deep.depthComp = -7e6;
  EXPECT_THROW(SphericalAiryRoot({1000.0, 0.0, 0.0, 0.0}, deep, Layers(), kRadius), std::invalid_argument);
  // Even the flat rule would ask for 4e6 * 5.6 = 22400 km of root, more than the radius.
  EXPECT_THROW(SphericalAiryRoot({4e6, 0.0, 0.0, 0.0}, Reference(), Layers(), kRadius), std::invalid_argument);
  AirySettings none = Reference();
  none.delrho = 0.0;
  // Without a density contrast no thickness of root can balance even 1 m of load.
  EXPECT_THROW(SphericalAiryRoot({1.0, 0.0, 0.0, 0.0}, none, Layers(), kRadius), std::invalid_argument);
}

}  // namespace
}  // namespace palvick::global
