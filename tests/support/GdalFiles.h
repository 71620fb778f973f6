// Rasters written through GDAL by the tests themselves (GeoTIFF, netCDF and the other
// formats GDAL creates), small enough to show one rule each. Tests that include this
// link GDAL::GDAL.
#pragma once

#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <array>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace palvick::testing {

struct GdalRaster {
  std::string driver = "GTiff";
  int ncol = 3;
  int nrow = 2;
  int bands = 1;
  GDALDataType type = GDT_Float32;
  // GDAL's geotransform: the corner of cell (0, 0), then its x and y steps (y negative
  // for the usual north-up file, whose row 0 is the northernmost).
  std::array<double, 6> transform = {100.0, 10.0, 0.0, 520.0, 0.0, -10.0};
  // Band b's values at index ((b * nrow) + row) * ncol + column, rows in the file's own
  // order; a missing band repeats band 0.
  std::vector<double> values;
  std::optional<double> nodata;
  std::string unit;
  double scale = 1.0;
  double offset = 0.0;
  int epsg = 0;  // 0: no coordinate system
  std::vector<std::string> creationOptions;
  std::vector<std::pair<std::string, std::string>> metadata;  // of the dataset
};

inline void WriteGdalRaster(const std::string& path, const GdalRaster& raster) {
  GDALAllRegister();
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(raster.driver.c_str());
  if (driver == nullptr) {
    throw std::runtime_error("no GDAL driver " + raster.driver);
  }
  CPLStringList options;
  for (const std::string& option : raster.creationOptions) {
    options.AddString(option.c_str());
  }
  GDALDataset* dataset = driver->Create(path.c_str(), raster.ncol, raster.nrow, raster.bands,
                                        raster.type, options.List());
  if (dataset == nullptr) {
    throw std::runtime_error("GDAL cannot create " + path + ": " + CPLGetLastErrorMsg());
  }
  std::array<double, 6> transform = raster.transform;
  dataset->SetGeoTransform(transform.data());
  if (raster.epsg != 0) {
    OGRSpatialReference srs;
    srs.importFromEPSG(raster.epsg);
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    dataset->SetSpatialRef(&srs);
  }
  for (const auto& [key, value] : raster.metadata) {
    dataset->SetMetadataItem(key.c_str(), value.c_str());
  }
  const std::size_t cells = static_cast<std::size_t>(raster.ncol) * raster.nrow;
  for (int b = 0; b < raster.bands; ++b) {
    GDALRasterBand* band = dataset->GetRasterBand(b + 1);
    if (raster.nodata) {
      band->SetNoDataValue(*raster.nodata);
    }
    if (!raster.unit.empty()) {
      band->SetUnitType(raster.unit.c_str());
    }
    if (raster.scale != 1.0 || raster.offset != 0.0) {
      band->SetScale(raster.scale);
      band->SetOffset(raster.offset);
    }
    std::vector<double> values(raster.values.begin() +
                                   static_cast<std::ptrdiff_t>(
                                       raster.values.size() >= (b + 1) * cells ? b * cells : 0),
                               raster.values.end());
    values.resize(cells);
    if (band->RasterIO(GF_Write, 0, 0, raster.ncol, raster.nrow, values.data(), raster.ncol,
                       raster.nrow, GDT_Float64, 0, 0, nullptr) != CE_None) {
      GDALClose(dataset);
      throw std::runtime_error("GDAL cannot write " + path);
    }
  }
  GDALClose(dataset);
}

// A netCDF file of several grids over the same y and x dimensions (a grid and its error,
// say), each named, values row by row from y index 0. Written through GDAL's
// multidimensional model: a raster of several bands is read back as one dataset of bands.
struct NetcdfGrid {
  std::string name;
  std::vector<double> values;
};
inline void WriteNetcdfGrids(const std::string& path, int ncol, int nrow,
                             const std::vector<NetcdfGrid>& grids) {
  GDALAllRegister();
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("netCDF");
  if (driver == nullptr) {
    throw std::runtime_error("no GDAL netCDF driver");
  }
  std::unique_ptr<GDALDataset> dataset(
      driver->CreateMultiDimensional(path.c_str(), nullptr, nullptr));
  if (dataset == nullptr) {
    throw std::runtime_error("GDAL cannot create " + path);
  }
  const std::shared_ptr<GDALGroup> root = dataset->GetRootGroup();
  const std::vector<std::shared_ptr<GDALDimension>> dimensions = {
      root->CreateDimension("y", {}, {}, static_cast<GUInt64>(nrow), nullptr),
      root->CreateDimension("x", {}, {}, static_cast<GUInt64>(ncol), nullptr)};
  for (const NetcdfGrid& grid : grids) {
    const std::shared_ptr<GDALMDArray> array = root->CreateMDArray(
        grid.name, dimensions, GDALExtendedDataType::Create(GDT_Float32), nullptr);
    const GUInt64 start[2] = {0, 0};
    const std::size_t count[2] = {static_cast<std::size_t>(nrow), static_cast<std::size_t>(ncol)};
    if (array == nullptr || grid.values.size() != count[0] * count[1] ||
        !array->Write(start, count, nullptr, nullptr, GDALExtendedDataType::Create(GDT_Float64),
                      grid.values.data())) {
      throw std::runtime_error("GDAL cannot write " + grid.name + " into " + path);
    }
  }
}

}  // namespace palvick::testing
