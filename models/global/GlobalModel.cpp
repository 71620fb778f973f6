#include "models/global/GlobalModel.h"

#include "spectral/projection/Projection.h"

namespace palvick::global {

bool BeyondFlatPlate(const DegreeWindow& grid) {
  const bool node = grid.registration == spectral::sphere::Registration::kNode;
  const double lonSpan = grid.dlon * static_cast<double>(node ? grid.nx - 1 : grid.nx);
  const double latSpan = grid.dlat * static_cast<double>(node ? grid.ny - 1 : grid.ny);
  const double south = node ? grid.lat0 : grid.lat0 - grid.dlat / 2.0;
  const double north = south + latSpan;
  constexpr double limit = spectral::kMaxFlatPlateExtentDegrees;
  return lonSpan > limit || latSpan > limit || south <= -90.0 || north >= 90.0;
}

double SphereRunBytes(std::size_t windowNodes, std::size_t inputArrays,
                      const spectral::sphere::SphereGrid& globe, std::size_t globeArrays,
                      bool transforms, const SphereSeriesSettings& series, bool contrastVaries) {
  return 8.0 * static_cast<double>(windowNodes * (inputArrays + 1) + globe.Nodes() * globeArrays) +
         (transforms ? static_cast<double>(CorrectionBytes(globe, series, contrastVaries)) : 0.0);
}

}  // namespace palvick::global
