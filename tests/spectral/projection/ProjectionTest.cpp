#include "spectral/projection/Projection.h"

#include <geodesic.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace palvick::spectral {
namespace {

constexpr double kRad = std::numbers::pi / 180.0;
constexpr double kBlank = std::numeric_limits<double>::quiet_NaN();
// The sphere of the mean radius, for distances a great circle measures.
const char* const kSphere = "+proj=longlat +R=6371008.8 +no_defs";

DegreeGrid Grid(std::size_t nlon, std::size_t nlat, double lon0, double lat0, double dlon,
                double dlat, std::string crs = {}) {
  DegreeGrid grid;
  grid.nlon = nlon;
  grid.nlat = nlat;
  grid.lon0 = lon0;
  grid.lat0 = lat0;
  grid.dlon = dlon;
  grid.dlat = dlat;
  grid.geographicCrs = std::move(crs);
  return grid;
}

template <typename Field>
std::vector<double> Values(const DegreeGrid& grid, Field field) {
  std::vector<double> values(grid.Nodes());
  for (std::size_t j = 0; j < grid.nlat; ++j) {
    for (std::size_t i = 0; i < grid.nlon; ++i) {
      values[j * grid.nlon + i] = field(grid.lon0 + static_cast<double>(i) * grid.dlon,
                                        grid.lat0 + static_cast<double>(j) * grid.dlat);
    }
  }
  return values;
}

// The projection, or a skipped test when GDAL cannot be loaded in this build.
#define PROJECT_OR_SKIP(result, grid, values, projection, messages)                         \
  std::optional<ProjectedGrid> result = ProjectToPlane(grid, values, projection, messages); \
  if (!result && !messages.texts.empty() &&                                                 \
      messages.texts[0].starts_with("GDAL cannot be loaded")) {                             \
    GTEST_SKIP() << messages.texts[0];                                                      \
  }                                                                                         \
  ASSERT_TRUE(result) << (messages.texts.empty() ? "no message" : messages.texts[0])

double Haversine(double lonA, double latA, double lonB, double latB) {
  const double s = std::sin(0.5 * (latB - latA) * kRad);
  const double t = std::sin(0.5 * (lonB - lonA) * kRad);
  const double h = s * s + std::cos(latA * kRad) * std::cos(latB * kRad) * t * t;
  return 2.0 * kMeanEarthRadius * std::asin(std::sqrt(h));
}

TEST(FlatEarth, ScaleAtTheMiddleLatitudeAndItsWorstError) {
  struct Case {
    double lat0, latTop, dlon, dx, worst;
  };
  // dx = dlon * R * pi / 180 * cos(middle); worst = max |cos(middle) / cos(lat) - 1| over
  // the ends and the equator.
  const Case cases[] = {
      {-10.0, 10.0, 0.5, 55597.54011676645, 0.015426611885745123},   // the equator: the ends
      {40.0, 50.0, 0.5, 39313.39763385668, 0.10006286762648386},     // the poleward end
      {-50.0, -40.0, 0.5, 39313.39763385668, 0.10006286762648386},   // south alike
      {-10.0, 30.0, 0.25, 27376.444277699433, 0.13715804260325748},  // across the equator
      {60.0, 80.0, 1.0, 38030.957278582166, 0.9696155060244158},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lat0);
    DegreeGrid grid = Grid(11, 5, 20.0, c.lat0, c.dlon, (c.latTop - c.lat0) / 4.0);
    const FlatEarthScale scale = FlatEarth(grid);
    EXPECT_DOUBLE_EQ(scale.latitude, 0.5 * (c.lat0 + c.latTop));
    EXPECT_NEAR(scale.dx, c.dx, 1e-4);
    EXPECT_NEAR(scale.dy, grid.dlat * 111195.0802335329, 1e-6);
    EXPECT_NEAR(scale.worstScaleError, c.worst, 1e-12);
  }
  EXPECT_TRUE(std::isinf(FlatEarth(Grid(11, 11, 0.0, 80.0, 1.0, 1.0)).worstScaleError));
}

