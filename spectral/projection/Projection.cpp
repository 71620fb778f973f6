/*
 * Checks that a grid in degrees can be treated as flat, then hands the projection work to a
 * separately loaded GDAL library through a table of function pointers. Both projecting functions
 * go the same way: geometry first, then array sizes, then the library, so a refused grid never
 * causes a load. The planar result of the first, together with its plane, is what the second takes
 * to come back to degrees. The flat-earth scale is plain arithmetic that needs no library and
 * reports nothing.
 */
#include "spectral/projection/Projection.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

#include "platform/files/ModuleLoader.h"
#include "spectral/projection/gdal/GdalProjection.h"

namespace palvick::spectral {

namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
// Latitudes computed from an origin and a spacing may pass a pole by rounding.
constexpr double kPoleSlack = 1e-9;

std::string Degrees(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g°", value);
  return text;
}

#if PALVICK_GDAL_PROJECTION
// A null return has already been told to the user, so callers just give up without a second
// message.
const GdalProjections* LoadProjections(IMessages& messages) {
  // The table arrives untyped, so this cast holds only while the library is built with the same
  // GdalProjections layout.
  const auto* gdal = static_cast<const GdalProjections*>(
      ModuleTable(kGdalProjectionLibrary, kGdalProjectionsEntry));
  if (gdal == nullptr) {
    messages.ShowMessage("GDAL cannot be loaded: " + ModuleLoadError());
  }
  return gdal;
}
#else
const GdalProjections* LoadProjections(IMessages& messages) {
  messages.ShowMessage("GDAL cannot be loaded: this build has no GDAL");
  return nullptr;
}
#endif

}  // namespace

bool FitsFlatPlate(const DegreeGrid& degrees, IMessages& messages) {
  // Comes first because the counts are unsigned: nlon - 1 below would wrap for an empty grid.
  if (degrees.nlon < 2 || degrees.nlat < 2) {
    messages.ShowMessage("A flat plate needs a grid of at least 2 x 2 nodes");
    return false;
  }
  // Written as a negated conjunction so that NaN spacings, which fail every comparison, are
  // refused too.
  if (!(std::isfinite(degrees.lon0) && std::isfinite(degrees.lat0) && degrees.dlon > 0.0 &&
        degrees.dlat > 0.0 && std::isfinite(degrees.dlon) && std::isfinite(degrees.dlat))) {
    messages.ShowMessage("The grid's origin and spacings in degrees are not valid");
    return false;
  }
  // A NaN rotation also differs from zero and is refused here.
  if (degrees.rotation != 0.0) {
    messages.ShowMessage(
        "A rotated grid in degrees cannot be put on a flat plate: its rows are not parallels");
    return false;
  }
  // In doubles: the node counts are below 2^53 for any grid that fits in memory.
  const double lonExtent = static_cast<double>(degrees.nlon - 1) * degrees.dlon;
  const double latExtent = static_cast<double>(degrees.nlat - 1) * degrees.dlat;
  const double latTop = degrees.lat0 + latExtent;
  // At a pole a row of nodes is one point, and a plate's east-west spacing nothing.
  if (degrees.lat0 <= -90.0 + kPoleSlack || latTop >= 90.0 - kPoleSlack) {
    messages.ShowMessage("The grid's latitudes, " + Degrees(degrees.lat0) + " to " +
                         Degrees(latTop) + ", reach a pole: a flat plate cannot be computed there");
    return false;
  }
  // When both extents are too large the message names longitude. The limit itself passes: 121
  // nodes at 0.5° span exactly 60°, while 122 span 60.5° and are refused.
  const bool tooWide = lonExtent > kMaxFlatPlateExtentDegrees;
  if (tooWide || latExtent > kMaxFlatPlateExtentDegrees) {
    messages.ShowMessage(
        "The grid spans " + Degrees(tooWide ? lonExtent : latExtent) +
        (tooWide ? " of longitude" : " of latitude") + ", too large for a flat plate: beyond " +
        Degrees(kMaxFlatPlateExtentDegrees) +
        " of latitude or longitude a plane stretches distances near its edges by more than "
        "5 %. Compute the grid in parts of at most " +
        Degrees(kMaxFlatPlateExtentDegrees) + " each way");
    return false;
  }
  return true;
}

