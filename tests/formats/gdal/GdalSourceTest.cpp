// Grids read through GDAL, from small rasters each test writes with GDAL itself: heights
// in metres, node positions and row order, bands of any shape, refusals and broken files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "formats/gdal/GdalSource.h"
#include "formats/gdal/NetcdfClassic.h"
#include "platform/gdal/GdalErrors.h"
#include "platform/Exceptions.h"
#include "platform/MemoryStatus.h"
#include "tests/support/GdalFiles.h"
#include "tests/support/GridFiles.h"
#include "tests/support/TestFiles.h"

namespace palvick {
namespace {

using testing::GdalRaster;
using testing::TempDir;
using testing::WriteGdalRaster;

constexpr double kBlank = std::numeric_limits<double>::quiet_NaN();

std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// The bytes of a file, read as the detection reads them.
class FileBytes final : public IByteSource {
 public:
  explicit FileBytes(const std::string& path) : bytes_(testing::ReadBytes(path)) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> bytes) const override {
    if (offset >= bytes_.size()) {
      return 0;
    }
    const std::size_t count = std::min<std::uint64_t>(bytes.size(), bytes_.size() - offset);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), count, bytes.begin());
    return count;
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

std::unique_ptr<IGridSource> Open(const std::string& path, RecordedMessages& messages,
                                  std::int32_t band = 1, OpenOutcome* outcome = nullptr,
                                  const std::string& variable = {}) {
  const GridFileHead head{path, {}, 0};
  OpenOutcome ignored = OpenOutcome::kTaken;
  return OpenGdalGrid(head, std::make_unique<FileBytes>(path), GridOpenOptions{band, variable},
                      messages, outcome != nullptr ? *outcome : ignored);
}

// The one message with which opening path is refused (empty, and a failure, when the
// file opens or the refusal says more or less than one thing).
std::string Refusal(const std::string& path) {
  RecordedMessages messages;
  const std::unique_ptr<IGridSource> source = Open(path, messages);
  EXPECT_EQ(source, nullptr);
  EXPECT_EQ(messages.texts.size(), 1u);
  return source == nullptr && messages.texts.size() == 1 ? messages.texts[0] : std::string();
}

struct WholeRead {
  std::vector<float> values;  // rows from the smallest y
  BandStatistics statistics;
  BandRead read = BandRead::kComplete;
};

WholeRead ReadAll(IGridSource& source) {
  const GridGeometry& g = source.Geometry();
  WholeRead whole;
  whole.values.assign(g.Nodes(), 0.0f);
  whole.read = source.ReadRows(0, g.nrow, {}, whole.values, &whole.statistics);
  return whole;
}

class GdalSourceTest : public ::testing::Test {
 protected:
  void SetUp() override { PrepareGdal(); }
  TempDir folder;
};

// Heights: unit, scale and offset, nodata and NaN, as the band describes them.
TEST_F(GdalSourceTest, HeightsAreMetresWithBlanksForNodataAndNaN) {
  struct Case {
    const char* label;
    GDALDataType type;
    const char* unit;
    double scale;
    double offset;
    std::optional<double> nodata;
    std::vector<double> stored;    // GDAL order: the north row first
    std::vector<double> expected;  // ours: the south row first; kBlank for blank
    bool unitTold;
  };
  const double usFoot = 1200.0 / 3937.0;
  const Case cases[] = {
      {"metres", GDT_Float32, "metres", 1, 0, {}, {1, 2, 3, 4, 5, 6}, {4, 5, 6, 1, 2, 3}, false},
      {"no unit", GDT_Float32, "", 1, 0, {}, {1, 2, 3, 4, 5, 6}, {4, 5, 6, 1, 2, 3}, false},
      {"km", GDT_Float32, "km", 1, 0, {}, {1, 2.5, -0.5, 0, 3, 4},
       {0, 3000, 4000, 1000, 2500, -500}, false},
      {"Kilometres", GDT_Float32, "Kilometres", 1, 0, {}, {1, 2, 3, 4, 5, 6},
       {4000, 5000, 6000, 1000, 2000, 3000}, false},
      {"feet", GDT_Float32, "ft", 1, 0, {}, {10, 20, 30, 40, 50, 60},
       {12.192, 15.24, 18.288, 3.048, 6.096, 9.144}, false},
      {"US survey feet", GDT_Float32, "US survey feet", 1, 0, {}, {3937, 0, 0, 0, 0, 1},
       {0, 0, usFoot, 1200, 0, 0}, false},
      {"scale and offset", GDT_Int16, "", 0.5, 100, {}, {0, 2, -4, 6, 8, 10},
       {103, 104, 105, 100, 101, 98}, false},
      {"scale, offset and km", GDT_Int16, "km", 0.001, 1, {}, {0, 500, 0, 0, 0, -250},
       {1000, 1000, 750, 1000, 1500, 1000}, false},
      {"int16 nodata", GDT_Int16, "", 1, 0, -32768.0, {-32768, 2, 3, 4, -32768, 6},
       {4, kBlank, 6, kBlank, 2, 3}, false},
      {"nodata before scaling", GDT_Int16, "", 2, 0, -1.0, {-1, 1, 1, 1, 1, 1},
       {2, 2, 2, kBlank, 2, 2}, false},
      {"float NaN", GDT_Float32, "", 1, 0, {}, {kBlank, 2, 3, 4, 5, kBlank},
       {4, 5, kBlank, kBlank, 2, 3}, false},
      {"float nodata", GDT_Float32, "", 1, 0, -99999.9, {-99999.9, 2, 3, 4, 5, 6},
       {4, 5, 6, kBlank, 2, 3}, false},
      {"other unit", GDT_Float32, "dam", 1, 0, {}, {1, 2, 3, 4, 5, 6}, {4, 5, 6, 1, 2, 3}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = folder.File("heights.tif");
    GdalRaster raster;
    raster.type = c.type;
    raster.unit = c.unit;
    raster.scale = c.scale;
    raster.offset = c.offset;
    raster.nodata = c.nodata;
    raster.values = c.stored;
    WriteGdalRaster(path, raster);

    RecordedMessages messages;
    const auto source = Open(path, messages);
    ASSERT_NE(source, nullptr);
    const WholeRead whole = ReadAll(*source);
    EXPECT_EQ(whole.read, BandRead::kComplete);
    std::int64_t blanks = 0;
    double zmin = 1e39;
    double zmax = -1e39;
    for (std::size_t k = 0; k < c.expected.size(); ++k) {
      SCOPED_TRACE(k);
      if (std::isnan(c.expected[k])) {
        EXPECT_EQ(Bits(whole.values[k]), Bits(kBlankValue));
        ++blanks;
      } else {
        EXPECT_FLOAT_EQ(whole.values[k], static_cast<float>(c.expected[k]));
        zmin = std::min<double>(zmin, whole.values[k]);
        zmax = std::max<double>(zmax, whole.values[k]);
      }
    }
    EXPECT_EQ(whole.statistics.nblank, blanks);
    EXPECT_EQ(whole.statistics.zmin, zmin);
    EXPECT_EQ(whole.statistics.zmax, zmax);
    if (c.unitTold) {
      EXPECT_EQ(messages.texts,
                std::vector<std::string>{"Heights of grid " + path +
                                         " are in \"dam\", read as metres"});
    } else {
      EXPECT_TRUE(messages.texts.empty());
    }
  }
  // Reading never leaves a sidecar beside the grid.
  EXPECT_EQ(folder.Listing(), "heights.tif\n");
}

TEST_F(GdalSourceTest, UnitNamesInMetres) {
  EXPECT_EQ(MetresPerHeightUnit(" M "), 1.0);
  EXPECT_EQ(MetresPerHeightUnit("Meters"), 1.0);
  EXPECT_EQ(MetresPerHeightUnit("kilometer"), 1000.0);
  EXPECT_EQ(MetresPerHeightUnit("FEET"), 0.3048);
  EXPECT_EQ(MetresPerHeightUnit("US survey foot"), 1200.0 / 3937.0);
  EXPECT_EQ(MetresPerHeightUnit("mGal"), 0.0);
  EXPECT_EQ(MetresPerHeightUnit("mm"), 0.0);
}

// Node positions are the cell centres, rows and columns from the smallest y and x whatever
// the file's order; each stored value is a function of its cell centre, so a misplaced
// node shows as a wrong value.
// A netCDF grid without a coordinate system is in degrees when its axes say so and its
// nodes lie on the globe; GDAL names any such grid's axes longitude and latitude, so a
// grid of kilometres is not taken for degrees.
TEST_F(GdalSourceTest, NetcdfAxesInDegreesOnlyOnTheGlobe) {
  struct Case {
    double origin;
    double step;
    const char* unit;
  };
  const Case cases[] = {{10.0, 0.5, "degrees"}, {0.0, 1000.0, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    const std::string path = folder.File("axes.nc");
    std::filesystem::remove(path);
    GdalRaster raster;
    raster.driver = "netCDF";
    raster.transform = {c.origin, c.step, 0.0, c.origin + 2 * c.step, 0.0, -c.step};
    raster.values = {1, 2, 3, 4, 5, 6};
    WriteGdalRaster(path, raster);
    RecordedMessages messages;
    const auto source = Open(path, messages);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->Geometry().xyUnit, c.unit);
  }
}

// A netCDF-4 file that claims more values than its bytes can hold, even compressed (its
// chunks never written), is refused at once: the netCDF library would hand out fill
// values for as long as the claim.
TEST_F(GdalSourceTest, NetcdfFourClaimsBeyondTheFileAreRefused) {
  const std::string path = folder.File("claims4.nc");
  {
    char** options = nullptr;
    options = CSLSetNameValue(options, "FORMAT", "NC4");
    options = CSLSetNameValue(options, "COMPRESS", "DEFLATE");
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("netCDF");
    ASSERT_NE(driver, nullptr);
    GDALDataset* dataset = driver->Create(path.c_str(), 50000, 50000, 1, GDT_Float32, options);
    CSLDestroy(options);
    ASSERT_NE(dataset, nullptr);
    const double transform[6] = {0.0, 1000.0, 0.0, 5e7, 0.0, -1000.0};
    dataset->SetGeoTransform(const_cast<double*>(transform));
    GDALClose(dataset);
  }
  ASSERT_LT(std::filesystem::file_size(path), 1u << 20);
  const std::string refusal = Refusal(path);
  EXPECT_NE(refusal.find("more than its"), std::string::npos) << refusal;
}

TEST_F(GdalSourceTest, NodesAreCellCentresFromTheSouthWest) {
  struct Case {
    const char* label;
    const char* driver;
    const char* file;
    std::array<double, 6> transform;
    std::vector<std::pair<std::string, std::string>> metadata;
    bool pixelRegistered;
    const char* formatName;
  };
  const Case cases[] = {
      {"north-up GeoTIFF", "GTiff", "a.tif", {100, 10, 0, 520, 0, -10}, {}, true, "GeoTIFF (GDAL)"},
      {"south-up GeoTIFF", "GTiff", "a.tif", {100, 10, 0, 500, 0, 10}, {}, true, "GeoTIFF (GDAL)"},
      {"x decreasing", "GTiff", "a.tif", {130, -10, 0, 520, 0, -10}, {}, true, "GeoTIFF (GDAL)"},
      {"point GeoTIFF", "GTiff", "a.tif", {100, 10, 0, 520, 0, -10},
       {{"AREA_OR_POINT", "Point"}}, false, "GeoTIFF (GDAL)"},
      {"GMT gridline netCDF", "netCDF", "a.nc", {100, 10, 0, 520, 0, -10}, {}, false,
       "netCDF (GDAL)"},
      {"GMT pixel netCDF", "netCDF", "a.nc", {100, 10, 0, 520, 0, -10},
       {{"NC_GLOBAL#node_offset", "1"}}, true, "netCDF (GDAL)"},
      {"Surfer 7", "GS7BG", "a.grd", {100, 10, 0, 520, 0, -10}, {}, false,
       "Surfer 7 binary (GDAL)"},
  };
  auto height = [](double x, double y) { return x * 1000.0 + y; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = folder.File(c.file);
    GdalRaster raster;
    raster.driver = c.driver;
    raster.type = GDT_Float64;
    raster.transform = c.transform;
    raster.metadata = c.metadata;
    const auto& t = c.transform;
    for (int r = 0; r < raster.nrow; ++r) {
      for (int col = 0; col < raster.ncol; ++col) {
        raster.values.push_back(height(t[0] + (col + 0.5) * t[1], t[3] + (r + 0.5) * t[5]));
      }
    }
    WriteGdalRaster(path, raster);

    RecordedMessages messages;
    const auto source = Open(path, messages);
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(messages.texts.empty());
    const GridGeometry& g = source->Geometry();
    EXPECT_EQ(g.ncol, 3u);
    EXPECT_EQ(g.nrow, 2u);
    EXPECT_DOUBLE_EQ(g.xmin, 105.0);
    EXPECT_DOUBLE_EQ(g.ymin, 505.0);
    EXPECT_DOUBLE_EQ(g.dx, 10.0);
    EXPECT_DOUBLE_EQ(g.dy, 10.0);
    EXPECT_EQ(g.rotation, 0.0);
    EXPECT_EQ(g.pixelRegistered, c.pixelRegistered);
    EXPECT_EQ(g.formatName, c.formatName);
    const WholeRead whole = ReadAll(*source);
    for (std::uint32_t j = 0; j < g.nrow; ++j) {
      for (std::uint32_t i = 0; i < g.ncol; ++i) {
        const NodePosition p = NodeAt(g, i, j);
        EXPECT_EQ(whole.values[j * g.ncol + i], static_cast<float>(height(p.x, p.y)))
            << "node " << i << "," << j;
      }
    }
    std::filesystem::remove(path);
  }
}

// A rotated geotransform is a rotated grid: each node lies at the centre of the cell
// whose value it reads, rows run a counter-clockwise quarter turn from the columns.
TEST_F(GdalSourceTest, RotatedCellsAreARotatedGrid) {
  const double c30 = std::cos(30 * kRadiansPerDegree);
  const double s30 = std::sin(30 * kRadiansPerDegree);
  const double c45 = std::cos(-45 * kRadiansPerDegree);
  const double s45 = std::sin(-45 * kRadiansPerDegree);
  struct Case {
    const char* label;
    std::array<double, 6> transform;
    double rotation;
  };
  const Case cases[] = {
      // GDAL's rows from the north edge of the rotated grid, as our GeoTIFF results are.
      {"north-up, 30 degrees", {100, 10 * c30, 5 * s30, 520, 10 * s30, -5 * c30}, 30.0},
      {"south-up, -45 degrees", {100, 10 * c45, -5 * s45, 520, 10 * s45, 5 * c45}, -45.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = folder.File("rotated.tif");
    GdalRaster raster;
    raster.transform = c.transform;
    for (int line = 0; line < raster.nrow; ++line) {
      for (int column = 0; column < raster.ncol; ++column) {
        raster.values.push_back(100 * line + column);
      }
    }
    WriteGdalRaster(path, raster);
    RecordedMessages messages;
    const auto source = Open(path, messages);
    ASSERT_NE(source, nullptr);
    const GridGeometry& g = source->Geometry();
    EXPECT_NEAR(g.rotation, c.rotation, 1e-12);
    EXPECT_NEAR(g.dx, 10.0, 1e-12);
    EXPECT_NEAR(g.dy, 5.0, 1e-12);
    const WholeRead whole = ReadAll(*source);
    const auto& t = c.transform;
    const double determinant = t[1] * t[5] - t[2] * t[4];
    for (std::uint32_t j = 0; j < g.nrow; ++j) {
      for (std::uint32_t i = 0; i < g.ncol; ++i) {
        // The node's cell: GDAL's transform inverted at the node's position.
        const NodePosition p = NodeAt(g, i, j);
        const double east = p.x - t[0];
        const double north = p.y - t[3];
        const double column = (t[5] * east - t[2] * north) / determinant - 0.5;
        const double line = (t[1] * north - t[4] * east) / determinant - 0.5;
        ASSERT_NEAR(column, std::round(column), 1e-9) << "node " << i << "," << j;
        ASSERT_NEAR(line, std::round(line), 1e-9) << "node " << i << "," << j;
        EXPECT_EQ(whole.values[j * g.ncol + i], 100 * std::round(line) + std::round(column))
            << "node " << i << "," << j;
      }
    }
    std::filesystem::remove(path);
  }
}

TEST_F(GdalSourceTest, CoordinateSystemAndItsUnit) {
  struct Case {
    int epsg;
    const char* unit;
    const char* name;
  };
  for (const Case& c : {Case{4326, "degrees", "WGS 84"}, Case{32633, "m", "UTM zone 33N"},
                        Case{0, "", ""}}) {
    SCOPED_TRACE(c.epsg);
    const std::string path = folder.File("crs.tif");
    GdalRaster raster;
    raster.epsg = c.epsg;
    WriteGdalRaster(path, raster);
    RecordedMessages messages;
    const auto source = Open(path, messages);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->Geometry().xyUnit, c.unit);
    EXPECT_NE(source->Geometry().coordinateSystem.find(c.name), std::string::npos);
    EXPECT_EQ(source->Geometry().coordinateSystem.empty(), c.epsg == 0);
  }
}

// Any band of rows and window of columns equals the same slice of a whole read, across
// block edges, in files whose blocks are tiles, chunks or rows, read twice over.
TEST_F(GdalSourceTest, BandsOfAnyShapeMatchTheWholeGrid) {
  struct File {
    const char* driver;
    const char* name;
    std::vector<std::string> options;
    double yStep;
  };
  const File files[] = {
      {"GTiff", "tiled.tif",
       {"TILED=YES", "BLOCKXSIZE=16", "BLOCKYSIZE=16", "COMPRESS=DEFLATE"}, -1},
      {"GTiff", "tiled-south-up.tif", {"TILED=YES", "BLOCKXSIZE=16", "BLOCKYSIZE=16"}, 1},
      {"GTiff", "strips.tif", {"BLOCKYSIZE=5"}, -1},
      {"netCDF", "chunked.nc", {"FORMAT=NC4", "COMPRESS=DEFLATE"}, -1},
      {"netCDF", "classic.nc", {"FORMAT=NC"}, -1},
  };
  struct Band {
    std::uint32_t firstRow, rows;
    ColumnSpan columns;
  };
  const Band bands[] = {{0, 29, {}},         {0, 1, {5, 3}},    {13, 7, {15, 20}},
                        {28, 1, {36, 1}},   {3, 16, {}},       {12, 17, {0, 16}},
                        {0, 29, {16, 16}},  {11, 2, {31, 6}}};
  for (const File& file : files) {
    SCOPED_TRACE(file.name);
    const std::string path = folder.File(file.name);
    GdalRaster raster;
    raster.driver = file.driver;
    raster.ncol = 37;
    raster.nrow = 29;
    raster.transform = {0, 1, 0, file.yStep < 0 ? 29.0 : 0.0, 0, file.yStep};
    raster.creationOptions = file.options;
    for (int k = 0; k < raster.ncol * raster.nrow; ++k) {
      raster.values.push_back(k % 7 == 3 ? kBlank : k * 0.25);
    }
    WriteGdalRaster(path, raster);
    RecordedMessages messages;
    const auto source = Open(path, messages);
    ASSERT_NE(source, nullptr);
    const WholeRead whole = ReadAll(*source);
    for (int pass = 0; pass < 2; ++pass) {
      for (const Band& band : bands) {
        SCOPED_TRACE(::testing::Message() << "pass " << pass << " rows " << band.firstRow
                                          << "+" << band.rows << " columns "
                                          << band.columns.first << "+" << band.columns.count);
        const std::uint32_t count = band.columns.count == 0 ? 37 : band.columns.count;
        std::vector<float> values(band.rows * count);
        BandStatistics statistics;
        ASSERT_EQ(source->ReadRows(band.firstRow, band.rows, band.columns, values, &statistics),
                  BandRead::kComplete);
        std::int64_t blanks = 0;
        for (std::uint32_t r = 0; r < band.rows; ++r) {
          for (std::uint32_t c = 0; c < count; ++c) {
            const float expected =
                whole.values[(band.firstRow + r) * 37 + band.columns.first + c];
            ASSERT_EQ(Bits(values[r * count + c]), Bits(expected))
                << "row " << r << " column " << c;
            blanks += IsBlankValue(expected) ? 1 : 0;
          }
        }
        EXPECT_EQ(statistics.nblank, blanks);
      }
    }
    EXPECT_TRUE(messages.texts.empty());
  }
}

TEST_F(GdalSourceTest, TheBandAskedForIsRead) {
  const std::string path = folder.File("bands.tif");
  GdalRaster raster;
  raster.bands = 2;
  raster.values = {1, 2, 3, 4, 5, 6, 10, 20, 30, 40, 50, 60};
  WriteGdalRaster(path, raster);
  RecordedMessages messages;
  const auto source = Open(path, messages, 2);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(ReadAll(*source).values, (std::vector<float>{40, 50, 60, 10, 20, 30}));
}

TEST_F(GdalSourceTest, UnusableRastersAreRefusedNamingTheFile) {
  struct Case {
    const char* label;
    std::array<double, 6> transform;
    std::int32_t band;
    const char* reason;
  };
  const Case cases[] = {
      {"sheared", {100, 10, 2, 520, 1, -10}, 1, "sheared"},
      {"no such band", {100, 10, 0, 520, 0, -10}, 2, "band 2 does not exist (the file has 1 band)"},
      {"band 0", {100, 10, 0, 520, 0, -10}, 0, "band 0 does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = folder.File("refused.tif");
    GdalRaster raster;
    raster.transform = c.transform;
    WriteGdalRaster(path, raster);
    RecordedMessages messages;
    OpenOutcome outcome = OpenOutcome::kTaken;
    EXPECT_EQ(Open(path, messages, c.band, &outcome), nullptr);
    EXPECT_EQ(outcome, OpenOutcome::kHeaderUnusable);
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_TRUE(messages.texts[0].starts_with("Error by reading header of grid " + path + ": "))
        << messages.texts[0];
    EXPECT_NE(messages.texts[0].find(c.reason), std::string::npos) << messages.texts[0];
  }
}

// A height beyond single precision overflows at its node: the nodes before it keep their
// values, the rest of the band is blank.
TEST_F(GdalSourceTest, HeightBeyondSinglePrecisionOverflowsAtItsNode) {
  const std::string path = folder.File("huge.tif");
  GdalRaster raster;
  raster.type = GDT_Float64;
  raster.values = {1, 2, 3, 4, 1e39, 6};
  WriteGdalRaster(path, raster);
  RecordedMessages messages;
  const auto source = Open(path, messages);
  ASSERT_NE(source, nullptr);
  std::vector<float> values(6, 0.0f);
  BandStatistics statistics;
  EXPECT_THROW((void)source->ReadRows(0, 2, {}, values, &statistics), EOverflow);
  EXPECT_EQ(values[0], 4.0f);
  for (std::size_t k = 1; k < values.size(); ++k) {
    EXPECT_TRUE(IsBlankValue(values[k])) << k;
  }
  EXPECT_EQ(statistics.nblank, 5);
}

// Files cut short or overwritten in the middle: a message naming the file and GDAL's
// reason, at the open or at the first band that cannot be read, and never a crash.
TEST_F(GdalSourceTest, BrokenFilesAreToldNamingTheFile) {
  // Where 64 bytes are overwritten: nowhere, at an offset (past the magic number, so that
  // GDAL still knows the format), or at the start of the first tile's deflate stream
  // (libtiff inflates no further than a tile needs, so damage deep in a stream can go
  // unseen).
  enum class Where { kNowhere, kAt, kFirstTile };
  struct Damage {
    const char* label;
    const char* driver;
    std::vector<std::string> options;
    double keep;  // fraction of the file kept
    Where where;
    std::size_t at;  // for kAt
  };
  const std::vector<std::string> tiled = {"TILED=YES", "COMPRESS=DEFLATE"};
  const std::vector<std::string> nc4 = {"FORMAT=NC4", "COMPRESS=DEFLATE"};
  const Damage cases[] = {
      {"GeoTIFF cut in half", "GTiff", tiled, 0.5, Where::kNowhere, 0},
      {"GeoTIFF cut in its header", "GTiff", tiled, 0.02, Where::kNowhere, 0},
      {"GeoTIFF tile overwritten", "GTiff", tiled, 1, Where::kFirstTile, 0},
      {"netCDF-3 cut in half", "netCDF", {"FORMAT=NC"}, 0.5, Where::kNowhere, 0},
      {"netCDF-3 header overwritten", "netCDF", {"FORMAT=NC"}, 1, Where::kAt, 8},
      {"netCDF-4 cut in half", "netCDF", nc4, 0.5, Where::kNowhere, 0},
      {"netCDF-4 superblock overwritten", "netCDF", nc4, 1, Where::kAt, 16},
  };
  for (const Damage& damage : cases) {
    SCOPED_TRACE(damage.label);
    const std::string path = folder.File("broken");
    std::filesystem::remove(path);
    GdalRaster raster;
    raster.driver = damage.driver;
    raster.ncol = 300;
    raster.nrow = 200;
    raster.creationOptions = damage.options;
    for (int k = 0; k < raster.ncol * raster.nrow; ++k) {
      raster.values.push_back((k / 300) * 0.5 + (k % 7));
    }
    WriteGdalRaster(path, raster);
    std::size_t corruptAt = 0;
    if (damage.where == Where::kFirstTile) {
      GDALDataset* written = GDALDataset::Open(path.c_str(), GDAL_OF_RASTER);
      ASSERT_NE(written, nullptr);
      corruptAt =
          std::stoul(written->GetRasterBand(1)->GetMetadataItem("BLOCK_OFFSET_0_0", "TIFF"));
      GDALClose(written);
    }
    std::vector<std::uint8_t> bytes = testing::ReadBytes(path);
    if (damage.where == Where::kAt) {
      corruptAt = damage.at;
    }
    if (damage.where != Where::kNowhere) {
      ASSERT_LT(corruptAt + 64, bytes.size());
      std::fill(bytes.begin() + corruptAt, bytes.begin() + corruptAt + 64, 0xA5);
    }
    bytes.resize(static_cast<std::size_t>(damage.keep * bytes.size()));
    testing::WriteBytes(path, bytes);

    RecordedMessages messages;
    OpenOutcome outcome = OpenOutcome::kTaken;
    const auto source = Open(path, messages, 1, &outcome);
    if (source == nullptr) {
      EXPECT_EQ(outcome, OpenOutcome::kHeaderUnusable);
    } else {
      EXPECT_EQ(ReadAll(*source).read, BandRead::kShort);
    }
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_NE(messages.texts[0].find(path + ": "), std::string::npos) << messages.texts[0];
    EXPECT_GT(messages.texts[0].size(), messages.texts[0].find(path + ": ") + path.size() + 2);
  }
}

// netCDF classic files cut anywhere past their magic number are told from their header;
// whole files are not.
TEST_F(GdalSourceTest, NetcdfClassicFilesCutShortAreRefused) {
  for (const char* format : {"FORMAT=NC", "FORMAT=NC2"}) {
    SCOPED_TRACE(format);
    const std::string path = folder.File("classic.nc");
    std::filesystem::remove(path);
    GdalRaster raster;
    raster.driver = "netCDF";
    raster.ncol = 40;
    raster.nrow = 30;
    raster.creationOptions = {format};
    raster.values.assign(1200, 7.0);
    WriteGdalRaster(path, raster);
    const std::vector<std::uint8_t> whole = testing::ReadBytes(path);
    const NetcdfClassicHeader header = CheckNetcdfClassicHeader(FileBytes(path));
    ASSERT_EQ(header.verdict, NetcdfClassicHeader::Verdict::kSized);
    EXPECT_EQ(header.requiredSize, whole.size());

    for (const std::size_t keep :
         {whole.size() - 1, whole.size() / 2, std::size_t{600}, std::size_t{40}}) {
      SCOPED_TRACE(keep);
      testing::WriteBytes(path, std::span(whole.data(), keep));
      const std::string refusal = Refusal(path);
      EXPECT_TRUE(refusal.starts_with("Error by reading header of grid " + path + ": ")) << refusal;
    }
  }
}


// Signed 8-bit samples, however the file marks them, read as -128 ... 127; bytes without
// the mark stay 0 ... 255.
TEST_F(GdalSourceTest, SignedBytesAreReadSigned) {
  struct Case {
    const char* label;
    const char* driver;
    std::vector<std::string> options;
    std::vector<float> expected;  // ours: the south row first
  };
  const std::vector<float> signedValues = {-128, -1, 1, -75, 0, 127};
  const Case cases[] = {
      {"GeoTIFF SIGNEDBYTE", "GTiff", {"PIXELTYPE=SIGNEDBYTE"}, signedValues},
      {"netCDF byte", "netCDF", {"FORMAT=NC", "PIXELTYPE=SIGNEDBYTE"}, signedValues},
      {"GeoTIFF unsigned", "GTiff", {}, {128, 255, 1, 181, 0, 127}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = folder.File("bytes");
    std::filesystem::remove(path);
    GdalRaster raster;
    raster.driver = c.driver;
    raster.type = GDT_Byte;
    raster.creationOptions = c.options;
    raster.values = {181, 0, 127, 128, 255, 1};  // the stored bytes, north row first
    WriteGdalRaster(path, raster);
    RecordedMessages messages;
    const auto source = Open(path, messages);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(ReadAll(*source).values, c.expected);
  }
}

// A netCDF file of several grids: refused naming them, each read by its name, and a name
// it does not hold refused naming the ones it holds.
TEST_F(GdalSourceTest, OneOfSeveralGridsIsReadByItsName) {
  const std::string two = folder.File("two.nc");
  testing::WriteNetcdfGrids(two, 3, 2,
                            {{"Band1", {1, 2, 3, 4, 5, 6}}, {"Band2", {10, 20, 30, 40, 50, 60}}});
  GdalRaster raster;
  raster.driver = "netCDF";
  raster.values = {1, 2, 3, 4, 5, 6};
  const std::string one = folder.File("one.nc");
  WriteGdalRaster(one, raster);

  EXPECT_EQ(GdalGridNames(GridFileHead{two, {}, 0}), (std::vector<std::string>{"Band1", "Band2"}));
  EXPECT_TRUE(GdalGridNames(GridFileHead{one, {}, 0}).empty());

  struct Case {
    const char* label;
    const std::string* path;
    const char* variable;
    std::vector<float> expected;  // empty: refused
    const char* reason;
  };
  const Case cases[] = {
      {"none named", &two, "", {}, "it holds several grids (Band1, Band2)"},
      {"the second", &two, "Band2", {40, 50, 60, 10, 20, 30}, nullptr},
      {"the first", &two, "Band1", {4, 5, 6, 1, 2, 3}, nullptr},
      {"not held", &two, "z", {}, "no grid named z (its grids: Band1, Band2)"},
      {"the only one, named", &one, "Band1", {4, 5, 6, 1, 2, 3}, nullptr},
      {"the only one, misnamed", &one, "z", {}, "GDAL cannot open its grid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RecordedMessages messages;
    const auto source = Open(*c.path, messages, 1, nullptr, c.variable);
    if (c.expected.empty()) {
      EXPECT_EQ(source, nullptr);
      ASSERT_EQ(messages.texts.size(), 1u);
      EXPECT_TRUE(messages.texts[0].starts_with("Error by reading header of grid " + *c.path))
          << messages.texts[0];
      if (std::string_view(c.reason) != "GDAL cannot open its grid") {
        EXPECT_NE(messages.texts[0].find(c.reason), std::string::npos) << messages.texts[0];
      }
    } else {
      ASSERT_NE(source, nullptr);
      EXPECT_EQ(ReadAll(*source).values, c.expected);
      EXPECT_TRUE(messages.texts.empty());
    }
  }
}

// A GDAL mask, inside the GeoTIFF or in a .msk beside it, blanks the nodes it marks.
TEST_F(GdalSourceTest, MaskedNodesAreBlank) {
  for (const char* internal : {"YES", "NO"}) {
    SCOPED_TRACE(internal);
    const TempDir own;
    const std::string path = own.File("masked.tif");
    GdalRaster raster;
    raster.values = {1, 2, 3, 4, 5, 6};
    WriteGdalRaster(path, raster);
    CPLSetConfigOption("GDAL_TIFF_INTERNAL_MASK", internal);
    {
      GDALDataset* dataset = GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_UPDATE);
      ASSERT_NE(dataset, nullptr);
      ASSERT_EQ(dataset->CreateMaskBand(GMF_PER_DATASET), CE_None);
      std::uint8_t valid[6] = {255, 0, 255, 255, 255, 0};  // north row first
      ASSERT_EQ(dataset->GetRasterBand(1)->GetMaskBand()->RasterIO(
                    GF_Write, 0, 0, 3, 2, valid, 3, 2, GDT_Byte, 0, 0, nullptr),
                CE_None);
      GDALClose(dataset);
    }
    CPLSetConfigOption("GDAL_TIFF_INTERNAL_MASK", nullptr);
    EXPECT_EQ(std::filesystem::exists(path + ".msk"), std::string_view(internal) == "NO");
    RecordedMessages messages;
    const auto source = Open(path, messages);
    ASSERT_NE(source, nullptr);
    const WholeRead whole = ReadAll(*source);
    const std::vector<float> expected = {4, 5, kBlankValue, 1, kBlankValue, 3};
    EXPECT_EQ(whole.values, expected);
    EXPECT_EQ(whole.statistics.nblank, 2);
  }
}

// A raster placed by ground control points alone is not a grid until warped.
TEST_F(GdalSourceTest, RasterPlacedByControlPointsIsRefused) {
  const std::string path = folder.File("gcps.tif");
  GdalRaster raster;
  raster.values = {1, 2, 3, 4, 5, 6};
  WriteGdalRaster(path, raster);
  {
    GDALDataset* dataset = GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_UPDATE);
    ASSERT_NE(dataset, nullptr);
    GDAL_GCP gcps[3];
    GDALInitGCPs(3, gcps);
    const double points[3][4] = {{0, 0, 10, 50}, {3, 0, 13, 50.5}, {0, 2, 9.5, 48}};
    for (int k = 0; k < 3; ++k) {
      gcps[k].dfGCPPixel = points[k][0];
      gcps[k].dfGCPLine = points[k][1];
      gcps[k].dfGCPX = points[k][2];
      gcps[k].dfGCPY = points[k][3];
    }
    OGRSpatialReference wgs84;
    wgs84.importFromEPSG(4326);
    ASSERT_EQ(dataset->SetGCPs(3, gcps, &wgs84), CE_None);
    GDALDeinitGCPs(3, gcps);
    GDALClose(dataset);
  }
  const std::string refusal = Refusal(path);
  EXPECT_NE(refusal.find("ground control points"), std::string::npos) << refusal;
  EXPECT_NE(refusal.find("gdalwarp"), std::string::npos) << refusal;
}

// Files that name other files or the network, and names GDAL would read as something
// else than the file, are never read through GDAL as grids.
TEST_F(GdalSourceTest, OnlyTheFileItselfIsRead) {
  const std::string secret = folder.File("secret.bin");
  testing::WriteBytes(secret, std::vector<std::uint8_t>(64, 'S'));
  const std::string vrt =
      "  <VRTDataset rasterXSize=\"16\" rasterYSize=\"4\">"
      "<VRTRasterBand dataType=\"Byte\" band=\"1\" subClass=\"VRTRawRasterBand\">"
      "<SourceFilename relativetoVRT=\"0\">" + secret + "</SourceFilename>"
      "</VRTRasterBand></VRTDataset>\n";
  const std::string path = folder.File("passwd.vrt");
  testing::WriteBytes(path, std::span(reinterpret_cast<const std::uint8_t*>(vrt.data()),
                                      vrt.size()));
  const std::vector<std::uint8_t> head = testing::ReadBytes(path);
  const GridFileHead file{path, head, head.size()};
  EXPECT_TRUE(IdentifyGdalGrid(file));
  RecordedMessages messages;
  OpenOutcome outcome = OpenOutcome::kTaken;
  EXPECT_EQ(OpenGdalGrid(file, OpenGridFile(path), GridOpenOptions{}, messages, outcome),
            nullptr);
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_NE(messages.texts[0].find("virtual raster"), std::string::npos) << messages.texts[0];

  // A file named as GDAL names a netCDF variable is that file, not the netCDF file.
  GdalRaster raster;
  raster.driver = "netCDF";
  WriteGdalRaster(folder.File("t.nc"), raster);
  const std::string prefixed = "NETCDF:t.nc:Band1";
  testing::WriteBytes(folder.File(prefixed), std::vector<std::uint8_t>(32, 'x'));
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder.File(""));
  const std::vector<std::uint8_t> text(32, 'x');
  const bool identified = IdentifyGdalGrid(GridFileHead{prefixed, text, text.size()});
  const bool identifiedVsi =
      IdentifyGdalGrid(GridFileHead{"/vsicurl/http://127.0.0.1:9/t.nc", text, text.size()});
  std::filesystem::current_path(before);
  EXPECT_FALSE(identified);
  EXPECT_FALSE(identifiedVsi);
}

// Rows that cannot be read are named as the file counts them; a file whose first block
// read cannot be read is refused at the open, as nothing of it could be computed.
TEST_F(GdalSourceTest, UnreadableStripsAreToldByTheirRows) {
  const std::string path = folder.File("strips.tif");
  GdalRaster raster;
  raster.ncol = 50;
  raster.nrow = 40;
  raster.creationOptions = {"COMPRESS=DEFLATE", "BLOCKYSIZE=16"};
  for (int k = 0; k < 2000; ++k) {
    raster.values.push_back(k % 97);
  }
  WriteGdalRaster(path, raster);
  std::vector<std::uint8_t> bytes = testing::ReadBytes(path);
  {
    GDALDataset* written = GDALDataset::Open(path.c_str(), GDAL_OF_RASTER);
    ASSERT_NE(written, nullptr);
    for (int strip = 0; strip < 3; ++strip) {
      const std::string at = "_0_" + std::to_string(strip);
      GDALRasterBand* band = written->GetRasterBand(1);
      const std::size_t offset =
          std::stoul(band->GetMetadataItem(("BLOCK_OFFSET" + at).c_str(), "TIFF"));
      const std::size_t size =
          std::stoul(band->GetMetadataItem(("BLOCK_SIZE" + at).c_str(), "TIFF"));
      std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), size, 0xA5);
    }
    GDALClose(written);
  }
  testing::WriteBytes(path, bytes);
  RecordedMessages messages;
  OpenOutcome outcome = OpenOutcome::kTaken;
  EXPECT_EQ(Open(path, messages, 1, &outcome), nullptr);
  EXPECT_EQ(outcome, OpenOutcome::kHeaderUnusable);
  ASSERT_EQ(messages.texts.size(), 1u);
  // The south rows are read first: the file's last strip, rows 33 to 40.
  EXPECT_TRUE(messages.texts[0].starts_with("Error by reading grid " + path +
                                            ": rows 33 to 40 of 40 "))
      << messages.texts[0];
  EXPECT_EQ(messages.texts[0].find("4294967295"), std::string::npos) << messages.texts[0];
}

