// Global and continental grids through palvick-cli: the closed forms of a shell, a cap and
// the spherical balance on grids written here in both registrations, a window against the
// globe it lies in, stations on nodes, Te 0, the plane kept byte for byte, and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Cli.h"
#include "tests/support/GdalFiles.h"
#include "tests/support/TestFiles.h"

namespace palvick::testing {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadians = kPi / 180.0;

// The reference constants: R 6378137 m, depth -35 km, rho 2.8, delrho 0.5, water 1.03.
const std::vector<std::string> kReference = {"--radius",        "6378137", "--depth",  "-35000",
                                             "--rho",           "2.8",     "--delrho", "0.5",
                                             "--water-density", "1.03"};

// A grid in degrees (WGS 84) over lon0.. and lat0.. (the first node, or cell centre), rows
// from the south as the formula sees them.
struct DegreeGrid {
  int nx = 0;
  int ny = 0;
  double lon0 = 0.0;
  double lat0 = 0.0;
  double spacing = 0.0;
  bool pixel = false;
  double Lon(int i) const { return lon0 + i * spacing; }
  double Lat(int j) const { return lat0 + j * spacing; }
};

// Node-registered: longitudes -180..180 with the seam column, latitudes with the pole rows;
// pixel-registered: cells over longitudes 0..360, as the two kinds of file usually come.
DegreeGrid Globe(double spacing, bool pixel) {
  const int nx = static_cast<int>(std::lround(360.0 / spacing)) + (pixel ? 0 : 1);
  const int ny = static_cast<int>(std::lround(180.0 / spacing)) + (pixel ? 0 : 1);
  const double half = pixel ? spacing / 2.0 : 0.0;
  return {nx, ny, pixel ? half : -180.0, -90.0 + half, spacing, pixel};
}

using Formula = std::function<double(double lat, double lon)>;

void WriteDegreeGrid(const std::string& path, const DegreeGrid& grid, const Formula& height) {
  GdalRaster raster;
  raster.ncol = grid.nx;
  raster.nrow = grid.ny;
  raster.epsg = 4326;
  const double d = grid.spacing;
  // GDAL's corner of cell (0, 0): half a spacing beyond the first node in either registration.
  raster.transform = {grid.lon0 - d / 2.0, d, 0.0, grid.Lat(grid.ny - 1) + d / 2.0, 0.0, -d};
  if (!grid.pixel) {
    raster.metadata = {{"AREA_OR_POINT", "Point"}};
  }
  for (int row = 0; row < grid.ny; ++row) {
    const int j = grid.ny - 1 - row;  // the file's rows from the north
    for (int i = 0; i < grid.nx; ++i) {
      raster.values.push_back(height(grid.Lat(j), grid.Lon(i)));
    }
  }
  WriteGdalRaster(path, raster);
}

// A GeoTIFF result's values, rows from the south.
std::vector<double> ReadResult(const std::string& path, const DegreeGrid& grid) {
  GDALAllRegister();
  GDALDataset* dataset = static_cast<GDALDataset*>(GDALOpen(path.c_str(), GA_ReadOnly));
  if (dataset == nullptr) {
    ADD_FAILURE() << "cannot open " << path;
    return {};
  }
  std::vector<double> file(static_cast<std::size_t>(grid.nx) * grid.ny);
  EXPECT_EQ(dataset->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, grid.nx, grid.ny, file.data(),
                                                grid.nx, grid.ny, GDT_Float64, 0, 0, nullptr),
            CE_None);
  GDALClose(dataset);
  std::vector<double> values(file.size());
  for (int row = 0; row < grid.ny; ++row) {
    for (int i = 0; i < grid.nx; ++i) {
      values[static_cast<std::size_t>(grid.ny - 1 - row) * grid.nx + i] =
          file[static_cast<std::size_t>(row) * grid.nx + i];
    }
  }
  return values;
}

std::string Metadata(const std::string& path) {
  GDALAllRegister();
  GDALDataset* dataset = static_cast<GDALDataset*>(GDALOpen(path.c_str(), GA_ReadOnly));
  std::string text;
  if (dataset != nullptr) {
    for (char** item = dataset->GetMetadata(); item != nullptr && *item != nullptr; ++item) {
      text.append(*item).append("\n");
    }
    GDALClose(dataset);
  }
  return text;
}

