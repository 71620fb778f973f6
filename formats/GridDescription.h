// What a grid file was taken for and what its values are: the command line's --info and
// the window's lines under a chosen grid say the same, from one description.
#pragma once

#include <string>
#include <vector>

#include "formats/GridSource.h"

namespace palvick {

// Reads every node of source once, in bands of whole blocks, adding the blanks and the
// extremes of the other heights to statistics, whatever the format's own rule.
// kShort when the file ended or failed on the way (told through the source's messages).
// Checked errors of the values (a height beyond single precision) leave as exceptions.
BandRead ScanGrid(IGridSource& source, BandStatistics& statistics);

// The extent of the nodes themselves: the bounding box of the four corner nodes, rotation
// applied.
struct GridExtent {
  double xmin = 0.0;
  double xmax = 0.0;
  double ymin = 0.0;
  double ymax = 0.0;
};
GridExtent ExtentOf(const GridGeometry& geometry);

// One item of the description: "Format:" and "Surfer 6 binary".
struct DescriptionItem {
  std::string label;
  std::string value;
};

// The items of the description, from the format to the blanks; statistics are of the
// nodes read.
std::vector<DescriptionItem> DescriptionItems(const GridGeometry& geometry,
                                              const BandStatistics& statistics);

// The description printed by --info, one item a line, the file's name first.
std::string DescribeGrid(const std::string& fileName, const GridGeometry& geometry,
                         const BandStatistics& statistics);

// The description of a file that holds several grids (a netCDF file of several
// variables): their names and how to read one.
std::string DescribeGridNames(const std::string& fileName, const std::vector<std::string>& names);

// A coordinate or spacing as the description writes it: ten significant digits.
std::string DescriptionNumber(double value);

// The name of a coordinate system given as WKT (1 or 2), with its authority code when the
// WKT carries one ("WGS 84 / UTM zone 33N (EPSG:32633)"); empty for an empty WKT.
std::string ShortCoordinateSystem(const std::string& wkt);

}  // namespace palvick