// A header may claim any size: a 122-byte GeoTIFF of 2048 x 2^30 pixels is told at
// once, from what the file holds, without reading what it does not.
TEST_F(GdalSourceTest, ClaimsBeyondTheFileEndWhereTheDataEnd) {
  for (const std::uint32_t rowsPerStrip : {1u, 1u << 30}) {
    SCOPED_TRACE(rowsPerStrip);
    std::vector<std::uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0, 9, 0};
    auto entry = [&tiff](std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
      const std::uint8_t bytes[12] = {
          static_cast<std::uint8_t>(tag), static_cast<std::uint8_t>(tag >> 8),
          static_cast<std::uint8_t>(type), 0, 1, 0, 0, 0,
          static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
      tiff.insert(tiff.end(), std::begin(bytes), std::end(bytes));
    };
    entry(256, 4, 2048);       // width
    entry(257, 4, 1u << 30);   // height
    entry(258, 3, 8);          // bits per sample
    entry(259, 3, 1);          // no compression
    entry(262, 3, 1);          // black is zero
    entry(273, 4, 8);          // strip offsets
    entry(277, 3, 1);          // samples per pixel
    entry(278, 4, rowsPerStrip);
    entry(279, 4, 2048);       // strip byte counts
    tiff.insert(tiff.end(), 4, 0);
    ASSERT_EQ(tiff.size(), 122u);
    const std::string path = folder.File("claims.tif");
    testing::WriteBytes(path, tiff);
    const std::string refusal = Refusal(path);
    EXPECT_TRUE(refusal.starts_with("Error by reading grid " + path)) << refusal;
  }
}