TEST(FlatPlateExtent, RefusesWhatAPlaneCannotHold) {
  struct Case {
    DegreeGrid grid;
    const char* says;  // empty: accepted
  };
  DegreeGrid rotated = Grid(11, 11, 0.0, 0.0, 1.0, 1.0);
  rotated.rotation = 10.0;
  const Case cases[] = {
      {Grid(61, 61, -30.0, 0.0, 1.0, 1.0), ""},  // 60° each way: the limit itself
      {Grid(62, 11, -30.0, 0.0, 1.0, 1.0), "The grid spans 61° of longitude, too large"},
      {Grid(11, 245, 0.0, 0.0, 1.0, 0.25), "The grid spans 61° of latitude, too large"},
      {Grid(1, 11, 0.0, 0.0, 1.0, 1.0), "at least 2 x 2 nodes"},
      {Grid(11, 11, 0.0, 0.0, 0.0, 1.0), "spacings in degrees are not valid"},
      {Grid(11, 11, 0.0, 85.0, 1.0, 1.0), "reach a pole"},
      {Grid(11, 11, 0.0, -90.0, 1.0, 1.0), "reach a pole"},
      {rotated, "rotated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    RecordedMessages messages;
    EXPECT_EQ(FitsFlatPlate(c.grid, messages), std::string(c.says).empty());
    if (*c.says != '\0') {
      ASSERT_EQ(messages.texts.size(), 1u);
      EXPECT_NE(messages.texts[0].find(c.says), std::string::npos) << messages.texts[0];
    }
    // The projection refuses before it loads anything.
    RecordedMessages projecting;
    const std::vector<double> values(c.grid.Nodes(), 1.0);
    if (*c.says != '\0') {
      EXPECT_FALSE(ProjectToPlane(c.grid, values, LocalProjection::kEquidistant, projecting));
      EXPECT_EQ(projecting.texts, messages.texts);
    }
  }
}

TEST(Projection, PlaneSpacingIsTheGridsFinest) {
  struct Case {
    double lat0, lon0;
    const char* crs;
    double dx, dy;  // metres for 0.5° x 0.25°
  };
  const double sphereDegree = 111195.0802335329;
  const Case cases[] = {
      // x along the parallel nearest the pole, y along the meridian.
      {40.0, 10.0, kSphere, 0.5 * sphereDegree * std::cos(50.0 * kRad), 0.25 * sphereDegree},
      {-50.0, 10.0, kSphere, 0.5 * sphereDegree * std::cos(50.0 * kRad), 0.25 * sphereDegree},
      {-4.0, 170.0, kSphere, 0.5 * sphereDegree * std::cos(6.0 * kRad), 0.25 * sphereDegree},
      // WGS 84: N(50°) cos 50° for x, the meridian's radius M(40°) for y.
      {40.0, 10.0, "", 0.5 * 71695.75361600301, 0.25 * 111034.63257675097},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lat0);
    const DegreeGrid grid = Grid(21, 41, c.lon0, c.lat0, 0.5, 0.25, c.crs);
    RecordedMessages messages;
    PROJECT_OR_SKIP(projected, grid, std::vector<double>(grid.Nodes(), 1.0),
                    LocalProjection::kEquidistant, messages);
    EXPECT_NEAR(projected->grid.dx, c.dx, 1e-3 * 0.5);
    EXPECT_NEAR(projected->grid.dy, c.dy, 1e-3 * 0.25);
    // The plane covers the footprint: every node comes back.
    std::vector<double> back(grid.Nodes());
    ASSERT_TRUE(SampleAtDegreeNodes(projected->grid, projected->plane, back, messages));
    for (const double value : back) {
      ASSERT_NEAR(value, 1.0, 1e-12);
    }
  }
}

