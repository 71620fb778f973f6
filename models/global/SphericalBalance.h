// The Airy balance of a column on the sphere: the column's load and its root balance in
// the column's cone of solid angle rather than in a prism, so that a root, which lies
// nearer the centre, spreads over less area and must reach deeper than the flat rule's
// (1000 m of land, 2.8 over a 0.5 contrast below 35 km: 5667.92 m where the flat rule
// gives 5600 m).
//
// With a = R the sphere of sea level, the load's mass per solid angle (times 3) stacks the
// column's layers above the crust's normal top a, over the solid surface s = a + h:
//   L = rho [(s - t_sed)^3 - a^3] + rho_sed [s^3 - (s - t_sed)^3]
//       + rho_w [(s + d)^3 - s^3] + rho_ice [(s + d + t_ice)^3 - (s + d)^3],
// (d the water over the node, t_ice on top), and the root r below the normal compensation
// level c = R + depth balances it exactly:
//   delrho [c^3 - (c - r)^3] = L,  r = c (1 - cbrt(1 - L / (delrho c^3))).
// Negative loads (the sea) give anti-roots. Each difference of cubes is taken as
// (b - a)(b^2 + ab + a^2), so nothing cancels.
#pragma once

#include "models/local/AiryModel.h"
#include "models/local/ColumnModel.h"

namespace palvick::global {

// The root of column (m, positive down; negative: an anti-root) under airy (its
// depthComp the normal compensation level, m, negative below sea level; rho, delrho in
// g/cm3) on a sphere of radius (m). Throws std::invalid_argument for a radius or a contrast
// that is not positive, a compensation level at or below the centre, or a load no root
// within the sphere balances.
double SphericalAiryRoot(const Column& column, const AirySettings& airy, const LayerDensities& layers,
                         double radius);

// The column's load L / 3 (mass per solid angle per g/cm3, m^3), as above.
double SphericalColumnLoad(const Column& column, const AirySettings& airy,
                           const LayerDensities& layers, double radius);

}  // namespace palvick::global