// A file stored in blocks larger than the memory available is refused, saying how to
// store it in tiles; with the memory, it is read.
TEST_F(GdalSourceTest, OneLargeBlockIsAdmittedAgainstTheMemory) {
  const std::string path = folder.File("onestrip.tif");
  GdalRaster raster;
  raster.type = GDT_Int16;
  raster.ncol = 4000;
  raster.nrow = 4000;
  raster.creationOptions = {"COMPRESS=DEFLATE", "BLOCKYSIZE=4000"};
  raster.values.assign(1, 7);
  WriteGdalRaster(path, raster);
  for (const bool small : {true, false}) {
    SCOPED_TRACE(small);
    const ScopedMemoryProbe probe(small ? +[]() -> std::uint64_t { return 16u << 20; }
                                        : +[]() -> std::uint64_t { return 4u << 30; });
    RecordedMessages messages;
    const auto source = Open(path, messages);
    EXPECT_EQ(source == nullptr, small);
    if (small) {
      ASSERT_EQ(messages.texts.size(), 1u);
      EXPECT_NE(messages.texts[0].find("stored as one block of 31 MB"), std::string::npos)
          << messages.texts[0];
      EXPECT_NE(messages.texts[0].find("gdal_translate -co TILED=YES"), std::string::npos)
          << messages.texts[0];
    } else {
      EXPECT_TRUE(messages.texts.empty());
    }
  }
}

