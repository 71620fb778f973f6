/*
 * Weighs a column in a cone of solid angle and finds the root that carries it. SphericalAiryRoot
 * checks the radius, the contrast and the compensation level, takes the load from
 * SphericalColumnLoad, which checks nothing itself, and solves the cubic balance in closed form.
 */
#include "models/global/SphericalBalance.h"

#include <cmath>
#include <stdexcept>

namespace palvick::global {

namespace {

// (b^3 - a^3) / 3 without the cancellation of the cubes.
double CubeDifference(double b, double a) { return (b - a) * (b * b + a * b + a * a) / 3.0; }

}  // namespace

double SphericalColumnLoad(const Column& column, const AirySettings& airy,
                           const LayerDensities& layers, double radius) {
  const double a = radius;
  const double solid = radius + column.h;
  // Sediments are part of h and count down from the solid surface; water and ice stack up from it.
  // With h = -4000 and 4000 of water, waterTop is back at sea level.
  const double crustTop = solid - column.sediments;
  const double waterTop = solid + column.water;
  double load = airy.rho * CubeDifference(crustTop, a);
  if (column.sediments != 0.0) {
    load += layers.sediments * CubeDifference(solid, crustTop);
  }
  if (column.water != 0.0) {
    load += layers.water * CubeDifference(waterTop, solid);
  }
  if (column.ice != 0.0) {
    load += layers.ice * CubeDifference(waterTop + column.ice, waterTop);
  }
  return load;
}

double SphericalAiryRoot(const Column& column, const AirySettings& airy, const LayerDensities& layers,
                         double radius) {
  if (!(radius > 0.0) || !std::isfinite(radius)) {
    throw std::invalid_argument("the radius of the sphere must be positive");
  }
  const double delrho = std::abs(airy.delrho);
  if (!(delrho > 0.0)) {
    throw std::invalid_argument("the density contrast must not be 0");
  }
  const double c = radius + airy.depthComp;
  if (!(c > 0.0)) {
    throw std::invalid_argument("the compensation level must lie above the centre of the sphere");
  }
  const double load = SphericalColumnLoad(column, airy, layers, radius);
  // c^3 - (c - r)^3 = 3 L / delrho, as a share q of c^3.
  const double q = 3.0 * load / (delrho * c * c * c);
  if (!(q < 1.0)) {
    throw std::invalid_argument("no root within the sphere balances the column's load");
  }
  // This is c (1 - cbrt(1 - q)) without subtracting nearly equal numbers: c = 6336008.8 and q =
  // 0.002681 give about 5668 m.
  return -c * std::expm1(std::log1p(-q) / 3.0);
}

}  // namespace palvick::global
