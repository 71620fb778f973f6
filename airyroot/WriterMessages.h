// Texts of the result grid writers: refusals before anything is written, and the row a
// write failed in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "gridimport/GridSource.h"

namespace palvick {

// A rotated grid for a format that has no rotation: written unrotated it would lie in
// the wrong place.
std::string RotationRefused(std::string_view format, double rotation);

// A format that must seek or that a library writes by name, for a stream output.
std::string StreamRefused(std::string_view format);

// More nodes a side than the format's counts hold, or fewer than it needs.
std::string SizeRefused(std::string_view format, std::string_view limit,
                        const GridGeometry& geometry);

// "\nError by writing airy grid. Row <row>".
std::string RowNotWritten(std::uint64_t row);

// The row in which a file stopped taking bytes: counted from the header's end with
// rowBytes a row, and at least firstRow, the first row of the band whose write failed.
std::uint64_t RowReached(std::uint64_t bytesWritten, std::uint64_t headerBytes,
                         std::uint64_t rowBytes, std::uint32_t firstRow);

}  // namespace palvick