// A strip too large to hold as heights is decoded a row at a time from the strip as
// stored: every band, whatever its rows and columns, gives the file's values.
TEST_F(GdalSourceTest, RowsOfALargeStripAreItsValues) {
  const std::string path = folder.File("strip.tif");
  GdalRaster raster;
  raster.type = GDT_Int16;
  raster.ncol = 4000;
  raster.nrow = 1100;
  raster.creationOptions = {"COMPRESS=DEFLATE", "BLOCKYSIZE=1100"};
  auto stored = [](std::uint32_t column, std::uint32_t fileRow) {
    return static_cast<float>((column * 7 + fileRow * 13) % 1009) - 500.0f;
  };
  raster.values.resize(std::size_t{4000} * 1100);
  for (std::uint32_t r = 0; r < 1100; ++r) {
    for (std::uint32_t c = 0; c < 4000; ++c) {
      raster.values[std::size_t{r} * 4000 + c] = stored(c, r);
    }
  }
  raster.nodata = -500.0;
  WriteGdalRaster(path, raster);
  RecordedMessages messages;
  const auto source = Open(path, messages);
  ASSERT_NE(source, nullptr);
  const ColumnSpan spans[] = {{0, 0}, {1234, 17}};
  for (const ColumnSpan span : spans) {
    const std::uint32_t count = span.count == 0 ? 4000 : span.count;
    for (std::uint32_t first = 0; first < 1100; first += 7) {
      const std::uint32_t rows = std::min<std::uint32_t>(7, 1100 - first);
      std::vector<float> band(std::size_t{rows} * count);
      ASSERT_EQ(source->ReadRows(first, rows, span, band, nullptr), BandRead::kComplete);
      for (std::uint32_t j = 0; j < rows; ++j) {
        for (std::uint32_t i = 0; i < count; ++i) {
          const float value = stored(span.first + i, 1099 - (first + j));  // north row first
          ASSERT_EQ(band[std::size_t{j} * count + i], value == -500.0f ? kBlankValue : value)
              << first + j << "," << span.first + i;
        }
      }
    }
  }
  EXPECT_TRUE(messages.texts.empty());
}

