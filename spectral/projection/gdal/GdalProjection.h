// The projection of degree grids onto a local plane and back, through GDAL and PROJ: the
// GDAL side of spectral/projection/Projection.h, in a library of its own that the spectral module
// loads when a grid is first projected and never links.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "spectral/projection/Projection.h"

namespace palvick::spectral {

// What this library offers spectral/projection/Projection.cpp. Both entries take a grid that
// FitsFlatPlate accepted.
struct GdalProjections {
  std::optional<ProjectedGrid> (*toPlane)(const DegreeGrid& degrees, std::span<const double> values,
                                          LocalProjection projection, IMessages& messages,
                                          std::uint64_t budgetBytes);
  bool (*toDegrees)(const PlanarGrid& planar, const LocalPlane& plane, std::span<double> values,
                    IMessages& messages);
};
inline constexpr const char* kGdalProjectionLibrary = "libpalvick_gdal_projection.so";
inline constexpr const char* kGdalProjectionsEntry = "palvick_gdal_projections";

}  // namespace palvick::spectral

// The entry: the address of a palvick::spectral::GdalProjections.
extern "C" const void* palvick_gdal_projections();
