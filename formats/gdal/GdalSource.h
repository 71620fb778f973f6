// Grids read through GDAL: netCDF 3 and 4, GeoTIFF and COG, Surfer 7 binary and ASCII,
// ESRI ASCII and the other single-band rasters GDAL opens.
//
// GDAL stays inside this unit (and the writers' own): no GDAL type crosses the seam. GDAL
// is set up once for the process (PrepareGdal): drivers registered, no .aux.xml sidecar
// ever written beside a grid that is only read, and a small block cache, since sources
// read by natural blocks and keep the few block-rows they need themselves.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/ByteSource.h"
#include "formats/GdalModule.h"
#include "formats/GridDetection.h"
#include "formats/GridSource.h"
#include "platform/Messages.h"

namespace palvick {

// The block cache GDAL may hold for all datasets of the process, in bytes.
inline constexpr std::int64_t kGdalCacheBytes = std::int64_t{64} << 20;
// The cache as the run limits it (formats/GdalModule.h), else kGdalCacheBytes.
std::int64_t GdalCacheBytes();

// Registers GDAL's drivers and sets the process-wide options; the first call does the
// work, later calls return at once. Thread-safe.
void PrepareGdal();

// True when one of the allowed GDAL raster drivers recognises the file by its content,
// or when it is a GDAL virtual raster (which the open refuses, saying why). Surfer 6
// binary files are left to our own reader, which is asked first. GDAL is handed only
// names it cannot take for anything but the file (a relative name as ./name).
bool IdentifyGdalGrid(const GridFileHead& file);

// The names of the grids a file holds when it holds several (the variables of a netCDF
// file); empty for a file of one grid or one GDAL cannot open.
std::vector<std::string> GdalGridNames(const GridFileHead& file);

// Opens the file through GDAL, grid options.variable (when the file holds several),
// band options.band. Null with outcome kHeaderUnusable when GDAL cannot open it, it holds
// several grids and none is named, the grid or band does not exist, its geotransform is
// sheared, it is placed only by ground control points, it reads other files, or its
// blocks need more memory than is available; the reason has been told, naming the file.
// Null too when the block a run reads first cannot be read ("Error by reading grid"
// told). bytes is the open file (kept for its device and inode).
std::unique_ptr<IGridSource> OpenGdalGrid(const GridFileHead& file,
                                          std::unique_ptr<IByteSource> bytes,
                                          const GridOpenOptions& options, IMessages& messages,
                                          OpenOutcome& outcome);

// Whether the chunks of netCDF-4 grids stored through deflate are read by this library and
// inflated on every core (the default), rather than by GDAL a block at a time: the same
// values either way. For the process; for tests and measurements.
void SetNetcdfChunksInParallel(bool allowed);
bool NetcdfChunksInParallel();
// How many grids the process has read so.
std::uint64_t NetcdfGridsReadByChunks();

// How many metres one height unit of this name is (km, ft, US survey feet, m, ...); 0 when
// the name is not a length unit this reader knows. An empty name is metres.
double MetresPerHeightUnit(const std::string& unit);

}  // namespace palvick

// The entry the detection loads this library by (GdalModule.h): the address of a
// palvick::GdalReaders.
extern "C" const void* palvick_gdal_readers();