// A file that becomes shorter while it is read stops being read there: the nodes not
// read are blank and the reading is told as cut short, whatever the format.
TEST_F(GdalSourceTest, FileCutWhileReadEndsTheReading) {
  for (const char* driver : {"netCDF", "GTiff"}) {
    SCOPED_TRACE(driver);
    const std::string path = folder.File("shrinking");
    std::filesystem::remove(path);
    GdalRaster raster;
    raster.driver = driver;
    raster.ncol = 100;
    raster.nrow = 100;
    raster.values.assign(10000, 1000.0);
    WriteGdalRaster(path, raster);
    RecordedMessages messages;
    const GridFileHead head{path, {}, 0};
    OpenOutcome outcome = OpenOutcome::kHeaderUnusable;
    const auto source =
        OpenGdalGrid(head, OpenGridFile(path), GridOpenOptions{}, messages, outcome);
    ASSERT_NE(source, nullptr);
    testing::TruncateFile(path, std::filesystem::file_size(path) / 2);
    const WholeRead whole = ReadAll(*source);
    EXPECT_EQ(whole.read, BandRead::kShort);
    EXPECT_EQ(std::count(whole.values.begin(), whole.values.end(), 0.0f), 0);
    EXPECT_EQ(whole.statistics.nblank, 10000);
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_TRUE(messages.texts[0].starts_with("Error by reading grid " + path + ": row"))
        << messages.texts[0];
    // The netCDF library would read the missing values as zeros; libtiff tells its own.
    if (std::string_view(driver) == "netCDF") {
      EXPECT_NE(messages.texts[0].find("became shorter while it was read"), std::string::npos)
          << messages.texts[0];
    }
  }
}

