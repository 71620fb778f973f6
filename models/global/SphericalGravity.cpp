/*
 * Expands the pull of a layer in spherical harmonics and evaluates it on the layer's own grid or
 * at single stations. SumSeries does the shared work: it checks the input, puts blank columns at
 * the means, sums the weighted coefficients of each varying surface's powers and of the shell
 * between the means, and returns them with the transform that can synthesise them. Degree 0
 * travels apart as degreeZero, so both public functions add it after synthesis. A cancelled run
 * comes back as nullopt, a layer of blank columns only as NaN.
 */
#include "models/global/SphericalGravity.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

#include "models/global/GlobalConstants.h"
#include "models/global/NodeLoops.h"

namespace palvick::global {

namespace {

using spectral::sphere::Coefficients;
using spectral::sphere::Registration;
using spectral::sphere::SphereGrid;
using spectral::sphere::SphericalTransform;

SphereGrid Finer(const SphereGrid& grid, int factor) {
  const auto k = static_cast<std::size_t>(factor);
  SphereGrid finer = grid;
  // Node registration has nodes on both ends, so the intervals are multiplied and not the nodes:
  // 181 rows at factor 2 become 361, where 180 rows of the other registration become 360.
  if (grid.registration == Registration::kNode) {
    finer.nx = k * (grid.nx - 1) + 1;
    finer.ny = k * (grid.ny - 1) + 1;
  } else {
    finer.nx = k * grid.nx;
    finer.ny = k * grid.ny;
  }
  return finer;
}

// One surface to expand about its mean. The level points into the caller's layer, so an entry is
// good only while that layer lives.
struct VaryingSurface {
  const NodeValues* level;
  double mean;    // level, m
  double radius;  // of the mean, m
  double sign;    // +1 for the upper surface, -1 for the lower
};

// prod_{j=1..n} (l + 4 - j) / ((l + 3) n!): C(l + 3, n) / (l + 3).
double SeriesFactor(int l, int n) {
  // Multiplying and dividing in turn avoids factorials: l = 1, n = 2 gives 1/4 * 4/1 * 3/2 = 1.5,
  // which is C(4, 2) / 4. For n > l + 3 the factor at j = l + 4 is exactly 0, which ends the
  // degree's series.
  double value = 1.0 / (l + 3.0);
  for (int j = 1; j <= n; ++j) {
    value *= (l + 4.0 - j) / j;
  }
  return value;
}

}  // namespace

int CorrectionDegree(const SphereGrid& grid) {
  // The division rounds down: 181 rows give 90, 180 rows give 89.
  return std::min(spectral::sphere::HighestDegree(grid), static_cast<int>((grid.ny - 1) / 2));
}

// Counts the buffers SumSeries and the synthesis allocate, so a map added there must be added
// here. With oversampling and a varying contrast it is two maps of the grid (result, coarse) and
// four of the finer one (power, relief, contrastField, map); the two coefficient sets are
// accumulated and pass.
std::size_t CorrectionBytes(const SphereGrid& grid, const SphereSeriesSettings& settings,
                            bool contrastVaries) {
  const int lmax = settings.lmax >= 0 ? settings.lmax : CorrectionDegree(grid);
  const bool finer = settings.oversample > 1;
  const SphereGrid power = Finer(grid, std::max(1, settings.oversample));
  // The powers, on the finer grid the relief, where the contrast varies its field and the
  // product; the result and, on the finer grid, a field of the grid's own.
  const std::size_t powerMaps = 1 + (finer ? 1 : 0) + (contrastVaries ? 2 : 0);
  const std::size_t gridMaps = 1 + (finer ? 1 : 0);
  return (gridMaps * grid.Nodes() + powerMaps * power.Nodes()) * sizeof(double) +
         2 * spectral::sphere::CoefficientBytes(lmax);
}

namespace {

// The series summed to its coefficients at the observation radius r, before synthesis.
struct SummedSeries {
  SphereCorrection result;  // all but the correction's values
  Coefficients accumulated;  // degree 0 left out
  // Handed on because the callers synthesise after SumSeries has returned; it is the one of the
  // layer's own grid, not the finer one.
  std::unique_ptr<SphericalTransform> transform;
  double r = 0.0;
  double highestMean = 0.0;  // the largest mean radius that bounds the stations from below
  bool empty = false;        // every column blank
};

std::optional<SummedSeries> SumSeries(const SphereLayer& layer, const SphereSeriesSettings& asked,
                                      IMessages& messages) {
  // Has to come first: everything below indexes the layer's values by node.
  CheckLayer(layer);
  SphereSeriesSettings settings = asked;
  if (settings.terms == kSphereChosenTerms) {
    settings.terms = kSphereDefaultTerms;
  }
  if (settings.terms < 1 || settings.terms > 10) {
    throw std::invalid_argument("the number of terms of the series must be 1 to 10");
  }
  if (settings.oversample < 1 || settings.oversample > 8) {
    throw std::invalid_argument("the oversampling of the powers must be 1 to 8");
  }
  const SphereGrid& grid = layer.grid;
  const int lmax = settings.lmax >= 0 ? settings.lmax : CorrectionDegree(grid);
  if (lmax > spectral::sphere::HighestDegree(grid)) {
    throw std::invalid_argument("the degree is beyond what the grid resolves");
  }
  std::unique_ptr<SphericalTransform> transform =
      spectral::sphere::MakeSphericalTransform(grid, lmax, settings.threads);
  const SphereMeans means = MeansOf(layer, *transform, settings.threads);
  const double r = layer.radius + settings.observationHeight;
  if (!(r > 0.0)) {
    throw std::invalid_argument("the observation radius must be positive");
  }

  SummedSeries summed;
  summed.r = r;
  SphereCorrection& result = summed.result;
  result.lmax = lmax;
  const bool contrastVaries = layer.contrast.Varies();
  std::vector<VaryingSurface> surfaces;
  // A constant surface has no relief to expand; it acts through degree 0 and, where the contrast
  // varies, through the shell between the means.
  for (const auto& [values, mean, sign] : {std::tuple{&layer.upper, means.upper, 1.0},
                                           std::tuple{&layer.lower, means.lower, -1.0}}) {
    if (values->Varies()) {
      surfaces.push_back({values, mean, layer.radius + mean, sign});
    }
  }
  for (const double mean : {means.upper, means.lower}) {
    // Above the observation radius d / r would exceed 1 and (d / r)^l would grow with the degree;
    // equality is let through. With nothing varying only degree 0 remains and the test is skipped.
    if ((contrastVaries || !surfaces.empty()) && layer.radius + mean > r) {
      throw std::invalid_argument(
          "the observation level is below the mean level of a surface of the layer");
    }
  }
  if (contrastVaries || !surfaces.empty()) {
    summed.highestMean = layer.radius + std::max(means.upper, means.lower);
  }
  // No column carries a value, so the means of varying fields are meaningless zeros; leave before
  // they enter the mass or the series.
  if (means.area == 0.0) {
    summed.empty = true;
    summed.transform = std::move(transform);
    return summed;
  }
  const double upperRadius = layer.radius + means.upper;
  const double lowerRadius = layer.radius + means.lower;

  // Degree 0: the layer's whole mass, node by node, blank columns at the means.
  const std::size_t ring = grid.RingColumns();
  const int threads = settings.threads;
  std::vector<double> rowMass(grid.ny);
  ForEachRow(grid.ny, threads, [&](std::size_t j) {
    double sum = 0.0;
    for (std::size_t i = 0; i < ring; ++i) {
      const std::size_t node = j * grid.nx + i;
      // A blank column must use the means here as it does in the relief and the contrast below, or
      // degree 0 would describe another layer than the higher degrees.
      const bool blank = layer.Blank(node);
      const double top = layer.radius + (blank ? means.upper : layer.upper.At(node));
      const double bottom = layer.radius + (blank ? means.lower : layer.lower.At(node));
      const double contrast = blank ? means.contrast : layer.contrast.At(node);
      // b^3 - a^3 = (b - a)(b^2 + ab + a^2), without the cancellation of the cubes.
      sum += contrast * (top - bottom) * (top * top + top * bottom + bottom * bottom) / 3.0;
    }
    rowMass[j] = sum;
  });
  double mass = 0.0;  // mean over the sphere of the mass per solid angle / density unit
  for (std::size_t j = 0; j < grid.ny; ++j) {
    mass += transform->NodeWeight(j) * rowMass[j];
  }
  result.degreeZero = kFourPiGMilligal * mass / (r * r);

  // The grid the powers are formed on, and the fields there.
  const int factor = settings.oversample;
  std::unique_ptr<SphericalTransform> finer;
  if (factor > 1) {
    // Made with the same lmax as the grid's own transform, so coefficients analysed by one can be
    // synthesised or accumulated beside those of the other.
    finer = spectral::sphere::MakeSphericalTransform(Finer(grid, factor), lmax, settings.threads);
  }
  const SphericalTransform& powers = finer ? *finer : *transform;
  const SphereGrid& powerGrid = powers.Grid();
  result.powersExact = factor > 1 && (settings.terms + 1) * lmax <= powers.ExactDegree() + lmax;

  Coefficients accumulated(lmax);
  Coefficients pass(lmax);
  std::vector<double> coarse;
  // A field of the layer on the finer grid: value(node) on the layer's own nodes,
  // synthesised to lmax.
  const auto fieldOnFinerGrid = [&](auto value, std::vector<double>& out) {
    // Overwrites pass and needs finer to be set. It is therefore called only before a surface's
    // terms begin, when pass holds nothing still wanted.
    coarse.resize(grid.Nodes());
    ForEachRow(grid.ny, threads, [&](std::size_t j) {
      for (std::size_t node = j * grid.nx; node < (j + 1) * grid.nx; ++node) {
        coarse[node] = value(node);
      }
    });
    transform->Analysis(coarse, pass);
    out.resize(powerGrid.Nodes());
    finer->Synthesis(pass, out);
  };
  // The contrast where it varies (and contrast * h^n), on the power grid; a constant
  // contrast goes into the degrees' weights instead, a map of the grid less at the peak.
  std::vector<double> contrastField;
  std::vector<double> map;
  const auto contrastAt = [&](std::size_t node) {
    // A NaN left in place would spread through the analysis into the coefficients, and from there
    // over the whole sphere.
    return layer.Blank(node) ? means.contrast : layer.contrast.At(node);
  };
  if (contrastVaries) {
    if (finer) {
      fieldOnFinerGrid(contrastAt, contrastField);
    } else {
      contrastField.resize(grid.Nodes());
      ForEachRow(grid.ny, threads, [&](std::size_t j) {
        for (std::size_t node = j * grid.nx; node < (j + 1) * grid.nx; ++node) {
          contrastField[node] = contrastAt(node);
        }
      });
    }
    map.resize(powerGrid.Nodes());
  }
  std::vector<double> relief;  // on the finer grid only: on the grid's own it is read as it goes
  std::vector<double> power;
  const auto cancelled = [&]() { return messages.CancelRequested(); };
  const double gain = kFourPiGMilligal;

  double outermost = 0.0;
  for (const VaryingSurface& surface : surfaces) {
    outermost = std::max(outermost, surface.radius);
    const auto reliefOnGrid = [&](std::size_t node) {
      // Zero relief puts a blank column at the mean surface, so it adds nothing to any power.
      return layer.Blank(node) ? 0.0 : surface.level->At(node) - surface.mean;
    };
    if (finer) {
      fieldOnFinerGrid(reliefOnGrid, relief);
    }
    // Starts each surface at h^0; every term then multiplies by the relief once more. A node of
    // relief -200 runs 1, -200, 40000, -8000000, keeping the sign of odd powers.
    power.assign(powerGrid.Nodes(), 1.0);
    const double d = surface.radius;
    for (int n = 1; n <= settings.terms; ++n) {
      if (cancelled()) {
        return std::nullopt;
      }
      ForEachRow(powerGrid.ny, threads, [&](std::size_t j) {
        const std::size_t end = (j + 1) * powerGrid.nx;
        for (std::size_t k = j * powerGrid.nx; k < end; ++k) {
          // Without a finer grid the power grid is the layer's own, which is why k may serve as a
          // node of the layer here.
          power[k] *= finer ? relief[k] : reliefOnGrid(k);
        }
        if (contrastVaries) {
          // The product goes to a map of its own: multiplied into power, the contrast would be
          // raised to the n-th power along with the relief.
          for (std::size_t k = j * powerGrid.nx; k < end; ++k) {
            map[k] = contrastField[k] * power[k];
          }
        }
      });
      powers.Analysis(contrastVaries ? map : power, pass);
      // 4 pi G d^2 / r^2 (l + 1) / (2l + 1) (d / r)^l / d^(n - 1) C(l + 3, n) / (l + 3).
      std::vector<double> weight(static_cast<std::size_t>(lmax) + 1, 0.0);
      const double ratio = d / r;
      // Entering degree l, this holds the factors common to all degrees times (d / r)^l, so it
      // must be multiplied by the ratio at degree 0 too, although that weight stays 0. The lower
      // surface enters with a minus sign because the layer is what lies between the two. At n = 1
      // SeriesFactor is 1; at n = 2 it is (l + 2) / 2, so at degree 100 a relief of 5000 m about d
      // = 6336000 makes the second term some 4 % of the first.
      double attenuation = surface.sign * gain * (contrastVaries ? 1.0 : means.contrast) * d * d /
                           (r * r) / std::pow(d, n - 1);
      for (int l = 0; l <= lmax; ++l) {
        if (l > 0) {
          weight[static_cast<std::size_t>(l)] =
              attenuation * (l + 1.0) / (2.0 * l + 1.0) * SeriesFactor(l, n);
        }
        attenuation *= ratio;
      }
      // Coefficients are stored order by order, degrees rising from m within each: for lmax = 2
      // the degrees run 0, 1, 2, 1, 2, 2. The index only matches while both loops keep this
      // nesting.
      std::size_t index = 0;
      for (int m = 0; m <= lmax; ++m) {
        for (int l = m; l <= lmax; ++l, ++index) {
          accumulated.values[index] += weight[static_cast<std::size_t>(l)] * pass.values[index];
        }
      }
      // Here pass still holds the last power's coefficients, which the next surface overwrites.
      // The degrees' bounds are added without regard to sign, and the larger of the surfaces' sums
      // is kept.
      if (n == settings.terms) {
        const std::vector<double> bounds = powers.DegreeBounds(pass);
        double bound = 0.0;
        for (int l = 1; l <= lmax; ++l) {
          bound += std::abs(weight[static_cast<std::size_t>(l)]) * bounds[static_cast<std::size_t>(l)];
        }
        result.lastTermBound = std::max(result.lastTermBound, bound);
      }
    }
  }
  // The shell between the two mean radii, of the contrast's field:
  // 4 pi G (l + 1) / (2l + 1) (u (u / r)^(l + 2) - w (w / r)^(l + 2)) / (l + 3).
  if (contrastVaries) {
    if (cancelled()) {
      return std::nullopt;
    }
    powers.Analysis(contrastField, pass);
    std::size_t index = 0;
    std::vector<double> weight(static_cast<std::size_t>(lmax) + 1, 0.0);
    for (int l = 1; l <= lmax; ++l) {
      const double upper = upperRadius * std::pow(upperRadius / r, l + 2);
      const double lower = lowerRadius * std::pow(lowerRadius / r, l + 2);
      weight[static_cast<std::size_t>(l)] = gain * (l + 1.0) / (2.0 * l + 1.0) * (upper - lower) / (l + 3.0);
    }
    for (int m = 0; m <= lmax; ++m) {
      for (int l = m; l <= lmax; ++l, ++index) {
        accumulated.values[index] += weight[static_cast<std::size_t>(l)] * pass.values[index];
      }
    }
    outermost = std::max({outermost, upperRadius, lowerRadius});
  }
  // Stays 0 when nothing varies. For d = 6336008.8 below r = 6371008.8 it is about 0.61 at lmax =
  // 90 and about 1e-13 at lmax = 5400, so a coarse grid can cut off much of a rough surface's
  // pull.
  result.cutoffAttenuation = outermost > 0.0 ? std::pow(outermost / r, lmax + 1) : 0.0;
  if (cancelled()) {
    return std::nullopt;
  }
  // Keeps the mean out of the synthesis; the callers add degreeZero, which would otherwise count
  // twice.
  accumulated.At(0, 0) = 0.0;
  summed.accumulated = std::move(accumulated);
  summed.transform = std::move(transform);
  return summed;
}

}  // namespace

std::optional<SphereCorrection> LayerGravityOnSphere(const SphereLayer& layer,
                                                     const SphereSeriesSettings& settings,
                                                     IMessages& messages) {
  std::optional<SummedSeries> summed = SumSeries(layer, settings, messages);
  if (!summed) {
    return std::nullopt;
  }
  SphereCorrection result = std::move(summed->result);
  const SphereGrid& grid = layer.grid;
  // Sizes the map for the synthesis and is already the answer when every column is blank.
  result.correction.assign(grid.Nodes(), std::numeric_limits<double>::quiet_NaN());
  if (summed->empty) {
    return result;
  }
  summed->transform->Synthesis(summed->accumulated, result.correction);
  // Runs after the synthesis, which writes the whole map and so also gives finite values at blank
  // nodes.
  ForEachRow(grid.ny, settings.threads, [&](std::size_t j) {
    for (std::size_t node = j * grid.nx; node < (j + 1) * grid.nx; ++node) {
      result.correction[node] = layer.Blank(node) ? std::numeric_limits<double>::quiet_NaN()
                                                  : result.correction[node] + result.degreeZero;
    }
  });
  return result;
}

std::optional<StationCorrection> LayerGravityAtStations(const SphereLayer& layer,
                                                        const SphereSeriesSettings& settings,
                                                        std::span<const Station> stations,
                                                        IMessages& messages) {
  // What can be judged without the layer is tested before the costly sum. Any finite longitude
  // passes; the height has to wait for the means and is tested further down.
  for (const Station& station : stations) {
    if (!std::isfinite(station.lat) || station.lat < -90.0 || station.lat > 90.0 ||
        !std::isfinite(station.lon) || !std::isfinite(station.height)) {
      throw std::invalid_argument("a station is not on the sphere");
    }
  }
  std::optional<SummedSeries> summed = SumSeries(layer, settings, messages);
  if (!summed) {
    return std::nullopt;
  }
  StationCorrection result;
  result.lmax = summed->result.lmax;
  result.lastTermBound = summed->result.lastTermBound;
  result.degreeZero = summed->result.degreeZero;
  result.correction.assign(stations.size(), summed->empty ? std::numeric_limits<double>::quiet_NaN() : 0.0);
  if (summed->empty) {
    return result;
  }
  for (const Station& station : stations) {
    const double radius = layer.radius + station.height;
    // When nothing varies highestMean is 0, and the second test is what keeps a station off the
    // centre, where the ratio below would divide by 0.
    if (!(radius >= summed->highestMean) || !(radius > 0.0)) {
      throw std::invalid_argument("a station lies below the mean level of a surface of the layer");
    }
  }
  // A station costs lmax^2: batches of them on the threads, cancellation asked between.
  constexpr std::size_t kBatch = 64;
  // 150 stations run as 64, 64 and 22. A cancellation drops the batches already done, since no
  // partial result is returned.
  for (std::size_t first = 0; first < stations.size(); first += kBatch) {
    if (messages.CancelRequested()) {
      return std::nullopt;
    }
    ForEachItem(std::min(kBatch, stations.size() - first), settings.threads, [&](std::size_t item) {
      const std::size_t s = first + item;
      // From the series' radius up (or down) to the station's: r^-(l+2).
      const double ratio = summed->r / (layer.radius + stations[s].height);
      std::vector<double> factors(static_cast<std::size_t>(result.lmax) + 1);
      double factor = ratio * ratio;
      for (double& f : factors) {
        f = factor;
        factor *= ratio;
      }
      // Degree 0 was taken out of the coefficients, so it is carried to the station's radius here
      // by its own ratio^2. Each item writes only its own element of the result.
      result.correction[s] =
          summed->transform->SynthesisAt(summed->accumulated, stations[s].lat, stations[s].lon, factors) +
          summed->result.degreeZero * ratio * ratio;
    });
  }
  return result;
}

}  // namespace palvick::global
