// Result grids written through GDAL: GeoTIFF, netCDF and Surfer 7.
//
// GDAL stays inside this unit: the run sees an IGridWriter and nothing else. GDAL opens
// files by name, so these writers write the run's unfinished output file through its
// path (OutputFile::UnfinishedPath), and the output file puts it in place of the target
// when the run commits, exactly as for the writers that write bytes themselves. GDAL
// seeks and rewrites as it goes: a stream output is refused before anything is written.
// A failure GDAL records (CE_Failure) while a writer works fails the write, with GDAL's
// reason in the message.
//
// - GeoTIFF: float32, tiled 256 x 256, DEFLATE with the floating-point predictor, nodata
//   NaN; the geotransform carries a rotation; the grid's coordinate system; nodes at the
//   centres of cells for a pixel-registered grid (AREA_OR_POINT=Area), at the grid's
//   points otherwise (Point); the quantity, its unit, the settings, the sign convention
//   and the program in the metadata; a grid in degrees naming no coordinate system says
//   WGS 84. The band's statistics, gathered as the rows go; overviews (halvings, averaged)
//   when asked for or beyond kOverviewNodes.
// - netCDF: netCDF-4, CF, written through GDAL's multidimensional API so that the
//   coordinate variables are those of the grid: lon/lat in degrees for a geographic grid,
//   x/y in the grid's unit otherwise, values at the nodes, ascending; z float32, deflate,
//   one chunk a row (each chunk is complete when its row is written; GDAL makes the file,
//   the chunks are compressed on every core and written by HDF5, NetcdfChunks.h),
//   _FillValue NaN,
//   long_name, units, CF's standard_name where it has one and a comment with the sign
//   convention; node_offset 1 for a pixel-registered grid, 0 otherwise, as GMT reads it;
//   title, source (the program), history (a netCDF input's own, then a timestamped line
//   with the command or the program, the input and the settings); the coordinate system
//   as grid mapping, WGS 84 for degrees naming none. A rotated grid is refused.
// - Surfer 7: float64 (the single-precision results widened), blank 1.70141e38 (GDAL's
//   Surfer 7 writer knows no other). A rotated grid is refused.
#pragma once

#include <memory>

#include "formats/GridWriter.h"

namespace palvick {

// The writer of a GDAL format (kGeoTiff, kNetCdf, kSurfer7); null for any other.
std::unique_ptr<IGridWriter> MakeGdalGridWriter(GridFormat format,
                                                const ResultDescription& description,
                                                IMessages& messages);

// The WKT of a coordinate system named by a user (CoordinateSystemWkt, GridWriter.h).
std::string GdalCoordinateSystemWkt(const std::string& text, std::string& error);

// What this library offers the runs, which load it when a GDAL format is first written
// (formats/GdalModule.h).
struct GdalWriters {
  std::unique_ptr<IGridWriter> (*make)(GridFormat format, const ResultDescription& description,
                                       IMessages& messages);
  std::string (*coordinateSystemWkt)(const std::string& text, std::string& error);
};
inline constexpr const char* kGdalWriterLibrary = "libpalvick_gdal_writer.so";
inline constexpr const char* kGdalWritersEntry = "palvick_gdal_writers";

}  // namespace palvick

// The entry: the address of a palvick::GdalWriters.
extern "C" const void* palvick_gdal_writers();
