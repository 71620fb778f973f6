// Writes the seed corpus of fuzz_grid: small Surfer 6 grids, Geosoft grids of every
// element type in both orientations, plain and compressed, with blanks, files cut short,
// spoiled blocks, headers that claim more than memory admits, and a few headers the
// readers decline; and, where GDAL is at hand, small GeoTIFF, netCDF (classic and 4),
// Surfer 7 and ESRI ASCII files written through GDAL, so that the fuzzer starts inside
// GDAL's readers too.
//
//   make_grid_corpus <folder>
//
// The files in tests/fuzz/corpus/grid were written by this program; run it again into
// that folder after changing it and commit the result.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/GeosoftFiles.h"
#include "tests/support/GridFiles.h"
#if PALVICK_CORPUS_GDAL
#include "tests/support/GdalFiles.h"
#endif

namespace {

using palvick::testing::GeosoftDosGrid;
using palvick::testing::Surfer6Grid;

constexpr float kBlank = 1.70141e38f;

Surfer6Grid Surfer(std::int16_t nx, std::int16_t ny, double xlo, double xhi, double ylo,
                   double yhi) {
  Surfer6Grid grid;
  grid.nx = nx;
  grid.ny = ny;
  grid.xlo = xlo;
  grid.xhi = xhi;
  grid.ylo = ylo;
  grid.yhi = yhi;
  for (int r = 0; r < ny; ++r) {
    for (int c = 0; c < nx; ++c) {
      grid.values.push_back(static_cast<float>(100 * r + c) - 250.5f);
    }
  }
  grid.zlo = -250.5;
  grid.zhi = 100.0 * (ny - 1) + (nx - 1) - 250.5;
  return grid;
}

GeosoftDosGrid Geosoft(std::int32_t ne, std::int32_t nv, std::int32_t kx) {
  GeosoftDosGrid grid;
  grid.NE = ne;
  grid.NV = nv;
  grid.KX = kx;
  grid.DE = 25.0;
  grid.DV = 50.0;
  grid.X0 = 500000.0;
  grid.Y0 = 4100000.0;
  grid.ZBASE = -1000.0;
  grid.ZMULT = 10.0;
  for (std::int32_t v = 0; v < nv; ++v) {
    for (std::int32_t e = 0; e < ne; ++e) {
      grid.elements.push_back(static_cast<std::int16_t>(1000 * v + 7 * e - 500));
    }
  }
  return grid;
}

// A 5 x 4 grid of any element type, by rows or columns, plain or compressed in blocks of
// two vectors, with the type's blank at one node.
palvick::testing::GeosoftGrid Typed(std::int32_t es, std::int32_t sf, std::int32_t kx,
                                    bool compressed) {
  using palvick::testing::StoredElements;
  palvick::testing::GeosoftGrid grid;
  grid.ES = es;
  grid.SF = sf;
  grid.KX = kx;
  grid.NE = kx == -1 ? 4 : 5;
  grid.NV = kx == -1 ? 5 : 4;
  grid.DE = 25.0;
  grid.DV = 50.0;
  grid.X0 = 500000.0;
  grid.Y0 = 4100000.0;
  grid.ZBASE = -10.0;
  grid.ZMULT = 4.0;
  grid.compressed = compressed;
  grid.vectorsPerBlock = 2;
  for (std::int32_t i = 0; i < grid.NE * grid.NV; ++i) {
    const bool blank = i == 7;
    const std::int32_t e = 3 * i + 1;
    std::vector<std::uint8_t> bytes;
    if (es == 1 && sf == 0) {
      bytes = StoredElements<std::uint8_t>({static_cast<std::uint8_t>(blank ? 255 : e)});
    } else if (es == 1) {
      bytes = StoredElements<std::int8_t>({static_cast<std::int8_t>(blank ? -127 : e)});
    } else if (es == 2) {
      bytes = StoredElements<std::int16_t>({static_cast<std::int16_t>(blank ? -32767 : e)});
    } else if (es == 4 && sf == 0) {
      bytes = StoredElements<std::uint32_t>({blank ? 4294967295u : static_cast<std::uint32_t>(e)});
    } else if (es == 4 && sf == 1) {
      bytes = StoredElements<std::int32_t>({blank ? -2147483647 : e});
    } else if (es == 4) {
      bytes = StoredElements<float>({blank ? -1.0e32f : static_cast<float>(e) + 0.25f});
    } else {
      bytes = StoredElements<double>({blank ? -1.0e32 : e + 0.125});
    }
    palvick::testing::Append(grid.data, bytes);
  }
  return grid;
}

void WriteGeosoft(const std::string& path, const palvick::testing::GeosoftGrid& grid) {
  palvick::testing::WriteBytes(path, palvick::testing::GeosoftBytes(grid));
}

}  // namespace

