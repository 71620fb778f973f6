/*
 * Gives the isostatic correction at scattered stations in one of two ways: a direct sum over the
 * layer's columns, or interpolation in a stack of series grids. StationCorrections checks the
 * layer and the settings before either path starts. The series path finds the range of the
 * stations' elevations, runs one whole series per level across it, then blends bicubic readings of
 * neighbouring levels for each station. Results keep the stations' order, and a cancel on either
 * path gives nullopt.
 */
#include "models/regional/StationGravity.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace palvick::regional {

namespace {

// The limit is inclusive: 2000 stations still go to the prisms, 2001 to the series.
constexpr std::size_t kPrismStationsAtMost = 2000;

// Keys' cubic convolution weights (a = -1/2) of the four nodes around a fraction t in [0, 1).
std::array<double, 4> CubicWeights(double t) {
  // The weights sum to 1. At t = 0 they are 0, 1, 0, 0, so a node gives back its own value; at t =
  // 0.5 they are -0.0625, 0.5625, 0.5625, -0.0625.
  const double t2 = t * t;
  const double t3 = t2 * t;
  return {(-t3 + 2.0 * t2 - t) / 2.0, (3.0 * t3 - 5.0 * t2 + 2.0) / 2.0,
          (-3.0 * t3 + 4.0 * t2 + t) / 2.0, (t3 - t2) / 2.0};
}

// The grid at (x, y) in node units, the nodes beyond the edges taken as the edge's.
double Bicubic(const spectral::PlanarGrid& grid, double x, double y) {
  const double fx = std::floor(x);
  const double fy = std::floor(y);
  const auto wx = CubicWeights(x - fx);
  const auto wy = CubicWeights(y - fy);
  // Clamped as a double, before the cast: index -1 at the first node would not survive conversion
  // to an unsigned type.
  const auto clamp = [](double index, std::size_t n) {
    return static_cast<std::size_t>(std::clamp(index, 0.0, static_cast<double>(n - 1)));
  };
  // A NaN in one of the 16 nodes makes the result NaN even where its weight is 0, since 0 * NaN is
  // NaN.
  double value = 0.0;
  for (int b = 0; b < 4; ++b) {
    const std::size_t j = clamp(fy + b - 1, grid.ny);
    double row = 0.0;
    for (int a = 0; a < 4; ++a) {
      row += wx[a] * grid.At(clamp(fx + a - 1, grid.nx), j);
    }
    value += wy[b] * row;
  }
  return value;
}

std::optional<std::vector<double>> BySeries(const MassLayer& layer,
                                            std::span<const Station> stations,
                                            const StationSettings& settings, IMessages& messages) {
  double lowest = std::numeric_limits<double>::infinity();
  double highest = -lowest;
  for (const Station& station : stations) {
    if (std::isfinite(station.z)) {
      lowest = std::min(lowest, station.z);
      highest = std::max(highest, station.z);
    }
  }
  std::vector<double> corrections(stations.size(), std::numeric_limits<double>::quiet_NaN());
  // The range is still reversed when no station has a finite elevation: all results stay NaN and
  // no series is run.
  if (!(lowest <= highest)) {
    return corrections;
  }
  // The stations' levels come from a user's file: their count is bounded before anything
  // is sized by it (each level is a whole series).
  constexpr double kMostLevels = 1000.0;
  // Rounded up, so that levels are never further apart than levelSpacing: 0 to 1200 m at 500 m
  // gives 3 steps, hence 4 levels 400 m apart.
  const double steps = std::ceil((highest - lowest) / settings.levelSpacing);
  // Negated so that a NaN is refused too. At most 999 steps pass, which makes 1000 levels.
  if (!(steps < kMostLevels)) {
    throw std::invalid_argument("the stations' elevations span " + std::to_string(highest - lowest) +
                                " m: more than " + std::to_string(static_cast<int>(kMostLevels)) +
                                " levels of the series");
  }
  const std::size_t levelCount = highest == lowest ? 1 : static_cast<std::size_t>(steps) + 1;
  const double step =
      levelCount == 1 ? 0.0 : (highest - lowest) / static_cast<double>(levelCount - 1);
  std::vector<double> levels(levelCount);
  std::vector<spectral::PlanarGrid> grids;
  for (std::size_t l = 0; l < levelCount; ++l) {
    levels[l] = lowest + step * static_cast<double>(l);
    SeriesSettings series = settings.series;
    series.observationLevel = levels[l];
    StepMessages stepMessages(messages, l, levelCount);
    std::optional<SeriesCorrection> level = LayerGravityBySeries(layer, series, stepMessages);
    if (!level) {
      return std::nullopt;
    }
    grids.push_back(std::move(level->correction));
  }
  const double lastX = static_cast<double>(layer.nx - 1);
  const double lastY = static_cast<double>(layer.ny - 1);
  for (std::size_t s = 0; s < stations.size(); ++s) {
    const Station& station = stations[s];
    const double x = (station.x - layer.x0) / layer.dx;
    const double y = (station.y - layer.y0) / layer.dy;
    // Stations off the nodes or with a coordinate that is not finite keep the NaN set above; the
    // edge nodes themselves count as inside.
    if (!std::isfinite(station.z) || !(x >= 0.0 && x <= lastX && y >= 0.0 && y <= lastY)) {
      continue;
    }
    // Lagrange through the (up to) four levels around the station's elevation.
    const std::size_t order = std::min<std::size_t>(4, levelCount);
    const double at = step == 0.0 ? 0.0 : (station.z - lowest) / step;
    const auto below = static_cast<std::size_t>(
        std::clamp(std::floor(at), 0.0, static_cast<double>(levelCount - 1)));
    // The window has one level below the station's interval and two above, shifted to stay in the
    // stack. With 6 levels, a station at 3.4 steps uses levels 2 to 5, and one at 0.3 uses 0 to 3.
    const std::size_t first = std::min(below > 0 ? below - 1 : 0, levelCount - order);
    double value = 0.0;
    for (std::size_t a = first; a < first + order; ++a) {
      double weight = 1.0;
      for (std::size_t b = first; b < first + order; ++b) {
        if (b != a) {
          weight *= (station.z - levels[b]) / (levels[a] - levels[b]);
        }
      }
      value += weight * Bicubic(grids[a], x, y);
    }
    corrections[s] = value;
  }
  return corrections;
}

}  // namespace

StationMethod DefaultStationMethod(std::size_t stations) {
  return stations <= kPrismStationsAtMost ? StationMethod::kPrisms : StationMethod::kSeries;
}

std::optional<std::vector<double>> StationCorrections(const MassLayer& layer,
                                                      std::span<const Station> stations,
                                                      const StationSettings& settings,
                                                      IMessages& messages) {
  // BySeries divides by dx and dy and takes 1 from nx and ny, so it relies on this check having
  // passed.
  CheckLayer(layer);
  if (!(settings.levelSpacing > 0.0)) {
    throw std::invalid_argument("the spacing of the series' levels must be positive");
  }
  if (settings.method == StationMethod::kPrisms) {
    return LayerGravityByPrisms(layer, stations, messages);
  }
  return BySeries(layer, stations, settings, messages);
}

}  // namespace palvick::regional
