// The isostatic correction on a grid by Parker's (1973) series: the vertical pull, at an
// observation level, of a mass layer (MassLayer.h), in mGal, positive down: negative over
// mountains (their roots are a mass deficit), positive over oceans (anti-roots).
//
// Each surface of the layer that varies is expanded about its own mean level z (its depth
// below the observation level z0 = level_obs - mean), with r = level - mean the height of
// the surface above its mean:
//   dg(k) = 2 pi G { +e^(-|k| z0u) S_upper(k) - e^(-|k| z0l) S_lower(k)
//                    + F[rho] (e^(-|k| z0u) - e^(-|k| z0l)) / |k| },
//   S(k)  = sum over n = 1..N of |k|^(n-1) / n! F[rho r^n],
// the last line being the flat layer between the two mean levels. At k = 0 only the n = 1
// terms and the flat layer remain, and together they are the layer's whole mass: the slab
// term is exact, whatever the number of terms, the depth or the contrast (a uniform
// 1000 m plateau, 2.67 g/cm3, gives -111.969 mGal at any compensation depth).
//
// The grid is taken as a window on a world that goes on at the mean level of each surface
// (and the mean contrast) for a margin of a given multiple of the deepest mean depth beyond
// each edge, then repeats; results are trusted where the world beyond the window does not
// differ from that much within a few compensation depths of the station.
// Everything is in double precision; the memory used in memory is about 16 bytes per node
// of the padded grid (the transform and the sum of the terms), besides the layer's grids
// and the result.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>

#include "models/regional/MassLayer.h"
#include "platform/Messages.h"
#include "spectral/PlanarGrid.h"
#include "spectral/SpectralWorkspace.h"

namespace palvick::regional {

// The most terms a run may ask of the series.
inline constexpr int kMostSeriesTerms = 10;

struct SeriesSettings {
  int terms = 4;                  // N, 1..kMostSeriesTerms
  double observationLevel = 0.0;  // m, positive up (0: sea level)
  // Width of the margin of mean values beyond each edge of the grid, in multiples of the
  // deepest mean depth of the layer's surfaces below the observation level; 0 takes the
  // grid itself as one period of a periodic world.
  double marginDepths = 10.0;
};

struct SeriesCorrection {
  spectral::PlanarGrid correction;  // mGal, the layer's nodes; blank where the layer is
  // A bound on the largest value of the last term of the series, mGal: how far the sum
  // may still be from converged.
  double lastTermBound = 0.0;
};

// The margin, in depths, of a run of the series over a whole layer: settings.marginDepths,
// but at most one grid's width in depths of the normal level's (m, positive up) below
// the observation level, as for flexure: a wider one adds nodes, not accuracy.
double SeriesMarginOver(const MassLayer& layer, const SeriesSettings& settings, double normalLevel);

// nullopt when messages asked to cancel (asked between transforms). Throws
// std::invalid_argument for a layer CheckLayer refuses, terms outside 1..10, or a surface
// whose mean level is above the observation level (the series diverges there). The
// transforms run in memory unless room sends them out of core
// (spectral/SpectralWorkspace.h), with the same result; they need an accumulator.
std::optional<SeriesCorrection> LayerGravityBySeries(const MassLayer& layer,
                                                     const SeriesSettings& settings,
                                                     IMessages& messages,
                                                     const spectral::TransformRoom& room = {});

// The same into correction, a node store of the layer's nodes (in memory or in scratch)
// written row by row in the last pass; it may be the store of one of the layer's
// surfaces, each of whose rows is read before its correction is written. means:
// MeansOf(layer), which a caller has made already. The bound on the last term, or
// nullopt when cancelled.
std::optional<double> LayerGravityInto(const MassLayer& layer, const LayerMeans& means,
                                       const SeriesSettings& settings, IMessages& messages,
                                       const spectral::TransformRoom& room,
                                       spectral::NodeStore& correction);

// The padded size (columns, rows) the series' transforms of layer, of means
// MeansOf(layer), run on.
std::pair<std::size_t, std::size_t> SeriesTransformSize(const MassLayer& layer,
                                                        const LayerMeans& means,
                                                        const SeriesSettings& settings);

}  // namespace palvick::regional
