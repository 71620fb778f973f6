/*
 * Judges a grid's geometry, bounds the bands asked of it and tells whether its x and y are
 * degrees, from the arguments alone and with no state held.
 */
#include "formats/GridSource.h"

#include <cctype>
#include <cmath>
#include <stdexcept>

namespace palvick {

bool UsableGeometry(const GridGeometry& g) {
  if (g.ncol < 1 || g.nrow < 1 || !std::isfinite(g.xmin) || !std::isfinite(g.ymin) ||
      !std::isfinite(g.dx) || !std::isfinite(g.dy) || !(g.dx > 0.0) || !(g.dy > 0.0)) {
    return false;
  }
  // Finite origin and spacings can still overflow at the far corner: dx 1e308 with 3 columns puts
  // the last node at 2e308, which is infinite.
  const NodePosition last = NodeAt(g, g.ncol - 1, g.nrow - 1);
  return std::isfinite(last.x) && std::isfinite(last.y);
}

std::uint32_t CheckBand(std::uint32_t ncol, std::uint32_t nrow, std::uint32_t firstRow,
                        std::uint32_t rows, ColumnSpan columns, std::size_t bandSize) {
  // firstRow is compared before nrow - firstRow is taken, so the subtraction cannot wrap, as
  // firstRow + rows could in 32 bits.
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

bool XyInDegrees(const GridGeometry& g) {
  std::string unit;
  for (const char c : g.xyUnit) {
    unit.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return unit.starts_with("deg");
}

bool TakenAsWgs84(const GridGeometry& g) { return g.coordinateSystem.empty() && XyInDegrees(g); }

}  // namespace palvick
