// The float result grids: each format written by its writer from a small grid with
// blanks, in two bands, then read back by our own readers (OpenGridSource, which reads
// GDAL's formats through GDAL) and, for what only GDAL sees, by GDAL itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/GridWriter.h"
#include "formats/NorthUpWriter.h"
#include "formats/WriterMessages.h"
#include "platform/files/OutputFile.h"
#include "formats/OutputFormats.h"
#include "formats/geosoft/GeosoftDosHeader.h"
#include "formats/GridDetection.h"
#include "formats/GridValues.h"
#include "formats/LittleEndian.h"
#include "platform/MemoryStatus.h"
#include "tests/support/GridFiles.h"
#include "tests/support/Process.h"
#include "tests/support/TestFiles.h"

#if PALVICK_GDAL_WRITERS
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#endif

namespace palvick {
namespace {

using testing::ReadBytes;
using testing::TempDir;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

constexpr const char* kWgs84 =
    R"(GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563]],)"
    R"(PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433],AUTHORITY["EPSG","4326"]])";

ResultDescription Description() {
  return {"Airy root", "m", "depth -30000, rho 2.67, delrho 0.34", "Palvick 9.8.7"};
}

// 4 x 3 nodes, every value distinct and not a round number in binary, a NaN and an
// infinity (both blank), written as rows 0-1 and then row 2.
struct Fixture {
  GridGeometry geometry;
  std::vector<float> values;
};

Fixture MakeFixture() {
  Fixture f;
  f.geometry.ncol = 4;
  f.geometry.nrow = 3;
  f.geometry.xmin = 10.5;
  f.geometry.ymin = -20.25;
  f.geometry.dx = 0.5;
  f.geometry.dy = 0.25;
  f.values = {7852.941f, -19329.412f, 0.1f,  kNaN,    //
              1.0e-3f,   3.0e6f,      -0.0f, 12.75f,  //
              kInf,      -1.5e-7f,    42.0f, -7.3e4f};
  return f;
}

ResultExtremes ExtremesOf(const std::vector<float>& values) {
  ResultExtremes extremes{std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(), 0};
  for (const float v : values) {
    if (std::isfinite(v)) {
      extremes.zmin = std::min<double>(extremes.zmin, v);
      extremes.zmax = std::max<double>(extremes.zmax, v);
      ++extremes.count;
    }
  }
  return extremes;
}

// Writes the fixture through the format's writer into path; the messages told.
std::vector<std::string> Write(GridFormat format, const Fixture& f, const std::string& path,
                               const ResultDescription& description = Description()) {
  RecordedMessages messages;
  const std::unique_ptr<IGridWriter> writer = MakeGridWriter(format, description, messages);
  EXPECT_NE(writer, nullptr);
  if (writer == nullptr) {
    return messages.texts;
  }
  OutputFile file;
  EXPECT_TRUE(file.Open(path));
  const std::uint32_t ncol = f.geometry.ncol;
  const std::span<const float> all(f.values);
  const bool done = writer->Begin(f.geometry, ExtremesOf(f.values), file) &&
                    writer->WriteRows(0, 2, all.first(2 * ncol)) &&
                    writer->WriteRows(2, 1, all.subspan(2 * ncol)) && writer->Finish();
  if (done) {
    EXPECT_TRUE(file.Commit());
  }
  // What the writer told, messages and then notes.
  std::vector<std::string> told = messages.texts;
  told.insert(told.end(), messages.notes.begin(), messages.notes.end());
  return told;
}

struct ReadBack {
  GridGeometry geometry;
  std::vector<float> values;
};

ReadBack ReadThroughOurReaders(const std::string& path) {
  RecordedMessages messages;
  const std::unique_ptr<IGridSource> source = OpenGridSource(path, messages);
  EXPECT_NE(source, nullptr) << ::testing::PrintToString(messages.texts);
  if (source == nullptr) {
    return {};
  }
  ReadBack back{source->Geometry(), {}};
  back.values.resize(back.geometry.Nodes());
  BandStatistics statistics;
  EXPECT_EQ(source->ReadRows(0, back.geometry.nrow, {}, back.values, &statistics),
            BandRead::kComplete);
  EXPECT_TRUE(messages.texts.empty()) << ::testing::PrintToString(messages.texts);
  return back;
}

struct FormatCase {
  const char* name;
  GridFormat format;
  bool crs;              // carries a coordinate system
  bool pixelRegistered;  // can say so
};

const FormatCase kFormats[] = {
    {"surfer6", GridFormat::kSurfer6, false, false},
    {"geosoft", GridFormat::kGeosoftFloat, false, false},
#if PALVICK_GDAL_WRITERS
    {"geotiff", GridFormat::kGeoTiff, true, true},
    {"netcdf", GridFormat::kNetCdf, true, true},
    {"surfer7", GridFormat::kSurfer7, false, false},
#endif
};

// Every format reads back with the values exactly in single precision, blanks as blanks,
// and the geometry; GDAL's formats with the coordinate system and, where the format can
// say it, pixel registration.
TEST(ResultGrids, ReadBackExactly) {
  TempDir dir;
  for (const FormatCase& c : kFormats) {
    for (const bool pixel : {false, true}) {
      if (pixel && !c.pixelRegistered) {
        continue;
      }
      SCOPED_TRACE(std::string(c.name) + (pixel ? " pixel" : " gridline"));
      Fixture f = MakeFixture();
      f.geometry.pixelRegistered = pixel;
      if (c.crs) {
        f.geometry.coordinateSystem = kWgs84;
      }
      const std::string path = dir.File(std::string(c.name) + (pixel ? "-p" : "-g") +
                                        std::string(OutputFormatOf(OutputType::kGrid, c.format).extension));
      EXPECT_TRUE(Write(c.format, f, path).empty());
      // The size the free-space check counts on, where a format knows it ahead.
      RecordedMessages unused;
      const std::uint64_t bytes =
          MakeGridWriter(c.format, Description(), unused)->OutputBytes(f.geometry);
      if (bytes != 0) {
        EXPECT_EQ(ReadBytes(path).size(), bytes);
      }
      const ReadBack back = ReadThroughOurReaders(path);
      ASSERT_EQ(back.geometry.ncol, f.geometry.ncol);
      ASSERT_EQ(back.geometry.nrow, f.geometry.nrow);
      EXPECT_DOUBLE_EQ(back.geometry.xmin, f.geometry.xmin);
      EXPECT_DOUBLE_EQ(back.geometry.ymin, f.geometry.ymin);
      EXPECT_DOUBLE_EQ(back.geometry.dx, f.geometry.dx);
      EXPECT_DOUBLE_EQ(back.geometry.dy, f.geometry.dy);
      EXPECT_EQ(back.geometry.rotation, 0.0);
      EXPECT_EQ(back.geometry.pixelRegistered, pixel);
#if PALVICK_GDAL_WRITERS
      if (c.crs) {
        OGRSpatialReference written;
        OGRSpatialReference read;
        ASSERT_EQ(written.SetFromUserInput(kWgs84), OGRERR_NONE);
        ASSERT_EQ(read.SetFromUserInput(back.geometry.coordinateSystem.c_str()), OGRERR_NONE)
            << back.geometry.coordinateSystem;
        EXPECT_TRUE(read.IsSame(&written));
      }
#endif
      for (std::size_t k = 0; k < f.values.size(); ++k) {
        SCOPED_TRACE(k);
        if (std::isfinite(f.values[k])) {
          EXPECT_EQ(back.values[k], f.values[k]);
        } else {
          EXPECT_EQ(back.values[k], kBlankValue);
        }
      }
    }
  }
}

// A rotated grid resampled north-up: the covering grid's geometry, the values of a plane
// (which bilinear interpolation keeps exactly) at nodes inside, blanks outside and next
// to a blank node. Written through the Geosoft float writer, read back by our reader.
TEST(ResultGrids, NorthUpResamplesARotatedGrid) {
  struct Case {
    double rotation;
    std::uint32_t ncol;
    std::uint32_t nrow;
  };
  TempDir dir;
  for (const Case c : {Case{90.0, 4, 3}, Case{30.0, 6, 5}, Case{-45.0, 5, 5}}) {
    SCOPED_TRACE(c.rotation);
    Fixture f;
    f.geometry.ncol = c.ncol;
    f.geometry.nrow = c.nrow;
    f.geometry.xmin = 1000.0;
    f.geometry.ymin = 2000.0;
    f.geometry.dx = 10.0;
    f.geometry.dy = 20.0;
    f.geometry.rotation = c.rotation;
    // A plane in x and y: z = 0.5 x - 0.25 y, at each rotated node.
    const auto plane = [](NodePosition p) { return 0.5 * (p.x - 1000.0) - 0.25 * (p.y - 2000.0); };
    for (std::uint32_t j = 0; j < c.nrow; ++j) {
      for (std::uint32_t i = 0; i < c.ncol; ++i) {
        f.values.push_back(static_cast<float>(plane(NodeAt(f.geometry, i, j))));
      }
    }
    const GridGeometry northUp = NorthUpGeometry(f.geometry);
    EXPECT_EQ(northUp.rotation, 0.0);
    EXPECT_EQ(northUp.dx, 10.0);
    EXPECT_EQ(northUp.dy, 20.0);
    // The box of the corner nodes, reached by the last nodes.
    double xmax = -1e300;
    double ymax = -1e300;
    for (const auto& [i, j] : {std::pair{0u, 0u}, {c.ncol - 1, 0u}, {0u, c.nrow - 1},
                               {c.ncol - 1, c.nrow - 1}}) {
      const NodePosition p = NodeAt(f.geometry, i, j);
      EXPECT_LE(northUp.xmin, p.x + 1e-9);
      EXPECT_LE(northUp.ymin, p.y + 1e-9);
      xmax = std::max(xmax, p.x);
      ymax = std::max(ymax, p.y);
    }
    EXPECT_GE(northUp.xmin + (northUp.ncol - 1) * northUp.dx, xmax - 1e-9);
    EXPECT_LT(northUp.xmin + (northUp.ncol - 2) * northUp.dx, xmax - 1e-9);
    EXPECT_GE(northUp.ymin + (northUp.nrow - 1) * northUp.dy, ymax - 1e-9);

    RecordedMessages messages;
    std::unique_ptr<IGridWriter> writer = MakeNorthUpWriter(
        MakeGridWriter(GridFormat::kGeosoftFloat, Description(), messages), messages);
    const std::string path = dir.File("north-up.grd");
    OutputFile file;
    ASSERT_TRUE(file.Open(path));
    const std::span<const float> all(f.values);
    ASSERT_TRUE(writer->Begin(f.geometry, ExtremesOf(f.values), file));
    ASSERT_TRUE(writer->WriteRows(0, 1, all.first(c.ncol)));
    ASSERT_TRUE(writer->WriteRows(1, c.nrow - 1, all.subspan(c.ncol)));
    ASSERT_TRUE(writer->Finish());
    ASSERT_TRUE(file.Commit());
    EXPECT_TRUE(messages.texts.empty());

    const ReadBack back = ReadThroughOurReaders(path);
    ASSERT_EQ(back.geometry.ncol, northUp.ncol);
    ASSERT_EQ(back.geometry.nrow, northUp.nrow);
    EXPECT_EQ(back.geometry.rotation, 0.0);
    int inside = 0;
    for (std::uint32_t j = 0; j < northUp.nrow; ++j) {
      for (std::uint32_t i = 0; i < northUp.ncol; ++i) {
        const NodePosition p = NodeAt(northUp, i, j);
        // Inside the rotated grid: its column and row coordinates within the edges.
        const double a = c.rotation * kRadiansPerDegree;
        const double u = ((p.x - 1000.0) * std::cos(a) + (p.y - 2000.0) * std::sin(a)) / 10.0;
        const double v = ((p.y - 2000.0) * std::cos(a) - (p.x - 1000.0) * std::sin(a)) / 20.0;
        const bool within =
            u > -1e-6 && u < c.ncol - 1 + 1e-6 && v > -1e-6 && v < c.nrow - 1 + 1e-6;
        const float value = back.values[std::size_t{j} * northUp.ncol + i];
        SCOPED_TRACE(std::to_string(i) + ", " + std::to_string(j));
        if (within) {
          ++inside;
          EXPECT_NEAR(value, plane(p), 1e-3);
        } else {
          EXPECT_EQ(value, kBlankValue);
        }
      }
    }
    EXPECT_GT(inside, 0);
  }
  // A blank node blanks the north-up nodes it takes part in, and only those.
  Fixture f;
  f.geometry.ncol = 3;
  f.geometry.nrow = 3;
  f.geometry.dx = 1.0;
  f.geometry.dy = 1.0;
  f.geometry.rotation = 90.0;
  f.values = {1, 1, 1, 1, kNaN, 1, 1, 1, 1};
  RecordedMessages messages;
  std::unique_ptr<IGridWriter> writer = MakeNorthUpWriter(
      MakeGridWriter(GridFormat::kGeosoftFloat, Description(), messages), messages);
  const std::string path = dir.File("blank.grd");
  OutputFile file;
  ASSERT_TRUE(file.Open(path));
  ASSERT_TRUE(writer->Begin(f.geometry, ExtremesOf(f.values), file));
  ASSERT_TRUE(writer->WriteRows(0, 3, f.values));
  ASSERT_TRUE(writer->Finish());
  ASSERT_TRUE(file.Commit());
  const ReadBack back = ReadThroughOurReaders(path);
  ASSERT_EQ(back.values.size(), 9u);
  for (std::size_t k = 0; k < 9; ++k) {
    EXPECT_EQ(back.values[k], k == 4 ? kBlankValue : 1.0f) << k;
  }
}

// The header fields that our readers pass over: the Surfer 6 extremes, and the Geosoft
// grid's element type, orientation, rotation, label and statistics.
TEST(ResultGrids, HeadersOfOurFormats) {
  TempDir dir;
  Fixture f = MakeFixture();
  const std::string surfer = dir.File("s6.grd");
  ASSERT_TRUE(Write(GridFormat::kSurfer6, f, surfer).empty());
  const std::vector<std::uint8_t> s6 = ReadBytes(surfer);
  ASSERT_EQ(s6.size(), 56u + 4 * 12);
  EXPECT_EQ(LoadLE<double>(s6, 16), 12.0);    // xhi
  EXPECT_EQ(LoadLE<double>(s6, 32), -19.75);  // yhi
  EXPECT_EQ(LoadLE<double>(s6, 40), -73000.0);
  EXPECT_EQ(LoadLE<double>(s6, 48), 3.0e6);
  EXPECT_EQ(LoadLE<float>(s6, 56 + 4 * 3), kBlankValue);

  f.geometry.rotation = -30.0;
  const std::string geosoft = dir.File("gs.grd");
  ASSERT_TRUE(Write(GridFormat::kGeosoftFloat, f, geosoft).empty());
  const std::vector<std::uint8_t> bytes = ReadBytes(geosoft);
  ASSERT_EQ(bytes.size(), kGeosoftDosHeaderSize + 4 * 12);
  GeosoftDosHeader h;
  DecodeGeosoftDosHeader(bytes, h);
  EXPECT_EQ(h.ES, 4);
  EXPECT_EQ(h.SF, 2);
  EXPECT_EQ(h.NE, 4);
  EXPECT_EQ(h.NV, 3);
  EXPECT_EQ(h.KX, 1);
  EXPECT_EQ(h.ROT, -30.0);
  EXPECT_EQ(h.ZBASE, 0.0);
  EXPECT_EQ(h.ZMULT, 1.0);
  EXPECT_STREQ(reinterpret_cast<const char*>(h.LABEL.data()), "Airy root [m]");
  EXPECT_EQ(h.NVPTS, 10);
  EXPECT_EQ(std::bit_cast<float>(h.IZMIN), -7.3e4f);
  EXPECT_EQ(std::bit_cast<float>(h.IZMAX), 3.0e6f);
  EXPECT_EQ(LoadLE<float>(bytes, kGeosoftDosHeaderSize + 4 * 3), -1.0e32f);
  EXPECT_EQ(LoadLE<float>(bytes, kGeosoftDosHeaderSize + 4 * 8), -1.0e32f);

  // Read back by our reader, a rotated grid keeps its rotation.
  const ReadBack back = ReadThroughOurReaders(geosoft);
  EXPECT_EQ(back.geometry.rotation, -30.0);
}

#if PALVICK_GDAL_WRITERS
struct GdalCloser {
  void operator()(GDALDataset* dataset) const { GDALClose(GDALDataset::ToHandle(dataset)); }
};
using GdalDataset = std::unique_ptr<GDALDataset, GdalCloser>;

GdalDataset OpenWithGdal(const std::string& path, const char* driver) {
  GDALAllRegister();
  const char* const drivers[] = {driver, nullptr};
  return GdalDataset(GDALDataset::FromHandle(
      GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, drivers, nullptr, nullptr)));
}

std::string Item(GDALMajorObject& object, const char* key, const char* domain = nullptr) {
  const char* value = object.GetMetadataItem(key, domain);
  return value != nullptr ? value : "(none)";
}

// A history with the time each line of CF's form begins with ("2027-01-04T01:24:51Z")
// written as TIME; a line that begins otherwise is left as it is.
std::string TimesMarked(const std::string& history) {
  constexpr std::string_view kForm = "dddd-dd-ddTdd:dd:ddZ";
  std::string marked;
  std::size_t start = 0;
  while (start <= history.size()) {
    std::size_t end = history.find('\n', start);
    end = end == std::string::npos ? history.size() : end;
    const std::string_view line(history.data() + start, end - start);
    bool timed = line.size() >= kForm.size();
    for (std::size_t k = 0; timed && k < kForm.size(); ++k) {
      timed = kForm[k] == 'd' ? line[k] >= '0' && line[k] <= '9' : line[k] == kForm[k];
    }
    marked.append(timed ? "TIME" + std::string(line.substr(kForm.size())) : std::string(line));
    if (end < history.size()) {
      marked += '\n';
    }
    start = end + 1;
  }
  return marked;
}

// A grid hundreds of thousands of nodes wide would need rows of 256 x 256 tiles of its
// whole width in memory: it is written in strips of whole rows instead, and a width whose
// strips do not fit the memory available is refused before anything is written.
TEST(ResultGrids, WideGeoTiffInStrips) {
  TempDir dir;
  Fixture f;
  f.geometry.ncol = 100'000;
  f.geometry.nrow = 3;
  f.geometry.dx = 1;
  f.geometry.dy = 1;
  f.values.resize(f.geometry.Nodes());
  for (std::size_t k = 0; k < f.values.size(); ++k) {
    f.values[k] = static_cast<float>(k % 977) - 300.5f;
  }
  const std::string path = dir.File("wide.tif");
  ASSERT_TRUE(Write(GridFormat::kGeoTiff, f, path).empty());
  {
    const GdalDataset tiff = OpenWithGdal(path, "GTiff");
    ASSERT_NE(tiff, nullptr);
    int blockX = 0;
    int blockY = 0;
    tiff->GetRasterBand(1)->GetBlockSize(&blockX, &blockY);
    EXPECT_EQ(blockX, 100'000);
    EXPECT_LE(blockY, 16);
    EXPECT_EQ(Item(*tiff, "COMPRESSION", "IMAGE_STRUCTURE"), "DEFLATE");
  }
  const ReadBack back = ReadThroughOurReaders(path);
  EXPECT_EQ(back.values, f.values);

  // 3,000,000 columns: three strips of a row need 35 MB.
  const ScopedMemoryProbe probe([]() -> std::uint64_t { return std::uint64_t{16} << 20; });
  GridGeometry wide;
  wide.ncol = 3'000'000;
  wide.nrow = 20;
  wide.dx = 1;
  wide.dy = 1;
  RecordedMessages messages;
  const std::unique_ptr<IGridWriter> writer =
      MakeGridWriter(GridFormat::kGeoTiff, Description(), messages);
  OutputFile file;
  ASSERT_TRUE(file.Open(dir.File("refused.tif")));
  EXPECT_FALSE(writer->Begin(wide, ResultExtremes{}, file));
  EXPECT_EQ(messages.texts,
            std::vector<std::string>{"A GeoTIFF cannot be made: writing 3000000 columns needs "
                                     "35 MB of memory, 16 MB are available"});
}

// What GDAL sees in GDAL's formats: storage, nodata, the rotation a GeoTIFF carries,
// the axes and attributes of a netCDF grid, and what each says the grid is.
TEST(ResultGrids, GdalFormatsSayWhatTheyHold) {
  TempDir dir;
  {
    Fixture f = MakeFixture();
    f.geometry.rotation = -30.0;
    f.geometry.coordinateSystem = kWgs84;
    const std::string path = dir.File("r.tif");
    // Written, with a word for the readers that take no rotation.
    EXPECT_EQ(Write(GridFormat::kGeoTiff, f, path),
              std::vector<std::string>{RotatedGeoTiffWarning(-30.0)});
    const GdalDataset tiff = OpenWithGdal(path, "GTiff");
    ASSERT_NE(tiff, nullptr);
    EXPECT_EQ(Item(*tiff, "COMPRESSION", "IMAGE_STRUCTURE"), "DEFLATE");
    EXPECT_EQ(Item(*tiff, "PREDICTOR", "IMAGE_STRUCTURE"), "3");
    EXPECT_EQ(Item(*tiff, GDALMD_AREA_OR_POINT), GDALMD_AOP_POINT);
    EXPECT_EQ(Item(*tiff, "TIFFTAG_SOFTWARE"), "Palvick 9.8.7");
    EXPECT_EQ(Item(*tiff, "SETTINGS"), "depth -30000, rho 2.67, delrho 0.34");
    GDALRasterBand* band = tiff->GetRasterBand(1);
    int blockX = 0;
    int blockY = 0;
    band->GetBlockSize(&blockX, &blockY);
    EXPECT_EQ(blockX, 256);
    EXPECT_EQ(blockY, 256);
    EXPECT_EQ(band->GetRasterDataType(), GDT_Float32);
    EXPECT_STREQ(band->GetUnitType(), "m");
    EXPECT_STREQ(band->GetDescription(), "Airy root");
    int hasNodata = 0;
    EXPECT_TRUE(std::isnan(band->GetNoDataValue(&hasNodata)));
    EXPECT_EQ(hasNodata, 1);
    // Each node at the centre of its cell, rotated about the origin node as the grid is.
    double t[6] = {};
    ASSERT_EQ(tiff->GetGeoTransform(t), CE_None);
    for (const auto& [i, j] : {std::pair{0u, 0u}, {3u, 0u}, {0u, 2u}, {3u, 2u}}) {
      const double column = i + 0.5;
      const double line = f.geometry.nrow - 1 - j + 0.5;
      const NodePosition node = NodeAt(f.geometry, i, j);
      EXPECT_NEAR(t[0] + column * t[1] + line * t[2], node.x, 1e-12);
      EXPECT_NEAR(t[3] + column * t[4] + line * t[5], node.y, 1e-12);
    }
    float value = 0.0f;
    ASSERT_EQ(band->RasterIO(GF_Read, 3, 0, 1, 1, &value, 1, 1, GDT_Float32, 0, 0, nullptr),
              CE_None);
    EXPECT_EQ(value, -7.3e4f);  // node (3, 2): the last of the north row
    // Node (0, 2), an infinity, is stored as the nodata GDAL readers know.
    ASSERT_EQ(band->RasterIO(GF_Read, 0, 0, 1, 1, &value, 1, 1, GDT_Float32, 0, 0, nullptr),
              CE_None);
    EXPECT_TRUE(std::isnan(value)) << value;

    // Read back by our reader: the same grid, rotation and all.
    const ReadBack back = ReadThroughOurReaders(path);
    EXPECT_NEAR(back.geometry.rotation, -30.0, 1e-12);
    for (const auto& [i, j] : {std::pair{0u, 0u}, {3u, 0u}, {0u, 2u}, {3u, 2u}}) {
      const NodePosition written = NodeAt(f.geometry, i, j);
      const NodePosition read = NodeAt(back.geometry, i, j);
      EXPECT_NEAR(read.x, written.x, 1e-12);
      EXPECT_NEAR(read.y, written.y, 1e-12);
    }
    EXPECT_EQ(back.values[11], -7.3e4f);
  }
  {
    // A grid without a coordinate system gets none, unless it is in degrees (GMT's
    // geographic grids name none): then WGS 84, or readers take it as Cartesian.
    struct Case {
      const char* unit;
      int epsg;  // 0: none
    };
    for (const Case c : {Case{"", 0}, Case{"m", 0}, Case{"degrees", 4326}}) {
      SCOPED_TRACE(c.unit);
      Fixture f = MakeFixture();
      f.geometry.xyUnit = c.unit;
      const std::string path = dir.File(std::string("plain-") + c.unit + ".tif");
      ASSERT_TRUE(Write(GridFormat::kGeoTiff, f, path).empty());
      const GdalDataset tiff = OpenWithGdal(path, "GTiff");
      ASSERT_NE(tiff, nullptr);
      const OGRSpatialReference* srs = tiff->GetSpatialRef();
      if (c.epsg == 0) {
        EXPECT_EQ(srs, nullptr);
        continue;
      }
      ASSERT_NE(srs, nullptr);
      EXPECT_TRUE(srs->IsGeographic());
      const char* code = srs->GetAuthorityCode(nullptr);
      EXPECT_EQ(std::string(code != nullptr ? code : ""), std::to_string(c.epsg));
      // Gridline nodes said as points, as for any grid with a coordinate system.
      EXPECT_EQ(Item(*tiff, GDALMD_AREA_OR_POINT), GDALMD_AOP_POINT);
      const ReadBack back = ReadThroughOurReaders(path);
      EXPECT_DOUBLE_EQ(back.geometry.xmin, f.geometry.xmin);
      EXPECT_DOUBLE_EQ(back.geometry.ymin, f.geometry.ymin);
    }
  }
  {
    // The axes: lon/lat in degrees for a geographic grid; x/y in the grid's unit for a
    // projected grid or one that names only its unit; node_offset as registered.
    constexpr const char* kUtm33 = "EPSG:32633";
    const struct {
      const char* crs;
      const char* xyUnit;
      bool pixel;
      const char* x;
      const char* xUnits;
    } axes[] = {
        {kWgs84, "degrees", false, "lon", "degrees_east"},
        {kUtm33, "m", true, "x", "m"},
        {"", "m", false, "x", "m"},
        {"", "degrees", true, "lon", "degrees_east"},
        {"", "", false, "x", "(none)"},
    };
    for (const auto& a : axes) {
      SCOPED_TRACE(std::string(a.crs) + " " + a.xyUnit);
      Fixture f = MakeFixture();
      f.geometry.coordinateSystem = a.crs;
      f.geometry.xyUnit = a.xyUnit;
      f.geometry.pixelRegistered = a.pixel;
      const std::string path = dir.File("a.nc");
      ASSERT_TRUE(Write(GridFormat::kNetCdf, f, path).empty());
      const GdalDataset nc = OpenWithGdal(path, "netCDF");
      ASSERT_NE(nc, nullptr);
      const std::string x = a.x;
      EXPECT_EQ(Item(*nc, (x + "#units").c_str()), a.xUnits);
      EXPECT_EQ(Item(*nc, "z#long_name"), "Airy root");
      EXPECT_EQ(Item(*nc, "z#units"), "m");
      EXPECT_EQ(Item(*nc, "NC_GLOBAL#node_offset"), a.pixel ? "1" : "0");
      EXPECT_EQ(TimesMarked(Item(*nc, "NC_GLOBAL#history")),
                "TIME: Palvick 9.8.7; Airy root [m], depth -30000, rho 2.67, delrho 0.34");
      // Degrees naming no coordinate system are written as WGS 84.
      EXPECT_EQ(nc->GetSpatialRef() != nullptr, *a.crs != '\0' || x == "lon");
      int hasNodata = 0;
      EXPECT_TRUE(std::isnan(nc->GetRasterBand(1)->GetNoDataValue(&hasNodata)));
      EXPECT_EQ(hasNodata, 1);
      EXPECT_EQ(nc->GetRasterBand(1)->GetRasterDataType(), GDT_Float32);
    }
  }
  {
    const Fixture f = MakeFixture();
    const std::string path = dir.File("s7.grd");
    ASSERT_TRUE(Write(GridFormat::kSurfer7, f, path).empty());
    const GdalDataset s7 = OpenWithGdal(path, "GS7BG");
    ASSERT_NE(s7, nullptr);
    GDALRasterBand* band = s7->GetRasterBand(1);
    EXPECT_EQ(band->GetRasterDataType(), GDT_Float64);
    int hasNodata = 0;
    const double blank = band->GetNoDataValue(&hasNodata);
    EXPECT_EQ(hasNodata, 1);
    EXPECT_NEAR(blank, 1.70141e38, 1e32);
    double values[2] = {};
    // GDAL's row 0 is the north row: nodes (3, 0) and (0, 2) are blank.
    ASSERT_EQ(band->RasterIO(GF_Read, 3, 2, 1, 1, &values[0], 1, 1, GDT_Float64, 0, 0, nullptr),
              CE_None);
    ASSERT_EQ(band->RasterIO(GF_Read, 0, 0, 1, 1, &values[1], 1, 1, GDT_Float64, 0, 0, nullptr),
              CE_None);
    EXPECT_EQ(values[0], blank);
    EXPECT_EQ(values[1], blank);
  }
}

// GMT, where it is installed, reads a netCDF result as the grid it is.
TEST(ResultGrids, NetCdfReadByGmt) {
  if (std::system("command -v gmt > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "GMT is not installed";
  }
  TempDir dir;
  for (const bool pixel : {false, true}) {
    Fixture f = MakeFixture();
    f.geometry.coordinateSystem = kWgs84;
    f.geometry.pixelRegistered = pixel;
    const std::string path = dir.File(pixel ? "p.nc" : "g.nc");
    ASSERT_TRUE(Write(GridFormat::kNetCdf, f, path).empty());
    // -C: one line of w e s n z0 z1 dx dy n_columns n_rows [registration...]
    const std::string info = dir.File("info.txt");
    ASSERT_EQ(std::system(("gmt grdinfo -C " + path + " > " + info).c_str()), 0);
    std::istringstream line(testing::ReadFile(info));
    std::string name;
    double w = 0, e = 0, s = 0, n = 0, z0 = 0, z1 = 0, dx = 0, dy = 0, nx = 0, ny = 0;
    line >> name >> w >> e >> s >> n >> z0 >> z1 >> dx >> dy >> nx >> ny;
    const double half = pixel ? 0.25 : 0.0;
    EXPECT_DOUBLE_EQ(w, 10.5 - half);
    EXPECT_DOUBLE_EQ(e, 12.0 + half);
    EXPECT_DOUBLE_EQ(s, -20.25 - half / 2);
    EXPECT_DOUBLE_EQ(n, -19.75 + half / 2);
    EXPECT_EQ(z0, -73000.0);
    EXPECT_EQ(z1, 3.0e6);
    EXPECT_EQ(nx, 4);
    EXPECT_EQ(ny, 3);
  }
}

// A netCDF result opens in the CF readers with nothing to fix: a degree grid naming no
// coordinate system says WGS 84 through a grid mapping, the history goes on from the
// input's with the command that made it, the source names the program, the values say
// their standard name and sign convention, under the variable name asked for.
TEST(ResultGrids, NetCdfCarriesWhatCfReadersLookFor) {
  TempDir dir;
  // An input netCDF with a history of its own.
  const std::string input = dir.File("topo.nc");
  {
    GDALAllRegister();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("netCDF");
    ASSERT_NE(driver, nullptr);
    GdalDataset made(driver->CreateMultiDimensional(input.c_str(), nullptr, nullptr));
    ASSERT_NE(made, nullptr);
    const auto history = made->GetRootGroup()->CreateAttribute(
        "history", {}, GDALExtendedDataType::CreateString(), nullptr);
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(history->Write("2020-01-01T00:00:00Z: gmt grdcut"));
  }
  Fixture f = MakeFixture();
  f.geometry.xyUnit = "degrees";
  ResultDescription description = Description();
  description.quantity = "Airy depth";
  description.standardName = "altitude";
  description.comment = "negative below sea level";
  description.origin = "palvick-cli --grid topo.nc --out d.nc";
  description.inputName = input;
  description.variableName = "moho";
  const std::string path = dir.File("d.nc");
  ASSERT_TRUE(Write(GridFormat::kNetCdf, f, path, description).empty());

  const GdalDataset nc = OpenWithGdal(path, "netCDF");
  ASSERT_NE(nc, nullptr);
  EXPECT_EQ(Item(*nc, "moho#grid_mapping"), "crs");
  EXPECT_EQ(Item(*nc, "crs#grid_mapping_name"), "latitude_longitude");
  const OGRSpatialReference* srs = nc->GetSpatialRef();
  ASSERT_NE(srs, nullptr);
  EXPECT_STREQ(srs->GetAuthorityCode(nullptr), "4326");
  EXPECT_EQ(Item(*nc, "moho#standard_name"), "altitude");
  EXPECT_EQ(Item(*nc, "moho#comment"), "negative below sea level");
  EXPECT_EQ(Item(*nc, "NC_GLOBAL#source"), "Palvick 9.8.7");
  const std::string history = Item(*nc, "NC_GLOBAL#history");
  EXPECT_EQ(history.substr(0, 33), "2020-01-01T00:00:00Z: gmt grdcut\n");
  EXPECT_EQ(TimesMarked(history),
            "TIME: gmt grdcut\nTIME: palvick-cli --grid topo.nc --out d.nc; Airy depth [m] of " +
                input + ", depth -30000, rho 2.67, delrho 0.34");
  EXPECT_EQ(Item(*nc, "NETCDF_VARNAME", nullptr), "(none)");  // the dataset is the one grid
  EXPECT_EQ(Item(*nc->GetRasterBand(1), "NETCDF_VARNAME"), "moho");

}

// xarray's reading of the grid mapping of a degree grid naming none (through rioxarray),
// where both are installed.
TEST(ResultGrids, NetCdfCoordinateSystemReadByRioxarray) {
  const testing::ProcessResult probe = testing::RunProcess(
      {"/usr/bin/python3", "-c", "import rioxarray, xarray"});
  if (probe.exitStatus != 0) {
    GTEST_SKIP() << "rioxarray is not installed";
  }
  TempDir dir;
  Fixture f = MakeFixture();
  f.geometry.xyUnit = "degrees";
  const std::string path = dir.File("d.nc");
  ASSERT_TRUE(Write(GridFormat::kNetCdf, f, path).empty());
  const testing::ProcessResult python = testing::RunProcess(
      {"/usr/bin/python3", "-c",
       "import sys, rioxarray, xarray\n"
       "print(xarray.open_dataset(sys.argv[1], decode_coords='all').z.rio.crs.to_epsg())\n",
       path});
  EXPECT_EQ(python.out, "4326\n") << python.err;
}

// A GeoTIFF says its statistics, gathered while it was written, and carries overviews
// when asked, or by default when it is large: halvings down to one tile.
TEST(ResultGrids, GeoTiffStatisticsAndOverviews) {
  TempDir dir;
  {
    const Fixture f = MakeFixture();
    const std::string path = dir.File("s.tif");
    ASSERT_TRUE(Write(GridFormat::kGeoTiff, f, path).empty());
    const GdalDataset tiff = OpenWithGdal(path, "GTiff");
    ASSERT_NE(tiff, nullptr);
    GDALRasterBand& band = *tiff->GetRasterBand(1);
    double mean = 0.0;
    double squares = 0.0;
    int count = 0;
    for (const float v : f.values) {
      if (std::isfinite(v)) {
        mean += v;
        ++count;
      }
    }
    mean /= count;
    for (const float v : f.values) {
      if (std::isfinite(v)) {
        squares += (v - mean) * (v - mean);
      }
    }
    EXPECT_EQ(std::stod(Item(band, "STATISTICS_MINIMUM")), -7.3e4);
    EXPECT_EQ(std::stod(Item(band, "STATISTICS_MAXIMUM")), 3.0e6);
    EXPECT_NEAR(std::stod(Item(band, "STATISTICS_MEAN")), mean, 1e-9 * std::abs(mean));
    EXPECT_NEAR(std::stod(Item(band, "STATISTICS_STDDEV")), std::sqrt(squares / count),
                1e-9 * std::sqrt(squares / count));
    EXPECT_NEAR(std::stod(Item(band, "STATISTICS_VALID_PERCENT")), 100.0 * count / 12, 1e-4);
    EXPECT_EQ(band.GetOverviewCount(), 0);  // small, none asked for
  }
  const struct {
    std::optional<bool> asked;
    int overviews;
  } cases[] = {{true, 3}, {false, 0}, {std::nullopt, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked ? (*c.asked ? "asked" : "refused") : "by size");
    Fixture f;
    f.geometry.ncol = 1100;  // 550, 275, 138
    f.geometry.nrow = 300;
    f.geometry.dx = 1.0;
    f.geometry.dy = 1.0;
    f.geometry.xyUnit = "m";
    f.values.resize(f.geometry.Nodes());
    for (std::size_t k = 0; k < f.values.size(); ++k) {
      f.values[k] = k % 2 == 0 ? 100.0f : 300.0f;  // columns alternate: 200 averaged
    }
    f.values[0] = kNaN;
    ResultDescription description = Description();
    description.overviews = c.asked;
    const std::string path = dir.File("o.tif");
    ASSERT_TRUE(Write(GridFormat::kGeoTiff, f, path, description).empty());
    const GdalDataset tiff = OpenWithGdal(path, "GTiff");
    ASSERT_NE(tiff, nullptr);
    GDALRasterBand& band = *tiff->GetRasterBand(1);
    ASSERT_EQ(band.GetOverviewCount(), c.overviews);
    if (c.overviews == 0) {
      continue;
    }
    EXPECT_EQ(band.GetOverview(0)->GetXSize(), 550);
    EXPECT_EQ(band.GetOverview(2)->GetXSize(), 138);
    float values[2] = {};
    ASSERT_EQ(band.GetOverview(0)->RasterIO(GF_Read, 0, 149, 2, 1, values, 2, 1, GDT_Float32, 0,
                                            0, nullptr),
              CE_None);
    // The first cell holds the blank: the average of the three others; then all four.
    EXPECT_FLOAT_EQ(values[0], (100.0f + 300.0f + 300.0f) / 3.0f);
    EXPECT_FLOAT_EQ(values[1], 200.0f);
  }
}
#endif

// A format that cannot hold the grid, or cannot be written to a stream, says so before
// anything is written.
TEST(ResultGrids, RefuseWhatTheyCannotHold) {
  TempDir dir;
  struct Case {
    GridFormat format;
    double rotation;
    std::uint32_t ncol;
    std::uint32_t nrow;
    bool stream;
    std::string message;
  };
  const Case cases[] = {
    {GridFormat::kSurfer6, 30.0, 4, 3, false,
     "A Surfer 6 grid cannot carry the grid's rotation of 30 degrees: write it as geosoft "
     "or geotiff"},
    {GridFormat::kSurfer6, 0.0, 32768, 3, false,
     "A Surfer 6 grid holds 2 to 32767 nodes a side: the grid has 32768 x 3 nodes"},
    {GridFormat::kSurfer6, 0.0, 4, 1, false,
     "A Surfer 6 grid holds 2 to 32767 nodes a side: the grid has 4 x 1 nodes"},
#if PALVICK_GDAL_WRITERS
    {GridFormat::kNetCdf, -12.5, 4, 3, false,
     "A netCDF grid cannot carry the grid's rotation of -12.5 degrees: write it as geosoft "
     "or geotiff"},
    {GridFormat::kSurfer7, 1e-9, 4, 3, false,
     "A Surfer 7 grid cannot carry the grid's rotation of 1e-09 degrees: write it as "
     "geosoft or geotiff"},
    {GridFormat::kGeoTiff, 0.0, 4, 3, true,
     "A GeoTIFF cannot be written to a stream: give the output a file name"},
    {GridFormat::kNetCdf, 0.0, 4, 3, true,
     "A netCDF grid cannot be written to a stream: give the output a file name"},
    {GridFormat::kSurfer7, 0.0, 4, 3, true,
     "A Surfer 7 grid cannot be written to a stream: give the output a file name"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    GridGeometry geometry = MakeFixture().geometry;
    geometry.rotation = c.rotation;
    geometry.ncol = c.ncol;
    geometry.nrow = c.nrow;
    RecordedMessages messages;
    const std::unique_ptr<IGridWriter> writer = MakeGridWriter(c.format, Description(), messages);
    ASSERT_NE(writer, nullptr);
    int pipeEnds[2] = {-1, -1};
    ASSERT_EQ(::pipe(pipeEnds), 0);
    {
      OutputFile file;
      ASSERT_TRUE(
          file.Open(c.stream ? "/dev/fd/" + std::to_string(pipeEnds[1]) : dir.File("refused")));
      EXPECT_FALSE(writer->Begin(geometry, {}, file));
      EXPECT_EQ(file.BytesWritten(), 0u);
    }
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    EXPECT_EQ(messages.texts, std::vector<std::string>{c.message});
    EXPECT_EQ(dir.Listing(), "");
  }
}

// Our formats stream: the Geosoft grid then keeps 0 where the statistics would go.
TEST(ResultGrids, OurFormatsStream) {
  for (const GridFormat format : {GridFormat::kSurfer6, GridFormat::kGeosoftFloat}) {
    const Fixture f = MakeFixture();
    int pipeEnds[2] = {-1, -1};
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const std::vector<std::string> messages =
        Write(format, f, "/dev/fd/" + std::to_string(pipeEnds[1]));
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    ::close(pipeEnds[1]);
    std::vector<std::uint8_t> bytes(4096);
    const ssize_t got = ::read(pipeEnds[0], bytes.data(), bytes.size());
    ::close(pipeEnds[0]);
    const std::size_t header = format == GridFormat::kSurfer6 ? 56 : kGeosoftDosHeaderSize;
    ASSERT_EQ(got, static_cast<ssize_t>(header + 4 * f.values.size()));
    EXPECT_EQ(LoadLE<float>(bytes, header + 4 * 11), -7.3e4f);
    if (format == GridFormat::kGeosoftFloat) {
      GeosoftDosHeader h;
      DecodeGeosoftDosHeader(bytes, h);
      EXPECT_EQ(h.NVPTS, 0);
      EXPECT_EQ(h.ES, 4);
    }
  }
}

// A full disk in the middle of the file: the writer or the commit tells it, and the
// earlier file of that name is kept. Run in a forked child under a file-size limit; not
// GeoTIFF, which compresses on GDAL's worker threads, threads a forked child does not
// have (its write errors are tried on the real command line).
TEST(ResultGrids, WriteErrorsAreTold) {
  TempDir dir;
  // Large enough that every format's file, compressed or not, passes the limit.
  Fixture f;
  f.geometry = MakeFixture().geometry;
  f.geometry.ncol = 300;
  f.geometry.nrow = 200;
  f.values.resize(f.geometry.Nodes());
  std::uint32_t state = 12345;
  for (float& v : f.values) {
    state = state * 1664525u + 1013904223u;
    v = static_cast<float>(state >> 8) * 1.0e-3f;
  }
  const std::string target = dir.File("out");
  const std::string told = dir.File("told");
  const std::string earlier = "earlier result\n";
  for (const FormatCase& c : kFormats) {
    if (c.format == GridFormat::kGeoTiff) {
      continue;
    }
    SCOPED_TRACE(c.name);
    testing::WriteFile(target, earlier);
    const int status = testing::InChildWithFileSizeLimit(20000, [&] {
      RecordedMessages messages;
      const std::unique_ptr<IGridWriter> writer = MakeGridWriter(c.format, Description(), messages);
      OutputFile file;
      if (!file.Open(target)) {
        return 5;
      }
      const std::uint32_t ncol = f.geometry.ncol;
      const std::span<const float> all(f.values);
      bool written = writer->Begin(f.geometry, ExtremesOf(f.values), file);
      for (std::uint32_t row = 0; written && row < f.geometry.nrow; row += 50) {
        written = writer->WriteRows(row, 50, all.subspan(std::size_t{row} * ncol, 50 * ncol));
      }
      written = written && writer->Finish();
      if (written) {
        // The run tells a failed commit.
        return file.Commit() ? 1 : 0;
      }
      for (const std::string& text : messages.texts) {
        testing::WriteFile(told, text);
      }
      return messages.texts.size() == 1 ? 0 : 3;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(testing::ReadFile(target), earlier);
    // Our own formats name the row the file stopped in: 16 whole rows of 1200 bytes fit.
    if (c.format == GridFormat::kSurfer6 || c.format == GridFormat::kGeosoftFloat) {
      EXPECT_EQ(testing::ReadFile(told), "\nError by writing airy grid. Row 16");
    }
    std::remove(told.c_str());
    EXPECT_EQ(dir.Listing(), "out\n");
  }
}

}  // namespace
}  // namespace palvick
