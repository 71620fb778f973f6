#include "models/regional/IsostaticGravity.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <utility>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "models/regional/GravityConstants.h"
#include "spectral/Fft2d.h"
#include "spectral/SpectralWorkspace.h"

namespace palvick::regional {

namespace {

// 2 pi G, from a density in g/cm3 and a thickness in metres to mGal.
constexpr double kSlabMilligalPerGramPerCubicCentimetreMetre =
    2.0 * std::numbers::pi * kGravitationalConstant * kKilogramsPerCubicMetre *
    kMilligalPerMetrePerSecondSquared;

// The periodic array the transforms run on: the grid at its first nx x ny nodes and a
// margin of at least marginMetres beyond each edge (the same margin serves both sides, the
// array being periodic), at a fast FFT size.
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

// Row j of the transform's grid: value(i) on the layer's columns of row j (rows read
// first), marginValue beyond them. The one place where the margin is made: a shared
// padding replaces it here.
template <typename Value>
void FillPaddedRow(std::size_t j, std::span<double> row, const MassLayer& layer, LayerRows& rows,
                   Value value, double marginValue) {
  if (j >= layer.ny) {
    std::fill(row.begin(), row.end(), marginValue);
    return;
  }
  rows.Read(j);
  for (std::size_t i = 0; i < layer.nx; ++i) {
    row[i] = value(i);
  }
  std::fill(row.begin() + static_cast<std::ptrdiff_t>(layer.nx), row.end(), marginValue);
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
  // f(index in the block, column, |k|) for the values of a block of the half spectrum
  // with |k| at most limit.
  template <typename F>
  void ForEach(const spectral::SpectrumBlock& block, double limit, F f) const {
    const double limit2 = limit * limit;
    const std::size_t end = block.firstColumn + block.columns;
    for (std::size_t j = 0; j < block.rows; ++j) {
      if (ky2_[j] > limit2) {
        continue;
      }
      // kx grows along the half row.
      for (std::size_t i = block.firstColumn; i < end && kx2_[i] + ky2_[j] <= limit2; ++i) {
        f(block.Index(i, j), i, std::sqrt(kx2_[i] + ky2_[j]));
      }
    }
  }
  // The columns of the half spectrum with |kx| at most limit.
  std::size_t ColumnsWithin(double limit) const {
    std::size_t columns = 0;
    while (columns < half_ && kx2_[columns] <= limit * limit) {
      ++columns;
    }
    return columns;
  }
  // Values of the half spectrum that stand for two of the whole one (their conjugates
  // are not stored): every column but the first and, for an even size, the last.
  double Multiplicity(std::size_t column, std::size_t nx) const {
    return (column == 0 || (nx % 2 == 0 && column == nx / 2)) ? 1.0 : 2.0;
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

// Beyond |k| z = 60 the factor e^(-|k| z) of every term is below 1e-26: those wavenumbers
// are neither summed nor transformed back.
constexpr double kNegligibleExponent = 60.0;

struct VaryingSurface {
  bool upper;    // the upper surface, else the lower
  double mean;   // level, m
  double depth;  // of the mean below the observation level, m
  double sign;   // +1 for the upper surface, -1 for the lower
};

}  // namespace

std::optional<SeriesCorrection> LayerGravityBySeries(const MassLayer& layer,
                                                     const SeriesSettings& settings,
                                                     IMessages& messages,
                                                     const spectral::TransformRoom& room) {
  CheckLayer(layer);
  SeriesCorrection result;
  result.correction = spectral::PlanarGrid(layer.nx, layer.ny, layer.dx, layer.dy,
                                           std::numeric_limits<double>::quiet_NaN());
  spectral::NodeStore correction = spectral::NodeStore::View(result.correction.values);
  const std::optional<double> bound =
      LayerGravityInto(layer, MeansOf(layer), settings, messages, room, correction);
  if (!bound) {
    return std::nullopt;
  }
  result.lastTermBound = *bound;
  return result;
}

std::optional<double> LayerGravityInto(const MassLayer& layer, const LayerMeans& means,
                                       const SeriesSettings& settings, IMessages& messages,
                                       const spectral::TransformRoom& room,
                                       spectral::NodeStore& correction) {
  CheckLayer(layer);
  if (correction.Size() != layer.Nodes()) {
    throw std::invalid_argument("the correction's store has another size than the layer");
  }
  if (settings.terms < 1 || settings.terms > kMostSeriesTerms) {
    throw std::invalid_argument("the number of terms of the series must be 1 to 10");
  }
  if (!(settings.marginDepths >= 0.0)) {
    throw std::invalid_argument("the margin must not be negative");
  }
  double lastTermBound = 0.0;
  if (means.columns == 0) {
    const std::vector<double> blank(layer.nx, std::numeric_limits<double>::quiet_NaN());
    for (std::size_t j = 0; j < layer.ny; ++j) {
      correction.Write(j * layer.nx, blank);
    }
    return lastTermBound;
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
    surfaces.push_back({true, means.upper, upperDepth, 1.0});
  }
  if (layer.lower.Varies()) {
    surfaces.push_back({false, means.lower, lowerDepth, -1.0});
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
  const std::unique_ptr<spectral::SpectralWorkspace> workspace =
      spectral::MakeWorkspace(size.nx, size.ny, true, room, messages);
  const double paddedNodes = static_cast<double>(size.nx) * static_cast<double>(size.ny);
  // Every sum and the pull stop at kLimit: the wavenumbers beyond it are never transformed
  // along y.
  workspace->LimitColumns(wavenumbers.ColumnsWithin(kLimit));

  const std::uint64_t transforms =
      surfaces.size() * static_cast<std::size_t>(settings.terms) + (contrastVaries ? 1 : 0) + 1;
  workspace->ExpectPasses(transforms);
  LayerRows rows(layer);
  const auto contrastAt = [&](std::size_t i) {
    return rows.Blank(i) ? means.contrast : rows.Contrast()[i];
  };

  // The sum so far stands for e^(|k| sumDepth) times its share of the pull; it is carried
  // up to the next depth in the next pass over it, before anything is added.
  double sumDepth = deepest;
  double carry = 0.0;
  const auto carryUpTo = [&](double depth) {
    carry += sumDepth - depth;
    sumDepth = depth;
  };
  const auto carryUp = [&](const spectral::SpectrumBlock& block) {
    if (carry != 0.0) {
      wavenumbers.ForEach(block, kLimit, [&](std::size_t index, std::size_t, double k) {
        block.accumulated[index] *= std::exp(-k * carry);
      });
    }
  };

  for (const VaryingSurface& surface : surfaces) {
    carryUpTo(surface.depth);
    // The surface's height above its mean, none where blank.
    const auto height = [&](std::size_t i) {
      const double level = surface.upper ? rows.Upper()[i] : rows.Lower()[i];
      return rows.Blank(i) ? 0.0 : level - surface.mean;
    };
    double factorial = 1.0;
    for (int n = 1; n <= settings.terms; ++n) {
      messages.ReportPhase("Series term " + std::to_string(n) + " of " +
                           std::to_string(settings.terms));
      factorial *= n;
      const auto fill = [&](std::size_t j, std::span<double> row) {
        if (contrastVaries) {
          FillPaddedRow(
              j, row, layer, rows,
              [&](std::size_t i) { return contrastAt(i) * Power(height(i), n); }, 0.0);
        } else {
          const double contrast = means.contrast;
          FillPaddedRow(
              j, row, layer, rows, [&](std::size_t i) { return contrast * Power(height(i), n); },
              0.0);
        }
      };
      const double weight = surface.sign / factorial;
      const int power = n - 1;
      // The largest value of a grid is at most the sum of the magnitudes of its spectrum
      // over the number of nodes.
      double magnitudes = 0.0;
      const auto add = [&](spectral::SpectrumBlock& block) {
        carryUp(block);
        wavenumbers.ForEach(block, kLimit, [&](std::size_t index, std::size_t, double k) {
          block.accumulated[index] += weight * Power(k, power) * block.values[index];
        });
        if (n == settings.terms) {
          wavenumbers.ForEach(block, kLimit, [&](std::size_t index, std::size_t column, double k) {
            magnitudes += wavenumbers.Multiplicity(column, size.nx) * std::exp(-k * surface.depth) *
                          Power(k, power) * std::abs(block.values[index]);
          });
        }
      };
      if (!workspace->Pass(fill, add, {})) {
        return std::nullopt;
      }
      carry = 0.0;
      if (n == settings.terms) {
        lastTermBound = std::max(lastTermBound, kSlabMilligalPerGramPerCubicCentimetreMetre *
                                                    magnitudes / factorial / paddedNodes);
      }
    }
  }

  // The flat layer between the two mean levels.
  carryUpTo(nearest);
  const double thickness = lowerDepth - upperDepth;
  double slab = 0.0;  // the flat layer's k = 0 value, when its contrast is constant
  if (contrastVaries) {
    const auto fill = [&](std::size_t j, std::span<double> row) {
      FillPaddedRow(j, row, layer, rows, contrastAt, means.contrast);
    };
    const auto add = [&](spectral::SpectrumBlock& block) {
      carryUp(block);
      wavenumbers.ForEach(block, kLimit, [&](std::size_t index, std::size_t, double k) {
        const double flat =
            k == 0.0
                ? thickness
                : (std::exp(-k * (upperDepth - nearest)) - std::exp(-k * (lowerDepth - nearest))) / k;
        block.accumulated[index] += flat * block.values[index];
      });
    };
    if (!workspace->Pass(fill, add, {})) {
      return std::nullopt;
    }
    carry = 0.0;
  } else {
    slab = means.contrast * thickness * paddedNodes;
  }

  // The pull at the observation level, with the inverse transform's 1 / (nx * ny).
  const double gain = kSlabMilligalPerGramPerCubicCentimetreMetre / paddedNodes;
  const auto pull = [&](spectral::SpectrumBlock& block) {
    carryUp(block);
    if (block.firstColumn == 0) {
      block.accumulated[0] += slab;
    }
    wavenumbers.ForEach(block, kLimit, [&](std::size_t index, std::size_t, double k) {
      block.values[index] = gain * std::exp(-k * nearest) * block.accumulated[index];
    });
  };
  // The layer's row read before the correction's is written: correction may be the
  // store of one of the layer's surfaces.
  std::vector<double> out(layer.nx);
  const auto take = [&](std::size_t j, std::span<const double> row) {
    if (j >= layer.ny) {
      return;
    }
    rows.Read(j);
    for (std::size_t i = 0; i < layer.nx; ++i) {
      out[i] = rows.Blank(i) ? std::numeric_limits<double>::quiet_NaN() : row[i];
    }
    correction.Write(j * layer.nx, out);
  };
  if (!workspace->Pass({}, pull, take)) {
    return std::nullopt;
  }
  return lastTermBound;
}

std::pair<std::size_t, std::size_t> SeriesTransformSize(const MassLayer& layer,
                                                        const LayerMeans& means,
                                                        const SeriesSettings& settings) {
  const double deepest = std::max(settings.observationLevel - means.upper,
                                  settings.observationLevel - means.lower);
  const PaddedSize size = MeanMarginSize(layer, settings.marginDepths * deepest);
  return {size.nx, size.ny};
}

double SeriesMarginOver(const MassLayer& layer, const SeriesSettings& settings,
                        double normalLevel) {
  const double widest =
      std::max(layer.dx * static_cast<double>(layer.nx), layer.dy * static_cast<double>(layer.ny));
  const double normalDepth = settings.observationLevel - normalLevel;
  return normalDepth > 0.0 ? std::min(settings.marginDepths, widest / normalDepth)
                           : settings.marginDepths;
}

}  // namespace palvick::regional
