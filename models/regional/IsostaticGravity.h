// The isostatic correction on a grid by Parker's (1973) series: the vertical pull, at an
// observation level, of a mass layer (MassLayer.h), in mGal, positive down: negative over
// mountains (their roots are a mass deficit), positive over oceans (anti-roots).
//
// A surface of the layer that varies is expanded about a level m (its depth d below the
// observation level z0 = level_obs - m), with r = level - m its height above that level:
//   the pull of the masses between a base level b and the surface is
//   2 pi G e^(-|k| d) sum over n = 1..N of |k|^(n-1) / n! F[rho (r^n - (b - m)^n)],
// and the layer is the difference of its upper and lower surfaces' pulls from one common
// base, the flat parts between levels summed in closed form. At k = 0 only the n = 1
// terms and the flat parts remain, and together they are the layer's whole mass: the slab
// term is exact, whatever the number of terms, the depth or the contrast (a uniform
// 1000 m plateau, 2.67 g/cm3, gives -111.969 mGal at any compensation depth).
//
// One expansion about a surface's mean converges only while the surface stays well within
// its depth of that mean (the terms grow as (|r| / d)^n): an island of 4 km rising from
// 5 km of sea over a root 50 km down breaks it. Then the layer is cut into horizontal
// slices, the surface clamped into each, each slice expanded about its own middle level,
// thin slices near the observation level and thicker ones below, so that each slice's
// relief stays well inside its depth; the slices' pulls sum exactly to the layer's. The
// slices are chosen so that an estimate of their last terms stays within the tolerance;
// the bound of the last terms (below) is then checked against it, and the slices refined
// while it is not met. A relief no slicing reaches within a bounded number of slices is
// refused (SeriesNotConverged), never returned.
//
// The terms of each expansion are given (N each), or chosen: more terms let a slice be
// thicker, and the count of terms with the fewest transforms (slices times terms) within
// the estimate is taken; each slice then takes a term or two more where its own bound is
// not met yet, and a gentle relief's one expansion stops at the first term that meets it.
//
// The grid is taken as a window on a world that goes on at the mean level of each surface
// (and the mean contrast) for a margin of a given multiple of the deepest mean depth beyond
// each edge, then repeats (padding kMean); or as one period of a periodic world, at its own
// size (padding kNone). Results are trusted where the world beyond the window does not
// differ from that much within a few compensation depths of the station.
// Everything is in double precision; the memory used in memory is about 16 bytes per node
// of the padded grid (the transform and the sum of the terms), besides the layer's grids
// and the result.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "models/regional/MassLayer.h"
#include "platform/Messages.h"
#include "spectral/Padding.h"
#include "spectral/PlanarGrid.h"
#include "spectral/SpectralWorkspace.h"

