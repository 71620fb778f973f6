/*
 * Fits a window in degrees into a global grid of its own spacing and moves values between the two.
 * PlaceWindow checks spacing and latitudes and finds the window's first column and row in the
 * globe; embedding and extracting then rely on that placement to write the window over a globe and
 * to read it back. Columns wrap round the ring of longitudes. A node-registered globe also stores
 * a last column that repeats its first, which both directions handle apart.
 */
#include "models/global/GlobalWindow.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace palvick::global {

namespace {

using spectral::sphere::Registration;

// n when value is n whole to within 1e-9 of 1.
std::optional<long long> Whole(double value) {
  // The tolerance is 1e-9 for values up to 1 and grows with them beyond: a quotient near 3600 may
  // miss it by 3.6e-6.
  const double rounded = std::round(value);
  if (std::abs(value - rounded) <= 1e-9 * std::max(1.0, std::abs(value))) {
    return static_cast<long long>(rounded);
  }
  return std::nullopt;
}

}  // namespace

// The remainder carries a window across the seam: in a ring of 360 columns with firstColumn 350,
// the window's column 15 lands in column 5.
std::size_t WindowPlacement::GlobeNode(std::size_t i, std::size_t j) const {
  const std::size_t ring = globe.RingColumns();
  return (firstRow + j) * globe.nx + (firstColumn + i) % ring;
}

bool IsGlobal(const DegreeWindow& w) {
  // Written as negations so that a NaN spacing is refused along with zero and negative ones.
  if (!(w.dlon > 0.0) || !(w.dlat > 0.0)) {
    return false;
  }
  const double spanLon = w.dlon * static_cast<double>(w.registration == Registration::kNode ? w.nx - 1 : w.nx);
  const double spanLat = w.dlat * static_cast<double>(w.registration == Registration::kNode ? w.ny - 1 : w.ny);
  const double south = w.registration == Registration::kNode ? w.lat0 : w.lat0 - w.dlat / 2.0;
  // Longitude may start anywhere, so 0 .. 360 and -180 .. 180 both pass. Latitude must also start
  // at the south pole.
  return std::abs(spanLon - 360.0) <= 1e-9 * 360.0 && std::abs(spanLat - 180.0) <= 1e-9 * 180.0 &&
         std::abs(south + 90.0) <= 1e-9 * 90.0;
}

WindowPlacement PlaceWindow(const DegreeWindow& w) {
  if (w.nx == 0 || w.ny == 0 || !(w.dlon > 0.0) || !(w.dlat > 0.0) || !std::isfinite(w.lon0) ||
      !std::isfinite(w.lat0)) {
    throw std::invalid_argument("the window has no nodes or no spacing");
  }
  // A spacing that does not divide the globe becomes 0 and fails the test below: 0.7 degrees would
  // make 514.29 columns.
  const long long columns = Whole(360.0 / w.dlon).value_or(0);
  const long long rows = Whole(180.0 / w.dlat).value_or(0);
  if (columns < 4 || rows < 2) {
    throw std::invalid_argument(
        "the window's spacing does not divide the globe into whole columns and rows, so it "
        "cannot be placed in a global grid of its spacing");
  }
  const bool node = w.registration == Registration::kNode;
  WindowPlacement placement;
  placement.nx = w.nx;
  placement.ny = w.ny;
  placement.globe.registration = w.registration;
  // Nodes stand on both ends of the range: 1 degree makes 361 by 181 nodes, but 360 by 180 cells.
  placement.globe.nx = static_cast<std::size_t>(columns) + (node ? 1 : 0);
  placement.globe.ny = static_cast<std::size_t>(rows) + (node ? 1 : 0);
  // The globe's first column: the window's lattice, at or just east of -180.
  const double offset = node ? 0.0 : 0.5;
  const double cellWest = w.lon0 - offset * w.dlon;
  // The 1e-9 keeps a quotient that rounding left just under a whole number from losing a step. For
  // nodes 1 degree apart, a window from 170 goes back 350 steps to -180, and one from -190 takes
  // -10 steps, which moves east to -180.
  const double steps = std::floor((cellWest + 180.0) / w.dlon + 1e-9);
  placement.globe.lon0 = cellWest - steps * w.dlon;
  // The globe's lattice starts on the window's own first column, so only the rows can miss it.
  const long long column0 = Whole((cellWest - placement.globe.lon0) / w.dlon).value_or(0);
  // The row counted from the south pole, where centres of cells start half a step up: with 1
  // degree cells, 30.5 is row 120, and 30.3 falls between rows and is refused.
  const std::optional<long long> row0 = Whole((w.lat0 - (-90.0 + offset * w.dlat)) / w.dlat);
  if (!row0 || *row0 < 0) {
    throw std::invalid_argument(
        "the window's rows do not fall on the latitudes of a global grid of its spacing");
  }
  // The remainder of a negative number is negative in C++, hence the added ring: column -10 of 360
  // becomes 350.
  placement.firstColumn = static_cast<std::size_t>(((column0 % columns) + columns) % columns);
  placement.firstRow = static_cast<std::size_t>(*row0);
  if (placement.firstRow + w.ny > placement.globe.ny) {
    throw std::invalid_argument("the window reaches beyond a pole");
  }
  const std::size_t ringLimit = static_cast<std::size_t>(columns) + (node ? 1 : 0);
  // Node-registered, a window may have one column more than the ring, its repeated first.
  if (w.nx > ringLimit) {
    throw std::invalid_argument("the window goes round the globe more than once");
  }
  placement.whole = IsGlobal(w);
  return placement;
}