// Text grids cut short: the lines are read once in the file's order, up to the first
// that is missing.
TEST_F(GdalSourceTest, TextGridCutShortIsToldAtItsLastLine) {
  std::string text = "ncols 60\nnrows 60\nxllcorner 0\nyllcorner 0\ncellsize 1\n";
  for (int j = 0; j < 60; ++j) {
    for (int i = 0; i < 60; ++i) {
      text += std::to_string((i * j) % 997) + (i + 1 < 60 ? " " : "\n");
    }
  }
  text.resize(text.size() / 2);
  const std::string path = folder.File("cut.asc");
  testing::WriteBytes(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()),
                                      text.size()));
  const std::string refusal = Refusal(path);
  EXPECT_TRUE(refusal.starts_with("Error by reading grid " + path + ": row ")) << refusal;
}

// GDAL's reasons are told without the file name GDAL puts in front and without the line
// end some drivers put after them.
TEST(GdalErrors, ReasonsAreTrimmed) {
  GdalErrors errors;
  CPLError(CE_Failure, CPLE_AppDefined, "%s", "./s7.grd, band 1: Unable to read line.\n");
  EXPECT_EQ(errors.Reason("./s7.grd"), "Unable to read line.");
}

// A netCDF classic header whose fields claim more than the file holds (an attribute of a
// gigabyte, a name as long, a list longer than the file) is refused from the header
// alone: the library would first allocate what they claim.
TEST_F(GdalSourceTest, NetcdfClassicHeaderClaimsBeyondTheFileAreRefused) {
  const std::string path = folder.File("claims.nc");
  GdalRaster raster;
  raster.driver = "netCDF";
  raster.creationOptions = {"FORMAT=NC"};
  raster.values = {1, 2, 3, 4, 5, 6};
  WriteGdalRaster(path, raster);
  const std::vector<std::uint8_t> whole = testing::ReadBytes(path);
  const std::string text(whole.begin(), whole.end());
  const std::size_t name = text.find("Conventions");
  ASSERT_NE(name, std::string::npos);
  struct Case {
    const char* what;
    std::size_t at;  // a big-endian 32-bit field
    std::uint32_t value;
  };
  const Case cases[] = {
      {"attribute values", name + 12 + 4, 0x40000000u},
      {"name length", name - 4, 0x7FFFFFF0u},
      {"dimension count", 12, 0x7FFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> bytes = whole;
    for (int k = 0; k < 4; ++k) {
      bytes[c.at + k] = static_cast<std::uint8_t>(c.value >> (24 - 8 * k));
    }
    testing::WriteBytes(path, bytes);
    EXPECT_EQ(CheckNetcdfClassicHeader(FileBytes(path)).verdict,
              NetcdfClassicHeader::Verdict::kClaimsBeyond);
    const std::string refusal = Refusal(path);
    EXPECT_EQ(refusal, "Error by reading header of grid " + path +
                           ": its header claims more than the file's " +
                           std::to_string(bytes.size()) + " bytes hold");
  }
}

// A netCDF classic header with a field no classic file may hold (a type of another
// format, a dimension that is not there) is refused from the header, and lists no grids:
// the library reads on from such a field, and allocated 3.3 GB for a 1274-byte file.
TEST_F(GdalSourceTest, NetcdfClassicHeaderFieldsNoClassicFileHasAreRefused) {
  const std::string path = folder.File("malformed.nc");
  GdalRaster raster;
  raster.driver = "netCDF";
  raster.creationOptions = {"FORMAT=NC"};
  raster.values = {1, 2, 3, 4, 5, 6};
  WriteGdalRaster(path, raster);
  const std::vector<std::uint8_t> whole = testing::ReadBytes(path);
  const std::string text(whole.begin(), whole.end());
  const std::size_t attribute = text.find("Conventions");
  const std::size_t variable = text.find("Band1");
  ASSERT_NE(attribute, std::string::npos);
  ASSERT_NE(variable, std::string::npos);
  struct Case {
    std::size_t at;  // a big-endian 32-bit field
    std::uint32_t value;
    const char* problem;
  };
  const Case cases[] = {
      {attribute + 12, 12, "an attribute of type 12, which no classic file has"},  // NC_STRING
      {attribute + 12, 0, "an attribute of type 0, which no classic file has"},
      {variable + 8 + 4, 7, "a variable of dimension 7 of 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    std::vector<std::uint8_t> bytes = whole;
    for (int k = 0; k < 4; ++k) {
      bytes[c.at + k] = static_cast<std::uint8_t>(c.value >> (24 - 8 * k));
    }
    testing::WriteBytes(path, bytes);
    EXPECT_EQ(CheckNetcdfClassicHeader(FileBytes(path)).verdict,
              NetcdfClassicHeader::Verdict::kMalformed);
    EXPECT_EQ(Refusal(path), "Error by reading header of grid " + path +
                                 ": its netCDF classic header holds " + c.problem);
    EXPECT_TRUE(GdalGridNames(GridFileHead{path, {}, 0}).empty());
  }
}

}  // namespace
}  // namespace palvick
