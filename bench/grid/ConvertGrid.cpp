// Writes the nodes of a grid (any format read) in another format, for the benchmarks that
// run the same grid from each: the same nodes and single-precision heights in every copy.
//
//   grid_convert IN OUT FORMAT
//
//   geosoft-float    Geosoft grid of 4-byte floats, uncompressed (ES 4, SF 2)
//   netcdf           netCDF-4, uncompressed, gridline-registered like a GMT grid
//   netcdf-deflate   the same, deflate-compressed
//   geotiff          GeoTIFF, tiled 256 x 256, uncompressed (cells centred on the nodes)
//   geotiff-deflate  the same, deflate-compressed with the floating-point predictor
#include <gdal_priv.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/GridDetection.h"
#include "formats/LittleEndian.h"

namespace palvick {
namespace {

class StderrMessages : public IMessages {
 public:
  void ShowMessage(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
};

// The 512-byte header field by field (ES, SF, NE, NV, KX, DE, DV, X0, Y0, ROT, ZBASE,
// ZMULT, then the extremes as floats for SF 2), then the rows from the south; blanks are
// the float dummy.
bool WriteGeosoftFloat(const std::string& name, const GridGeometry& g,
                       const std::vector<float>& values) {
  std::vector<std::uint8_t> bytes(512 + values.size() * 4);
  const std::span<std::uint8_t> b(bytes);
  float zmin = 1e38f;
  float zmax = -1e38f;
  for (std::size_t k = 0; k < values.size(); ++k) {
    const bool blank = IsBlankValue(values[k]);
    StoreLE<float>(b, 512 + 4 * k, blank ? -1e32f : values[k]);
    if (!blank) {
      zmin = std::min(zmin, values[k]);
      zmax = std::max(zmax, values[k]);
    }
  }
  StoreLE<std::int32_t>(b, 0, 4);
  StoreLE<std::int32_t>(b, 4, 2);
  StoreLE<std::int32_t>(b, 8, static_cast<std::int32_t>(g.ncol));
  StoreLE<std::int32_t>(b, 12, static_cast<std::int32_t>(g.nrow));
  StoreLE<std::int32_t>(b, 16, 1);
  StoreLE<double>(b, 20, g.dx);
  StoreLE<double>(b, 28, g.dy);
  StoreLE<double>(b, 36, g.xmin);
  StoreLE<double>(b, 44, g.ymin);
  StoreLE<double>(b, 52, 0.0);
  StoreLE<double>(b, 60, 0.0);
  StoreLE<double>(b, 68, 1.0);
  StoreLE<float>(b, 160, zmin);
  StoreLE<float>(b, 164, zmax);
  std::FILE* out = std::fopen(name.c_str(), "wb");
  const bool written =
      out != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return (out == nullptr || std::fclose(out) == 0) && written;
}

bool WriteWithGdal(const std::string& name, const GridGeometry& g, const std::vector<float>& values,
                   const char* driverName, std::vector<const char*> options) {
  GDALAllRegister();
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(driverName);
  options.push_back(nullptr);
  GDALDataset* dataset =
      driver == nullptr
          ? nullptr
          : driver->Create(name.c_str(), static_cast<int>(g.ncol), static_cast<int>(g.nrow), 1,
                           GDT_Float32, const_cast<char**>(options.data()));
  if (dataset == nullptr) {
    return false;
  }
  // Cells centred on the nodes, row 0 the northernmost.
  double transform[6] = {g.xmin - g.dx / 2,
                         g.dx,
                         0.0,
                         g.ymin + (static_cast<double>(g.nrow) - 0.5) * g.dy,
                         0.0,
                         -g.dy};
  dataset->SetGeoTransform(transform);
  GDALRasterBand* band = dataset->GetRasterBand(1);
  band->SetNoDataValue(kBlankValue);
  bool written = true;
  for (std::uint32_t j = 0; j < g.nrow && written; ++j) {
    const float* row = values.data() + std::size_t{g.nrow - 1 - j} * g.ncol;
    written = band->RasterIO(GF_Write, 0, static_cast<int>(j), static_cast<int>(g.ncol), 1,
                             const_cast<float*>(row), static_cast<int>(g.ncol), 1, GDT_Float32, 0,
                             0, nullptr) == CE_None;
  }
  GDALClose(dataset);
  return written;
}

int Convert(const std::string& in, const std::string& out, std::string_view format) {
  StderrMessages messages;
  const std::unique_ptr<IGridSource> source = OpenGridSource(in, messages);
  if (source == nullptr) {
    return 1;
  }
  const GridGeometry& g = source->Geometry();
  std::vector<float> values(g.Nodes());
  if (source->ReadRows(0, g.nrow, {}, values, nullptr) != BandRead::kComplete) {
    return 1;
  }
  bool written = false;
  if (format == "geosoft-float") {
    written = WriteGeosoftFloat(out, g, values);
  } else if (format == "netcdf") {
    written = WriteWithGdal(out, g, values, "netCDF", {"FORMAT=NC4"});
  } else if (format == "netcdf-deflate") {
    written = WriteWithGdal(out, g, values, "netCDF", {"FORMAT=NC4", "COMPRESS=DEFLATE"});
  } else if (format == "geotiff") {
    written = WriteWithGdal(out, g, values, "GTiff", {"TILED=YES"});
  } else if (format == "geotiff-deflate") {
    written =
        WriteWithGdal(out, g, values, "GTiff", {"TILED=YES", "COMPRESS=DEFLATE", "PREDICTOR=3"});
  } else {
    std::fprintf(stderr, "unknown format %.*s\n", static_cast<int>(format.size()), format.data());
    return 2;
  }
  if (!written) {
    std::fprintf(stderr, "%s: cannot write it\n", out.c_str());
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace palvick

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s IN OUT FORMAT\n", argv[0]);
    return 2;
  }
  return palvick::Convert(argv[1], argv[2], argv[3]);
}