#if PALVICK_CORPUS_GDAL
// Rasters of GDAL's formats, each small enough for the fuzzer's input length and each
// taking another path of the reader: types, nodata, scale and unit, tiles and
// compression, signed bytes, two bands, a rotation, a coordinate system, a file cut short.
void WriteGdalFiles(const std::filesystem::path& folder) {
  using palvick::testing::GdalRaster;
  using palvick::testing::WriteGdalRaster;
  const auto file = [&folder](const char* name) { return (folder / name).string(); };
  const std::vector<double> values = {12.5, -3.25, 1e30, -9999, 0.0, 1500.0,
                                      7.0,  -8.0,  9.5,  42.0,  -0.5, 3.0};
  {
    GdalRaster r;
    r.ncol = 4;
    r.nrow = 3;
    r.values = values;
    r.values[4] = std::nan("");
    r.nodata = -9999;
    r.epsg = 4326;
    r.transform = {10.0, 0.25, 0.0, 46.0, 0.0, -0.25};
    WriteGdalRaster(file("gdal-f32-nodata-wgs84.tif"), r);
  }
  {
    GdalRaster r;
    r.ncol = 20;
    r.nrow = 18;
    r.type = GDT_Int16;
    for (int k = 0; k < r.ncol * r.nrow; ++k) {
      r.values.push_back((k * 37) % 2001 - 1000);
    }
    r.scale = 0.5;
    r.offset = 100.0;
    r.unit = "ft";
    r.epsg = 32633;
    r.transform = {500000.0, 30.0, 0.0, 4000000.0, 0.0, -30.0};
    r.creationOptions = {"TILED=YES", "BLOCKXSIZE=16", "BLOCKYSIZE=16", "COMPRESS=DEFLATE",
                         "PREDICTOR=2"};
    WriteGdalRaster(file("gdal-i16-tiled-deflate-scaled.tif"), r);
  }
  {
    GdalRaster r;
    r.ncol = 4;
    r.nrow = 3;
    r.type = GDT_Byte;
    r.values = {0, 1, 127, 128, 181, 255, 2, 3, 4, 5, 6, 7};
    r.creationOptions = {"PIXELTYPE=SIGNEDBYTE"};
    WriteGdalRaster(file("gdal-signed-byte.tif"), r);
  }
  {
    GdalRaster r;
    r.ncol = 3;
    r.nrow = 2;
    r.bands = 2;
    r.type = GDT_UInt32;
    r.values = {1, 2, 3, 4, 5, 6, 10, 20, 30, 40, 50, 4294967295.0};
    r.nodata = 4294967295.0;
    r.metadata = {{"AREA_OR_POINT", "Point"}};
    r.transform = {0.0, 8.660254037844387, 5.0, 0.0, 5.0, -8.660254037844387};  // 30 degrees
    WriteGdalRaster(file("gdal-u32-two-bands-rotated.tif"), r);
  }
  {
    GdalRaster r;
    r.ncol = 3;
    r.nrow = 2;
    r.type = GDT_Float64;
    r.values = {1, 2, 3, 4, 5, 6};
    r.transform = {0.0, 1.0, 0.5, 2.0, 0.0, -1.0};  // sheared: refused
    WriteGdalRaster(file("gdal-sheared.tif"), r);
  }
  for (const char* format : {"NC", "NC4"}) {
    GdalRaster r;
    r.driver = "netCDF";
    r.ncol = 4;
    r.nrow = 3;
    r.values = values;
    r.nodata = -9999;
    r.epsg = 4326;
    r.transform = {-10.0, 0.5, 0.0, 50.0, 0.0, -0.5};
    // No history: it holds the time of writing, and the seeds stay the same bytes.
    r.creationOptions = {std::string("FORMAT=") + format, "WRITE_GDAL_HISTORY=NO"};
    if (std::string(format) == "NC4") {
      r.creationOptions.push_back("COMPRESS=DEFLATE");
    }
    WriteGdalRaster(file(std::string(format) == "NC" ? "gdal-classic.nc" : "gdal-nc4.nc"), r);
  }
  {
    GdalRaster r;
    r.driver = "GTiff";
    r.ncol = 4;
    r.nrow = 3;
    r.values = values;
    const std::string path = file("gdal-cut.tif");
    r.creationOptions = {"TILED=YES", "BLOCKXSIZE=16", "BLOCKYSIZE=16", "COMPRESS=DEFLATE"};
    WriteGdalRaster(path, r);
    palvick::testing::TruncateFile(path, std::filesystem::file_size(path) - 20);
  }
  // Formats GDAL writes only by copying: a GeoTIFF first, then the copy.
  const std::string source = file("gdal-f32-nodata-wgs84.tif");
  for (const auto& [driverName, name] :
       {std::pair{"GS7BG", "gdal-surfer7.grd"}, std::pair{"AAIGrid", "gdal-esri.asc"}}) {
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driverName);
    GDALDataset* from = GDALDataset::Open(source.c_str(), GDAL_OF_RASTER);
    if (driver == nullptr || from == nullptr) {
      throw std::runtime_error(std::string("cannot copy to ") + driverName);
    }
    GDALDataset* copy = driver->CreateCopy(file(name).c_str(), from, FALSE, nullptr, nullptr,
                                           nullptr);
    GDALClose(from);
    if (copy == nullptr) {
      throw std::runtime_error(std::string("cannot copy to ") + driverName);
    }
    GDALClose(copy);
  }
  // What GDAL leaves beside its files (.aux.xml, .prj) is not a seed.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".aux.xml") || name.ends_with(".prj")) {
      std::filesystem::remove(entry.path());
    }
  }
}
#endif

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_grid_corpus <folder>\n");
    return 2;
  }
  try {
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    const auto file = [&folder](const char* name) { return (folder / name).string(); };
    using palvick::testing::TruncateFile;
    using palvick::testing::WriteGeosoftDosGrid;
    using palvick::testing::WriteSurfer6Grid;

    // Surfer 6 binary.
    WriteSurfer6Grid(file("surfer-3x2.grd"), Surfer(3, 2, 0.0, 2.0, 10.0, 11.0));
    {
      Surfer6Grid grid = Surfer(6, 5, -10.0, 15.0, 40.0, 48.0);
      grid.values[3] = kBlank;
      grid.values[8] = std::nextafter(kBlank, 0.0f);  // the largest value that is no blank
      grid.values[20] = std::numeric_limits<float>::infinity();
      grid.values[27] = kBlank;
      // The last bytes choose fuzz_grid's second window: columns 1 to 2, row 1.
      grid.values[29] = std::bit_cast<float>(std::uint32_t{0x44050000});
      WriteSurfer6Grid(file("surfer-6x5-blanks.grd"), grid);
    }
    WriteSurfer6Grid(file("surfer-cut-short.grd"), Surfer(4, 3, 0.0, 3.0, 0.0, 2.0));
    TruncateFile(file("surfer-cut-short.grd"), 56 + 4 * 6 + 2);
    {
      // Claims 32767 x 32767 nodes: admitted by no memory, a header-only load.
      Surfer6Grid grid = Surfer(2, 2, 0.0, 1.0, 0.0, 1.0);
      grid.nx = 32767;
      grid.ny = 32767;
      grid.xhi = 32766.0;
      grid.yhi = 32766.0;
      WriteSurfer6Grid(file("surfer-huge-header.grd"), grid);
    }
    {
      Surfer6Grid grid = Surfer(2, 2, 0.0, 1.0, 0.0, 1.0);
      grid.nx = 1;  // no spacing: the header is declined
      WriteSurfer6Grid(file("surfer-one-column.grd"), grid);
    }
    {
      // Descending x: a negative spacing. The last bytes choose a window with a border
      // of -1 (columns 1 to 2, row 1).
      Surfer6Grid grid = Surfer(4, 4, 3.0, 0.0, 0.0, 3.0);
      grid.values.back() = std::bit_cast<float>(std::uint32_t{0x2EF00000});
      WriteSurfer6Grid(file("surfer-descending.grd"), grid);
    }

    // Geosoft DOS, 2-byte elements, both orientations.
    WriteGeosoftDosGrid(file("geosoft-rows-3x2.grd"), Geosoft(3, 2, 1));
    WriteGeosoftDosGrid(file("geosoft-columns-3x2.grd"), Geosoft(3, 2, -1));
    WriteGeosoftDosGrid(file("geosoft-kx0-4x3.grd"), Geosoft(4, 3, 0));
    {
      GeosoftDosGrid grid = Geosoft(5, 4, -1);
      grid.elements[1] = -32768;
      grid.elements[6] = -32767;
      grid.elements[7] = -32766;  // a value, the smallest one
      grid.elements[12] = 32767;
      grid.ROT = 30.0;  // never applied
      grid.elements.back() = 0x1805;  // second window: columns 1 to 3, rows 1 to 2
      WriteGeosoftDosGrid(file("geosoft-columns-blanks.grd"), grid);
    }
    {
      GeosoftDosGrid grid = Geosoft(5, 4, 1);
      for (std::size_t i = 0; i < grid.elements.size(); i += 3) {
        grid.elements[i] = -32767;
      }
      grid.elements.back() = 0x1905;  // second window: columns 1 to 3, rows 1 to 2, border 1
      WriteGeosoftDosGrid(file("geosoft-rows-blanks.grd"), grid);
    }
    WriteGeosoftDosGrid(file("geosoft-cut-short.grd"), Geosoft(4, 3, 1));
    TruncateFile(file("geosoft-cut-short.grd"), 512 + 2 * 4 + 3);
    {
      GeosoftDosGrid grid = Geosoft(2, 2, 1);
      grid.NE = 100000;
      grid.NV = 100000;
      WriteGeosoftDosGrid(file("geosoft-huge-header.grd"), grid);
    }
    {
      GeosoftDosGrid grid = Geosoft(3, 2, 1);
      grid.ZMULT = 0.0;  // every value divides by zero
      WriteGeosoftDosGrid(file("geosoft-zmult-zero.grd"), grid);
    }
    {
      GeosoftDosGrid grid = Geosoft(3, 2, 1);
      grid.NV = 0;  // declined header
      WriteGeosoftDosGrid(file("geosoft-no-vectors.grd"), grid);
    }
    {
      // Element size 2 but shorter than the header fields the reader needs.
      WriteGeosoftDosGrid(file("geosoft-short-header.grd"), Geosoft(3, 2, 1));
      TruncateFile(file("geosoft-short-header.grd"), 60);
    }

    // Geosoft grids of every element type, plain and compressed, rows and columns.
    WriteGeosoft(file("geosoft-u8-rows.grd"), Typed(1, 0, 1, false));
    WriteGeosoft(file("geosoft-i8-columns-compressed.grd"), Typed(1, 1, -1, true));
    WriteGeosoft(file("geosoft-i16-rows-compressed.grd"), Typed(2, 1, 1, true));
    WriteGeosoft(file("geosoft-u32-columns.grd"), Typed(4, 0, -1, false));
    WriteGeosoft(file("geosoft-i32-rows-compressed.grd"), Typed(4, 1, 1, true));
    WriteGeosoft(file("geosoft-f32-rows.grd"), Typed(4, 2, 1, false));
    WriteGeosoft(file("geosoft-f32-columns-compressed.grd"), Typed(4, 2, -1, true));
    WriteGeosoft(file("geosoft-f64-columns.grd"), Typed(8, 2, -1, false));
    {
      auto grid = Typed(8, 2, 1, true);
      grid.ROT = -30.0;
      WriteGeosoft(file("geosoft-f64-rows-compressed-rotated.grd"), grid);
    }
    {
      auto grid = Typed(4, 2, 1, true);
      grid.padLastBlock = true;  // the last block filled up to two vectors
      WriteGeosoft(file("geosoft-f32-compressed-padded.grd"), grid);
    }
    {
      // Floats at and around the blank: the dummy, NaN, just above -1e32, and a value
      // beyond single precision once scaled.
      auto grid = Typed(8, 2, 1, false);
      const double specials[] = {-1.0e32, std::nan(""), std::nextafter(-1.0e32, 0.0), 1e300};
      for (std::size_t k = 0; k < 4; ++k) {
        palvick::StoreLE<double>(grid.data, 8 * (2 + k), specials[k]);
      }
      WriteGeosoft(file("geosoft-f64-specials.grd"), grid);
    }
    {
      // A byte of the second block's stream spoiled: its rows and the later ones blank.
      auto bytes = palvick::testing::GeosoftBytes(Typed(4, 2, 1, true));
      const auto second = static_cast<std::size_t>(
          palvick::LoadLE<std::int64_t>(bytes, palvick::testing::GeosoftBlockOffsetAt(1)));
      bytes[second + 16 + 4] ^= 0x40;
      palvick::testing::WriteBytes(file("geosoft-compressed-bad-block.grd"), bytes);
    }
    {
      // Offsets and sizes -1: no block ever written.
      auto grid = Typed(4, 2, 1, true);
      grid.NV = 1;
      auto bytes = palvick::testing::GeosoftBytes(grid);
      palvick::StoreLE<std::int64_t>(bytes, palvick::testing::GeosoftBlockOffsetAt(0), -1);
      palvick::StoreLE<std::int32_t>(bytes, palvick::testing::GeosoftBlockSizeAt(1, 0), -1);
      palvick::testing::WriteBytes(file("geosoft-compressed-never-written.grd"), bytes);
    }
    WriteGeosoft(file("geosoft-compressed-cut.grd"), Typed(4, 1, -1, true));
    TruncateFile(file("geosoft-compressed-cut.grd"), 600);
    WriteGeosoft(file("geosoft-f32-cut-short.grd"), Typed(4, 2, -1, false));
    TruncateFile(file("geosoft-f32-cut-short.grd"), 512 + 4 * 4 * 3 + 5);
    {
      auto grid = Typed(4, 2, 1, false);
      grid.SF = 3;  // colour
      WriteGeosoft(file("geosoft-colour.grd"), grid);
    }
    {
      auto grid = Typed(4, 2, 1, false);
      grid.KX = 2;
      WriteGeosoft(file("geosoft-f32-kx2.grd"), grid);
    }
#if PALVICK_CORPUS_GDAL
    WriteGdalFiles(folder);
#endif
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_grid_corpus: %s\n", error.what());
    return 1;
  }
  return 0;
}
