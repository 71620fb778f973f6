/*
 * Checks a requested band against the grid and the caller's buffer, and works out how many columns
 * it covers.
 */
#include "gridimport/GridSource.h"

#include <stdexcept>

namespace palvick {

std::uint32_t CheckBand(std::uint32_t ncol, std::uint32_t nrow, std::uint32_t firstRow,
                        std::uint32_t rows, ColumnSpan columns, std::size_t bandSize) {
  // firstRow is tested before the subtraction, so nrow - firstRow cannot wrap; a sum firstRow +
  // rows could overflow.
  if (columns.first > ncol || firstRow > nrow || rows > nrow - firstRow) {
    throw std::out_of_range("band outside the grid");
  }
  const std::uint32_t count = columns.count == 0 ? ncol - columns.first : columns.count;
  if (count > ncol - columns.first) {
    throw std::out_of_range("columns outside the grid");
  }
  if (static_cast<std::uint64_t>(rows) * count > bandSize) {
    throw std::out_of_range("band too small for the rows asked");
  }
  return count;
}

}  // namespace palvick
