// The result grid: a grid run's results scaled into a Geosoft DOS grid of 2-byte elements.
//
// A grid-output run drives it in three steps: Prepare allocates the result matrix outGrid
// (ncol columns of nrow single-precision values, indexed like the input grid's z), Store
// keeps the chosen quantity of every node and the extremes of what was stored, and Write,
// after the last node, writes the file through an OutputFile: the 512-byte header, then the
// rows from the smallest y up, each row one write of ncol little-endian int16 elements.
//
// Blank input nodes and results that are not finite numbers are held as NaN and written as
// the blank element; they take no part in the extremes and are not counted in NVPTS. The
// other results are mapped linearly onto -32500 ... 32500 (ZBASE the middle of their
// range, ZMULT the units per metre); when they are all equal, ZBASE is that value, ZMULT 1
// and every element 0, so the grid reads back exactly.
//
// Owns nothing: outGrid belongs to the caller (the run's members), which releases it on
// every way out. Write releases it after the last row.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "gridimport/GeosoftDosHeader.h"
#include "gridimport/GridValues.h"
#include "gridimport/TGridImport.h"
#include "platform/FloatChecks.h"
#include "platform/Messages.h"

namespace palvick {

inline constexpr const char* kGridTooBig = "Grid is too big to fit in memory.";

// Elements of real results lie in -kResultElementRange ... kResultElementRange.
inline constexpr double kResultElementRange = 32500.0;

// value = ZBASE + element / ZMULT, as the grid's reader reads it back.
struct ResultScaling {
  double ZBASE = 0.0;
  double ZMULT = 1.0;
};

// The scaling of results from outZmin to outZmax (metres, the extremes of the stored
// values). With no result stored (any false) it is ZBASE 0, ZMULT 1.
ResultScaling ScaleResults(double outZmin, double outZmax, bool any);

// The element of one stored value: (value - ZBASE) * ZMULT in double precision, truncated
// toward zero; the blank element for NaN. Kept inside the int16 range above the blank
// element, which a value within the extremes never needs.
inline std::int16_t ScaledElement(float value, const ResultScaling& scaling) {
  if (std::isnan(value)) {
    return kGeosoftDosBlankElement;
  }
  double scaled = (static_cast<double>(value) - scaling.ZBASE) * scaling.ZMULT;
  constexpr double kLowest = kGeosoftDosBlankElement + 1;
  constexpr double kHighest = std::numeric_limits<std::int16_t>::max();
  scaled = scaled < kLowest ? kLowest : (scaled > kHighest ? kHighest : scaled);
  return static_cast<std::int16_t>(scaled);
}

class ResultGrid {
 public:
  explicit ResultGrid(ColumnMatrix& outGrid) : outGrid_(outGrid) {}
  ResultGrid(const ResultGrid&) = delete;
  ResultGrid& operator=(const ResultGrid&) = delete;

  // Allocates ncol columns of nrow values, in increasing column order (the values are
  // filled by Store), and the buffer the rows are written from. False when an allocation
  // fails: outGrid is then empty again.
  [[nodiscard]] bool Prepare(std::uint32_t ncol, std::uint32_t nrow);

  // Keeps the result of node (i, j) in single precision. A finite result beyond the
  // single-precision range throws EOverflow; one that is not finite is kept as blank.
  void Store(std::uint32_t i, std::uint32_t j, double value) {
    if (!std::isfinite(value)) [[unlikely]] {
      StoreBlank(i, j);
      return;
    }
    const float stored = CheckedNarrowToFloat(value);
    outGrid_[i][j] = stored;
    // The extremes are those of the stored values, so that every element they scale
    // lies within the range, however coarse single precision is against it.
    const double widened = stored;
    if (widened < outZmin_) {
      outZmin_ = widened;
    }
    if (widened > outZmax_) {
      outZmax_ = widened;
    }
    ++stored_;
  }

  // Node (i, j) is blank: its input node was blank.
  void StoreBlank(std::uint32_t i, std::uint32_t j) {
    outGrid_[i][j] = std::numeric_limits<float>::quiet_NaN();
  }

  // Writes the file named outName with the geometry of grid (xmin, ymin, dx, dy; ncol and
  // nrow as prepared), filling outHeader; then releases outGrid. False after a message:
  // "Error by opening file " + outName, "\nError by writing airy grid. Row " + j, or
  // "Error by writing file " + outName when the file cannot be completed after its last
  // row. An earlier file of that name is replaced only when the whole file was written.
  [[nodiscard]] bool Write(const std::string& outName, const TGridImport& grid,
                           GeosoftDosHeader& outHeader, IMessages& messages);

 private:
  ColumnMatrix& outGrid_;
  std::uint32_t ncol_ = 0;
  std::uint32_t nrow_ = 0;
  // Rows are written from a band of bandRows_ rows gathered at once.
  std::uint32_t bandRows_ = 0;
  std::unique_ptr<std::uint8_t[]> band_;
  // Any stored value replaces both, however large (single precision reaches 3.4e38).
  double outZmin_ = std::numeric_limits<double>::infinity();
  double outZmax_ = -std::numeric_limits<double>::infinity();
  std::uint64_t stored_ = 0;  // results that are not blank
};

}  // namespace palvick