// Each plane node's longitude and latitude, carried as two fields (exact under bilinear
// sampling): its distance from the centre of an azimuthal equidistant plane is the
// distance along the Earth.
TEST(Projection, EquidistantPlaneKeepsDistancesFromItsCentre) {
  struct Case {
    const char* crs;
    double lon0, lat0;
  };
  const Case cases[] = {{kSphere, 5.0, 35.0}, {kSphere, 165.0, -70.0}, {"", 5.0, 35.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.crs) + " " + std::to_string(c.lat0));
    const DegreeGrid grid = Grid(41, 41, c.lon0, c.lat0, 0.5, 0.5, c.crs);
    const double lonCentre = c.lon0 + 10.0;
    const double latCentre = c.lat0 + 10.0;
    RecordedMessages messages;
    PROJECT_OR_SKIP(lons, grid, Values(grid, [](double lon, double) { return lon; }),
                    LocalProjection::kEquidistant, messages);
    const std::optional<ProjectedGrid> lats =
        ProjectToPlane(grid, Values(grid, [](double, double lat) { return lat; }),
                       LocalProjection::kEquidistant, messages);
    ASSERT_TRUE(lats);
    geod_geodesic wgs84;
    geod_init(&wgs84, 6378137.0, 1.0 / 298.257223563);
    std::size_t checked = 0;
    const PlanarGrid& plane = lons->grid;
    for (std::size_t j = 0; j < plane.ny; ++j) {
      for (std::size_t i = 0; i < plane.nx; ++i) {
        const double lon = lons->grid.At(i, j);
        const double lat = lats->grid.At(i, j);
        // The rim outside the footprint holds edge values, not its own position.
        if (std::isnan(lon) || lon <= c.lon0 || lon >= c.lon0 + 20.0 || lat <= c.lat0 ||
            lat >= c.lat0 + 20.0) {
          continue;
        }
        const double x = lons->plane.x0 + static_cast<double>(i) * plane.dx;
        const double y = lons->plane.y0 + static_cast<double>(j) * plane.dy;
        double distance = 0.0;
        if (*c.crs != '\0') {
          distance = Haversine(lonCentre, latCentre, lon, lat);
        } else {
          geod_inverse(&wgs84, latCentre, lonCentre, lat, lon, &distance, nullptr, nullptr);
        }
        // Positions within 1e-6 of a spacing (55 km).
        ASSERT_NEAR(std::hypot(x, y), distance, 0.2) << i << " " << j;
        ++checked;
      }
    }
    EXPECT_GT(checked, plane.nx * plane.ny / 2);
  }
}

// A smooth field there and back: within the error of two bilinear samplings, and of
// second order (a misplaced node would make it first order).
TEST(Projection, RoundTripOfASmoothField) {
  struct Case {
    LocalProjection projection;
    double lon0, lat0, dlon, dlat;
    std::size_t nlat;
    bool nearPole;
  };
  const Case cases[] = {
      {LocalProjection::kEquidistant, 10.0, 40.0, 0.5, 0.5, 61, false},
      {LocalProjection::kEqualArea, 10.0, 40.0, 0.5, 0.5, 61, false},
      {LocalProjection::kEquidistant, 170.0, -15.0, 0.5, 0.5, 61, false},  // across 180°
      {LocalProjection::kEqualArea, 345.0, -50.0, 0.5, 0.5, 61, false},    // across 360°
      {LocalProjection::kEquidistant, 0.0, 10.0, 0.25, 0.75, 61, false},   // cells 1 x 3
      {LocalProjection::kEqualArea, 0.0, -70.0, 0.75, 0.25, 61, false},    // cells 3 x 1
      // Rows enough for several blocks, shared out to threads, both ways.
      {LocalProjection::kEquidistant, 20.0, -35.0, 0.5, 0.1, 141, false},
      // To a degree from the pole: there a plane cell spans many nodes of longitude, and
      // the edges come back through values extended by a node at most, to first order.
      {LocalProjection::kEqualArea, -30.0, 59.0, 0.5, 0.5, 61, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lon0) + " " + std::to_string(c.lat0));
    const DegreeGrid grid = Grid(61, c.nlat, c.lon0, c.lat0, c.dlon, c.dlat);
    double worst[2] = {0.0, 0.0};
    for (const int longer : {1, 2}) {
      // Wavelengths of 24 and 30 nodes, then twice those.
      const double kx = 2.0 * std::numbers::pi / (24.0 * longer);
      const double ky = 2.0 * std::numbers::pi / (30.0 * longer);
      const auto field = [&](double lon, double lat) {
        return 1000.0 * std::cos(kx * (lon - c.lon0) / grid.dlon) *
               std::sin(ky * (lat - c.lat0) / grid.dlat);
      };
      const std::vector<double> values = Values(grid, field);
      RecordedMessages messages;
      PROJECT_OR_SKIP(projected, grid, values, c.projection, messages);
      std::vector<double> back(grid.Nodes());
      ASSERT_TRUE(SampleAtDegreeNodes(projected->grid, projected->plane, back, messages));
      for (std::size_t k = 0; k < values.size(); ++k) {
        ASSERT_FALSE(std::isnan(back[k])) << k;
        worst[longer - 1] = std::max(worst[longer - 1], std::abs(back[k] - values[k]));
      }
      // Onto the plane: (kx^2 + ky^2) / 8 in node units. Back: the plane's cells are at
      // most about a node (1.1 with the plane's stretch) in any direction of the field.
      const double bound =
          1000.0 * ((kx * kx + ky * ky) / 8.0 + 2.0 * 1.21 * (kx + ky) * (kx + ky) / 8.0);
      EXPECT_LT(worst[longer - 1], c.nearPole ? 100.0 : bound);
    }
    EXPECT_GT(worst[0], 0.0);  // sampled, not copied
    if (!c.nearPole) {
      EXPECT_LT(worst[1], 0.3 * worst[0]);
    }
  }
}

