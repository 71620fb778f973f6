// Flexure of a thin elastic shell: the load of the rock-equivalent heights bends a shell of
// elastic thickness Te on the mantle, and the root is the load's Airy root filtered degree
// by degree (Turcotte et al. 1981; Banerdt 1986, eq. 4, without tangential loads):
//
//   C_l = 1 / (1 + [Dflex lambda (lambda - 2)^2 / R^4 + E Te (lambda - 2) / R^2]
//                  / ((lambda - 1 + nu) delrho g)),   lambda = l (l + 1),
//
// the second term of the bracket being the shell's membrane stiffness, which the plate
// lacks (at degree 50 and Te 10 km, 0.99158 where the plate keeps 0.99504). Degree 0, the
// mean load, keeps its whole Airy response as the plate's mean does, and degree 1, a shift
// of the shell's centre, is not resisted: C_0 = C_1 = 1. Te = 0 gives the Airy root on every
// node, exactly, without a transform.
//
// The degrees run to the grid's exact degree (rows - 1) / 2; the load beyond it, held up
// by the shell at least to 1 - C_lmax, is left out of the root (told as beyondResponse).
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "platform/Messages.h"
#include "spectral/sphere/SphericalTransform.h"

namespace palvick::global {

struct ShellSettings {
  double te = 0.0;               // elastic thickness, m
  double young = 7.0e10;         // Pa
  double poisson = 0.25;
  double gravity = 9.806199203;  // m/s2
  double rho = 2.67;             // load (the crust), g/cm3
  double delrho = 0.34;          // restoring contrast, g/cm3
  double radius = 6371008.8;     // m
  int lmax = -1;                 // -1: the grid's exact degree
  int threads = 0;
};

// C_l of the settings. Throws std::invalid_argument for settings out of range.
double ShellResponse(int l, const ShellSettings& settings);

struct ShellRoot {
  std::vector<double> root;  // m, positive down; NaN where the load is
  int lmax = 0;
  // C of lmax + 1: the share of its Airy root the load beyond lmax, left out, would have
  // had (0 for Te 0, where nothing is left out).
  double beyondResponse = 0.0;
};

// The root of the loads ret (m, grid.Nodes() values). nullopt when cancelled. Blank loads
// are taken at the mean load for the transform and give blank roots.
std::optional<ShellRoot> ShellFlexuralRoot(const spectral::sphere::SphereGrid& grid,
                                           std::span<const double> ret,
                                           const ShellSettings& settings, IMessages& messages);

}  // namespace palvick::global
