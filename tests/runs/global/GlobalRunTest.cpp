/*
 * Runs the global isostatic models on grids in degrees and holds them against closed formulas,
 * against each other and against inputs they must refuse. Reference supplies the common settings,
 * which each test copies and varies. A uniform globe is checked with the attraction of a spherical
 * shell, a window with the same relief on a whole globe, and flexure with Airy. The last test
 * covers the choice between plane and sphere, which needs only the grid's extent and no model run.
 */
#include "runs/global/GlobalRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "platform/Messages.h"

namespace palvick::runs::global {
namespace {

using palvick::global::DegreeWindow;
using spectral::sphere::Registration;

constexpr double kPi = 3.14159265358979323846;

// Shell repeats the radius, the 35 km depth and the 0.5 density contrast as literals, so a change
// here must be made there too.
GlobalRunSettings Reference() {
  GlobalRunSettings settings;
  settings.radius = 6378137.0;
  settings.airy.depthComp = -35000.0;
  settings.airy.rho = 2.8;
  settings.airy.delrho = 0.5;
  settings.airy.rhoMinusWater = 2.8 - rhoWater;
  return settings;
}

const DegreeWindow kNodeGlobe{73, 37, -180.0, -90.0, 5.0, 5.0, Registration::kNode};
const DegreeWindow kPixelGlobe{72, 36, 2.5, -87.5, 5.0, 5.0, Registration::kPixel};

// Attraction in mGal at radius r of a uniform shell lying between the compensation depth and the
// root's base. From outside, a shell pulls like a point of the same mass; -500 kg/m3 is the root's
// deficit and 1e5 turns m/s2 into mGal.
double Shell(double root, double r) {
  const double top = 6378137.0 - 35000.0;
  const double bottom = top - root;
  return 4.0 * kPi * 6.6743e-11 * (-500.0) * (top * top * top - bottom * bottom * bottom) / 3.0 / (r * r) * 1e5;
}

TEST(GlobalRun, TheUniformGlobeByEitherBalance) {
  struct Case {
    const char* name;
    Balance balance;
    double root;
  };
  // The flat balance gives 1000 * 2.8 / 0.5 = 5600 m. The spherical one equates the masses of
  // whole shells, and since a shell at depth has less area, the root must be thicker.
  const Case cases[] = {{"flat", Balance::kFlat, 5600.0}, {"sphere", Balance::kSphere, 5667.920}};
  for (const DegreeWindow& grid : {kNodeGlobe, kPixelGlobe}) {
    const std::vector<double> heights(grid.nx * grid.ny, 1000.0);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      GlobalRunSettings settings = Reference();
      settings.balance = c.balance;
      RecordedMessages messages;
      const auto result = RunGlobalModel({grid, heights, {}, {}, {}, {}, {}}, settings, messages);
      ASSERT_TRUE(result.has_value());
      EXPECT_FALSE(result->window);
      EXPECT_NEAR(result->root[7], c.root, 1e-3);
      // The shell is built from the root just returned, so the gravity check does not inherit the
      // looser 1e-3 tolerance on the root.
      const double expected = Shell(result->root[7], 6378137.0);
      for (double value : result->correction) {
        ASSERT_NEAR(value, expected, 1e-6);
      }
      // A uniform shell has no harmonic but degree 0, which must therefore carry the entire
      // correction.
      EXPECT_NEAR(result->degreeZero, expected, 1e-6);
      ASSERT_FALSE(messages.notes.empty());
      EXPECT_NE(messages.notes.front().find("degree 0"), std::string::npos);
    }
  }
  // The loop compares the model only with Shell; this fixed value pins Shell itself.
  EXPECT_NEAR(Shell(5600.0, 6378137.0), -232.065534, 1e-6);
}

TEST(GlobalRun, AWindowIsTheGlobeWithANormalCrustOutside) {
  // A plateau of 2000 m, 20 x 15 degrees, in a 40 x 30 degree window; the globe holds it
  // and heights of 0 (no load, no root) elsewhere.
  const auto height = [](double lat, double lon) {
    // Both bounds are strict, so the plateau's nodes are latitudes 38 to 52 and longitudes 1 to
    // 19, well inside the window.
    return std::abs(lat - 45.0) < 7.5 && std::abs(lon - 10.0) < 10.0 ? 2000.0 : 0.0;
  };
  const DegreeWindow window{41, 31, -10.0, 30.0, 1.0, 1.0, Registration::kNode};
  const DegreeWindow globe{361, 181, -180.0, -90.0, 1.0, 1.0, Registration::kNode};
  const auto heightsOf = [&](const DegreeWindow& grid) {
    std::vector<double> values(grid.nx * grid.ny);
    for (std::size_t j = 0; j < grid.ny; ++j) {
      for (std::size_t i = 0; i < grid.nx; ++i) {
        values[j * grid.nx + i] = height(grid.lat0 + j * grid.dlat, grid.lon0 + i * grid.dlon);
      }
    }
    return values;
  };
  for (const GlobalModel model : {GlobalModel::kAiry, GlobalModel::kPratt, GlobalModel::kFlexure}) {
    SCOPED_TRACE(static_cast<int>(model));
    GlobalRunSettings settings = Reference();
    settings.model = model;
    settings.shell.te = 25000.0;
    if (model == GlobalModel::kPratt) {
      // Puts the observations 1000 m above the plateau's top for Pratt only.
      settings.series.observationHeight = 3000.0;
    }
    RecordedMessages messages;
    const std::vector<double> windowHeights = heightsOf(window);
    const std::vector<double> globeHeights = heightsOf(globe);
    const auto fromWindow = RunGlobalModel({window, windowHeights, {}, {}, {}, {}, {}}, settings, messages);
    const auto fromGlobe = RunGlobalModel({globe, globeHeights, {}, {}, {}, {}, {}}, settings, messages);
    ASSERT_TRUE(fromWindow && fromGlobe);
    EXPECT_TRUE(fromWindow->window);
    for (std::size_t j = 0; j < window.ny; ++j) {
      for (std::size_t i = 0; i < window.nx; ++i) {
        // Places a window node in the globe's grid: latitude 30 is 120 rows above -90, and
        // longitude -10 is 170 columns east of -180.
        const std::size_t globeNode = (j + 120) * globe.nx + i + 170;
        ASSERT_NEAR(fromWindow->correction[j * window.nx + i], fromGlobe->correction[globeNode], 1e-9);
        // Pratt compensates by density and not by a root, so only its correction is compared.
        if (model != GlobalModel::kPratt) {
          ASSERT_NEAR(fromWindow->root[j * window.nx + i], fromGlobe->root[globeNode], 1e-9);
        }
      }
    }
    bool told = false;
    for (const std::string& note : messages.notes) {
      told = told || note.find("normal crust outside") != std::string::npos;
    }
    EXPECT_TRUE(told);
  }
}

TEST(GlobalRun, NoElasticThicknessIsAiry) {
  // Land and sea, the seam column repeating the first as a global grid's does.
  const std::vector<double> heights = [] {
    std::vector<double> values(kNodeGlobe.nx * kNodeGlobe.ny);
    for (std::size_t j = 0; j < kNodeGlobe.ny; ++j) {
      for (std::size_t i = 0; i < kNodeGlobe.nx; ++i) {
        const double lon = (kNodeGlobe.lon0 + 5.0 * i) * kPi / 180.0;
        const double lat = (kNodeGlobe.lat0 + 5.0 * j) * kPi / 180.0;
        // Seven whole cycles in longitude make the columns at -180 and 180 agree, and the cosine
        // brings each pole row to a single height, -1500 m. The values stay between -4500 and 1500
        // m.
        values[j * kNodeGlobe.nx + i] = 3000.0 * std::sin(7.0 * lon + 3.0 * lat) * std::cos(lat) - 1500.0;
      }
    }
    return values;
  }();
  GlobalRunSettings airy = Reference();
  GlobalRunSettings flexure = Reference();
  // The elastic thickness is left at its default; the roots can match Airy's only while that
  // default means no stiffness.
  flexure.model = GlobalModel::kFlexure;
  RecordedMessages messages;
  const auto a = RunGlobalModel({kNodeGlobe, heights, {}, {}, {}, {}, {}}, airy, messages);
  const auto f = RunGlobalModel({kNodeGlobe, heights, {}, {}, {}, {}, {}}, flexure, messages);
  ASSERT_TRUE(a && f);
  for (std::size_t k = 0; k < heights.size(); ++k) {
    // The absolute part of the tolerance keeps the test meaningful where the root is close to
    // zero.
    EXPECT_NEAR(f->root[k], a->root[k], 1e-9 * std::abs(a->root[k]) + 1e-9);
  }
}

TEST(GlobalRun, RefusesWhatDoesNotApply) {
  const std::vector<double> heights(kNodeGlobe.nx * kNodeGlobe.ny, 100.0);
  RecordedMessages messages;
  for (const GlobalModel model : {GlobalModel::kPratt, GlobalModel::kFlexure}) {
    GlobalRunSettings settings = Reference();
    settings.model = model;
    // The spherical balance applies to Airy alone, so both other models must throw instead of
    // ignoring the setting.
    settings.balance = Balance::kSphere;
    EXPECT_THROW(RunGlobalModel({kNodeGlobe, heights, {}, {}, {}, {}, {}}, settings, messages), std::invalid_argument);
  }
  // Ten ice values against 73 * 37 = 2701 heights: an optional grid may be empty, but otherwise
  // its size has to fit.
  const std::vector<double> shortIce(10, 0.0);
  EXPECT_THROW(RunGlobalModel({kNodeGlobe, heights, shortIce, {}, {}, {}, {}}, Reference(), messages),
               std::invalid_argument);
  // Rows counted from the pole in steps of one degree fall on whole latitudes, which 0.3 misses.
  // The 100 heights do fit the grid, so size is not what is refused.
  const DegreeWindow offLattice{10, 10, 0.0, 0.3, 1.0, 1.0, Registration::kNode};
  EXPECT_THROW(RunGlobalModel({offLattice, std::vector<double>(100, 0.0), {}, {}, {}, {}, {}}, Reference(), messages),
               std::invalid_argument);
}

TEST(GlobalRun, WhichGeometry) {
  struct Case {
    const char* name;
    Geometry geometry;
    DegreeWindow grid;
    bool projected;
    bool sphere;
  };
  // The limits are met from both sides: 62 nodes span 61 degrees and go to the sphere, 61 nodes
  // span 60 and stay. The pixel case has its last centre at 89.5, yet its cells reach 90 and count
  // as touching the pole.
  const Case cases[] = {
      {"auto keeps a 40 x 30 degree window on the plane", Geometry::kAuto,
       {41, 31, -10.0, 30.0, 1.0, 1.0, Registration::kNode}, false, false},
      {"auto: 61 degrees of longitude", Geometry::kAuto, {62, 31, -10.0, 30.0, 1.0, 1.0, Registration::kNode}, false, true},
      {"auto: exactly 60 stays", Geometry::kAuto, {61, 31, -10.0, 30.0, 1.0, 1.0, Registration::kNode}, false, false},
      {"auto: a pole row", Geometry::kAuto, {41, 11, -10.0, 80.0, 1.0, 1.0, Registration::kNode}, false, true},
      {"auto: cells reaching the pole", Geometry::kAuto, {40, 10, -9.5, 80.5, 1.0, 1.0, Registration::kPixel}, false, true},
      {"auto: the globe", Geometry::kAuto, kPixelGlobe, false, true},
      {"sphere takes a small window", Geometry::kSphere, {11, 11, 0.0, 0.0, 1.0, 1.0, Registration::kNode}, false, true},
      {"plane when asked", Geometry::kPlane, {62, 31, -10.0, 30.0, 1.0, 1.0, Registration::kNode}, false, false},
      {"a projected grid stays on the plane", Geometry::kAuto, {11, 11, 0.0, 0.0, 1.0, 1.0, Registration::kNode}, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComputesOnSphere(c.geometry, c.grid, c.projected), c.sphere) << c.name;
  }
  // Asking for the sphere with a projected grid is an error, not a silent fall back to the plane.
  EXPECT_THROW(ComputesOnSphere(Geometry::kSphere, kNodeGlobe, true), std::invalid_argument);
}

}  // namespace
}  // namespace palvick::runs::global
