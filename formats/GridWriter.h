// The seam between grid runs and output formats: one writer per result grid format.
//
// A grid run feeds a writer the results of every node, row by row from the smallest y,
// in bands; blank nodes and results that are not finite arrive as NaN and become the
// format's own blank. A scaled format (the 16-bit Geosoft grid) needs the extremes of the
// results before its header: the run then makes a first pass over the source that only
// computes (and raises every error a run can raise) before the output is opened.
// Writers tell their own failures through the IMessages they were made with.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/files/OutputFile.h"
#include "formats/GridSource.h"
#include "platform/Messages.h"

namespace palvick {

// The output formats of a grid run that writes a grid.
enum class GridFormat {
  kGeosoft16,     // Geosoft grid of 2-byte elements scaled onto -32500 ... 32500 ("grid")
  kGeoTiff,       // "geotiff": float32, tiled, DEFLATE + floating-point predictor
  kNetCdf,        // "netcdf": CF / GMT netCDF-4, float32, deflate
  kSurfer6,       // "surfer6": float32, blank 1.70141e38
  kSurfer7,       // "surfer7": float64, blank 1.70141e38
  kGeosoftFloat,  // "geosoft": Geosoft grid of 4-byte floats, dummy -1e32
};

// How a result table is written: today's fixed-width columns, or comma-separated values
// (a header row of the same names, identifiers quoted as CSV quotes them, a blank node's
// values empty) for spreadsheets and pandas.
enum class TableStyle { kFixedWidth, kCsv };

// What the result grid holds, for the formats that can say it.
struct ResultDescription {
  std::string quantity;  // "Airy depth" (metres) or "Airy root" (metres above sea level)
  std::string units;     // "m"
  std::string settings;  // the three settings, as text
  std::string program;   // "Palvick <version>"
  // What made the result, for the history: the command line as typed, or the window's
  // name with its settings; empty: the program alone.
  std::string origin = {};
  std::string inputName = {};     // the heights' file, FILE?NAME for one grid of several
  std::string standardName = {};  // CF's standard_name of the quantity; empty where CF has none
  std::string comment = {};       // the sign convention, in words
  std::string variableName = "z";  // the netCDF variable of the values, as GMT names it
  // The coordinate system to write over the grid's (WKT); empty: the grid's.
  std::string coordinateSystem = {};
  // Reduced copies in a GeoTIFF for quick display: none (no choice) by its size
  // (kOverviewNodes), true always, false never.
  std::optional<bool> overviews = {};
};

// The WKT of a coordinate system a user names (an EPSG code, a PROJ string, WKT, a file of
// WKT), read through PROJ; empty with the reason in error when PROJ reads none.
std::string CoordinateSystemWkt(const std::string& text, std::string& error);

// The GeoTIFF results beyond which overviews are built when none was asked for: a whole
// view of a larger file, read without them, takes more than a quarter of a second.
inline constexpr std::uint64_t kOverviewNodes = std::uint64_t{4096} * 4096;

// Extremes of the finite results in single precision and their count (first pass).
struct ResultExtremes {
  double zmin = 0.0;
  double zmax = 0.0;
  std::uint64_t count = 0;
};

// The extremes of results in single precision (widened, as writers take them) and their
// count; NaN (blank) takes no part.
class ExtremesOfResults {
 public:
  void Add(float value);
  // The same for every value, vectorised.
  void AddAll(std::span<const float> values);
  const ResultExtremes& Get() const { return extremes_; }

 private:
  ResultExtremes extremes_;
};

class IGridWriter {
 public:
  virtual ~IGridWriter() = default;

  // True when Begin needs the extremes of the results (two passes).
  virtual bool NeedsExtremes() const { return false; }

  // The size of the file this writer makes of geometry, for the free-space check before a
  // run writes; 0 when it cannot be known ahead (a compressed format).
  virtual std::uint64_t OutputBytes(const GridGeometry& geometry) const {
    (void)geometry;
    return 0;
  }

  // Checks the format's limits (nodes a side, a rotation it cannot carry) before anything
  // is written, then writes what precedes the rows. False after a message.
  [[nodiscard]] virtual bool Begin(const GridGeometry& geometry, const ResultExtremes& extremes,
                                   OutputFile& file) = 0;

  // rows x ncol results from row firstRow, NaN for blank. False after a message.
  [[nodiscard]] virtual bool WriteRows(std::uint32_t firstRow, std::uint32_t rows,
                                       std::span<const float> band) = 0;

  // The same rows given as 16-bit codes (from a source of codes) and the result of every
  // code, NaN for blank; the run passes the same results to every call. A writer may map
  // the codes to its own elements once rather than every node; by default the results are
  // looked up and written as by WriteRows.
  [[nodiscard]] virtual bool WriteCodedRows(std::uint32_t firstRow, std::uint32_t rows,
                                            std::span<const std::uint16_t> codes,
                                            std::span<const float, 65536> results) {
    std::vector<float> band(codes.size());
    for (std::size_t k = 0; k < codes.size(); ++k) {
      band[k] = results[codes[k]];
    }
    return WriteRows(firstRow, rows, band);
  }

  // Writes what only the last row settles; the run then commits the file. False after a
  // message.
  [[nodiscard]] virtual bool Finish() = 0;
};

std::unique_ptr<IGridWriter> MakeGridWriter(GridFormat format,
                                            const ResultDescription& description,
                                            IMessages& messages);

}  // namespace palvick
