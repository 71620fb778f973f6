#include "models/regional/IsostaticGravity.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <thread>
#include <vector>

#include "models/regional/GravityConstants.h"
#include "spectral/Fft2d.h"

namespace palvick::regional {

namespace {

// 2 pi G, from a density in g/cm3 and a thickness in metres to mGal.
constexpr double kSlabMilligalPerGramPerCubicCentimetreMetre =
    2.0 * std::numbers::pi * kGravitationalConstant * kKilogramsPerCubicMetre *
    kMilligalPerMetrePerSecondSquared;

// The periodic array the transforms run on: the grid at its first nx x ny nodes and a
// margin of at least marginMetres beyond each edge (the same margin serves both sides, the
// array being periodic, so each edge sees twice the margin before the next image), at a
// fast FFT size.
struct PaddedSize {
  std::size_t nx;
  std::size_t ny;
};

PaddedSize MeanMarginSize(const MassLayer& layer, double marginMetres) {
  const auto margin = [&](double spacing) {
    return static_cast<std::size_t>(std::ceil(marginMetres / spacing));
  };
  return {spectral::GoodFftSize(layer.nx + 2 * margin(layer.dx)),
          spectral::GoodFftSize(layer.ny + 2 * margin(layer.dy))};
}

// f(first, last) over [0, count) in pieces on every core; f must only write what its own
// piece owns.
template <typename F>
void InParallel(std::size_t count, F f) {
  const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 16);
  if (threads == 1 || count < 2 * threads) {
    f(std::size_t{0}, count);
    return;
  }
  std::vector<std::thread> workers;
  const std::size_t piece = (count + threads - 1) / threads;
  for (std::size_t first = piece; first < count; first += piece) {
    workers.emplace_back([&f, first, last = std::min(count, first + piece)] { f(first, last); });
  }
  f(std::size_t{0}, piece);
  for (std::thread& worker : workers) {
    worker.join();
  }
}

// Fills the transform's grid: value(node) on the layer's nodes, marginValue beyond them.
// The one place where the margin is made: a shared padding replaces it here.
template <typename Value>
void FillPadded(spectral::InPlaceGrid& grid, const MassLayer& layer, Value value,
                double marginValue) {
  InParallel(grid.Ny(), [&](std::size_t firstRow, std::size_t lastRow) {
    for (std::size_t j = firstRow; j < lastRow; ++j) {
      double* row = grid.Row(j);
      if (j >= layer.ny) {
        std::fill(row, row + grid.Nx(), marginValue);
        continue;
      }
      const std::size_t first = j * layer.nx;
      for (std::size_t i = 0; i < layer.nx; ++i) {
        row[i] = value(first + i);
      }
      std::fill(row + layer.nx, row + grid.Nx(), marginValue);
    }
  });
}

// The means over the columns that are not blank.
struct LayerMeans {
  double upper = 0.0;
  double lower = 0.0;
  double contrast = 0.0;
  std::size_t columns = 0;
};

LayerMeans MeansOf(const MassLayer& layer) {
  LayerMeans means;
  for (std::size_t node = 0; node < layer.Nodes(); ++node) {
    if (!layer.Blank(node)) {
      means.upper += layer.upper.At(node);
      means.lower += layer.lower.At(node);
      means.contrast += layer.contrast.At(node);
      ++means.columns;
    }
  }
  if (means.columns > 0) {
    const double n = static_cast<double>(means.columns);
    means.upper /= n;
    means.lower /= n;
    means.contrast /= n;
  }
  // A constant is its own mean, exactly.
  for (auto [values, mean] :
       {std::pair{&layer.upper, &means.upper}, std::pair{&layer.lower, &means.lower},
        std::pair{&layer.contrast, &means.contrast}}) {
    if (!values->Varies()) {
      *mean = values->constant;
    }
  }
  return means;
}

// |k| over the half spectrum, row by row, from the squares of its two components.
class Wavenumbers {
 public:
  Wavenumbers(const PaddedSize& size, double dx, double dy) : half_(size.nx / 2 + 1) {
    kx2_.resize(half_);
    for (std::size_t i = 0; i < half_; ++i) {
      const double k = spectral::Wavenumber(i, size.nx, dx);
      kx2_[i] = k * k;
    }
    ky2_.resize(size.ny);
    for (std::size_t j = 0; j < size.ny; ++j) {
      const double k = spectral::Wavenumber(j, size.ny, dy);
      ky2_[j] = k * k;
    }
  }
  // f(index, |k|) for the values of the half spectrum with |k| at most limit, on every
  // core when parallel (f then writes only at index).
  template <typename F>
  void ForEach(double limit, F f, bool parallel = true) const {
    const double limit2 = limit * limit;
    const auto rows = [&](std::size_t firstRow, std::size_t lastRow) {
      for (std::size_t j = firstRow; j < lastRow; ++j) {
        if (ky2_[j] > limit2) {
          continue;
        }
        const std::size_t first = j * half_;
        // kx grows along the half row.
        for (std::size_t i = 0; i < half_ && kx2_[i] + ky2_[j] <= limit2; ++i) {
          f(first + i, std::sqrt(kx2_[i] + ky2_[j]));
        }
      }
    };
    if (parallel) {
      InParallel(ky2_.size(), rows);
    } else {
      rows(0, ky2_.size());
    }
  }
  // How many columns of the half spectrum hold a |k| of at most limit.
  std::size_t ColumnsWithin(double limit) const {
    std::size_t columns = 0;
    while (columns < half_ && kx2_[columns] <= limit * limit) {
      ++columns;
    }
    return columns;
  }
  // Values of the half spectrum that stand for two of the whole one (their conjugates
  // are not stored): every column but the first and, for an even size, the last.
  double Multiplicity(std::size_t index, std::size_t nx) const {
    const std::size_t i = index % half_;
    return (i == 0 || (nx % 2 == 0 && i == nx / 2)) ? 1.0 : 2.0;
  }