namespace palvick::regional {

// The most terms a run may ask of the series.
inline constexpr int kMostSeriesTerms = 10;
// terms = kChosenSeriesTerms: the series chooses the terms of its expansions (and the slices
// with them) that reach the tolerance in the fewest transforms, from 1 to
// kMostChosenSeriesTerms; with an infinite tolerance, which chooses nothing,
// kUnchosenSeriesTerms. The chosen may go beyond the most a run asks: within a slice the
// relief stays well inside its depth, the terms fall as (relief / depth)^N, and the powers
// (heights of at most 1000 km to the 16th, wavenumbers of at most pi per node's spacing
// to the 15th) stay far from the limits of a double; on a 4096 x 4096 relief of 1 km
// nodes 2 slices of 12 terms do what 3 of 10 do.
inline constexpr int kChosenSeriesTerms = 0;
inline constexpr int kUnchosenSeriesTerms = 4;
inline constexpr int kMostChosenSeriesTerms = 16;

// The bound the last terms of the series must reach, mGal, unless an operator says
// otherwise: the one default of the correction's tolerance.
inline constexpr double kDefaultSeriesToleranceMilligal = 0.01;
// The most slices the series cuts a layer into before it gives up on a relief.
inline constexpr std::size_t kMostSeriesSlices = 96;
// Levels farther than this from sea level, m, are refused: no plane model holds them, and
// the transform size they would ask for has no bound.
inline constexpr double kFarthestSeriesLevel = 1.0e6;

// The paddings the series takes: the margin of mean values, or the grid as one period.
inline constexpr bool SeriesTakesPadding(spectral::Padding padding) {
  return padding == spectral::Padding::kMean || padding == spectral::Padding::kNone;
}

struct SeriesSettings {
  int terms = kChosenSeriesTerms;  // N per expansion, 1..kMostSeriesTerms, or chosen
  double observationLevel = 0.0;  // m, positive up (0: sea level)
  // Width of the margin of mean values beyond each edge of the grid, in multiples of the
  // deepest mean depth of the layer's surfaces below the observation level; 0 takes the
  // grid itself, at a fast transform size, as one period of a periodic world.
  double marginDepths = 10.0;
  // The bound the last terms must reach, mGal (positive; infinity: one expansion about the
  // means, as many terms as asked, whatever it gives, for the study of the series itself).
  double tolerance = kDefaultSeriesToleranceMilligal;
  // kMean: the margin of mean values above; kNone: the grid at its own size as one period
  // of a periodic model. The other modes are refused.
  spectral::Padding padding = spectral::Padding::kMean;
};

// How a sum was made: the bound on its last terms and the expansions it took.
struct SeriesSummary {
  // A bound on the largest value of the last terms of the series, summed over the
  // slices, mGal: how far the sum may still be from converged.
  double lastTermBound = 0.0;
  std::size_t slices = 1;  // 1: one expansion about the surfaces' means
  std::size_t attempts = 1;  // the plans tried before the bound was met
  // The terms of the expansions, the most any one took (a chosen one expansion stops each
  // surface's terms once its bound is met: fewestTerms is the least of them).
  int terms = kUnchosenSeriesTerms;
  int fewestTerms = kUnchosenSeriesTerms;
};

struct SeriesCorrection {
  spectral::PlanarGrid correction;  // mGal, the layer's nodes; blank where the layer is
  double lastTermBound = 0.0;       // as SeriesSummary's
  std::size_t slices = 1;
  int terms = kUnchosenSeriesTerms;  // as SeriesSummary's
};

// What a run tells of a sum: the method (one expansion, or slices, of how many terms, and
// whether they were chosen), the last terms' bound and the tolerance it met.
std::string SeriesNote(const SeriesSummary& summary, const SeriesSettings& settings);

// Pratt's masses reach up to the topography, whose top (m) the series sums their pull
// from above: the observation level raised to it, and the note that says so; nothing
// when the level is above the masses already.
std::optional<std::string> RaiseAboveTheMasses(double top, SeriesSettings& settings);

// The margin, in depths, of a run of the series over a whole layer: settings.marginDepths,
// but at most one grid's width in depths of the normal level's (m, positive up) below
// the observation level, as for flexure: a wider one adds nodes, not accuracy.
double SeriesMarginOver(const MassLayer& layer, const SeriesSettings& settings, double normalLevel);

// Thrown when no slicing within kMostSeriesSlices brings the last terms within the
// tolerance: the sum cannot be vouched for.
class SeriesNotConverged : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws std::invalid_argument when the series cannot be summed for layer (of means
// MeansOf(layer)) at settings: terms neither chosen nor 1..10, a negative margin, a tolerance that
// is not positive, a padding other than kMean and kNone, a level beyond
// kFarthestSeriesLevel, or an observation level below the top of the masses (the series
// sums their pull from above them only). The first thing every entry point does, before
// any size is computed.
void CheckSeriesSettings(const MassLayer& layer, const LayerMeans& means,
                         const SeriesSettings& settings);

// nullopt when messages asked to cancel (asked between transforms). Throws
// std::invalid_argument for a layer CheckLayer refuses or settings CheckSeriesSettings
// refuses, SeriesNotConverged for a relief the tolerance cannot be reached on. The
// transforms run in memory unless room sends them out of core
// (spectral/SpectralWorkspace.h), with the same result; they need an accumulator.
std::optional<SeriesCorrection> LayerGravityBySeries(const MassLayer& layer,
                                                     const SeriesSettings& settings,
                                                     IMessages& messages,
                                                     const spectral::TransformRoom& room = {});

// The same into correction, a node store of the layer's nodes (in memory or in scratch)
// written row by row in the last pass; it may be the store of one of the layer's
// surfaces, each of whose rows is read before its correction is written. means:
// MeansOf(layer), which a caller has made already. The correction is written only once
// the tolerance is met. nullopt when cancelled.
std::optional<SeriesSummary> LayerGravityInto(const MassLayer& layer, const LayerMeans& means,
                                       const SeriesSettings& settings, IMessages& messages,
                                       const spectral::TransformRoom& room,
                                       spectral::NodeStore& correction);

// The padded size (columns, rows) the series' transforms of layer, of means
// MeansOf(layer), run on.
std::pair<std::size_t, std::size_t> SeriesTransformSize(const MassLayer& layer,
                                                        const LayerMeans& means,
                                                        const SeriesSettings& settings);

}  // namespace palvick::regional
