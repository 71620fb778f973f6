// The constants of the gravity operators, in one place.
#pragma once

namespace palvick::regional {

// Newton's constant of gravitation, m3 kg-1 s-2 (CODATA 2018).
inline constexpr double kGravitationalConstant = 6.6743e-11;

// Densities are given in g/cm3; the formulas want kg/m3.
inline constexpr double kKilogramsPerCubicMetre = 1000.0;

// Accelerations are told in mGal: 1 mGal = 1e-5 m/s2.
inline constexpr double kMilligalPerMetrePerSecondSquared = 1e5;

}  // namespace palvick::regional
