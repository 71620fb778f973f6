// The coordinate systems of grids read together: compared, and one system's coordinates
// taken into another's, through GDAL and PROJ in the reader library (loaded when first
// needed; formats/GdalModule.h). A grid of a format that names no system is taken to be in
// the system of the grid it is read with.
#pragma once

#include <memory>
#include <span>
#include <string>

namespace palvick {

struct CoordinateSystemComparison {
  enum class Match { kSame, kDifferent, kUnknown };
  Match match = Match::kSame;
  // The systems' names ("WGS 84 / UTM zone 33N"), for a refusal; empty for kSame.
  std::string firstName;
  std::string secondName;
};

// first and second as a grid's geometry holds them (WKT; empty when a format names none).
// kUnknown when one of them cannot be read, or GDAL cannot be loaded.
CoordinateSystemComparison CompareCoordinateSystems(const std::string& first,
                                                    const std::string& second);

// Takes points from one coordinate system into another, in place.
class ICoordinateTransform {
 public:
  virtual ~ICoordinateTransform() = default;
  // x and y of as many points; a point PROJ cannot take gets NaN in both.
  virtual void Transform(std::span<double> x, std::span<double> y) const = 0;
};

// From the system from into to (both WKT); null when PROJ has no way between them or
// GDAL cannot be loaded.
std::unique_ptr<ICoordinateTransform> MakeCoordinateTransform(const std::string& from,
                                                              const std::string& to);

}  // namespace palvick
