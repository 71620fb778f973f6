/*
 * Bends a thin elastic shell under a load on a global grid by filtering the load's Airy root
 * degree by degree. ShellFlexuralRoot scales the load, takes it to coefficients, multiplies them
 * by ShellResponse of their degree and transforms back. Until the end the result keeps the
 * unfiltered root, whose NaNs mark the blank nodes.
 */
#include "models/global/ShellFlexure.h"

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

#include "models/global/GlobalConstants.h"
#include "models/global/NodeLoops.h"
#include "models/global/SphericalGravity.h"
#include "models/regional/Flexure.h"

namespace palvick::global {

namespace {

void CheckSettings(const ShellSettings& s) {
  regional::CheckPlate(s.te, s.young, s.poisson, s.gravity, s.rho, s.delrho);
  if (!(s.radius > 0.0) || !std::isfinite(s.radius)) {
    throw std::invalid_argument("the radius of the sphere must be positive");
  }
}

}  // namespace

double ShellResponse(int l, const ShellSettings& s) {
  CheckSettings(s);
  // At degree 1 lambda - 2 is 0 and the formula would give 1 anyway. At degree 0 its membrane and
  // buoyancy terms are both negative, so the mean load would wrongly lose part of its root.
  if (l <= 1) {
    return 1.0;
  }
  const double lambda = static_cast<double>(l) * (l + 1.0);
  const double rigidity = s.young * s.te * s.te * s.te / (12.0 * (1.0 - s.poisson * s.poisson));
  const double r2 = s.radius * s.radius;
  const double bending = rigidity * lambda * (lambda - 2.0) * (lambda - 2.0) / (r2 * r2);
  const double membrane = s.young * s.te * (lambda - 2.0) / r2;
  const double buoyancy = (lambda - 1.0 + s.poisson) * s.delrho * kKilogramsPerCubicMetre * s.gravity;
  return 1.0 / (1.0 + (bending + membrane) / buoyancy);
}

std::optional<ShellRoot> ShellFlexuralRoot(const spectral::sphere::SphereGrid& grid,
                                           std::span<const double> ret,
                                           const ShellSettings& settings, IMessages& messages) {
  CheckSettings(settings);
  spectral::sphere::CheckSphereGrid(grid);
  if (ret.size() != grid.Nodes()) {
    throw std::invalid_argument("the load has another size than the grid");
  }
  ShellRoot result;
  // With 2.67 over 0.34, 1000 m of load have an Airy root of about 7853 m.
  const double airy = settings.rho / settings.delrho;
  result.root.resize(ret.size());
  for (std::size_t k = 0; k < ret.size(); ++k) {
    result.root[k] = airy * ret[k];
  }
  result.lmax = settings.lmax >= 0 ? settings.lmax : CorrectionDegree(grid);
  if (settings.te == 0.0) {
    // The Airy root of the whole load: nothing is left out.
    return result;
  }
  result.beyondResponse = ShellResponse(result.lmax + 1, settings);
  const auto transform =
      spectral::sphere::MakeSphericalTransform(grid, result.lmax, settings.threads);
  // The mean load where it is blank, so that a blank node holds no anomaly.
  double mean = 0.0;
  double area = 0.0;
  for (std::size_t j = 0; j < grid.ny; ++j) {
    // Sums the ring's columns only, as the repeated last column would count one longitude twice.
    for (std::size_t i = 0; i < grid.RingColumns(); ++i) {
      const double value = result.root[j * grid.nx + i];
      if (!std::isnan(value)) {
        mean += transform->NodeWeight(j) * value;
        area += transform->NodeWeight(j);
      }
    }
  }
  // A load blank everywhere has no area, and its mean is taken as 0.
  mean = area > 0.0 ? mean / area : 0.0;
  std::vector<double> map(result.root);
  for (double& value : map) {
    if (std::isnan(value)) {
      value = mean;
    }
  }
  if (messages.CancelRequested()) {
    return std::nullopt;
  }
  spectral::sphere::Coefficients field;
  transform->Analysis(map, field);
  // Computed once a degree, because all orders of a degree share one response.
  std::vector<double> response(static_cast<std::size_t>(result.lmax) + 1);
  for (int l = 0; l <= result.lmax; ++l) {
    response[static_cast<std::size_t>(l)] = ShellResponse(l, settings);
  }
  field.ForEach([&](int l, std::complex<double>& value) { value *= response[static_cast<std::size_t>(l)]; });
  if (messages.CancelRequested()) {
    return std::nullopt;
  }
  transform->Synthesis(field, map);
  // The synthesis gives values at blank nodes too, so they are blanked again here. Each row writes
  // its own nodes only, so the threads do not meet.
  ForEachRow(grid.ny, settings.threads, [&](std::size_t j) {
    for (std::size_t k = j * grid.nx; k < (j + 1) * grid.nx; ++k) {
      result.root[k] = std::isnan(result.root[k]) ? std::numeric_limits<double>::quiet_NaN() : map[k];
    }
  });
  return result;
}

}  // namespace palvick::global