namespace {

// Expects values to hold the whole globe already, filled by the caller; nodes outside the window
// keep what they have, except the repeated last column.
void Embed(const WindowPlacement& placement, std::span<const double> window, std::vector<double>& values) {
  if (window.size() != placement.nx * placement.ny) {
    throw std::invalid_argument("the window's values have another size than the window");
  }
  const auto& globe = placement.globe;
  // A window that goes all the way round repeats its first column as its last: the first
  // one is the globe's.
  const std::size_t columns = std::min(placement.nx, globe.RingColumns());
  for (std::size_t j = 0; j < placement.ny; ++j) {
    for (std::size_t i = 0; i < columns; ++i) {
      values[placement.GlobeNode(i, j)] = window[j * placement.nx + i];
    }
  }
  // Comes after the window is written, since that may have changed column 0, which the last column
  // must repeat.
  if (globe.registration == spectral::sphere::Registration::kNode) {
    for (std::size_t j = 0; j < globe.ny; ++j) {
      values[j * globe.nx + globe.nx - 1] = values[j * globe.nx];
    }
  }
}

}  // namespace

std::vector<double> EmbedWindow(const WindowPlacement& placement, std::span<const double> window,
                                double fill) {
  std::vector<double> values(placement.globe.Nodes(), fill);
  Embed(placement, window, values);
  return values;
}

std::vector<double> EmbedWindow(const WindowPlacement& placement, std::span<const double> window,
                                std::span<const double> outside) {
  if (outside.size() != placement.globe.Nodes()) {
    throw std::invalid_argument("the far field has another size than the globe");
  }
  std::vector<double> values(outside.begin(), outside.end());
  Embed(placement, window, values);
  return values;
}

std::vector<double> ExtractWindow(const WindowPlacement& placement, std::span<const double> globe) {
  if (globe.size() != placement.globe.Nodes()) {
    throw std::invalid_argument("the globe's values have another size than the globe");
  }
  std::vector<double> values(placement.nx * placement.ny);
  for (std::size_t j = 0; j < placement.ny; ++j) {
    for (std::size_t i = 0; i < placement.nx; ++i) {
      const std::size_t column = (placement.firstColumn + i) % placement.globe.RingColumns();
      // The window's seam column, where it has one, reads the globe's own seam.
      const bool seam = placement.globe.registration == spectral::sphere::Registration::kNode &&
                        i > 0 && column == 0 && placement.firstColumn + i == placement.globe.RingColumns();
      // With 360 columns in the ring and firstColumn 0, i = 360 wraps to column 0 but is read from
      // column 360, so a global grid gets its own last column back.
      values[j * placement.nx + i] =
          globe[(placement.firstRow + j) * placement.globe.nx + (seam ? placement.globe.nx - 1 : column)];
    }
  }
  return values;
}

}  // namespace palvick::global
