/*
 * Decides between plane and sphere: a projected grid settles it first, then an explicit geometry,
 * and only the automatic choice looks at the window's extent.
 */
#include "runs/global/GlobalRun.h"

#include <stdexcept>

namespace palvick::runs::global {

bool ComputesOnSphere(Geometry geometry, const palvick::global::DegreeWindow& grid, bool projected) {
  if (projected) {
    if (geometry == Geometry::kSphere) {
      throw std::invalid_argument("a projected grid is computed on the plane only");
    }
    return false;
  }
  if (geometry != Geometry::kAuto) {
    return geometry == Geometry::kSphere;
  }
  return palvick::global::BeyondFlatPlate(grid);
}

}  // namespace palvick::runs::global
