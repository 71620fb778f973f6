// What the runs on the sphere share, whichever front end drives them: which degree grids
// the geometry `auto` puts on the sphere, and the memory a run on the sphere holds.
#pragma once

#include <cstddef>

#include "models/global/GlobalWindow.h"
#include "models/global/SphericalGravity.h"

namespace palvick::global {

// True for a grid in degrees a flat plate cannot stand for: more than
// spectral::kMaxFlatPlateExtentDegrees along either axis, a pole reached (a node on it, or
// a cell's edge), or the globe. The geometry `auto` takes the sphere exactly for these.
bool BeyondFlatPlate(const DegreeWindow& grid);

// The bytes a run on the sphere holds at once: inputArrays + 1 arrays of the window's
// nodes (its inputs and its result), globeArrays of the globe's (its surfaces, a far
// field), and, when it transforms, the correction's peak (CorrectionBytes), which holds
// its own result.
double SphereRunBytes(std::size_t windowNodes, std::size_t inputArrays,
                      const spectral::sphere::SphereGrid& globe, std::size_t globeArrays,
                      bool transforms, const SphereSeriesSettings& series, bool contrastVaries);

}  // namespace palvick::global
