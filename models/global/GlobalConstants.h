// The constants of the global operators, in one place.
#pragma once

#include <numbers>

namespace palvick::global {

// Newton's constant of gravitation, m3 kg-1 s-2 (CODATA 2018), as on the plane.
inline constexpr double kGravitationalConstant = 6.6743e-11;
inline constexpr double kKilogramsPerCubicMetre = 1000.0;  // per g/cm3
inline constexpr double kMilligalPerMetrePerSecondSquared = 1e5;
// 4 pi G, from a density in g/cm3 and a length in metres to mGal.
inline constexpr double kFourPiGMilligal = 4.0 * std::numbers::pi * kGravitationalConstant *
                                           kKilogramsPerCubicMetre *
                                           kMilligalPerMetrePerSecondSquared;
// The mean radius of the WGS 84 ellipsoid, (2a + b) / 3, m.
inline constexpr double kMeanRadiusWgs84 = 6371008.8;

}  // namespace palvick::global
