// The scaled result grid: a Geosoft DOS grid of 2-byte elements.
//
// The results of a run are mapped linearly onto -32500 ... 32500 (ZBASE the middle of
// their range, ZMULT the units per metre); when they are all equal, ZBASE is that value,
// ZMULT 1 and every element 0, so the grid reads back exactly. Blank nodes (NaN) are
// written as the blank element and are not counted in NVPTS. The scaling needs the
// extremes of every result before the header, so a run makes a first pass over its grid
// that only computes (NeedsExtremes), then feeds the rows in a second one.
//
// The file: the 512-byte header, then one vector per row from the smallest y, each of
// ncol little-endian int16 elements.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "formats/GridWriter.h"
#include "formats/geosoft/GeosoftDosHeader.h"

namespace palvick {

// Elements of real results lie in -kResultElementRange ... kResultElementRange.
inline constexpr double kResultElementRange = 32500.0;

// value = ZBASE + element / ZMULT, as the grid's reader reads it back.
struct ResultScaling {
  double ZBASE = 0.0;
  double ZMULT = 1.0;
};

// The scaling of results from outZmin to outZmax (metres, the extremes of the values in
// single precision). With no result at all (any false) it is ZBASE 0, ZMULT 1.
ResultScaling ScaleResults(double outZmin, double outZmax, bool any);

// The header of a Geosoft grid whose vectors are the grid's rows, placed as geometry is
// (rotation included), for elements of elementSize bytes in storage form storageForm;
// every other field 0.
GeosoftDosHeader GeosoftRowsHeader(const GridGeometry& geometry, std::int32_t elementSize,
                                   std::int32_t storageForm);

// The element of one result: (value - ZBASE) * ZMULT in double precision, truncated
// toward zero; the blank element for NaN. Kept inside the int16 range above the blank
// element, which a value within the extremes never needs.
inline std::int16_t ScaledElement(float value, const ResultScaling& scaling) {
  double scaled = (static_cast<double>(value) - scaling.ZBASE) * scaling.ZMULT;
  constexpr double kLowest = kGeosoftDosBlankElement + 1;
  constexpr double kHighest = std::numeric_limits<std::int16_t>::max();
  scaled = scaled < kLowest ? kLowest : scaled;
  scaled = scaled > kHighest ? kHighest : scaled;
  // Written without a branch on the value, so that a row converts in vector registers.
  const auto element = static_cast<std::int16_t>(scaled == scaled ? scaled : 0.0);
  return value == value ? element : kGeosoftDosBlankElement;
}

class ScaledGridWriter final : public IGridWriter {
 public:
  explicit ScaledGridWriter(IMessages& messages) : messages_(messages) {}

  bool NeedsExtremes() const override { return true; }
  std::uint64_t OutputBytes(const GridGeometry& geometry) const override;

  // Writes the header. False (after a message) when the grid has more nodes a side than
  // the format's 32-bit counts hold.
  [[nodiscard]] bool Begin(const GridGeometry& geometry, const ResultExtremes& extremes,
                           OutputFile& file) override;
  // False after "\nError by writing airy grid. Row <j>", j the first row that did not
  // reach the file.
  [[nodiscard]] bool WriteRows(std::uint32_t firstRow, std::uint32_t rows,
                               std::span<const float> band) override;
  // Each code's element is scaled once, from the first call's results.
  [[nodiscard]] bool WriteCodedRows(std::uint32_t firstRow, std::uint32_t rows,
                                    std::span<const std::uint16_t> codes,
                                    std::span<const float, 65536> results) override;
  [[nodiscard]] bool Finish() override { return true; }

  // The header written by Begin.
  const GeosoftDosHeader& Header() const { return header_; }

 private:
  // Writes rows_ (the elements of rows from firstRow on, in memory order).
  bool WriteElements(std::uint32_t firstRow);

  IMessages& messages_;
  OutputFile* file_ = nullptr;
  std::uint32_t ncol_ = 0;
  ResultScaling scaling_;
  GeosoftDosHeader header_;
  std::vector<std::int16_t> rows_;  // one band of elements
  std::vector<std::int16_t> codeElements_;  // the element of every code, once known
};

}  // namespace palvick