TEST(Projection, BlanksStayBlank) {
  const DegreeGrid grid = Grid(21, 21, 0.0, 50.0, 0.5, 0.5);
  std::vector<double> values(grid.Nodes(), 100.0);
  const std::size_t hole = 10 * grid.nlon + 10;
  values[hole] = kBlank;
  RecordedMessages messages;
  PROJECT_OR_SKIP(projected, grid, values, LocalProjection::kEqualArea, messages);
  const PlanarGrid& plane = projected->grid;
  // The footprint narrows to the north: the plane's upper corners lie outside it.
  EXPECT_TRUE(std::isnan(plane.At(0, plane.ny - 1)));
  EXPECT_TRUE(std::isnan(plane.At(plane.nx - 1, plane.ny - 1)));
  // The node at the centre of the projection is the blank one, at the plane's origin.
  const double i0 = -projected->plane.x0 / plane.dx;
  const double j0 = -projected->plane.y0 / plane.dy;
  EXPECT_TRUE(std::isnan(plane.At(static_cast<std::size_t>(std::floor(i0)),
                                  static_cast<std::size_t>(std::floor(j0)))));
  std::size_t blank = 0;
  for (const double value : plane.values) {
    if (std::isnan(value)) {
      ++blank;
    } else {
      ASSERT_DOUBLE_EQ(value, 100.0);
    }
  }
  EXPECT_LT(blank, plane.values.size() / 4);

  std::vector<double> back(grid.Nodes());
  ASSERT_TRUE(SampleAtDegreeNodes(plane, projected->plane, back, messages));
  EXPECT_TRUE(std::isnan(back[hole]));
  // Bilinear sampling both ways widens a hole by about a node: farther nodes keep values.
  for (std::size_t j = 0; j < grid.nlat; ++j) {
    for (std::size_t i = 0; i < grid.nlon; ++i) {
      if (std::max(std::abs(int(i) - 10), std::abs(int(j) - 10)) >= 3) {
        ASSERT_DOUBLE_EQ(back[j * grid.nlon + i], 100.0) << i << " " << j;
      }
    }
  }
}

// An equal-area plane: the plane nodes inside the footprint cover its area on the sphere.
TEST(Projection, EqualAreaPlaneKeepsTheFootprintsArea) {
  const DegreeGrid grid = Grid(81, 81, 0.0, 30.0, 0.25, 0.25, kSphere);
  RecordedMessages messages;
  PROJECT_OR_SKIP(lats, grid, Values(grid, [](double, double lat) { return lat; }),
                  LocalProjection::kEqualArea, messages);
  const std::optional<ProjectedGrid> lons =
      ProjectToPlane(grid, Values(grid, [](double lon, double) { return lon; }),
                     LocalProjection::kEqualArea, messages);
  ASSERT_TRUE(lons);
  // Nodes strictly inside count whole, nodes on an edge (the rim's clamped values) half:
  // the plane's cells are small against the footprint.
  double cells = 0.0;
  for (std::size_t k = 0; k < lats->grid.values.size(); ++k) {
    const double lon = lons->grid.values[k];
    const double lat = lats->grid.values[k];
    if (std::isnan(lat)) {
      continue;
    }
    const bool inside = lon > 0.0 && lon < 20.0 && lat > 30.0 && lat < 50.0;
    cells += inside ? 1.0 : 0.0;
  }
  const double area = cells * lats->grid.dx * lats->grid.dy;
  const double sphere = kMeanEarthRadius * kMeanEarthRadius * 20.0 * kRad *
                        (std::sin(50.0 * kRad) - std::sin(30.0 * kRad));
  // The cells along the edge: the perimeter times half a cell.
  const double perimeter = 2.0 * 20.0 * 111195.0 * (1.0 + std::cos(40.0 * kRad));
  EXPECT_NEAR(area, sphere, perimeter * 0.5 * std::max(lats->grid.dx, lats->grid.dy));
}