class GlobalCli : public ::testing::Test {
 protected:
  // palvick-cli on grid with the reference constants and args, a GeoTIFF result.
  ProcessResult Run(const std::string& grid, const std::string& out, std::vector<std::string> args,
                    bool reference = true) {
    std::vector<std::string> all = {"--grid", grid, "--out", out, "--format", "geotiff"};
    if (reference) {
      all.insert(all.end(), kReference.begin(), kReference.end());
    }
    all.insert(all.end(), args.begin(), args.end());
    return RunCli(all);
  }

  TempDir dir_;
};

const bool kRegistrations[] = {false, true};
const char* Name(bool pixel) { return pixel ? "pixel" : "node"; }

TEST_F(GlobalCli, TheUniformShellPullsTwiceTheSlabAndTheBalanceIsInTheCone) {
  // Each registration in its usual longitudes and in the other convention.
  for (const bool pixel : kRegistrations) {
    for (const bool otherLongitudes : {false, true}) {
      SCOPED_TRACE(std::string(Name(pixel)) + (otherLongitudes ? ", other longitudes" : ""));
      DegreeGrid grid = Globe(2.0, pixel);
      if (otherLongitudes) {
        grid.lon0 += pixel ? -180.0 : 180.0;
      }
      const std::string topo = dir_.File(std::string("shell_") + Name(pixel) + ".tif");
      WriteDegreeGrid(topo, grid, [](double, double) { return 1000.0; });

      const std::string correction = dir_.File("correction.tif");
      const ProcessResult run = Run(topo, correction, {"--quantity", "correction"});
      ASSERT_EQ(run.exitStatus, 0) << run.err;
      EXPECT_NE(run.err.find("computed on the sphere (geometry auto) of radius 6378137.0 m"),
                std::string::npos)
          << run.err;
      EXPECT_NE(run.err.find("degree 0, the pull of the compensating masses' whole mass, is "
                             "-232.06553"),
                std::string::npos)
          << run.err;
      for (const double value : ReadResult(correction, grid)) {
        ASSERT_NEAR(value, -232.065534, 1e-4);
      }
      EXPECT_NE(Metadata(correction).find("geometry sphere, radius 6378137.0"), std::string::npos)
          << Metadata(correction);

      // The residual of a Bouguer anomaly of 100 mGal everywhere.
      const std::string bouguer = dir_.File("bouguer.tif");
      WriteDegreeGrid(bouguer, grid, [](double, double) { return 100.0; });
      const std::string residual = dir_.File("residual.tif");
      const ProcessResult less =
          Run(topo, residual, {"--quantity", "residual", "--bouguer", bouguer});
      ASSERT_EQ(less.exitStatus, 0) << less.err;
      for (const double value : ReadResult(residual, grid)) {
        ASSERT_NEAR(value, 332.065534, 1e-4);
      }

      // Balanced in its cone the root is deeper than the flat rule's 5600 m, and the masses'
      // pull follows it.
      const std::string root = dir_.File("root.tif");
      const ProcessResult balanced = Run(topo, root, {"--quantity", "root", "--balance", "sphere"});
      ASSERT_EQ(balanced.exitStatus, 0) << balanced.err;
      for (const double value : ReadResult(root, grid)) {
        ASSERT_NEAR(value, 5667.920, 1e-3);
      }
    }
  }
}

TEST_F(GlobalCli, PrattsUniformShellIsSeenFromAboveItsTop) {
  // 1000 m everywhere, Pratt down to 100 km: the lighter shell's whole mass, seen from the
  // top of the masses, where the run raises the observation level as on the plane:
  // 4 pi G (rho D / (D + h) - rho) ((R + h)^3 - (R - D)^3) / 3 / (R + h)^2.
  const DegreeGrid grid = Globe(2.0, false);
  const std::string topo = dir_.File("shell.tif");
  WriteDegreeGrid(topo, grid, [](double, double) { return 1000.0; });
  const std::string out = dir_.File("pratt.tif");
  const ProcessResult run = Run(topo, out, {"--quantity", "correction", "--model", "pratt",
                                            "--radius", "6378137", "--depth", "-100000"},
                                false);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_NE(run.err.find("Observation level raised to 1000 m"), std::string::npos) << run.err;
  const double radius = 6378137.0;
  const double contrast = (2.67 * 100000.0 / 101000.0 - 2.67) * 1000.0;
  const double top = radius + 1000.0;
  const double bottom = radius - 100000.0;
  const double expected = 4.0 * kPi * 6.6743e-11 * contrast *
                          (top * top * top - bottom * bottom * bottom) / 3.0 / (top * top) * 1e5;
  for (const double value : ReadResult(out, grid)) {
    ASSERT_NEAR(value, expected, 1e-4);
  }
}

