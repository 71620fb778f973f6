// Global grids made by the tests from a formula, in both registrations, and the exact pull
// of a spherical cap of mass on its axis, the closed form the caps are checked against.
#pragma once

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

#include "spectral/sphere/SphericalTransform.h"

namespace palvick::global::testing {

using spectral::sphere::Registration;
using spectral::sphere::SphereGrid;

constexpr double kPi = std::numbers::pi;
constexpr double kRadians = kPi / 180.0;

// The globe at spacing degrees, node-registered -180 .. 180 with the seam and the poles,
// or pixel-registered 0 .. 360.
inline SphereGrid Globe(double spacing, Registration registration) {
  const auto columns = static_cast<std::size_t>(std::llround(360.0 / spacing));
  const auto rows = static_cast<std::size_t>(std::llround(180.0 / spacing));
  if (registration == Registration::kNode) {
    return {columns + 1, rows + 1, registration, -180.0};
  }
  return {columns, rows, registration, 0.0};
}

// f(lat, lon), degrees, at every node.
template <typename F>
std::vector<double> Fill(const SphereGrid& grid, F f) {
  std::vector<double> values(grid.Nodes());
  for (std::size_t j = 0; j < grid.ny; ++j) {
    for (std::size_t i = 0; i < grid.nx; ++i) {
      values[j * grid.nx + i] = f(grid.Lat(j), grid.Lon(i));
    }
  }
  return values;
}

// The angle, radians, between (lat, lon) and (lat0, lon0), degrees.
inline double AngularDistance(double lat, double lon, double lat0, double lon0) {
  const double c = std::sin(lat * kRadians) * std::sin(lat0 * kRadians) +
                   std::cos(lat * kRadians) * std::cos(lat0 * kRadians) * std::cos((lon - lon0) * kRadians);
  return std::acos(std::fmax(-1.0, std::fmin(1.0, c)));
}

// 1 inside a cap of half-angle alpha (radians) about the axis, 0 outside, and a ramp of one
// spacing (degrees) across the edge, so that the sampled cap holds the cap's area.
inline double CapShare(double distance, double alpha, double spacing) {
  return std::fmax(0.0, std::fmin(1.0, 0.5 + (alpha - distance) / (spacing * kRadians)));
}

// The pull (mGal, positive down) on the axis at radius r of a cap of half-angle alpha of
// mass of contrast (g/cm3) between the radii a < b: over the shells of the cap, by
// Gauss-Legendre in radius, each shell's pull in closed form.
inline double CapPull(double alpha, double a, double b, double contrast, double r) {
  constexpr double G = 6.6743e-11;
  // 48-point Gauss-Legendre on [-1, 1], from the three-term recurrence by Newton.
  constexpr int points = 48;
  double sum = 0.0;
  for (int k = 1; k <= points; ++k) {
    double x = std::cos(kPi * (k - 0.25) / (points + 0.5));
    double derivative = 0.0;
    for (int iteration = 0; iteration < 100; ++iteration) {
      double p0 = 1.0;
      double p1 = x;
      for (int n = 2; n <= points; ++n) {
        const double p2 = ((2.0 * n - 1.0) * x * p1 - (n - 1.0) * p0) / n;
        p0 = p1;
        p1 = p2;
      }
      derivative = points * (x * p1 - p0) / (x * x - 1.0);
      const double step = p1 / derivative;
      x -= step;
      if (std::abs(step) < 1e-16) {
        break;
      }
    }
    const double weight = 2.0 / ((1.0 - x * x) * derivative * derivative);
    const double s = 0.5 * (b - a) * x + 0.5 * (b + a);
    // The integral over u = cos(theta) of (r - s u) / (r^2 + s^2 - 2 r s u)^(3/2).
    const auto antiderivative = [&](double u) {
      const double d = std::sqrt(r * r + s * s - 2.0 * r * s * u);
      return -d / (2.0 * r * r * s) + (r * r - s * s) / (2.0 * r * r * s * d);
    };
    sum += weight * 0.5 * (b - a) * s * s * (antiderivative(1.0) - antiderivative(std::cos(alpha)));
  }
  return G * contrast * 1000.0 * 2.0 * kPi * sum * 1e5;
}

}  // namespace palvick::global::testing
