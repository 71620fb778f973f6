/*
 * Checks the flexure of an elastic shell on the sphere, first as a response per spherical harmonic
 * degree and then as the root computed from a gridded load. ShellFlexuralRoot is held to the Airy
 * root, rho / delrho times the load, with each degree multiplied by what ShellResponse gives for
 * it. Blank nodes, zero elastic thickness and refused settings complete the cases.
 */
#include "models/global/ShellFlexure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "platform/Messages.h"
#include "tests/models/global/GlobalGrids.h"

namespace palvick::global {
namespace {

using namespace testing;

// The densities make the Airy factor 2.8 / 0.5 = 5.6, so 500 m of load has a root of 2800 m when
// nothing is held up by the shell.
ShellSettings Reference(double te) {
  ShellSettings settings;
  settings.te = te;
  settings.young = 7e10;
  settings.poisson = 0.25;
  settings.gravity = 9.806199203;
  settings.rho = 2.8;
  settings.delrho = 0.5;
  settings.radius = 6378137.0;
  return settings;
}

TEST(ShellFlexure, ResponseOfTheShellDegreeByDegree) {
  struct Case {
    double te;  // m
    int l;
    double expected;
  };
  // The plate keeps 1, 0.9950384 and 0.4465823 at Te 10 km and degrees 2, 50 and 200: the
  // shell's membrane stiffness holds up more at the long wavelengths.
  const Case cases[] = {{10000.0, 2, 0.9973332},  {10000.0, 50, 0.9915837}, {10000.0, 200, 0.4459034},
                        {50000.0, 50, 0.6097435}, {100000.0, 10, 0.9581309}, {10000.0, 0, 1.0},
                        {100000.0, 1, 1.0},       {0.0, 500, 1.0}};
  // The expected values have seven decimals, and 5e-8 is half a unit of the last. Degrees 0 and 1
  // must give 1 even at a large Te, as must any degree at Te 0.
  for (const Case& c : cases) {
    EXPECT_NEAR(ShellResponse(c.l, Reference(c.te)), c.expected, 5e-8) << c.te << " m, degree " << c.l;
  }
}

TEST(ShellFlexure, AZonalLoadIsFilteredByItsDegree) {
  for (const Registration registration : {Registration::kNode, Registration::kPixel}) {
    SCOPED_TRACE(registration == Registration::kNode ? "node" : "pixel");
    const SphereGrid grid = Globe(2.0, registration);
    // 300 m of mean load and 1000 m of degree 30.
    const std::vector<double> ret = Fill(grid, [](double lat, double) {
      // A Legendre polynomial of the sine of latitude is a single degree, so the filter can only
      // scale it, while the 300 m mean is degree 0 and passes whole.
      return 300.0 + 1000.0 * std::legendre(30, std::sin(lat * kRadians));
    });
    const ShellSettings settings = Reference(80000.0);
    RecordedMessages messages;
    const std::optional<ShellRoot> root = ShellFlexuralRoot(grid, ret, settings, messages);
    ASSERT_TRUE(root.has_value());
    const double airy = settings.rho / settings.delrho;
    const double response = ShellResponse(30, settings);
    // Guards the test itself: with a response near 1 an unfiltered root would pass too. Below 0.95
    // the two differ at the poles by more than 0.05 * 1000 * 5.6 = 280 m.
    ASSERT_LT(response, 0.95);
    for (std::size_t j = 0; j < grid.ny; ++j) {
      const double expected =
          airy * (300.0 + response * 1000.0 * std::legendre(30, std::sin(grid.Lat(j) * kRadians)));
      // The load does not depend on longitude, so one column stands for its row.
      ASSERT_NEAR(root->root[j * grid.nx + 3], expected, 1e-8) << j;
    }
  }
}

TEST(ShellFlexure, NoElasticThicknessIsTheAiryRootOnEveryNode) {
  const SphereGrid grid = Globe(3.0, Registration::kNode);
  const std::vector<double> ret = Fill(grid, [](double lat, double lon) {
    // North of 20 degrees the two copies of the seam meridian carry different loads, -700.25 at
    // -180 and 1234.5 at 180, which a node-by-node rule alone returns unchanged.
    return lat > 20.0 && lon > 0.0 ? 1234.5 : (lat < -60.0 ? std::numeric_limits<double>::quiet_NaN() : -700.25);
  });
  const ShellSettings settings = Reference(0.0);
  RecordedMessages messages;
  const std::optional<ShellRoot> root = ShellFlexuralRoot(grid, ret, settings, messages);
  ASSERT_TRUE(root.has_value());
  for (std::size_t k = 0; k < ret.size(); ++k) {
    if (std::isnan(ret[k])) {
      ASSERT_TRUE(std::isnan(root->root[k]));
    } else {
      // Exact equality, so the product must be formed in this order and without a transform, whose
      // rounding would show. For example 5.6 * 1234.5 gives 6913.2 m.
      ASSERT_EQ(root->root[k], settings.rho / settings.delrho * ret[k]);
    }
  }
}

TEST(ShellFlexure, ABlankLoadGivesABlankRoot) {
  const SphereGrid grid = Globe(5.0, Registration::kPixel);
  std::vector<double> ret(grid.Nodes(), 500.0);
  ret[40] = std::numeric_limits<double>::quiet_NaN();
  RecordedMessages messages;
  const std::optional<ShellRoot> root = ShellFlexuralRoot(grid, ret, Reference(30000.0), messages);
  ASSERT_TRUE(root.has_value());
  EXPECT_TRUE(std::isnan(root->root[40]));
  // The next node keeps the full 2800 m. A blank counted as zero load would lower the mean and
  // pull its neighbours down.
  EXPECT_NEAR(root->root[41], 500.0 * 2.8 / 0.5, 1e-8);
}

TEST(ShellFlexure, RefusesSettingsOutOfRange) {
  ShellSettings settings = Reference(-1.0);
  EXPECT_THROW(ShellResponse(2, settings), std::invalid_argument);
  // Settings are rebuilt before each change so that only one value is out of range at a time.
  settings = Reference(1000.0);
  settings.poisson = 0.5;
  EXPECT_THROW(ShellResponse(2, settings), std::invalid_argument);
  settings = Reference(1000.0);
  settings.radius = 0.0;
  EXPECT_THROW(ShellResponse(2, settings), std::invalid_argument);
  const SphereGrid grid = Globe(10.0, Registration::kNode);
  RecordedMessages messages;
  // The 10 degree node grid has 37 * 19 = 703 nodes, so five loads do not fit it.
  EXPECT_THROW(ShellFlexuralRoot(grid, std::vector<double>(5), Reference(1000.0), messages),
               std::invalid_argument);
}

}  // namespace
}  // namespace palvick::global