TEST(Projection, CancelStopsWithoutAMessage) {
  class Cancelling : public RecordedMessages {
   public:
    bool CancelRequested() override { return true; }
  };
  const DegreeGrid grid = Grid(21, 21, 0.0, 0.0, 0.5, 0.5);
  Cancelling messages;
  EXPECT_FALSE(ProjectToPlane(grid, std::vector<double>(grid.Nodes(), 1.0),
                              LocalProjection::kEquidistant, messages));
  if (!messages.texts.empty() && messages.texts[0].starts_with("GDAL cannot be loaded")) {
    GTEST_SKIP() << messages.texts[0];
  }
  EXPECT_TRUE(messages.texts.empty());
}

TEST(Projection, RefusesACoordinateSystemInMetres) {
  const DegreeGrid grid = Grid(5, 5, 0.0, 0.0, 0.5, 0.5, "EPSG:32631");
  RecordedMessages messages;
  EXPECT_FALSE(ProjectToPlane(grid, std::vector<double>(grid.Nodes(), 1.0),
                              LocalProjection::kEquidistant, messages));
  ASSERT_EQ(messages.texts.size(), 1u);
  if (messages.texts[0].starts_with("GDAL cannot be loaded")) {
    GTEST_SKIP() << messages.texts[0];
  }
  EXPECT_EQ(messages.texts[0],
            "The grid's coordinate system is not geographic: a grid in degrees needs one");
}

// A plane is refused before anything is allocated when it would stretch the grid beyond
// kMostPlaneNodesPerGridNode (a grid near a pole: its steps of longitude shrink to nothing)
// or need more than the run's memory budget; the same grid away from the pole, or with
// room, is projected.
TEST(Projection, PlanesStretchedOrBeyondTheBudgetAreRefused) {
  struct Case {
    DegreeGrid grid;
    std::uint64_t budget;
    const char* refusal;  // the message's start; empty: projected
  };
  const Case cases[] = {
      {Grid(100, 100, 10.0, 80.0, 0.0999, 0.0999), 0,
       "The grid's local plane at its finest spacing would have "},
      {Grid(100, 100, 10.0, 80.0499, 0.1, 0.1), 0,
       "The grid's local plane at its finest spacing would have "},
      {Grid(100, 100, 10.0, 0.0, 0.0999, 0.0999), 0, ""},
      {Grid(100, 100, 10.0, 0.0, 0.0999, 0.0999), 50000,
       "The grid's local plane at its finest spacing, "},
      {Grid(100, 100, 10.0, 0.0, 0.0999, 0.0999), 1 << 20, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.grid.lat0) + " " + std::to_string(c.budget));
    RecordedMessages messages;
    const std::optional<ProjectedGrid> plane =
        ProjectToPlane(c.grid, std::vector<double>(c.grid.Nodes(), 1.0),
                       LocalProjection::kEquidistant, messages, c.budget);
    if (!messages.texts.empty() && messages.texts[0].starts_with("GDAL cannot be loaded")) {
      GTEST_SKIP() << messages.texts[0];
    }
    if (std::string(c.refusal).empty()) {
      ASSERT_TRUE(plane) << (messages.texts.empty() ? "" : messages.texts[0]);
      EXPECT_LE(static_cast<double>(plane->grid.values.size()),
                kMostPlaneNodesPerGridNode * static_cast<double>(c.grid.Nodes()));
      continue;
    }
    EXPECT_FALSE(plane);
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_TRUE(messages.texts[0].starts_with(c.refusal)) << messages.texts[0];
  }
}

}  // namespace
}  // namespace palvick::spectral
