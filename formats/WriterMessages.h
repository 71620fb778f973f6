// Texts of the result grid writers: refusals before anything is written, and the row a
// write failed in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files/OutputFile.h"
#include "formats/GridSource.h"
#include "platform/Messages.h"

namespace palvick {

// A rotated grid for a format that has no rotation: written unrotated it would lie in
// the wrong place.
std::string RotationRefused(std::string_view format, double rotation);

// A rotated grid written as a GeoTIFF: right, but GMT and rioxarray misread its
// geotransform; the command line's --north-up writes it for them.
std::string RotatedGeoTiffWarning(double rotation);

// A format that must seek or that a library writes by name, for a stream output.
std::string StreamRefused(std::string_view format);

// More nodes a side than the format's counts hold, or fewer than it needs.
std::string SizeRefused(std::string_view format, std::string_view limit,
                        const GridGeometry& geometry);

// "\nError by writing airy grid. Row <row>".
std::string RowNotWritten(std::uint64_t row);

// Writes size bytes of rows from firstRow, after a header of headerBytes and rowBytes a
// row; false after RowNotWritten of the row the file stopped in.
bool WriteRowsOrTell(OutputFile& file, const void* data, std::size_t size,
                     std::uint64_t headerBytes, std::uint64_t rowBytes, std::uint32_t firstRow,
                     IMessages& messages);

}  // namespace palvick
