// Which geometry a grid run's regional models take (--geometry), and what the sphere
// needs from the grid: its window in degrees and the radius of sea level.
#pragma once

#include <optional>
#include <string>

#include "formats/GridSource.h"
#include "models/global/GlobalWindow.h"
#include "platform/Messages.h"
#include "request/RunRequest.h"

namespace palvick {

// True when the request's regional models compute the grid on the sphere, false on the
// plane: auto takes the sphere exactly for the grids in degrees a flat plate refuses for
// their extent or a pole (so that every grid the plane takes stays on it), sphere takes
// any grid in degrees that is not rotated. Nothing after a message: a projected or rotated
// grid asked for the sphere, or an option of the other geometry given. gridName: the grid's
// file, for the messages (the heights, or the stations' topography).
std::optional<bool> ComputesGridOnSphere(const GridGeometry& geometry, const RunRequest& request,
                                         const std::string& gridName, IMessages& messages);

// The grid's nodes as a window in degrees (its registration the grid's).
global::DegreeWindow WindowOfGrid(const GridGeometry& geometry);

// The radius of sea level: --radius, else the mean radius (2a + b) / 3 of the ellipsoid
// the grid's coordinate system names, else WGS 84's. where: how it was chosen, for the
// note and the metadata. Throws EConvertError for a --radius that is no number.
struct SeaLevelSphere {
  double radius = 0.0;
  std::string where;  // "as --radius gives it", "the mean radius of the ellipsoid WGS 84", ...
};
SeaLevelSphere SeaLevelRadius(const GridGeometry& geometry, const RunRequest& request,
                              const TFormatSettings& settings);

// The mean radius (2a + b) / 3 of the ellipsoid a WKT text names (its first SPHEROID or
// ELLIPSOID, semi-major axis and inverse flattening); nothing when it names none.
struct EllipsoidRadius {
  std::string name;
  double radius = 0.0;
};
std::optional<EllipsoidRadius> MeanRadiusOfWkt(const std::string& wkt);

}  // namespace palvick
