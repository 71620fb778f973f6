// The isostatic correction on the sphere: the vertical pull, at radius
// r = radius + observationHeight over every node of a global grid, of a mass layer
// (SphereLayer.h), in mGal, positive down (negative over mountains, whose roots are a mass
// deficit), by the finite-amplitude expansion of Wieczorek & Phillips (1998, eq. 10).
//
// A column's mass per solid angle between the levels a and b (radii) is
// contrast * (b^3 - a^3) / 3, and the pull of degree l of a field of such masses at
// radius r is 4 pi G (l + 1) / (2l + 1) r^-(l+2) times the degree-l coefficients of the
// field contrast * (b^(l+3) - a^(l+3)) / (l + 3). Each surface that varies is expanded
// about its own mean radius d (h its relief about it) in powers of h:
//   (d + h)^(l+3) - d^(l+3) = d^(l+3) sum_{n=1..l+3} C(l+3, n) (h / d)^n,
// so that degree l of the surface's pull is
//   4 pi G d^2 / r^2 (l + 1) / (2l + 1) (d / r)^l
//       sum_{n=1..N} (contrast h^n)_lm / (d^(n-1) n!) prod_{j=1..n} (l + 4 - j) / (l + 3),
// the series of degree l ending by itself at n = l + 3; the shell between the two mean
// radii, of the contrast's field, is exact. Degree 0 is not summed: it is the layer's
// whole mass, exactly, 4 pi G mean(contrast ((R + upper)^3 - (R + lower)^3) / 3) / r^2
// (a uniform root shell pulls as its mass at the centre: twice the flat slab at the
// surface), whatever the number of terms, and it is told.
//
// The degrees run to the highest one whose analysis the grid's quadrature integrates
// exactly, (rows - 1) / 2 (5 400 at 1'); what lies beyond is attenuated at least by
// (d / r)^(lmax + 1), told as cutoffAttenuation. The powers h^n are formed on the grid's
// nodes as the plane's series forms them, or, with oversample k > 1, on a grid k times
// finer in both directions, where the relief is synthesised to lmax first: then the
// analysis of h^n is exact (nothing aliases) when N lmax + lmax is within the finer
// grid's exact degree, told as powersExact.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "models/global/SphereLayer.h"
#include "platform/Messages.h"

namespace palvick::global {

// The terms the sphere's series takes when they are left to it (terms = kSphereChosenTerms,
// the option's auto): it has no tolerance to choose them by, and takes its one default.
inline constexpr int kSphereChosenTerms = 0;
inline constexpr int kSphereDefaultTerms = 4;

struct SphereSeriesSettings {
  int terms = kSphereDefaultTerms;  // N, 1..10, or kSphereChosenTerms: kSphereDefaultTerms
  double observationHeight = 0.0;  // m above the sphere of radius layer.radius
  int lmax = -1;                   // -1: the grid's exact degree, (rows - 1) / 2
  int oversample = 1;              // 1..8: the powers formed on a grid this much finer
  int threads = 0;                 // of the transforms; 0: every core
};

struct SphereCorrection {
  std::vector<double> correction;  // mGal, the grid's nodes; NaN where the layer is blank
  double degreeZero = 0.0;         // mGal: the pull of the layer's whole mass, in correction
  // A bound on the largest value of the series' last term, mGal: how far the sum may
  // still be from converged.
  double lastTermBound = 0.0;
  int lmax = 0;
  double cutoffAttenuation = 0.0;  // (d / r)^(lmax + 1) of the outermost varying surface
  bool powersExact = false;
};

// The highest degree a correction on grid uses by default.
int CorrectionDegree(const spectral::sphere::SphereGrid& grid);

// nullopt when messages asked to cancel (asked between transforms). Throws
// std::invalid_argument for a layer CheckLayer refuses, terms outside 1..10, oversample
// outside 1..8, an lmax beyond the grid's, or a varying surface whose mean radius is
// above the observation radius (the series diverges there).
std::optional<SphereCorrection> LayerGravityOnSphere(const SphereLayer& layer,
                                                     const SphereSeriesSettings& settings,
                                                     IMessages& messages);

// A station: latitude and longitude in degrees, height in metres above the sphere of sea
// level.
struct Station {
  double lat = 0.0;
  double lon = 0.0;
  double height = 0.0;
};

struct StationCorrection {
  std::vector<double> correction;  // mGal, one a station
  double degreeZero = 0.0;         // mGal, at the series' own radius
  double lastTermBound = 0.0;      // mGal, at the series' own radius
  int lmax = 0;
};

// The same series at stations of their own positions and heights: summed once at
// radius + settings.observationHeight, then carried degree by degree to each station's
// radius (r^-(l+2)) and synthesised there (lmax^2 a station: 0.25 s on one thread at 1', the stations shared
// among the threads). A station on
// a node at the observation height gets the grid's value. Throws as LayerGravityOnSphere,
// and for a station off the sphere or below the mean level of a surface of the layer.
std::optional<StationCorrection> LayerGravityAtStations(const SphereLayer& layer,
                                                        const SphereSeriesSettings& settings,
                                                        std::span<const Station> stations,
                                                        IMessages& messages);

// Bytes the correction of grid holds at its peak besides the layer's own grids (and
// libsharp's working memory, a few rings a thread), for a run to say what it would need.
std::size_t CorrectionBytes(const spectral::sphere::SphereGrid& grid,
                            const SphereSeriesSettings& settings, bool contrastVaries);

}  // namespace palvick::global
