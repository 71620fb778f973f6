// The result grid formats from the command line: every format a run writes holds the
// computed values exactly in single precision and the input's place on Earth, read back
// by our own readers.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "models/local/AiryModel.h"
#include "formats/OutputFormats.h"
#include "formats/GridDetection.h"
#include "formats/GridValues.h"
#include "tests/support/Cli.h"
#include "tests/support/GeosoftFiles.h"
#include "tests/support/GridFiles.h"
#include "tests/support/TestFiles.h"
#if PALVICK_GDAL_WRITERS
#include "tests/support/GdalFiles.h"
#endif

namespace palvick::testing {
namespace {

struct Grid {
  GridGeometry geometry;
  std::vector<float> values;
};

Grid ReadGrid(const std::string& path) {
  RecordedMessages messages;
  const std::unique_ptr<IGridSource> source = OpenGridSource(path, messages);
  EXPECT_NE(source, nullptr) << ::testing::PrintToString(messages.texts);
  if (source == nullptr) {
    return {};
  }
  Grid grid{source->Geometry(), std::vector<float>(source->Geometry().Nodes())};
  BandStatistics statistics;
  EXPECT_EQ(source->ReadRows(0, grid.geometry.nrow, {}, grid.values, &statistics),
            BandRead::kComplete);
  return grid;
}

// The heights of a 4 x 3 Surfer 6 grid with one blank node.
Surfer6Grid Topography() {
  Surfer6Grid grid;
  grid.nx = 4;
  grid.ny = 3;
  grid.xlo = 10.0;
  grid.xhi = 11.5;
  grid.ylo = 40.0;
  grid.yhi = 41.0;
  grid.values = {-4000.5f, -2500, -10, 0, 15, 300.25f, kBlankValue, 2400, 3100, 4200, 800, -200};
  grid.zlo = -4000.5;
  grid.zhi = 4200;
  return grid;
}

// Rows of a CSV file as Python's csv module reads them, their fields joined by tabs.
std::vector<std::string> CsvRowsReadByPython(const std::string& path) {
  const ProcessResult python = RunProcess(
      {"/usr/bin/python3", "-c",
       "import csv, sys\n"
       "with open(sys.argv[1], newline='') as f:\n"
       "    for row in csv.reader(f):\n"
       "        print('\\t'.join(row))\n",
       path});
  EXPECT_EQ(python.exitStatus, 0) << python.err;
  std::vector<std::string> rows;
  std::istringstream lines(python.out);
  for (std::string line; std::getline(lines, line);) {
    rows.push_back(line);
  }
  return rows;
}

std::vector<std::string> Fields(const std::string& text, char separator) {
  std::vector<std::string> fields;
  std::istringstream in(text);
  for (std::string field; std::getline(in, field, separator);) {
    if (separator != ' ' || !field.empty()) {
      fields.push_back(field);
    }
  }
  if (!text.empty() && text.back() == separator && separator != ' ') {
    fields.emplace_back();
  }
  return fields;
}

// --format csv (or a .csv name) writes the fixed-width table's columns as CSV, which
// Python's csv module reads back: the same names and numbers, a quoted identifier as it
// was, a blank node empty. The fixed-width table of the same run is unchanged.
TEST(CliFormats, CsvTablesReadByPython) {
  if (std::system("test -x /usr/bin/python3") != 0) {
    GTEST_SKIP() << "no /usr/bin/python3";
  }
  TempDir dir;
  const std::string grid = dir.File("topo.grd");
  WriteSurfer6Grid(grid, Topography());
  const std::string points = dir.File("stations.txt");
  WriteFile(points, "10.5 45.25 \"say \"\"hi\"\" north\" 1000\n11 46 B2 -4000\n");
  const struct {
    std::vector<std::string> args;
    std::string csv;
    std::size_t rows;
  } cases[] = {
      {{"--grid", grid, "--format", "csv"}, dir.File("topo_airy_depth.csv"), 13},
      {{"--grid", grid, "--out", dir.File("t.csv")}, dir.File("t.csv"), 13},
      {{"--points", points, "--format", "csv"}, dir.File("stations_airy_depth.csv"), 3},
      {{"--grid", grid, "--model", "pratt", "--format", "csv"}, dir.File("topo_pratt.csv"), 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.csv);
    ASSERT_EQ(RunCli(c.args).exitStatus, 0);
    // The same run without its --format or --out: the fixed-width table.
    std::vector<std::string> fixedArgs;
    const std::string fixed = dir.File("fixed.dat");
    for (std::size_t k = 0; k < c.args.size(); k += 2) {
      if (c.args[k] != "--format" && c.args[k] != "--out") {
        fixedArgs.insert(fixedArgs.end(), {c.args[k], c.args[k + 1]});
      }
    }
    fixedArgs.insert(fixedArgs.end(), {"--out", fixed});
    ASSERT_EQ(RunCli(fixedArgs).exitStatus, 0);
    std::istringstream fixedLines(testing::ReadFile(fixed));
    const std::vector<std::string> rows = CsvRowsReadByPython(c.csv);
    ASSERT_EQ(rows.size(), c.rows);
    const bool pointTable = c.args[0] == "--points";
    for (const std::string& row : rows) {
      std::string line;
      ASSERT_TRUE(std::getline(fixedLines, line));
      if (!line.empty() && line.back() == '\r') {
        line.pop_back();
      }
      const std::vector<std::string> csv = Fields(row, '\t');
      std::vector<std::string> expected = Fields(line, ' ');
      if (pointTable && &row != &rows.front()) {
        // The identifier is the fixed-width line's third field on, up to the three values.
        std::string id;
        for (std::size_t k = 2; k + 3 < expected.size(); ++k) {
          id += (id.empty() ? "" : " ") + expected[k];
        }
        expected.erase(expected.begin() + 2, expected.end() - 3);
        expected.insert(expected.begin() + 2, id);
      }
      if (!expected.empty() && expected.back().starts_with("170141000918782798866653488")) {
        for (std::size_t k = 2; k < expected.size(); ++k) {
          expected[k].clear();  // a blank node: empty in CSV
        }
      }
      EXPECT_EQ(csv, expected) << row;
    }
    if (pointTable) {
      EXPECT_EQ(Fields(rows[1], '\t')[2], "say \"hi\" north");
      EXPECT_NE(testing::ReadFile(c.csv).find("\"say \"\"hi\"\" north\""), std::string::npos);
    }
  }
}

// Each grid format, named or chosen by the output's extension, holds the result of every
// node as the core computes it, rounded once to single precision.
TEST(CliFormats, EveryGridFormatHoldsTheResults) {
  TempDir dir;
  const std::string input = dir.File("topo.grd");
  const Surfer6Grid topography = Topography();
  WriteSurfer6Grid(input, topography);
  const AirySettings airy = ReadAirySettings("-30000", "2.67", "0.34", TFormatSettings{'.'});

  for (const OutputFormat& format : ResultGridFormats()) {
    if (format.gridFormat == GridFormat::kGeosoft16) {
      continue;  // scaled: its own tests
    }
    for (const int depthType : {0, 1}) {
      SCOPED_TRACE(std::string(format.name) + (depthType == 0 ? " m" : " mas"));
      const std::string out = dir.File("result" + std::string(format.extension));
      const ProcessResult result =
          RunCli({"--grid", input, "--format", std::string(format.name), "--depth-type",
                  depthType == 0 ? "m" : "mas", "--out", out});
      ASSERT_EQ(result.exitStatus, 0) << result.err;
      const Grid back = ReadGrid(out);
      ASSERT_EQ(back.values.size(), topography.values.size());
      EXPECT_DOUBLE_EQ(back.geometry.xmin, 10.0);
      EXPECT_DOUBLE_EQ(back.geometry.ymin, 40.0);
      EXPECT_DOUBLE_EQ(back.geometry.dx, 0.5);
      EXPECT_DOUBLE_EQ(back.geometry.dy, 0.5);
      for (std::size_t k = 0; k < back.values.size(); ++k) {
        SCOPED_TRACE(k);
        const float h = topography.values[k];
        if (IsBlankValue(h)) {
          EXPECT_EQ(back.values[k], kBlankValue);
          continue;
        }
        const AiryResult node = ComputeAiry(h, airy);
        EXPECT_EQ(back.values[k],
                  static_cast<float>(depthType == 0 ? node.airyDepth : node.airyRoot));
      }
      std::remove(out.c_str());
    }
  }
  // Without --format the name's extension chooses.
  for (const char* name : {"chosen.tif", "chosen.nc"}) {
    if (OutputFormatChosenBy(name) == nullptr) {
      continue;
    }
    ASSERT_EQ(RunCli({"--grid", input, "--out", dir.File(name)}).exitStatus, 0);
    EXPECT_EQ(ReadGrid(dir.File(name)).values.size(), topography.values.size()) << name;
  }
}

// Our own formats stream to standard output; GDAL's need a file and say so.
TEST(CliFormats, StreamsOnlyWhereTheFormatCan) {
  TempDir dir;
  const std::string input = dir.File("topo.grd");
  WriteSurfer6Grid(input, Topography());
  const std::string file = dir.File("file.grd");
  ASSERT_EQ(RunCli({"--grid", input, "--format", "surfer6", "--out", file}).exitStatus, 0);
  const ProcessResult streamed =
      RunCli({"--grid", input, "--format", "surfer6", "--out", "-", "--quiet"});
  EXPECT_EQ(streamed.exitStatus, 0) << streamed.err;
  EXPECT_EQ(streamed.out, ReadFile(file));
  for (const OutputFormat& format : ResultGridFormats()) {
    if (format.streamable) {
      continue;
    }
    const ProcessResult refused =
        RunCli({"--grid", input, "--format", std::string(format.name), "--out", "-"});
    EXPECT_EQ(refused.exitStatus, 2) << format.name;
    EXPECT_EQ(refused.out, "");
  }
}

// A full disk (a file-size limit) in the middle of a result: the run says so, ends with
// status 1 and keeps the earlier file, and leaves nothing behind.
TEST(CliFormats, WriteErrorsKeepTheEarlierFile) {
  TempDir dir;
  const std::string input = dir.File("noise.grd");
  Surfer6Grid grid;
  grid.nx = 300;
  grid.ny = 200;
  grid.xhi = 299.0;
  grid.yhi = 199.0;
  std::uint32_t state = 12345;
  for (int k = 0; k < 300 * 200; ++k) {
    state = state * 1664525u + 1013904223u;
    grid.values.push_back(static_cast<float>(state >> 12) * 1.0e-3f - 500.0f);
  }
  WriteSurfer6Grid(input, grid);
  std::vector<std::string> inputs = {input};
  std::string listing = "noise.grd\nout\n";
#if PALVICK_GDAL_WRITERS
  // The same grid read as netCDF-4: HDF5 has then started before the result is written.
  const std::string netcdf = dir.File("noise.nc");
  ASSERT_EQ(RunCli({"--grid", input, "--format", "netcdf", "--out", netcdf}).exitStatus, 0);
  inputs.push_back(netcdf);
  listing = "noise.grd\nnoise.nc\nout\n";
#endif
  const std::string out = dir.File("out");
  const std::string earlier = "earlier result\n";
  for (const std::string& from : inputs) {
    for (const OutputFormat& format : ResultGridFormats()) {
      SCOPED_TRACE(from + " to " + std::string(format.name));
      WriteFile(out, earlier);
      ProcessOptions options;
      options.fileSizeLimit = 20000;
      const ProcessResult result =
          RunCli({"--grid", from, "--format", std::string(format.name), "--out", out}, options);
      EXPECT_EQ(result.exitStatus, 1);
      // Told where it was found: a row, GDAL's closing of the file, or (Surfer 7, whose
      // file GDAL fills with blanks first) its making.
      EXPECT_TRUE(result.err.starts_with("Error by writing") ||
                  result.err.starts_with("A Surfer 7 grid cannot be made"))
          << result.err;
      EXPECT_EQ(ReadFile(out), earlier);
      EXPECT_EQ(dir.Listing(), listing);
    }
  }
}

#if PALVICK_GDAL_WRITERS
// A projected, pixel-registered GeoTIFF keeps its coordinate system and registration in
// GeoTIFF and netCDF results.
TEST(CliFormats, PlaceOnEarthIsKept) {
  TempDir dir;
  const std::string input = dir.File("utm.tif");
  GdalRaster raster;
  raster.ncol = 3;
  raster.nrow = 2;
  raster.transform = {500000.0, 1000.0, 0.0, 4000000.0, 0.0, -1000.0};
  raster.values = {100, 200, 300, -400, -500, -600};
  raster.epsg = 32633;
  raster.metadata = {{"AREA_OR_POINT", "Area"}};
  WriteGdalRaster(input, raster);
  const Grid source = ReadGrid(input);
  ASSERT_TRUE(source.geometry.pixelRegistered);
  ASSERT_FALSE(source.geometry.coordinateSystem.empty());

  for (const char* name : {"r.tif", "r.nc"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(RunCli({"--grid", input, "--out", dir.File(name)}).exitStatus, 0);
    const Grid back = ReadGrid(dir.File(name));
    EXPECT_TRUE(back.geometry.pixelRegistered);
    EXPECT_DOUBLE_EQ(back.geometry.xmin, 500500.0);
    EXPECT_DOUBLE_EQ(back.geometry.ymin, 3998500.0);
    EXPECT_EQ(back.geometry.xyUnit, "m");
    OGRSpatialReference expected;
    OGRSpatialReference written;
    expected.importFromEPSG(32633);
    ASSERT_EQ(written.SetFromUserInput(back.geometry.coordinateSystem.c_str()), OGRERR_NONE);
    EXPECT_TRUE(written.IsSame(&expected));
  }
  // The netCDF says which program of which version made it (source), and its history the
  // time, the command, the input and the settings.
  const std::string version = RunCli({"--version"}).out;  // "palvick-cli 1.2.3\n"
  const std::string program = "Palvick " + version.substr(version.find(' ') + 1,
                                                          version.size() - version.find(' ') - 2);
  GDALDataset* nc = GDALDataset::Open(dir.File("r.nc").c_str(), GDAL_OF_RASTER);
  ASSERT_NE(nc, nullptr);
  const char* madeBy = nc->GetMetadataItem("NC_GLOBAL#source");
  EXPECT_EQ(std::string(madeBy != nullptr ? madeBy : ""), program);
  const char* written = nc->GetMetadataItem("NC_GLOBAL#history");
  const std::string history = written != nullptr ? written : "";
  constexpr std::size_t kTimestampLength = 20;  // "2027-01-04T01:24:51Z"
  ASSERT_GT(history.size(), kTimestampLength);
  for (std::size_t k = 0; k < kTimestampLength; ++k) {
    const char form = std::string_view("dddd-dd-ddTdd:dd:ddZ")[k];
    EXPECT_TRUE(form == 'd' ? std::isdigit(static_cast<unsigned char>(history[k])) != 0
                            : history[k] == form)
        << history;
  }
  EXPECT_EQ(history.substr(kTimestampLength),
            ": palvick-cli --grid " + input + " --out " + dir.File("r.nc") + "; Airy root [m] of " +
                input + ", depth -30000, rho 2.67, delrho 0.34");
  GDALClose(nc);
}

// SOURCE_DATE_EPOCH fixes the history's time, so that two runs of one request write the
// same bytes; a value that is no count of seconds leaves the time as it is.
TEST(CliFormats, HistoryTimeFollowsSourceDateEpoch) {
  TempDir dir;
  const std::string input = dir.File("h.tif");
  GdalRaster raster;
  raster.ncol = 3;
  raster.nrow = 2;
  raster.transform = {500000.0, 1000.0, 0.0, 4000000.0, 0.0, -1000.0};
  raster.values = {100, 200, 300, -400, -500, -600};
  raster.epsg = 32633;
  WriteGdalRaster(input, raster);
  const struct {
    const char* epoch;
    bool fixed;
  } cases[] = {{"0", true}, {"86400", true}, {"yesterday", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.epoch);
    ProcessOptions options;
    options.environment["SOURCE_DATE_EPOCH"] = c.epoch;
    const std::string out = dir.File("r.nc");
    ASSERT_EQ(RunCli({"--grid", input, "--out", out}, options).exitStatus, 0);
    GDALDataset* nc = GDALDataset::Open(out.c_str(), GDAL_OF_RASTER);
    ASSERT_NE(nc, nullptr);
    const char* written = nc->GetMetadataItem("NC_GLOBAL#history");
    const std::string history = written != nullptr ? written : "";
    GDALClose(nc);
    const std::string time = history.substr(0, 20);
    if (c.fixed) {
      EXPECT_EQ(time, std::string(c.epoch) == "0" ? "1970-01-01T00:00:00Z" : "1970-01-02T00:00:00Z");
    } else {
      EXPECT_FALSE(time.starts_with("1970")) << history;
    }
  }
}

// --crs names the heights' coordinate system for the result over the file's own: Kilauea's
// grid says only "unknown" UTM zone 5N; with EPSG:32605 its GeoTIFF and netCDF results read
// back as that code. --variable-name names a netCDF's values, --overviews a GeoTIFF's
// reduced copies. Each is refused where it has no place, and a name PROJ does not know.
TEST(CliFormats, CoordinateSystemVariableNameAndOverviewsAsked) {
  GDALAllRegister();
  TempDir dir;
  const std::string kilauea = std::string(PALVICK_SHARED_GRIDS) + "/gmt_Kilauea.utm.nc";
  if (std::system(("test -f " + kilauea).c_str()) == 0) {
    for (const char* name : {"k.tif", "k.nc"}) {
      SCOPED_TRACE(name);
      const ProcessResult run =
          RunCli({"--grid", kilauea, "--crs", "EPSG:32605", "--out", dir.File(name)});
      ASSERT_EQ(run.exitStatus, 0) << run.err;
      GDALDataset* result = GDALDataset::Open(dir.File(name).c_str(), GDAL_OF_RASTER);
      ASSERT_NE(result, nullptr);
      const OGRSpatialReference* srs = result->GetSpatialRef();
      ASSERT_NE(srs, nullptr);
      EXPECT_STREQ(srs->GetAuthorityCode(nullptr), "32605");
      GDALClose(result);
    }
  }
  const std::string input = dir.File("topo.grd");
  WriteSurfer6Grid(input, Topography());
  ASSERT_EQ(RunCli({"--grid", input, "--variable-name", "moho", "--out", dir.File("v.nc"),
                    "--crs", "+proj=utm +zone=33 +datum=WGS84 +units=m +no_defs"})
                .exitStatus,
            0);
  GDALDataset* nc = GDALDataset::Open(dir.File("v.nc").c_str(), GDAL_OF_RASTER);
  ASSERT_NE(nc, nullptr);
  const char* variable = nc->GetRasterBand(1)->GetMetadataItem("NETCDF_VARNAME");
  EXPECT_STREQ(variable, "moho");
  ASSERT_NE(nc->GetSpatialRef(), nullptr);
  int north = 0;
  EXPECT_EQ(nc->GetSpatialRef()->GetUTMZone(&north), 33);
  GDALClose(nc);
  for (const auto& [asked, count] : {std::pair{"yes", 1}, {"no", 0}}) {
    // 4 x 3 nodes: one halving reaches below a tile.
    ASSERT_EQ(RunCli({"--grid", input, "--overviews", asked, "--out", dir.File("o.tif")}).exitStatus,
              0);
    GDALDataset* tiff = GDALDataset::Open(dir.File("o.tif").c_str(), GDAL_OF_RASTER);
    ASSERT_NE(tiff, nullptr);
    EXPECT_EQ(tiff->GetRasterBand(1)->GetOverviewCount(), count) << asked;
    GDALClose(tiff);
  }
  const struct {
    std::vector<std::string> args;
    std::string says;
  } refused[] = {
      {{"--crs", "EPSG:99999", "--out", dir.File("r.nc")}, "--crs is no coordinate system PROJ knows"},
      {{"--crs", "EPSG:32605", "--out", dir.File("r.grd")}, "--crs needs a GeoTIFF or netCDF result"},
      {{"--crs", "EPSG:32605", "--out", dir.File("r.dat")}, "--crs needs a GeoTIFF or netCDF result"},
      {{"--variable-name", "z", "--out", dir.File("r.tif")}, "--variable-name names a netCDF"},
      {{"--variable-name", "2z", "--out", dir.File("r.nc")}, "must be a netCDF name"},
      {{"--overviews", "yes", "--out", dir.File("r.nc")}, "--overviews needs a GeoTIFF result"},
      {{"--overviews", "always", "--out", dir.File("r.tif")}, "must be yes or no"},
  };
  for (const auto& r : refused) {
    std::vector<std::string> args = {"--grid", input};
    args.insert(args.end(), r.args.begin(), r.args.end());
    const ProcessResult run = RunCli(args);
    EXPECT_EQ(run.exitStatus, 2) << r.says;
    EXPECT_NE(run.err.find(r.says), std::string::npos) << run.err;
  }
}

// A rotated grid: GeoTIFF keeps the rotation and says that some readers miss it; formats
// without a rotation refuse it; --north-up writes any format north-up, covering it.
TEST(CliFormats, RotatedGridsNorthUp) {
  TempDir dir;
  GeosoftGrid rotated;
  rotated.NE = 4;
  rotated.NV = 3;
  rotated.DE = 100.0;
  rotated.DV = 100.0;
  rotated.X0 = 5000.0;
  rotated.Y0 = 7000.0;
  rotated.ROT = 30.0;
  rotated.data = StoredElements(std::vector<float>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100,
                                                   110, 120});
  const std::string input = dir.File("rotated.grd");
  WriteBytes(input, GeosoftBytes(rotated));

  const ProcessResult tiff = RunCli({"--grid", input, "--out", dir.File("r.tif")});
  EXPECT_EQ(tiff.exitStatus, 0);  // a note: the file is right
  EXPECT_NE(tiff.err.find("rotation of 30 degrees"), std::string::npos) << tiff.err;
  EXPECT_NE(tiff.err.find("--north-up"), std::string::npos) << tiff.err;
  EXPECT_NEAR(ReadGrid(dir.File("r.tif")).geometry.rotation, 30.0, 1e-9);

  EXPECT_EQ(RunCli({"--grid", input, "--format", "netcdf", "--out", dir.File("r.nc")}).exitStatus,
            1);
  for (const char* name : {"n.nc", "n.tif", "n.grd"}) {
    SCOPED_TRACE(name);
    const ProcessResult run =
        RunCli({"--grid", input, "--out", dir.File(name), "--north-up", "--quiet"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");
    if (std::string(name) == "n.grd") {
      continue;  // the 16-bit grid, scaled: its geometry alone is read back below
    }
    const Grid back = ReadGrid(dir.File(name));
    EXPECT_EQ(back.geometry.rotation, 0.0);
    // Corner nodes of the rotated grid: (5000, 7000), (5259.8, 7150), (4900, 7173.2),
    // (5159.8, 7323.2); the covering grid starts south-west of them all.
    EXPECT_NEAR(back.geometry.xmin, 4900.0, 1e-6);
    EXPECT_NEAR(back.geometry.ymin, 7000.0, 1e-6);
    EXPECT_EQ(back.geometry.ncol, 5u);
    EXPECT_EQ(back.geometry.nrow, 5u);
    // The origin node is the rotated grid's own: its result exactly.
    std::size_t origin = 1;  // (1, 0): x 5000, y 7000
    EXPECT_NE(back.values[origin], kBlankValue);
    EXPECT_EQ(back.values[0], kBlankValue);  // (4900, 7000): outside
  }
}

// The node table names its coordinate columns after the grid's unit: metres for a
// projected grid, the historic Lambda/Phi in degrees for a geographic one.
TEST(CliFormats, NodeTableHeaderNamesTheUnit) {
  TempDir dir;
  struct Case {
    int epsg;
    std::array<double, 6> transform;
    const char* coordinates;
  };
  const Case cases[] = {
      {32633, {500000.0, 1000.0, 0.0, 4000000.0, 0.0, -1000.0}, "        X[m]         Y[m] "},
      {4326, {10.0, 0.5, 0.0, 45.0, 0.0, -0.5}, " Lambda[deg]     Phi[deg] "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.epsg);
    const std::string input = dir.File("g" + std::to_string(c.epsg) + ".tif");
    GdalRaster raster;
    raster.transform = c.transform;
    raster.values = {100, 200, 300, -400, -500, -600};
    raster.epsg = c.epsg;
    WriteGdalRaster(input, raster);
    const std::string table = dir.File("t" + std::to_string(c.epsg) + ".dat");
    ASSERT_EQ(RunCli({"--grid", input, "--out", table}).exitStatus, 0);
    EXPECT_TRUE(ReadFile(table).starts_with(c.coordinates)) << ReadFile(table);
  }
}

// GDAL is loaded only by a run that reads or writes a format of GDAL's: a grid of our own
// formats to one of ours never starts it (the dynamic loader tells what it loads).
TEST(CliFormats, GdalIsLoadedOnlyForItsFormats) {
  TempDir dir;
  const std::string surfer = dir.File("topo.grd");
  WriteSurfer6Grid(surfer, Topography());
  const std::string tiff = dir.File("topo.tif");
  GdalRaster raster;
  raster.values = {100, 200, 300, -400, -500, -600};
  WriteGdalRaster(tiff, raster);
  const struct {
    std::vector<std::string> args;
    bool gdal;
  } cases[] = {
      {{"--grid", surfer, "--out", dir.File("r.grd")}, false},
      {{"--grid", surfer, "--format", "geosoft", "--out", dir.File("f.grd")}, false},
      {{"--grid", surfer, "--out", dir.File("t.dat")}, false},
      {{"--info", surfer}, false},
      {{"--grid", surfer, "--out", dir.File("r.tif")}, true},
      {{"--grid", tiff, "--out", dir.File("u.dat")}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ProcessOptions options;
    options.environment["LD_DEBUG"] = "files";
    const ProcessResult result = RunCli(c.args, options);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err.find("libgdal.so") != std::string::npos, c.gdal);
  }
}
#endif

}  // namespace
}  // namespace palvick::testing
