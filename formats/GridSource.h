// The seam between grid formats and runs: one open grid, read in bands of rows.
//
// A source is made by the detection (GridDetection.h) for one file of one format. It
// tells its geometry and reads any band of rows, optionally a window of columns, as
// single-precision heights in metres from the smallest y up, each row from the smallest
// x, blank nodes as kBlankValue. Runs, TGridImport and the window's preview see only this
// interface: a new input format is one new source, and no run knows which format it reads.
//
// A source keeps only its format's scratch (one stored row, one inflated block, a small
// block cache); the band belongs to the caller. Sources are not shared between threads.
//
// The opening refuses what a source cannot place (UsableGeometry), so a source that
// exists has finite nodes from the smallest x and y up. Data cut short is not an error
// of the opening: the first band that meets the end says "Error by reading grid" once,
// and every node the file does not hold reads as blank.
//
//   file -> OpenGridSource (detection) -> IGridSource of the format
//        -> MakeWindowSource (a region, GridWindow.h) -> ReadRows band by band -> a run
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "formats/GridValues.h"

namespace palvick {

// Where the nodes lie. Node (i, j) is column i (along x) of row j (along y); node (0, 0)
// is the origin, the south-west node before any rotation.
struct GridGeometry {
  std::uint32_t ncol = 0;  // nodes along x
  std::uint32_t nrow = 0;  // nodes along y
  double xmin = 0.0;       // origin node
  double ymin = 0.0;
  double dx = 0.0;         // node spacings, both > 0 and finite
  double dy = 0.0;
  // Degrees counter-clockwise about the origin node (Geosoft ROT); 0 for most grids.
  double rotation = 0.0;
  // True when the nodes are the centres of cells (a pixel-registered GeoTIFF or netCDF);
  // false when they are the crossings of grid lines (Surfer, Geosoft, GMT's default).
  bool pixelRegistered = false;
  // The coordinate system as WKT, empty when the file names none.
  std::string coordinateSystem;
  // Unit of x and y ("degrees", "m", ...), empty when the file names none.
  std::string xyUnit;
  // What the file is, for --info and the window ("Surfer 6 binary", "Geosoft, 4-byte
  // float, compressed", "netCDF (GDAL)", ...).
  std::string formatName;

  std::uint64_t Nodes() const { return std::uint64_t{ncol} * nrow; }
};

// Told when a run cannot have even the few bands it holds (a grid of absurd width), or a
// grid's blocks cannot be held.
inline constexpr const char* kGridTooBig = "Grid is too big to fit in memory.";

inline constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

// The position of node (i, j), rotation applied:
//   x = xmin + i*dx*cos(rot) - j*dy*sin(rot),  y = ymin + i*dx*sin(rot) + j*dy*cos(rot).
// Without rotation each coordinate is computed afresh from its index (index * spacing +
// origin), so no rounding accumulates along a row, exactly as the tables have always done.
struct NodePosition {
  double x = 0.0;
  double y = 0.0;
};
inline NodePosition NodeAt(const GridGeometry& g, std::uint32_t i, std::uint32_t j) {
  if (g.rotation == 0.0) {
    return {static_cast<double>(i) * g.dx + g.xmin, static_cast<double>(j) * g.dy + g.ymin};
  }
  const double c = std::cos(g.rotation * kRadiansPerDegree);
  const double s = std::sin(g.rotation * kRadiansPerDegree);
  const double u = static_cast<double>(i) * g.dx;
  const double v = static_cast<double>(j) * g.dy;
  return {g.xmin + u * c - v * s, g.ymin + u * s + v * c};
}

// True when the geometry places every node at a finite position, in the order of the
// seam: at least one node a side, finite origin, spacings finite and above 0, and a last
// node that is finite too. A source refuses a header that gives any other geometry.
bool UsableGeometry(const GridGeometry& g);

// True when the grid's x and y are degrees (longitude and latitude): its unit names them.
bool XyInDegrees(const GridGeometry& g);

// True when the grid is in degrees and names no coordinate system (GMT's geographic
// grids usually do not): its results are then written as WGS 84 (EPSG:4326) where the
// format has to say a coordinate system for readers to take the grid as geographic.
bool TakenAsWgs84(const GridGeometry& g);

// A window of columns: count columns from first. count 0 means every column.
struct ColumnSpan {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
};

// Blank nodes and extremes of the heights read, counted by the format's own rule (the
// Surfer 6 reader counts blanks in its extremes, the Geosoft reader does not). Sources
// add to what the caller passes in.
struct BandStatistics {
  std::int64_t nblank = 0;
  double zmin = 1e39;
  double zmax = -1e39;
};

// kShort: the file ended (or failed) before the band; "Error by reading grid" has been
// told once through the source's messages, every node not read is blank, and every later
// band is read as blank without a second message.
enum class BandRead { kComplete, kShort };

// The columns a span selects in a grid of ncol columns (count 0: from first to the end).
// Throws std::out_of_range when the band asked for lies outside the grid or does not fit
// band, so that no source reads or writes beyond either.
std::uint32_t CheckBand(std::uint32_t ncol, std::uint32_t nrow, std::uint32_t firstRow,
                        std::uint32_t rows, ColumnSpan columns, std::size_t bandSize);

class IGridSource {
 public:
  virtual ~IGridSource() = default;

  virtual const GridGeometry& Geometry() const = 0;

  // Rows of the file's natural block (1 when stored by rows); bands of a multiple of it
  // read fastest.
  virtual std::uint32_t BlockRows() const { return 1; }

  // Heights of rows firstRow .. firstRow + rows - 1 (firstRow + rows <= nrow), columns
  // columns.first .. first + count - 1 (count 0: all), into band: rows x columns values,
  // row by row. If a checked operation throws (a value beyond the single-precision range),
  // the nodes reached keep their values and the rest of the band is blank.
  [[nodiscard]] virtual BandRead ReadRows(std::uint32_t firstRow, std::uint32_t rows,
                                          ColumnSpan columns, std::span<float> band,
                                          BandStatistics* statistics) = 0;

  // Sources whose stored values are 16-bit codes, each standing for one height wherever it
  // lies (a grid of 2-byte integers with a scale and an offset), can hand out the codes
  // themselves, so that a run computes once per code rather than once per node. Optional:
  // the defaults say a source has none.
  virtual bool HasCodes() const { return false; }

  // The codes of a band, read as ReadRows reads the heights (the same rows, columns and
  // order; a short read told once, and the nodes not read given a code whose height is
  // blank). A code is the stored element's 16 bits.
  [[nodiscard]] virtual BandRead ReadCodes(std::uint32_t firstRow, std::uint32_t rows,
                                           ColumnSpan columns, std::span<std::uint16_t> band) {
    (void)firstRow, (void)rows, (void)columns, (void)band;
    return BandRead::kShort;
  }

  // The height ReadRows gives a node holding code (kBlankValue for a blank code); throws
  // what ReadRows throws at such a node.
  virtual float CodeHeight(std::uint16_t code) const {
    (void)code;
    return kBlankValue;
  }

  // The device and inode of the file read (0, 0 when not a file).
  virtual std::uint64_t Device() const { return 0; }
  virtual std::uint64_t Inode() const { return 0; }
  // The open file's descriptor while the source lives, -1 when not a file.
  virtual int Descriptor() const { return -1; }
};

}  // namespace palvick
