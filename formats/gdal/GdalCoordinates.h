// Coordinate systems through GDAL and PROJ: the entries of the reader library's table for
// formats/CoordinateSystems.h.
#pragma once

#include <memory>
#include <string>

#include "formats/CoordinateSystems.h"

namespace palvick {

CoordinateSystemComparison CompareGdalCoordinateSystems(const std::string& first,
                                                        const std::string& second);
std::unique_ptr<ICoordinateTransform> MakeGdalCoordinateTransform(const std::string& from,
                                                                  const std::string& to);

}  // namespace palvick