std::optional<ProjectedGrid> ProjectToPlane(const DegreeGrid& degrees,
                                            std::span<const double> values,
                                            LocalProjection projection, IMessages& messages,
                                            std::uint64_t budgetBytes) {
  if (!FitsFlatPlate(degrees, messages)) {
    return std::nullopt;
  }
  // The bilinear sampling indexes the values by node counts without bounds checks, so a short span
  // would be read past its end.
  if (values.size() != degrees.Nodes()) {
    messages.ShowMessage("The grid's values do not match its node counts");
    return std::nullopt;
  }
  const GdalProjections* gdal = LoadProjections(messages);
  if (gdal == nullptr) {
    return std::nullopt;
  }
  return gdal->toPlane(degrees, values, projection, messages, budgetBytes);
}

bool SampleAtDegreeNodes(const PlanarGrid& planar, const LocalPlane& plane,
                         std::span<double> values, IMessages& messages) {
  if (!FitsFlatPlate(plane.degrees, messages)) {
    return false;
  }
  // Interpolation needs a full cell, hence two nodes each way; the negated spacing tests also
  // catch NaN.
  if (values.size() != plane.degrees.Nodes() || planar.nx < 2 || planar.ny < 2 ||
      planar.values.size() != planar.nx * planar.ny || !(planar.dx > 0.0) || !(planar.dy > 0.0)) {
    messages.ShowMessage("The planar grid does not match the grid in degrees");
    return false;
  }
  const GdalProjections* gdal = LoadProjections(messages);
  if (gdal == nullptr) {
    return false;
  }
  // The projection is rebuilt from plane.degrees, so changing that grid after projecting would
  // move the plane's centre and misplace the samples.
  return gdal->toDegrees(planar, plane, values, messages);
}

FlatEarthScale FlatEarth(const DegreeGrid& degrees) {
  const double latBottom = degrees.lat0;
  // Zero rows count as one, since nlat - 1 would wrap.
  const double latTop =
      degrees.lat0 + static_cast<double>(degrees.nlat > 0 ? degrees.nlat - 1 : 0) * degrees.dlat;
  FlatEarthScale scale;
  scale.latitude = 0.5 * (latBottom + latTop);
  const double metresPerDegree = kMeanEarthRadius * kRadiansPerDegree;
  const double cosMiddle = std::cos(scale.latitude * kRadiansPerDegree);
  scale.dx = degrees.dlon * metresPerDegree * cosMiddle;
  scale.dy = degrees.dlat * metresPerDegree;
  // cos(latitude) / cos(lat) is monotonic on each side of the equator: the worst is at an
  // end of the grid, or at the equator when the grid crosses it.
  double worst = 0.0;
  // For latitudes 40° to 60° the middle is 50°: the errors are |0.643 / 0.766 - 1| = 0.16 and
  // |0.643 / 0.5 - 1| = 0.29, the equator is skipped, and 0.29 is kept.
  for (const double lat : {latBottom, latTop, 0.0}) {
    if (lat < latBottom || lat > latTop) {
      continue;
    }
    if (std::abs(lat) >= 90.0 - kPoleSlack) {
      // Near a pole the cosine is almost zero or zero, and the quotient would be a huge number set
      // by rounding.
      return {scale.latitude, scale.dx, scale.dy, std::numeric_limits<double>::infinity()};
    }
    worst = std::max(worst, std::abs(cosMiddle / std::cos(lat * kRadiansPerDegree) - 1.0));
  }
  scale.worstScaleError = worst;
  return scale;
}

}  // namespace palvick::spectral
