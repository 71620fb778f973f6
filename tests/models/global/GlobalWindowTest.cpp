/*
 * Checks that a regional window of degrees can be laid on a global grid, run through the spherical
 * gravity code and cut out again without changing the answer. PlaceWindow comes first: its
 * placement carries the globe's grid, and EmbedWindow and ExtractWindow both need it to go to the
 * globe and back. What lies beyond the window is filled either with one number or with a value for
 * every globe node. The rest covers the window that is already the whole globe, the repeated seam
 * meridian and the windows PlaceWindow must refuse.
 */
#include "models/global/GlobalWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "models/global/SphericalGravity.h"
#include "platform/Messages.h"
#include "tests/models/global/GlobalGrids.h"

namespace palvick::global {
namespace {

using namespace testing;

constexpr double kRadius = 6378137.0;
constexpr double kLevel = -35000.0;

// A root of a smooth massif whose footprint lies inside every window below.
double Root(double lat, double lon) {
  // Zero from 8 degrees out, so the root spans latitudes 32 to 48 and, meridians being closer
  // there, about 164.5 to 185.5 in longitude. Windows from 150 to 190 and 25 to 55 hold it
  // entirely; moving either the centre or the radius can break the first test. The distance takes
  // the cosine of the longitude difference, so -185 and 175 give the same value.
  const double distance = AngularDistance(lat, lon, 40.0, 175.0);
  return distance < 8.0 * kRadians ? 4000.0 * std::pow(std::cos(distance / (8.0 * kRadians) * kPi / 2.0), 2.0)
                                   : 0.0;
}

TEST(GlobalWindow, AWindowsRunIsTheGlobalRunWithANormalCrustOutside) {
  struct Case {
    const char* name;
    DegreeWindow window;
  };
  const double spacing = 1.0;
  const Case cases[] = {
      {"node, across the seam in 0 .. 360", {41, 31, 150.0, 25.0, spacing, spacing, Registration::kNode}},
      {"node, across the seam in -180 .. 180", {41, 31, -210.0, 25.0, spacing, spacing, Registration::kNode}},
      {"pixel", {40, 30, 150.5, 25.5, spacing, spacing, Registration::kPixel}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WindowPlacement placement = PlaceWindow(c.window);
    EXPECT_FALSE(placement.whole);
    // The window as a user holds it, and the globe made from the formula.
    std::vector<double> window(c.window.nx * c.window.ny);
    for (std::size_t j = 0; j < c.window.ny; ++j) {
      for (std::size_t i = 0; i < c.window.nx; ++i) {
        // Longitude runs fastest, as in Fill, so the window and the globe share one storage order.
        window[j * c.window.nx + i] =
            kLevel - Root(c.window.lat0 + j * c.window.dlat, c.window.lon0 + i * c.window.dlon);
      }
    }
    const SphereGrid globe = placement.globe;
    const std::vector<double> global = Fill(globe, [](double lat, double lon) { return kLevel - Root(lat, lon); });
    const std::vector<double> embedded = EmbedWindow(placement, window, kLevel);
    // The formula is exactly kLevel wherever the root is zero, which is why a constant fill can
    // match the globe at every node and not just inside the window.
    for (std::size_t k = 0; k < global.size(); ++k) {
      ASSERT_NEAR(embedded[k], global[k], 1e-9) << k;
    }
    RecordedMessages messages;
    const auto fromWindow = LayerGravityOnSphere(CompensationLayer(globe, kRadius, embedded, kLevel, 0.5), {}, messages);
    const auto fromGlobe = LayerGravityOnSphere(CompensationLayer(globe, kRadius, global, kLevel, 0.5), {}, messages);
    ASSERT_TRUE(fromWindow && fromGlobe);
    const std::vector<double> windowResult = ExtractWindow(placement, fromWindow->correction);
    const std::vector<double> globeOnWindow = ExtractWindow(placement, fromGlobe->correction);
    // The two runs share grid, radius, level and contrast, so a difference here could come only
    // from the embedded surface.
    for (std::size_t k = 0; k < windowResult.size(); ++k) {
      ASSERT_NEAR(windowResult[k], globeOnWindow[k], 1e-9) << k;
    }
    // The window's node at the massif's top is the globe's.
    const std::size_t top = placement.GlobeNode(static_cast<std::size_t>(std::lround((175.0 - c.window.lon0) / spacing - (c.window.registration == Registration::kPixel ? 0.5 : 0.0))),
                                                static_cast<std::size_t>(std::lround((40.0 - c.window.lat0) / spacing - (c.window.registration == Registration::kPixel ? 0.5 : 0.0))));
    // Dividing by nx keeps the row alone. A node window gives (40 - 25) / 1 = 15, at latitude 40;
    // the pixel window gives (40 - 25.5) / 1 - 0.5 = 14, whose centre is 39.5.
    EXPECT_NEAR(globe.Lat(top / globe.nx), c.window.registration == Registration::kPixel ? 39.5 : 40.0, 1e-9);
  }
}

TEST(GlobalWindow, TheWholeGlobeIsPlacedOnItself) {
  // 361 columns from -180 reach 180, so the first meridian is stored twice; the pixel globe below
  // needs only 360, with centres from 0.5 to 359.5.
  const DegreeWindow node{361, 181, -180.0, -90.0, 1.0, 1.0, Registration::kNode};
  const WindowPlacement placement = PlaceWindow(node);
  EXPECT_TRUE(placement.whole);
  EXPECT_TRUE(IsGlobal(node));
  EXPECT_EQ(placement.globe.nx, 361U);
  EXPECT_EQ(placement.firstColumn, 0U);
  const DegreeWindow pixel{360, 180, 0.5, -89.5, 1.0, 1.0, Registration::kPixel};
  EXPECT_TRUE(IsGlobal(pixel));
  EXPECT_TRUE(PlaceWindow(pixel).whole);
  // Every value is different, so a shifted or swapped row or column would fail the exact
  // comparison of the round trip.
  std::vector<double> values(360 * 180);
  for (std::size_t k = 0; k < values.size(); ++k) {
    values[k] = static_cast<double>(k);
  }
  EXPECT_EQ(ExtractWindow(PlaceWindow(pixel), EmbedWindow(PlaceWindow(pixel), values, 0.0)), values);
  EXPECT_FALSE(IsGlobal({41, 31, 150.0, 25.0, 1.0, 1.0, Registration::kNode}));
}

TEST(GlobalWindow, AFarFieldFillsWhatLiesBeyondTheWindow) {
  // Longitudes 178 to 182 and latitudes 10 to 13: the third column falls on the 180 meridian,
  // where the globe's grid closes.
  const DegreeWindow window{5, 4, 178.0, 10.0, 1.0, 1.0, Registration::kNode};
  const WindowPlacement placement = PlaceWindow(window);
  std::vector<double> outside(placement.globe.Nodes());
  for (std::size_t k = 0; k < outside.size(); ++k) {
    // Distinct and never positive, so a 7 in the result can come only from the window, and any
    // other value names the node it was taken from.
    outside[k] = -static_cast<double>(k);
  }
  const std::vector<double> inside(window.nx * window.ny, 7.0);
  const std::vector<double> globe = EmbedWindow(placement, inside, outside);
  std::size_t windowNodes = 0;
  for (std::size_t k = 0; k < globe.size(); ++k) {
    // The last column is the same meridian as the first, yet their outside values differ, so the
    // last one is not held to its own value.
    const bool seam = k % placement.globe.nx == placement.globe.nx - 1;
    if (globe[k] == 7.0) {
      ++windowNodes;
    } else if (!seam) {
      ASSERT_EQ(globe[k], outside[k]) << k;
    }
  }
  // The window's 5 columns cross the seam: column 0 of the globe and its repeat.
  EXPECT_EQ(windowNodes, window.nx * window.ny + window.ny);
  EXPECT_EQ(ExtractWindow(placement, globe), inside);
  // A far field must have one value per globe node; three are refused.
  EXPECT_THROW(EmbedWindow(placement, inside, std::span<const double>(outside).first(3)), std::invalid_argument);
}

TEST(GlobalWindow, RefusesAWindowOffTheGlobalLattice) {
  struct Case {
    const char* name;
    DegreeWindow window;
  };
  // Each window breaks one rule: 360 / 0.7 is not whole, latitude 0.25 falls between whole
  // degrees, ten rows from 85 end at 94, and 400 columns of one degree exceed the circle.
  const Case cases[] = {
      {"a spacing that does not divide the globe", {10, 10, 0.0, 0.0, 0.7, 0.7, Registration::kNode}},
      {"rows between the lattice's", {10, 10, 0.0, 0.25, 1.0, 1.0, Registration::kNode}},
      {"beyond the pole", {10, 10, 0.0, 85.0, 1.0, 1.0, Registration::kNode}},
      {"more than once round", {400, 10, 0.0, 0.0, 1.0, 1.0, Registration::kNode}},
      {"no spacing", {10, 10, 0.0, 0.0, 0.0, 1.0, Registration::kNode}},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(PlaceWindow(c.window), std::invalid_argument) << c.name;
  }
}

}  // namespace
}  // namespace palvick::global
