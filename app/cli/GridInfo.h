// palvick-cli --info: what a grid file was taken for, and what its values are.
#pragma once

#include <string>
#include <vector>

#include "gridimport/GridSource.h"

namespace palvick::cli {

// Reads every node of source once, in bands of whole blocks, adding the blanks and the
// extremes of the other heights to statistics, whatever the format's own rule.
// kShort when the file ended or failed on the way (told through the source's messages).
// Checked errors of the values (a height beyond single precision) leave as exceptions.
BandRead ScanGrid(IGridSource& source, BandStatistics& statistics);

// The description printed by --info, one item a line.
std::string DescribeGrid(const std::string& fileName, const GridGeometry& geometry,
                         const BandStatistics& statistics);

// The description of a file that holds several grids (a netCDF file of several
// variables): their names and how to read one.
std::string DescribeGridNames(const std::string& fileName, const std::vector<std::string>& names);

// The name of a coordinate system given as WKT (1 or 2), with its authority code when the
// WKT carries one ("WGS 84 / UTM zone 33N (EPSG:32633)"); empty for an empty WKT.
std::string ShortCoordinateSystem(const std::string& wkt);

}  // namespace palvick::cli
