// --info: the description of a grid, and the short name of its coordinate system.
#include <gtest/gtest.h>

#include <string>

#include "formats/GridDescription.h"

namespace palvick::cli {
namespace {

TEST(GridInfo, DescriptionOfAGrid) {
  GridGeometry g;
  g.ncol = 4;
  g.nrow = 3;
  g.xmin = -97.5;
  g.ymin = 32.5;
  g.dx = 0.25;
  g.dy = 0.5;
  g.pixelRegistered = true;
  g.xyUnit = "degrees";
  g.coordinateSystem = R"(GEOGCRS["WGS 84",DATUM["World Geodetic System 1984"],ID["EPSG",4326]])";
  g.formatName = "GeoTIFF (GDAL)";
  BandStatistics statistics;
  statistics.nblank = 2;
  statistics.zmin = -12.5;
  statistics.zmax = 1505;
  EXPECT_EQ(DescribeGrid("dem.tif", g, statistics),
            "File:               dem.tif\n"
            "Format:             GeoTIFF (GDAL)\n"
            "Nodes:              4 columns x 3 rows (12 nodes)\n"
            "x:                  -97.5 to -96.75 degrees\n"
            "y:                  32.5 to 33.5 degrees\n"
            "Spacing:            dx 0.25, dy 0.5 degrees\n"
            "Rotation:           none\n"
            "Registration:       pixel (nodes at cell centres)\n"
            "Units:              x and y in degrees; heights in metres\n"
            "Coordinate system:  WGS 84 (EPSG:4326)\n"
            "Values:             -12.5 to 1505 m\n"
            "Blanks:             2 of 12 nodes\n");
}

// A rotated grid's extent is that of its corner nodes; a grid of blanks has no values.
TEST(GridInfo, RotatedGridOfBlanks) {
  GridGeometry g;
  g.ncol = 3;
  g.nrow = 2;
  g.dx = 2;
  g.dy = 1;
  g.rotation = 90;
  g.formatName = "Geosoft";
  BandStatistics statistics;
  statistics.nblank = 6;
  const std::string text = DescribeGrid("r.grd", g, statistics);
  EXPECT_NE(text.find("x:                  -1 to "), std::string::npos) << text;
  EXPECT_NE(text.find("y:                  0 to 4\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Rotation:           90 degrees counter-clockwise about the node 0, 0\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Registration:       gridline (nodes on the grid lines)\n"),
            std::string::npos);
  EXPECT_NE(text.find("Units:              x and y not given; heights in metres\n"),
            std::string::npos);
  EXPECT_NE(text.find("Coordinate system:  not given\n"), std::string::npos);
  EXPECT_NE(text.find("Values:             none (every node is blank)\n"), std::string::npos);
}

// A grid in degrees that names no coordinate system is said to be taken as WGS 84, as its
// GeoTIFF results are written; any other grid without one is not.
TEST(GridInfo, CoordinateSystemNotGiven) {
  struct Case {
    const char* unit;
    const char* line;
  };
  const Case cases[] = {
      {"degrees", "Coordinate system:  not given (degrees, taken as WGS 84)\n"},
      {"m", "Coordinate system:  not given\n"},
      {"", "Coordinate system:  not given\n"},
  };
  for (const Case& c : cases) {
    GridGeometry g;
    g.ncol = 2;
    g.nrow = 2;
    g.dx = 1;
    g.dy = 1;
    g.xyUnit = c.unit;
    const std::string text = DescribeGrid("g.nc", g, BandStatistics{});
    EXPECT_NE(text.find(c.line), std::string::npos) << text;
  }
}

TEST(GridInfo, ShortCoordinateSystem) {
  struct Case {
    const char* wkt;
    const char* name;
  };
  const Case cases[] = {
      {"", ""},
      {R"(PROJCS["WGS 84 / UTM zone 33N",GEOGCS["WGS 84",AUTHORITY["EPSG","4326"]],)"
       R"(UNIT["metre",1,AUTHORITY["EPSG","9001"]],AUTHORITY["EPSG","32633"]])",
       "WGS 84 / UTM zone 33N (EPSG:32633)"},
      // The identifiers of nested nodes are not the system's own.
      {R"(PROJCRS["unknown",BASEGEOGCRS["unknown",ID["EPSG",4326]],CS[Cartesian,2]])", "unknown"},
      {R"(GEOGCRS["NAD83 ""original""",ID["EPSG",4269]])", "NAD83 \"original\" (EPSG:4269)"},
      {"LOCAL_CS[]", "unnamed"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShortCoordinateSystem(c.wkt), c.name) << c.wkt;
  }
}

}  // namespace
}  // namespace palvick::cli