// Heights 1000 m over a cap of half-angle alpha, the edge shared over one spacing.
Formula Cap(double alpha, double axisLat, double axisLon, double spacing) {
  return [=](double lat, double lon) {
    const double cosine = std::sin(lat * kRadians) * std::sin(axisLat * kRadians) +
                          std::cos(lat * kRadians) * std::cos(axisLat * kRadians) *
                              std::cos((lon - axisLon) * kRadians);
    const double distance = std::acos(std::fmax(-1.0, std::fmin(1.0, cosine)));
    return 1000.0 * std::fmax(0.0, std::fmin(1.0, 0.5 + (alpha - distance) / (spacing * kRadians)));
  };
}

TEST_F(GlobalCli, ACapOnItsAxis) {
  // The 10-degree cap at sea level on its axis, -122.215469 mGal: at the north pole of a
  // node grid, at a node by the equator of a pixel grid. A tenth of a degree ends the
  // series at degree 900, where the root's pull is still attenuated only to 3e-3: the cap
  // falls short by 2.2e-4 (node) and 2.1e-4 (pixel), where the operators' own test at 0.05
  // degree holds 2e-5.
  for (const bool pixel : kRegistrations) {
    SCOPED_TRACE(Name(pixel));
    const double spacing = 0.1;
    const DegreeGrid grid = Globe(spacing, pixel);
    const int row = pixel ? grid.ny / 2 : grid.ny - 1;
    const int column = pixel ? grid.nx / 2 : 0;
    const std::string topo = dir_.File("cap.tif");
    WriteDegreeGrid(topo, grid, Cap(10.0 * kRadians, grid.Lat(row), grid.Lon(column), spacing));
    const std::string out = dir_.File("cap_correction.tif");
    const ProcessResult run = Run(topo, out, {"--quantity", "correction"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::vector<double> values = ReadResult(out, grid);
    EXPECT_NEAR(values[static_cast<std::size_t>(row) * grid.nx + column], -122.215469,
                3e-4 * 122.215469);
  }
}

// A smooth relief over a window of lon 0..80, lat -10..60, sea level elsewhere.
double WindowRelief(double lat, double lon) {
  if (lon < 0.0 || lon > 80.0 || lat < -10.0 || lat > 60.0) {
    return 0.0;
  }
  return 1500.0 * std::sin(lon / 80.0 * kPi) * std::sin((lat + 10.0) / 70.0 * kPi) - 300.0 +
         300.0 * std::cos(lon * kRadians * 4.0);
}

TEST_F(GlobalCli, AContinentalWindowIsTheGlobeWithANormalCrustOutside) {
  for (const bool pixel : kRegistrations) {
    SCOPED_TRACE(Name(pixel));
    const double spacing = 1.0;
    const DegreeGrid globe = Globe(spacing, pixel);
    const std::string globeFile = dir_.File("globe.tif");
    WriteDegreeGrid(globeFile, globe, WindowRelief);
    const double half = pixel ? 0.5 : 0.0;
    const DegreeGrid window{pixel ? 80 : 81, pixel ? 70 : 71, 0.0 + half,
                            -10.0 + half,    spacing,         pixel};
    const std::string windowFile = dir_.File("window.tif");
    WriteDegreeGrid(windowFile, window, WindowRelief);
    // A far field: a hill at 100 W, 20 N (either longitude convention) beyond the window,
    // on the globe's nodes and on a globe of twice the spacing; and the globe of the
    // window's relief and the hill.
    const auto hill = [](double lat, double lon) {
      const double east = std::remainder(lon + 100.0, 360.0);
      return 2000.0 * std::exp(-((lat - 20.0) * (lat - 20.0) + east * east) / 200.0);
    };
    WriteDegreeGrid(dir_.File("far.tif"), globe, hill);
    WriteDegreeGrid(dir_.File("far2.tif"), Globe(2.0 * spacing, pixel), hill);
    WriteDegreeGrid(dir_.File("both.tif"), globe,
                    [&](double lat, double lon) { return WindowRelief(lat, lon) + hill(lat, lon); });
    for (const char* model : {"airy", "flexure"}) {
      SCOPED_TRACE(model);
      std::vector<std::string> args = {"--quantity", "correction", "--model", model};
      if (std::string(model) == "flexure") {
        args.insert(args.end(), {"--te", "20"});
      }
      const ProcessResult fromGlobe = Run(globeFile, dir_.File("g.tif"), args);
      ASSERT_EQ(fromGlobe.exitStatus, 0) << fromGlobe.err;
      const ProcessResult fromWindow = Run(windowFile, dir_.File("w.tif"), args);
      ASSERT_EQ(fromWindow.exitStatus, 0) << fromWindow.err;
      EXPECT_NE(fromWindow.err.find("window placed in the globe with a normal crust outside"),
                std::string::npos)
          << fromWindow.err;
      // The same window over the far field: the global run of the window's relief and the
      // hill.
      std::vector<std::string> far = args;
      far.insert(far.end(), {"--far-field", dir_.File("far.tif")});
      const ProcessResult overFarField = Run(windowFile, dir_.File("wf.tif"), far);
      ASSERT_EQ(overFarField.exitStatus, 0) << overFarField.err;
      EXPECT_NE(overFarField.err.find("beyond it the far field's relief"), std::string::npos)
          << overFarField.err;
      const ProcessResult farGlobe = Run(dir_.File("both.tif"), dir_.File("gf.tif"), args);
      ASSERT_EQ(farGlobe.exitStatus, 0) << farGlobe.err;
      // A coarser far field, read at the globe's nodes by bilinear interpolation.
      std::vector<std::string> coarse = args;
      coarse.insert(coarse.end(), {"--far-field", dir_.File("far2.tif")});
      const ProcessResult overCoarse = Run(windowFile, dir_.File("wc.tif"), coarse);
      ASSERT_EQ(overCoarse.exitStatus, 0) << overCoarse.err;
      const std::vector<double> g = ReadResult(dir_.File("g.tif"), globe);
      const std::vector<double> w = ReadResult(dir_.File("w.tif"), window);
      const std::vector<double> gf = ReadResult(dir_.File("gf.tif"), globe);
      const std::vector<double> wf = ReadResult(dir_.File("wf.tif"), window);
      const std::vector<double> wc = ReadResult(dir_.File("wc.tif"), window);
      double hill = 0.0;
      double interpolation = 0.0;
      for (std::size_t k = 0; k < w.size(); ++k) {
        hill = std::max(hill, std::abs(wf[k] - w[k]));
        interpolation = std::max(interpolation, std::abs(wc[k] - wf[k]));
      }
      // The hill pulls the window's nodes by up to 2.7 mGal; read from the coarser far field
      // it pulls them within 1.3e-4 mGal of the same (measured).
      EXPECT_GT(hill, 1.0);
      EXPECT_LT(interpolation, 1e-3);
      const int firstColumn = pixel ? 0 : 180;  // lon 0 (or its cell) in the globe
      const int firstRow = 80;                  // lat -10
      for (int j = 0; j < window.ny; ++j) {
        for (int i = 0; i < window.nx; ++i) {
          const std::size_t k = static_cast<std::size_t>(j) * window.nx + i;
          const std::size_t n = static_cast<std::size_t>(j + firstRow) * globe.nx + i + firstColumn;
          ASSERT_NEAR(w[k], g[n], 1e-4) << i << " " << j;
          ASSERT_NEAR(wf[k], gf[n], 1e-4) << i << " " << j << overFarField.err;
        }
      }
    }
  }
}

TEST_F(GlobalCli, NoElasticThicknessIsAiryOnEveryNode) {
  const DegreeGrid grid = Globe(2.0, false);
  const std::string topo = dir_.File("relief.tif");
  WriteDegreeGrid(topo, grid, [](double lat, double lon) {
    return 3000.0 * std::sin(2.0 * lat * kRadians) * std::cos(3.0 * lon * kRadians);
  });
  for (const char* quantity : {"root", "correction"}) {
    SCOPED_TRACE(quantity);
    // The radius serves a root only on the sphere: Airy's own root is the columns'.
    const bool root = std::string(quantity) == "root";
    std::vector<std::string> airy = {"--quantity", quantity, "--rho", "2.8", "--delrho", "0.5"};
    if (!root) {
      airy.insert(airy.end(), {"--radius", "6378137"});
    }
    ASSERT_EQ(Run(topo, dir_.File("airy.tif"), airy, false).exitStatus, 0);
    std::vector<std::string> flexure = airy;
    flexure.insert(flexure.end(), {"--model", "flexure"});
    const ProcessResult flexed = Run(topo, dir_.File("flexure.tif"), flexure, false);
    ASSERT_EQ(flexed.exitStatus, 0) << flexed.err;
    EXPECT_EQ(ReadResult(dir_.File("flexure.tif"), grid), ReadResult(dir_.File("airy.tif"), grid));
  }
}

TEST_F(GlobalCli, StationsOnNodesEqualTheGrid) {
  const DegreeGrid grid = Globe(2.0, false);
  const std::string topo = dir_.File("relief.tif");
  WriteDegreeGrid(topo, grid, WindowRelief);
  ASSERT_EQ(Run(topo, dir_.File("grid.tif"), {"--quantity", "correction"}).exitStatus, 0);
  const std::vector<double> atNodes = ReadResult(dir_.File("grid.tif"), grid);
  struct Node {
    int i;
    int j;
  };
  const Node nodes[] = {{90, 45}, {100, 60}, {125, 70}, {0, 90}, {180, 0}, {95, 52}};
  std::string points = "Lon Lat Id Height\n";
  for (const Node& node : nodes) {
    points +=
        std::to_string(grid.Lon(node.i)) + " " + std::to_string(grid.Lat(node.j)) + " P " + "0\n";
  }
  const std::string pointFile = dir_.File("stations.txt");
  WriteFile(pointFile, points);
  const std::string out = dir_.File("stations.out");
  std::vector<std::string> args = {"--points",   pointFile,    "--topography", topo,
                                   "--quantity", "correction", "--out",        out};
  args.insert(args.end(), kReference.begin(), kReference.end());
  const ProcessResult run = RunCli(args);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_NE(run.err.find("synthesised at the stations"), std::string::npos) << run.err;
  std::istringstream table(ReadFile(out));
  std::string line;
  std::getline(table, line);  // the header
  for (const Node& node : nodes) {
    ASSERT_TRUE(std::getline(table, line));
    const double value = std::stod(line.substr(line.find_last_of(" \t") + 1));
    // The table's three decimals against the grid's single precision.
    EXPECT_NEAR(value, atNodes[static_cast<std::size_t>(node.j) * grid.nx + node.i], 6e-4) << line;
  }
}

TEST_F(GlobalCli, StationsAnywhereOverTheUniformShell) {
  // Off the nodes and above sea level: the shell's pull at the station's radius.
  const DegreeGrid grid = Globe(2.0, true);
  const std::string topo = dir_.File("shell.tif");
  WriteDegreeGrid(topo, grid, [](double, double) { return 1000.0; });
  const std::string pointFile = dir_.File("stations.txt");
  WriteFile(pointFile,
            "Lon Lat Id Height\n"
            "12.345 47.123 A 0\n"
            "-71.9 -33.3 B 10000\n"
            "179.1 89.2 C 400000\n");
  const std::string out = dir_.File("stations.out");
  std::vector<std::string> args = {"--points",   pointFile,    "--topography", topo,
                                   "--quantity", "correction", "--out",        out};
  args.insert(args.end(), kReference.begin(), kReference.end());
  const ProcessResult run = RunCli(args);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  std::istringstream table(ReadFile(out));
  std::string line;
  std::getline(table, line);  // the header
  for (const double expected : {-232.065534, -231.339551, -205.483827}) {
    ASSERT_TRUE(std::getline(table, line));
    EXPECT_NEAR(std::stod(line.substr(line.find_last_of(" \t") + 1)), expected, 6e-4) << line;
  }
}

TEST_F(GlobalCli, AutoKeepsARegionalGridOnThePlaneByteForByte) {
  const DegreeGrid grid{41, 31, 10.0, 40.0, 0.1, false};
  const std::string topo = dir_.File("regional.tif");
  WriteDegreeGrid(topo, grid, [](double lat, double lon) {
    return 2000.0 * std::sin(2.0 * (lon - 10.0)) * std::cos(1.5 * (lat - 40.0)) + 300.0;
  });
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--quantity", "correction"},
        std::vector<std::string>{"--model", "flexure", "--te", "10"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const ProcessResult automatic = Run(topo, dir_.File("auto.tif"), args, false);
    ASSERT_EQ(automatic.exitStatus, 0) << automatic.err;
    std::vector<std::string> plane = args;
    plane.insert(plane.end(), {"--geometry", "plane"});
    const ProcessResult planar = Run(topo, dir_.File("plane.tif"), plane, false);
    ASSERT_EQ(planar.exitStatus, 0) << planar.err;
    EXPECT_EQ(automatic.err.find("sphere"), std::string::npos) << automatic.err;
    EXPECT_EQ(ReadFile(dir_.File("auto.tif")), ReadFile(dir_.File("plane.tif")));
  }
  // --geometry sphere takes the same grid as a window in the globe of its spacing.
  const ProcessResult onSphere = Run(topo, dir_.File("sphere.tif"),
                                     {"--quantity", "correction", "--geometry", "sphere"}, false);
  ASSERT_EQ(onSphere.exitStatus, 0) << onSphere.err;
  EXPECT_NE(onSphere.err.find("computed on the sphere (geometry sphere)"), std::string::npos)
      << onSphere.err;
  EXPECT_NE(onSphere.err.find("window placed in the globe"), std::string::npos) << onSphere.err;
}

TEST_F(GlobalCli, TheSpheresOptionsAreRefusedWhereTheyDoNotApply) {
  const std::string globe = dir_.File("globe.tif");
  WriteDegreeGrid(globe, Globe(2.0, false), [](double, double) { return 100.0; });
  const std::string regional = dir_.File("regional.tif");
  WriteDegreeGrid(regional, {11, 11, 10.0, 40.0, 0.5, false}, [](double, double) { return 100.0; });
  const std::string projected = dir_.File("utm.tif");
  GdalRaster utm;
  utm.ncol = 4;
  utm.nrow = 4;
  utm.epsg = 32633;
  utm.transform = {500000.0, 1000.0, 0.0, 5000000.0, 0.0, -1000.0};
  utm.values.assign(16, 100.0);
  WriteGdalRaster(projected, utm);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  const std::string out = dir_.File("out.tif");
  const Case cases[] = {
      {{"--grid", globe, "--radius", "6371000"},
       2,
       "--radius needs --model flexure, --quantity correction or residual, or --balance sphere"},
      {{"--grid", globe, "--geometry", "sphere"}, 2, "--geometry needs --model flexure"},
      {{"--grid", globe, "--geometry", "ball", "--quantity", "correction"},
       2,
       "--geometry must be plane, sphere or auto"},
      {{"--grid", globe, "--quantity", "correction", "--radius", "6371"},
       2,
       "looks like kilometres"},
      {{"--grid", globe, "--model", "flexure", "--balance", "sphere"},
       2,
       "--balance needs --model airy"},
      {{"--grid", globe, "--quantity", "correction", "--geometry", "plane", "--radius", "6371000"},
       2,
       "does not apply to --geometry plane"},
      {{"--points", globe, "--far-field", globe}, 2, "--far-field needs --grid input"},
      {{"--grid", globe, "--quantity", "correction", "--far-field", globe, "--out", out},
       1,
       "covers the globe, and nothing lies beyond it"},
      {{"--grid", projected, "--quantity", "correction", "--geometry", "sphere", "--out", out},
       1,
       "--geometry sphere needs a grid in degrees"},
      {{"--grid", regional, "--balance", "sphere", "--out", out},
       1,
       "--balance sphere needs the sphere"},
      {{"--grid", regional, "--quantity", "correction", "--radius", "6371000", "--out", out},
       1,
       "--radius needs the sphere"},
      {{"--grid", globe, "--quantity", "correction", "--method", "prisms", "--out", out},
       1,
       "--method prisms does not apply on the sphere"},
      {{"--grid", globe, "--model", "flexure", "--padding", "zero", "--out", out},
       1,
       "--padding does not apply on the sphere"},
      {{"--grid", globe, "--quantity", "correction", "--tolerance", "0.1", "--out", out},
       1,
       "--tolerance does not apply on the sphere"},
      {{"--grid", globe, "--quantity", "correction", "--memory", "64K", "--out", out},
       1,
       "The run on the sphere needs about"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ProcessResult result = RunCli(c.args);
    EXPECT_EQ(result.exitStatus, c.status) << result.err;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
  }
}

}  // namespace
}  // namespace palvick::testing