 private:
  std::size_t half_;
  std::vector<double> kx2_;
  std::vector<double> ky2_;
};

double Power(double base, int exponent) {
  double value = 1.0;
  for (int p = 0; p < exponent; ++p) {
    value *= base;
  }
  return value;
}

// Beyond |k| z = 45 the factor e^(-|k| z) of every term is below 3e-20, and it outweighs
// the growth of the terms with |k| (|k| r)^(n-1) / n! wherever the series converges: those
// wavenumbers are neither transformed along y, summed, nor transformed back.
constexpr double kNegligibleExponent = 45.0;

struct VaryingSurface {
  const ColumnValues* values;
  double mean;   // level, m
  double depth;  // of the mean below the observation level, m
  double sign;   // +1 for the upper surface, -1 for the lower
};

}  // namespace

std::optional<SeriesCorrection> LayerGravityBySeries(const MassLayer& layer,
                                                     const SeriesSettings& settings,
                                                     IMessages& messages) {
  CheckLayer(layer);
  if (settings.terms < 1 || settings.terms > 10) {
    throw std::invalid_argument("the number of terms of the series must be 1 to 10");
  }
  if (!(settings.marginDepths >= 0.0)) {
    throw std::invalid_argument("the margin must not be negative");
  }
  SeriesCorrection result;
  result.correction = spectral::PlanarGrid(layer.nx, layer.ny, layer.dx, layer.dy,
                                           std::numeric_limits<double>::quiet_NaN());
  const LayerMeans means = MeansOf(layer);
  if (means.columns == 0) {
    return result;
  }
  const double upperDepth = settings.observationLevel - means.upper;
  const double lowerDepth = settings.observationLevel - means.lower;
  const bool contrastVaries = layer.contrast.Varies();
  for (const auto& [values, depth] :
       {std::pair{&layer.upper, upperDepth}, std::pair{&layer.lower, lowerDepth}}) {
    // A flat surface of a constant contrast acts only through the slab, which holds above
    // and below it alike.
    if ((values->Varies() || contrastVaries) && depth < 0.0) {
      throw std::invalid_argument(
          "the observation level is below the mean level of a surface of the layer");
    }
  }

  std::vector<VaryingSurface> surfaces;
  if (layer.upper.Varies()) {
    surfaces.push_back({&layer.upper, means.upper, upperDepth, 1.0});
  }
  if (layer.lower.Varies()) {
    surfaces.push_back({&layer.lower, means.lower, lowerDepth, -1.0});
  }
  // The deeper surface first: its sum is carried up to the nearer one by e^(-|k| dz) <= 1,
  // so no factor ever grows.
  std::sort(surfaces.begin(), surfaces.end(),
            [](const VaryingSurface& a, const VaryingSurface& b) { return a.depth > b.depth; });
  const double nearest = std::min(upperDepth, lowerDepth);
  const double deepest = std::max(upperDepth, lowerDepth);
  const double kLimit =
      nearest > 0.0 ? kNegligibleExponent / nearest : std::numeric_limits<double>::infinity();

  const PaddedSize size = MeanMarginSize(layer, settings.marginDepths * deepest);
  const Wavenumbers wavenumbers(size, layer.dx, layer.dy);
  const std::size_t columns = wavenumbers.ColumnsWithin(kLimit);
  const spectral::RealFft2d fft(size.nx, size.ny);
  spectral::InPlaceGrid padded(size.nx, size.ny);
  std::vector<std::complex<double>> sum(fft.SpectrumSize());
  const std::span<std::complex<double>> spectrum = padded.Spectrum();
  const double paddedNodes = static_cast<double>(size.nx) * static_cast<double>(size.ny);

  const std::uint64_t transforms =
      surfaces.size() * static_cast<std::size_t>(settings.terms) + (contrastVaries ? 1 : 0) + 1;
  std::uint64_t transformed = 0;
  const auto nextTransform = [&] {
    messages.ReportProgress(transformed, transforms);
    return !messages.CancelRequested();
  };
  const auto contrastAt = [&](std::size_t node) {
    return layer.Blank(node) ? means.contrast : layer.contrast.At(node);
  };

  // The sum so far stands for e^(|k| sumDepth) times its share of the pull.
  double sumDepth = deepest;
  bool summed = false;
  const auto carryUpTo = [&](double depth) {
    const double dz = sumDepth - depth;
    if (summed && dz != 0.0) {
      wavenumbers.ForEach(kLimit,
                          [&](std::size_t index, double k) { sum[index] *= std::exp(-k * dz); });
    }
    sumDepth = depth;
  };

  for (const VaryingSurface& surface : surfaces) {
    carryUpTo(surface.depth);
    summed = true;
    // The surface's height above its mean, none where blank, kept in the result's grid
    // until the result is made.
    std::vector<double>& heights = result.correction.values;
    InParallel(layer.Nodes(), [&](std::size_t first, std::size_t last) {
      for (std::size_t node = first; node < last; ++node) {
        heights[node] = layer.Blank(node) ? 0.0 : surface.values->At(node) - surface.mean;
      }
    });
    double factorial = 1.0;
    for (int n = 1; n <= settings.terms; ++n) {
      factorial *= n;
      if (!nextTransform()) {
        return std::nullopt;
      }
      if (contrastVaries) {
        FillPadded(
            padded, layer,
            [&](std::size_t node) { return contrastAt(node) * Power(heights[node], n); }, 0.0);
      } else {
        const double contrast = means.contrast;
        FillPadded(
            padded, layer, [&](std::size_t node) { return contrast * Power(heights[node], n); }, 0.0);
      }
      fft.ForwardLowPass(padded, columns);
      ++transformed;
      const double weight = surface.sign / factorial;
      const int power = n - 1;
      wavenumbers.ForEach(kLimit, [&](std::size_t index, double k) {
        sum[index] += weight * Power(k, power) * spectrum[index];
      });
      if (n == settings.terms) {
        // The largest value of a grid is at most the sum of the magnitudes of its spectrum
        // over the number of nodes.
        double magnitudes = 0.0;
        wavenumbers.ForEach(kLimit, [&](std::size_t index, double k) {
          magnitudes += wavenumbers.Multiplicity(index, size.nx) * std::exp(-k * surface.depth) *
                        Power(k, power) * std::abs(spectrum[index]);
        }, false);
        result.lastTermBound =
            std::max(result.lastTermBound, kSlabMilligalPerGramPerCubicCentimetreMetre *
                                               magnitudes / factorial / paddedNodes);
      }
    }
  }

  // The flat layer between the two mean levels.
  carryUpTo(nearest);
  const double thickness = lowerDepth - upperDepth;
  if (contrastVaries) {
    if (!nextTransform()) {
      return std::nullopt;
    }
    FillPadded(padded, layer, contrastAt, means.contrast);
    fft.ForwardLowPass(padded, columns);
    ++transformed;
    wavenumbers.ForEach(kLimit, [&](std::size_t index, double k) {
      const double flat =
          k == 0.0
              ? thickness
              : (std::exp(-k * (upperDepth - nearest)) - std::exp(-k * (lowerDepth - nearest))) / k;
      sum[index] += flat * spectrum[index];
    });
  } else {
    sum[0] += means.contrast * thickness * paddedNodes;
  }

  std::fill(spectrum.begin(), spectrum.end(), std::complex<double>());
  wavenumbers.ForEach(kLimit, [&](std::size_t index, double k) {
    spectrum[index] =
        kSlabMilligalPerGramPerCubicCentimetreMetre * std::exp(-k * nearest) * sum[index];
  });
  std::vector<std::complex<double>>().swap(sum);
  if (!nextTransform()) {
    return std::nullopt;
  }
  fft.InverseLowPass(padded, columns);
  ++transformed;
  InParallel(layer.ny, [&](std::size_t firstRow, std::size_t lastRow) {
    for (std::size_t j = firstRow; j < lastRow; ++j) {
      for (std::size_t i = 0; i < layer.nx; ++i) {
        const std::size_t node = j * layer.nx + i;
        result.correction.values[node] = layer.Blank(node)
                                             ? std::numeric_limits<double>::quiet_NaN()
                                             : padded.At(i, j);
      }
    }
  });
  messages.ReportProgress(transformed, transforms);
  return result;
}

}  // namespace palvick::regional
