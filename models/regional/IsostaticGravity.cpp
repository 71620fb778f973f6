#include "models/regional/IsostaticGravity.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <memory>
#include <span>
#include <utility>
#include <numbers>
#include <stdexcept>
#include <thread>
#include <vector>

#include "models/regional/GravityConstants.h"
#include "platform/UsableCpus.h"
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
  // A margin beyond any transform's size is told as such, never searched for.
  const auto side = [&](std::size_t nodes, double spacing) {
    const double margin = std::ceil(std::max(marginMetres, 0.0) / spacing);
    const double wanted = static_cast<double>(nodes) + 2.0 * margin;
    if (!(wanted <= static_cast<double>(spectral::kLargestFftSide))) {
      return spectral::kLargestFftSide + 1;
    }
    return spectral::GoodFftSize(static_cast<std::size_t>(wanted));
  };
  return {side(layer.nx, layer.dx), side(layer.ny, layer.dy)};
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
  Wavenumbers(const PaddedSize& size, double dx, double dy)
      : half_(size.nx / 2 + 1), threads_(UsableCpus()) {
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
  // with |k| at most limit, the rows shared among the CPUs: f writes only its own index.
  template <typename F>
  void ForEach(const spectral::SpectrumBlock& block, double limit, F f) const {
    (void)Sum(block, limit, [&](std::size_t index, std::size_t column, double k) {
      f(index, column, k);
      return 0.0;
    });
  }
  // The sum of f(index, column, |k|) over the same values, each share summed on its thread.
  template <typename F>
  double Sum(const spectral::SpectrumBlock& block, double limit, F f) const {
    return SumRows(block, limit, [&](const RowRun& run) {
      double sum = 0.0;
      for (std::size_t c = 0; c < run.count; ++c) {
        sum += f(run.index + c, run.column + c, run.k[c]);
      }
      return sum;
    });
  }
  // A run of values along a row of a block: count of them from index (and column), their
  // |k| (growing along the run), and as much room of the thread's own for f's work.
  struct RowRun {
    std::size_t index = 0;
    std::size_t column = 0;
    std::size_t count = 0;
    const double* k = nullptr;
    double* work = nullptr;
  };
  // The sum of f(run) over the runs of each row with |k| at most limit, the rows shared
  // among the CPUs: f works on a whole run at once, so that its loops over the values
  // are loops the compiler can vectorise.
  template <typename F>
  double SumRows(const spectral::SpectrumBlock& block, double limit, F f) const {
    const double limit2 = limit * limit;
    const std::size_t end = block.firstColumn + block.columns;
    const auto rowsOf = [&](std::size_t first, std::size_t last) {
      double sum = 0.0;
      std::vector<double> k(block.columns);
      std::vector<double> work(block.columns);
      for (std::size_t j = first; j < last; ++j) {
        if (ky2_[j] > limit2) {
          continue;
        }
        // kx grows along the half row.
        std::size_t i = block.firstColumn;
        for (; i < end && kx2_[i] + ky2_[j] <= limit2; ++i) {
        }
        const std::size_t count = i - block.firstColumn;
        const double* kx2 = kx2_.data() + block.firstColumn;
        const double ky2 = ky2_[j];
        for (std::size_t c = 0; c < count; ++c) {
          k[c] = std::sqrt(kx2[c] + ky2);
        }
        if (count > 0) {
          sum += f(RowRun{block.Index(block.firstColumn, j), block.firstColumn, count, k.data(), work.data()});
        }
      }
      return sum;
    };
    constexpr std::size_t kValuesPerThread = std::size_t{1} << 16;
    const std::size_t shares = std::min<std::size_t>(
        {threads_, block.rows, std::max<std::size_t>(1, block.rows * block.columns / kValuesPerThread)});
    if (shares <= 1) {
      return rowsOf(0, block.rows);
    }
    std::vector<double> sums(shares, 0.0);
    std::vector<std::thread> others;
    for (std::size_t t = 1; t < shares; ++t) {
      others.emplace_back([&, t] { sums[t] = rowsOf(block.rows * t / shares, block.rows * (t + 1) / shares); });
    }
    sums[0] = rowsOf(0, block.rows / shares);
    for (std::thread& other : others) {
      other.join();
    }
    double total = 0.0;
    for (const double sum : sums) {
      total += sum;
    }
    return total;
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
  std::size_t threads_;  // the CPUs the process may use, read once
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

// A surface of the layer as the plan sees it: its range and mean over the columns (a
// constant has no range), and its sign in the layer (upper +, lower -).
struct SurfaceRange {
  bool upper = true;
  double sign = 1.0;
  double lowest = 0.0;
  double highest = 0.0;
  double mean = 0.0;
  bool varies = false;  // its values differ somewhere (else it is flat at mean)
};

// One expansion of a surface clamped into [bottom, top] about the level `level`, its pull
// taken from the base level `base`.
struct Piece {
  std::size_t surface = 0;  // into the plan's surfaces
  double bottom = 0.0;
  double top = 0.0;
  double level = 0.0;
  double base = 0.0;
  double depth = 0.0;  // of level below the observation level
};

// A flat part of the layer: weight times the pull of the masses from sea level up to level
// (the plan's flat parts sum to weights of no total, so only differences of levels act).
struct FlatEnd {
  double level = 0.0;
  double weight = 0.0;
};

struct Plan {
  std::vector<Piece> pieces;
  std::vector<FlatEnd> flats;
  std::size_t slices = 1;
  // The terms of each piece: as many as planned, fixed (firstMeasured = mostTerms =
  // terms); or, for chosen terms, stopped at the first term from firstMeasured on whose
  // bound is within the piece's share of the tolerance, at most mostTerms (the first term
  // that meets the bound is as good a last term as a count fixed beforehand, and a plan
  // whose estimate fell short takes a term more rather than another attempt).
  int terms = kUnchosenSeriesTerms;
  int firstMeasured = kUnchosenSeriesTerms;
  int mostTerms = kUnchosenSeriesTerms;
  bool aboutTheMeans = false;  // one expansion about the surfaces' means, no slices
  void Fix(int count) { terms = firstMeasured = mostTerms = count; }
  bool StopsEarly() const { return firstMeasured < mostTerms; }
  // The transforms of the pieces' terms as planned.
  std::size_t Transforms() const { return pieces.size() * static_cast<std::size_t>(terms); }
};

std::vector<SurfaceRange> SurfacesOf(const MassLayer& layer, const LayerMeans& means) {
  SurfaceRange upper{true, 1.0, means.lowestUpper, means.highestUpper, means.upper, false};
  SurfaceRange lower{false, -1.0, means.lowestLower, means.highestLower, means.lower, false};
  upper.varies = layer.upper.Varies() && upper.lowest < upper.highest;
  lower.varies = layer.lower.Varies() && lower.lowest < lower.highest;
  for (SurfaceRange* surface : {&upper, &lower}) {
    if (surface->varies) {
      surface->mean = std::clamp(surface->mean, surface->lowest, surface->highest);
    } else {
      surface->lowest = surface->highest = surface->mean;
    }
  }
  return {upper, lower};
}

// An estimate of the largest value of the last term of an expansion, mGal: a relief of
// at most `half` m about a level `depth` m below the observation level, of a contrast of
// at most `contrast`, its whole amplitude at the worst wavenumber up to `kGrid`.
double LastTermEstimate(double half, double depth, double contrast, int terms, double kGrid) {
  const double kLimit = depth > 0.0 ? std::min(kGrid, kNegligibleExponent / depth) : kGrid;
  // (k half)^(N-1) e^(-k depth) is largest at k = (N - 1) / depth.
  const double k = terms == 1 ? 0.0 : depth > 0.0 ? std::min(kLimit, (terms - 1) / depth) : kLimit;
  double factorial = 1.0;
  for (int n = 2; n <= terms; ++n) {
    factorial *= n;
  }
  return kSlabMilligalPerGramPerCubicCentimetreMetre * contrast * half *
         Power(k * half, terms - 1) * std::exp(-k * depth) / factorial;
}

// One expansion of each varying surface about its mean, the textbook series.
Plan OneExpansion(const std::vector<SurfaceRange>& surfaces, double observationLevel) {
  Plan plan;
  plan.aboutTheMeans = true;
  for (std::size_t s = 0; s < surfaces.size(); ++s) {
    const SurfaceRange& surface = surfaces[s];
    if (surface.varies) {
      plan.pieces.push_back({s, surface.lowest, surface.highest, surface.mean, surface.mean,
                             observationLevel - surface.mean});
    }
    plan.flats.push_back({surface.mean, surface.sign});
  }
  return plan;
}

// The estimate of one expansion's last terms.
double OneExpansionEstimate(const std::vector<SurfaceRange>& surfaces, double observationLevel,
                            double contrast, int terms, double kGrid) {
  double estimate = 0.0;
  for (const SurfaceRange& surface : surfaces) {
    if (surface.varies) {
      const double half = std::max(surface.highest - surface.mean, surface.mean - surface.lowest);
      estimate += LastTermEstimate(half, observationLevel - surface.mean, contrast, terms, kGrid);
    }
  }
  return estimate;
}

// The slices' boundaries, from the top of the varying surfaces down, each as thick as its
// estimate lets it be within target (mGal); empty when more than kMostSeriesSlices would be
// needed.
std::vector<double> SliceBoundaries(double top, double bottom, double observationLevel,
                                    double contrast, int terms, double kGrid, double target) {
  std::vector<double> boundaries{top};
  double level = top;
  const double extent = top - bottom;
  while (level > bottom) {
    if (boundaries.size() > kMostSeriesSlices) {
      return {};
    }
    const double depth = observationLevel - level;
    const auto estimate = [&](double thickness) {
      return LastTermEstimate(0.5 * thickness, depth + 0.5 * thickness, contrast, terms, kGrid);
    };
    const double rest = level - bottom;
    double thickness = rest;
    if (estimate(rest) > target) {
      // The thickest slice within the target, by bisection in the logarithm: 60 halvings of
      // a bounded interval.
      double low = extent * 1e-9;
      double high = rest;
      if (estimate(low) > target) {
        return {};
      }
      for (int step = 0; step < 60; ++step) {
        const double middle = std::sqrt(low * high);
        (estimate(middle) <= target ? low : high) = middle;
      }
      thickness = low;
    }
    level = thickness >= rest ? bottom : level - thickness;
    boundaries.push_back(level);
  }
  return boundaries;
}

// The slices of boundaries (top first) over every varying surface, each pulled from its
// slice's bottom; the flat parts from `base` up to where the slices begin.
Plan Sliced(const std::vector<SurfaceRange>& surfaces, const std::vector<double>& boundaries,
            double observationLevel) {
  Plan plan;
  plan.slices = boundaries.size() - 1;
  for (std::size_t s = 0; s < surfaces.size(); ++s) {
    const SurfaceRange& surface = surfaces[s];
    if (!surface.varies) {
      plan.flats.push_back({surface.mean, surface.sign});
      continue;
    }
    double lowestBottom = boundaries.front();
    for (std::size_t b = 0; b + 1 < boundaries.size(); ++b) {
      const double top = boundaries[b];
      const double bottom = boundaries[b + 1];
      if (surface.lowest >= top) {
        break;  // this slice and those below lie wholly under the surface: a flat part
      }
      lowestBottom = bottom;
      if (surface.highest <= bottom) {
        continue;  // wholly above the surface: nothing of it
      }
      const double middle = 0.5 * (top + bottom);
      plan.pieces.push_back({s, bottom, top, middle, bottom, observationLevel - middle});
    }
    plan.flats.push_back({lowestBottom, surface.sign});
  }
  return plan;
}

// The slices that keep the estimate of their last terms within target, or an empty plan.
std::optional<Plan> SlicedWithin(const std::vector<SurfaceRange>& surfaces, double observationLevel,
                                 double contrast, int terms, double kGrid, double target) {
  double top = -std::numeric_limits<double>::infinity();
  double bottom = std::numeric_limits<double>::infinity();
  for (const SurfaceRange& surface : surfaces) {
    if (surface.varies) {
      top = std::max(top, surface.highest);
      bottom = std::min(bottom, surface.lowest);
    }
  }
  // Each slice gets its share of the target: the share follows the count until it holds
  // (a few rounds, the count growing each time).
  std::size_t count = 1;
  for (int round = 0; round < 8; ++round) {
    const std::vector<double> boundaries = SliceBoundaries(
        top, bottom, observationLevel, contrast, terms, kGrid, target / static_cast<double>(count));
    if (boundaries.empty()) {
      return std::nullopt;
    }
    const std::size_t slices = boundaries.size() - 1;
    if (slices <= count) {
      return Sliced(surfaces, boundaries, observationLevel);
    }
    count = slices;
  }
  return std::nullopt;
}

std::string Figure(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", value);
  return text;
}

// The sum over the plan's pieces and flat parts into correction (the pull pass only when
// the bound of the last terms is within tolerance); the bound, or nullopt when cancelled.
struct Attempt {
  bool cancelled = false;
  double bound = 0.0;
  bool written = false;
  int mostTerms = 0;  // the terms the pieces took, most and least
  int fewestTerms = 0;
};

Attempt SumPlan(const MassLayer& layer, const LayerMeans& means, const SeriesSettings& settings,
                const std::vector<SurfaceRange>& surfaces, const Plan& plan,
                const PaddedSize& size, IMessages& messages, const spectral::TransformRoom& room,
                spectral::NodeStore& correction) {
  Attempt attempt;
  const bool contrastVaries = layer.contrast.Varies();
  // The nearest level any factor is taken from: the sum is carried up to it, and the pull
  // goes from it to the observation level.
  double nearest = std::numeric_limits<double>::infinity();
  double deepest = 0.0;
  for (const Piece& piece : plan.pieces) {
    nearest = std::min(nearest, piece.depth);
    deepest = std::max(deepest, piece.depth);
  }
  if (contrastVaries) {
    for (const FlatEnd& flat : plan.flats) {
      nearest = std::min(nearest, settings.observationLevel - flat.level);
      deepest = std::max(deepest, settings.observationLevel - flat.level);
    }
  }
  if (!std::isfinite(nearest)) {
    nearest = deepest = 0.0;  // a layer of flat parts and constant contrast: the slab alone
  }
  nearest = std::max(nearest, 0.0);
  const double kLimit =
      nearest > 0.0 ? kNegligibleExponent / nearest : std::numeric_limits<double>::infinity();

  const Wavenumbers wavenumbers(size, layer.dx, layer.dy);
  const std::unique_ptr<spectral::SpectralWorkspace> workspace =
      spectral::MakeWorkspace(size.nx, size.ny, true, room, messages);
  const double paddedNodes = static_cast<double>(size.nx) * static_cast<double>(size.ny);
  // Every sum and the pull stop at kLimit: the wavenumbers beyond it are never transformed
  // along y.
  workspace->LimitColumns(wavenumbers.ColumnsWithin(kLimit));
  // The passes at most: each piece's most terms, the flat parts', the pull's; told again
  // as pieces stop early, so that the progress reaches its end with the last.
  const std::uint64_t closing = (contrastVaries ? 1 : 0) + 1;
  std::uint64_t passesMade = 0;
  const auto expectPasses = [&](std::size_t piecesLeft) {
    workspace->ExpectPasses(passesMade + piecesLeft * static_cast<std::uint64_t>(plan.mostTerms) + closing);
  };
  expectPasses(plan.pieces.size());
  // The fills run on several workers, each reading the layer's rows into its own buffers;
  // the last pass reads them on this thread.
  LayerRows rows(layer);
  const std::size_t workers = UsableCpus();
  std::vector<LayerRows> workerRows(workers, rows);
  std::vector<std::vector<double>> workerHeights(workers, std::vector<double>(layer.nx));
  workspace->FillOnWorkers(workers);
  const auto contrastAt = [&](const LayerRows& of, std::size_t i) {
    return of.Blank(i) ? means.contrast : of.Contrast()[i];
  };

  // The deeper pieces first: the sum so far stands for e^(|k| sumDepth) times its share of
  // the pull and is carried up to the next depth, by e^(-|k| dz) <= 1, in the next pass over
  // it, before anything is added: no factor ever grows.
  std::vector<const Piece*> order;
  for (const Piece& piece : plan.pieces) {
    order.push_back(&piece);
  }
  std::stable_sort(order.begin(), order.end(),
                   [](const Piece* a, const Piece* b) { return a->depth > b->depth; });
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
  const double pieceShare = settings.tolerance / static_cast<double>(std::max<std::size_t>(1, plan.pieces.size()));
  attempt.fewestTerms = plan.mostTerms;

  for (std::size_t p = 0; p < order.size(); ++p) {
    const Piece* piece = order[p];
    carryUpTo(piece->depth);
    const SurfaceRange& surface = surfaces[piece->surface];
    // The surface's height above the piece's level, clamped into the piece; the surface at
    // its mean where blank and beyond the grid.
    const auto height = [&](double level) {
      return std::clamp(level, piece->bottom, piece->top) - piece->level;
    };
    const double meanHeight = height(surface.mean);
    const double baseHeight = piece->base - piece->level;
    const double pieceLimit = std::min(kLimit, kNegligibleExponent / std::max(piece->depth, 1e-300));
    // In memory a deeper piece's transforms along y stop at its own cut; out of core the
    // columns transformed stay the nearest piece's (the visits cover only those).
    if (!workspace->OutOfCore()) {
      workspace->LimitColumns(wavenumbers.ColumnsWithin(pieceLimit));
    }
    double factorial = 1.0;
    for (int n = 1; n <= plan.mostTerms; ++n) {
      messages.ReportPhase("Series term " + std::to_string(n) + " of " +
                           (plan.StopsEarly() ? "at most " : "") + std::to_string(plan.mostTerms));
      factorial *= n;
      const double baseTerm = Power(baseHeight, n);
      const double margin = means.contrast * (Power(meanHeight, n) - baseTerm);
      // contrast (h^n - base^n) along the row, h^n power by power over the whole row (as
      // Power() multiplies them, without a chain of n products a node).
      const auto fill = [&](std::size_t j, std::span<double> row) {
        if (j >= layer.ny) {
          std::fill(row.begin(), row.end(), margin);
          return;
        }
        const std::size_t worker = spectral::FillWorker();
        LayerRows& own = workerRows[worker];
        own.Read(j);
        // height() of each node, meanHeight where blank, in a loop of no branch and no
        // reference to reload (std::clamp's order of comparisons, whence the same values).
        double* heights = workerHeights[worker].data();
        const double* upper = own.Upper();
        const double* lower = own.Lower();
        const double* contrasts = own.Contrast();
        const double* levels = surface.upper ? upper : lower;
        const double bottom = piece->bottom;
        const double top = piece->top;
        const double middle = piece->level;
        const double blankHeight = meanHeight;
        for (std::size_t i = 0; i < layer.nx; ++i) {
          // Or'ed as integers: all three tested, no branch in the loop.
          const int blank = static_cast<int>(std::isnan(upper[i])) | static_cast<int>(std::isnan(lower[i])) |
                            static_cast<int>(std::isnan(contrasts[i]));
          const double clamped = std::min(std::max(levels[i], bottom), top) - middle;
          heights[i] = blank != 0 ? blankHeight : clamped;
        }
        double* out = row.data();
        std::copy(heights, heights + layer.nx, out);
        for (int p = 1; p < n; ++p) {
          for (std::size_t i = 0; i < layer.nx; ++i) {
            out[i] *= heights[i];
          }
        }
        if (contrastVaries) {
          for (std::size_t i = 0; i < layer.nx; ++i) {
            out[i] = contrastAt(own, i) * (out[i] - baseTerm);
          }
        } else {
          const double contrast = means.contrast;
          for (std::size_t i = 0; i < layer.nx; ++i) {
            out[i] = contrast * (out[i] - baseTerm);
          }
        }
        std::fill(row.begin() + static_cast<std::ptrdiff_t>(layer.nx), row.end(), margin);
      };
      const double weight = surface.sign / factorial;
      const int power = n - 1;
      const bool measured = n >= plan.firstMeasured;
      // One visit of each value within the piece's cut: the sum so far carried up, this
      // term added and, for a measured term, the magnitudes summed. The largest value of a
      // grid is at most the sum of the magnitudes of its spectrum over the number of nodes.
      double magnitudes = 0.0;
      const auto add = [&](spectral::SpectrumBlock& block) {
        const double carried = carry;
        const double depth = piece->depth;
        // The sum so far is zero beyond this piece's cut: the deeper pieces before it were
        // added within their own cuts, which are nearer k = 0. The carry visits no more.
        magnitudes += wavenumbers.SumRows(block, pieceLimit, [&](const Wavenumbers::RowRun& run) {
          std::complex<double>* sum = block.accumulated + run.index;
          const std::complex<double>* value = block.values + run.index;
          const double* k = run.k;
          if (carried != 0.0) {
            for (std::size_t c = 0; c < run.count; ++c) {
              sum[c] *= std::exp(-k[c] * carried);
            }
          }
          const std::size_t count = run.count;
          // |k|^power, power by power over the whole run (as Power() multiplies them).
          double* kPower = run.work;
          std::fill(kPower, kPower + count, 1.0);
          for (int p = 0; p < power; ++p) {
            for (std::size_t c = 0; c < count; ++c) {
              kPower[c] *= k[c];
            }
          }
          for (std::size_t c = 0; c < count; ++c) {
            sum[c] += (weight * kPower[c]) * value[c];
          }
          if (!measured) {
            return 0.0;
          }
          double magnitudes = 0.0;
          for (std::size_t c = 0; c < count; ++c) {
            magnitudes += wavenumbers.Multiplicity(run.column + c, size.nx) * std::exp(-k[c] * depth) *
                          kPower[c] * std::sqrt(std::norm(value[c]));  // no hypot's care
          }
          return magnitudes;
        });
      };
      if (!workspace->Pass(fill, add, {})) {
        attempt.cancelled = true;
        return attempt;
      }
      ++passesMade;
      carry = 0.0;
      if (measured) {
        const double bound =
            kSlabMilligalPerGramPerCubicCentimetreMetre * magnitudes / factorial / paddedNodes;
        if (n == plan.mostTerms || bound <= pieceShare) {
          attempt.bound += bound;
          attempt.mostTerms = std::max(attempt.mostTerms, n);
          attempt.fewestTerms = std::min(attempt.fewestTerms, n);
          expectPasses(order.size() - p - 1);
          break;
        }
      }
    }
  }
  if (!(attempt.bound <= settings.tolerance)) {
    return attempt;  // not written: the caller refines, or refuses
  }

  // The flat parts: weights of levels whose differences are layers of the whole plane.
  workspace->LimitColumns(wavenumbers.ColumnsWithin(kLimit));
  carryUpTo(nearest);
  double slab = 0.0;  // their k = 0 value when the contrast is constant
  for (const FlatEnd& flat : plan.flats) {
    slab += flat.weight * flat.level;
  }
  if (contrastVaries) {
    const auto fill = [&](std::size_t j, std::span<double> row) {
      LayerRows& own = workerRows[spectral::FillWorker()];
      FillPaddedRow(
          j, row, layer, own, [&](std::size_t i) { return contrastAt(own, i); }, means.contrast);
    };
    std::vector<std::pair<double, double>> ends;  // (depth below nearest, weight)
    for (const FlatEnd& flat : plan.flats) {
      ends.emplace_back(settings.observationLevel - flat.level - nearest, flat.weight);
    }
    const auto add = [&](spectral::SpectrumBlock& block) {
      carryUp(block);
      wavenumbers.ForEach(block, kLimit, [&](std::size_t index, std::size_t, double k) {
        // sum of w e^(-k d) / k with weights of no total: sum of w (e^(-k d) - 1) / k.
        double flat = 0.0;
        if (k == 0.0) {
          flat = slab;
        } else {
          for (const auto& [depth, w] : ends) {
            flat += w * std::expm1(-k * depth);
          }
          flat /= k;
        }
        block.accumulated[index] += flat * block.values[index];
      });
    };
    if (!workspace->Pass(fill, add, {})) {
      attempt.cancelled = true;
      return attempt;
    }
    carry = 0.0;
    slab = 0.0;
  } else {
    slab *= means.contrast * paddedNodes;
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
    attempt.cancelled = true;
    return attempt;
  }
  attempt.written = true;
  return attempt;
}

// Progress of the attempts at one sum: each from where the last one stopped to the end, so
// that the whole never runs back.
class AttemptProgress final : public ForwardedMessages {
 public:
  explicit AttemptProgress(IMessages& outer) : ForwardedMessages(outer) {}
  void ReportProgress(std::uint64_t done, std::uint64_t total) override {
    const double within = total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
    reached_ = start_ + (1.0 - start_) * std::min(within, 1.0);
    Outer().ReportProgress(static_cast<std::uint64_t>(reached_ * kScale), kScale);
  }
  // The next attempt starts where this one stopped.
  void NextAttempt() { start_ = reached_; }

 private:
  static constexpr double kScale = 1e6;
  double start_ = 0.0;
  double reached_ = 0.0;
};

double DeepestMeanDepth(const LayerMeans& means, const SeriesSettings& settings) {
  return std::max(settings.observationLevel - means.upper, settings.observationLevel - means.lower);
}

PaddedSize SeriesSize(const MassLayer& layer, const LayerMeans& means, const SeriesSettings& settings) {
  if (settings.padding == spectral::Padding::kNone) {
    return {layer.nx, layer.ny};
  }
  return MeanMarginSize(layer, settings.marginDepths * DeepestMeanDepth(means, settings));
}

}  // namespace

void CheckSeriesSettings(const MassLayer& layer, const LayerMeans& means,
                         const SeriesSettings& settings) {
  CheckLayer(layer);
  if (settings.terms != kChosenSeriesTerms &&
      (settings.terms < 1 || settings.terms > kMostSeriesTerms)) {
    throw std::invalid_argument("the number of terms of the series must be 1 to 10, or chosen");
  }
  if (!(settings.marginDepths >= 0.0) || !std::isfinite(settings.marginDepths)) {
    throw std::invalid_argument("the margin must be finite and not negative");
  }
  if (!(settings.tolerance > 0.0)) {
    throw std::invalid_argument("the tolerance of the series must be positive");
  }
  if (!SeriesTakesPadding(settings.padding)) {
    throw std::invalid_argument(
        "the correction's padding is the margin of mean values (mean) or none (the grid as one "
        "period); " + std::string(spectral::PaddingName(settings.padding)) + " is flexure's only");
  }
  const double far = kFarthestSeriesLevel;
  if (!(std::abs(settings.observationLevel) <= far)) {
    throw std::invalid_argument("the observation level " + Figure(settings.observationLevel) +
                                " m lies beyond " + Figure(far) + " m of sea level");
  }
  if (means.columns == 0) {
    return;
  }
  const double top = std::max(means.highestUpper, means.highestLower);
  const double bottom = std::min(means.lowestUpper, means.lowestLower);
  if (!(std::abs(top) <= far) || !(std::abs(bottom) <= far)) {
    throw std::invalid_argument("a level of the masses (" +
                                Figure(std::abs(top) > far ? top : bottom) + " m) lies beyond " +
                                Figure(far) + " m of sea level: no expansion carries it");
  }
  if (settings.observationLevel < top) {
    throw std::invalid_argument("the observation level " + Figure(settings.observationLevel) +
                                " m is inside or below the masses, whose top is at " +
                                Figure(top) + " m: Parker's series sums their pull from above "
                                "them only (the prisms sum it at any level)");
  }
  const PaddedSize size = SeriesSize(layer, means, settings);
  if (size.nx > spectral::kLargestFftSide || size.ny > spectral::kLargestFftSide) {
    throw std::invalid_argument("the series' transforms would need " + std::to_string(size.nx) +
                                " x " + std::to_string(size.ny) + " nodes");
  }
}

std::optional<SeriesCorrection> LayerGravityBySeries(const MassLayer& layer,
                                                     const SeriesSettings& settings,
                                                     IMessages& messages,
                                                     const spectral::TransformRoom& room) {
  CheckLayer(layer);
  SeriesCorrection result;
  result.correction = spectral::PlanarGrid(layer.nx, layer.ny, layer.dx, layer.dy,
                                           std::numeric_limits<double>::quiet_NaN());
  spectral::NodeStore correction = spectral::NodeStore::View(result.correction.values);
  const std::optional<SeriesSummary> summary =
      LayerGravityInto(layer, MeansOf(layer), settings, messages, room, correction);
  if (!summary) {
    return std::nullopt;
  }
  result.lastTermBound = summary->lastTermBound;
  result.slices = summary->slices;
  result.terms = summary->terms;
  return result;
}

std::optional<SeriesSummary> LayerGravityInto(const MassLayer& layer, const LayerMeans& means,
                                              const SeriesSettings& settings, IMessages& messages,
                                              const spectral::TransformRoom& room,
                                              spectral::NodeStore& correction) {
  CheckSeriesSettings(layer, means, settings);
  if (correction.Size() != layer.Nodes()) {
    throw std::invalid_argument("the correction's store has another size than the layer");
  }
  SeriesSummary summary;
  if (means.columns == 0) {
    const std::vector<double> blank(layer.nx, std::numeric_limits<double>::quiet_NaN());
    for (std::size_t j = 0; j < layer.ny; ++j) {
      correction.Write(j * layer.nx, blank);
    }
    return summary;
  }
  const std::vector<SurfaceRange> surfaces = SurfacesOf(layer, means);
  const PaddedSize size = SeriesSize(layer, means, settings);
  const double kGrid = std::hypot(std::numbers::pi / layer.dx, std::numbers::pi / layer.dy);
  const double contrast = std::max(means.largestContrast, std::abs(means.contrast));
  const double level = settings.observationLevel;
  const bool anyVaries = surfaces[0].varies || surfaces[1].varies;

  // One expansion about the means where it may do (it is the cheapest, and where the
  // relief is gentle its bound is met), the slices otherwise; refined while the bound of
  // the last terms is beyond the tolerance.
  constexpr double kOneExpansionSlack = 100.0;
  constexpr std::size_t kAttempts = 4;
  // The estimate takes each slice's relief at its worst wavenumber, the bound sums the
  // magnitudes of the whole spectrum: on real reliefs the bound came out 10 to 20 times
  // the estimate (a 4096 x 4096 relief of +-4 km: 5 slices planned within 0.2 mGal had a
  // bound of 4.1, 36 within 0.0004 one of 0.0053). The slices are planned that much
  // tighter at once, and the bound says whether they do.
  constexpr double kEstimateShortfall = 16.0;
  const bool chosen = settings.terms == kChosenSeriesTerms;
  std::optional<Plan> plan;
  double target = settings.tolerance / kEstimateShortfall;
  // Slices of terms terms within target or, where more than kMostSeriesSlices would be
  // needed, within a looser one (the estimate may be as far above the bound as below it):
  // the bound decides.
  const auto slicedWithin = [&](double within, int terms) {
    std::optional<Plan> sliced;
    for (int loosened = 0; !sliced && loosened < 4 && within <= kEstimateShortfall * settings.tolerance;
         ++loosened, within *= 4.0) {
      sliced = SlicedWithin(surfaces, level, contrast, terms, kGrid, within);
    }
    if (sliced) {
      sliced->Fix(terms);
      if (chosen) {
        sliced->firstMeasured = std::max(1, terms - 1);
        sliced->mostTerms = kMostChosenSeriesTerms;
      }
    }
    return sliced;
  };
  // Chosen terms: the slices of each count of terms are planned (no transform is needed
  // for that) and the fewest transforms taken, the fewer terms on a tie. More terms let a
  // slice be thicker, as (depth / relief)^N: on a 4096 x 4096 relief of 1 km nodes, 31
  // slices of 4 terms, 8 of 6, 4 of 8, 3 of 9 or 10, 2 of 12 (24 transforms) to 16.
  const auto fewestTransforms = [&](double within) {
    std::optional<Plan> best;
    for (int terms = 1; terms <= kMostChosenSeriesTerms; ++terms) {
      std::optional<Plan> sliced = slicedWithin(within, terms);
      if (sliced && (!best || sliced->Transforms() < best->Transforms())) {
        best = std::move(sliced);
      }
    }
    return best;
  };
  const int givenTerms = chosen ? kUnchosenSeriesTerms : settings.terms;
  const auto oneWithin = [&](int terms) {
    return OneExpansionEstimate(surfaces, level, contrast, terms, kGrid) <=
           kOneExpansionSlack * settings.tolerance;
  };
  if (!anyVaries || !std::isfinite(settings.tolerance)) {
    plan = OneExpansion(surfaces, level);
    plan->Fix(givenTerms);
  } else if (!chosen) {
    if (oneWithin(settings.terms)) {
      plan = OneExpansion(surfaces, level);
      plan->Fix(settings.terms);
    } else {
      plan = slicedWithin(target, settings.terms);
    }
  } else {
    // One expansion, its terms until their bound is met, where its estimate says it may
    // do within the transforms of the slices' best; else that best.
    plan = fewestTransforms(target);
    Plan one = OneExpansion(surfaces, level);
    const std::size_t onePieces = std::max<std::size_t>(1, one.pieces.size());
    const int most = plan ? static_cast<int>(std::min<std::size_t>(
                                kMostChosenSeriesTerms, plan->Transforms() / onePieces))
                          : kMostChosenSeriesTerms;
    if (most >= 1 && oneWithin(most)) {
      one.Fix(most);
      one.firstMeasured = 1;
      plan = std::move(one);
    }
  }
  const auto termsText = [&](const std::optional<Plan>& of) {
    return chosen ? "up to " + std::to_string(kMostChosenSeriesTerms) + " terms"
                  : std::to_string(of ? of->terms : settings.terms) + " terms";
  };
  const std::string remedy = chosen ? "(a larger tolerance or the prisms may do)"
                                    : "(more terms, a larger tolerance or the prisms may do)";
  AttemptProgress progress(messages);
  for (std::size_t attempt = 1;; ++attempt) {
    if (!plan) {
      throw SeriesNotConverged(
          "Parker's series cannot reach " + Figure(settings.tolerance) + " mGal on this relief: " +
          "more than " + std::to_string(kMostSeriesSlices) + " slices of " + termsText(plan) +
          " would be needed " + remedy);
    }
    const Attempt sum =
        SumPlan(layer, means, settings, surfaces, *plan, size, progress, room, correction);
    if (sum.cancelled) {
      return std::nullopt;
    }
    summary.lastTermBound = sum.bound;
    summary.slices = plan->slices;
    summary.attempts = attempt;
    summary.terms = std::max(sum.mostTerms, 1);
    summary.fewestTerms = std::max(sum.fewestTerms, 1);
    if (plan->pieces.empty()) {
      summary.terms = summary.fewestTerms = plan->terms;  // no piece: no term
    }
    if (sum.written) {
      return summary;
    }
    if (attempt == kAttempts) {
      throw SeriesNotConverged(
          "Parker's series does not converge to " + Figure(settings.tolerance) +
          " mGal on this relief: the last term at most " + Figure(sum.bound) + " mGal with " +
          std::to_string(plan->slices) + (plan->slices == 1 ? " expansion" : " slices") + " of " +
          std::to_string(summary.terms) + " terms " + remedy);
    }
    // The bound goes about as the target: tighter by what it missed, and a little more;
    // after one expansion, the slices planned at first.
    progress.NextAttempt();
    if (chosen && plan->aboutTheMeans) {
      plan = fewestTransforms(target);
      continue;
    }
    target = (plan->aboutTheMeans ? settings.tolerance / kEstimateShortfall : target) *
             std::min(0.5, 0.8 * settings.tolerance / sum.bound);
    plan = chosen ? fewestTransforms(target) : slicedWithin(target, plan->terms);
  }
}

std::pair<std::size_t, std::size_t> SeriesTransformSize(const MassLayer& layer,
                                                        const LayerMeans& means,
                                                        const SeriesSettings& settings) {
  CheckSeriesSettings(layer, means, settings);
  const PaddedSize size = SeriesSize(layer, means, settings);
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

std::string SeriesNote(const SeriesSummary& summary, const SeriesSettings& settings) {
  char bound[32];
  std::snprintf(bound, sizeof bound, "%.3g", summary.lastTermBound);
  std::string terms = summary.fewestTerms < summary.terms
                          ? std::to_string(summary.fewestTerms) + " to " + std::to_string(summary.terms)
                          : std::to_string(summary.terms);
  terms += summary.terms == 1 && summary.fewestTerms == 1 ? " term" : " terms";
  const bool chosen = settings.terms == kChosenSeriesTerms;
  const std::string how =
      summary.slices == 1
          ? "one expansion of " + terms + (chosen ? " (chosen)" : "")
          : std::to_string(summary.slices) + " slices of " + terms + (chosen ? " (chosen; " : " (") +
                "one expansion about the means cannot carry this relief)";
  char tolerance[32];
  std::snprintf(tolerance, sizeof tolerance, "%.3g", settings.tolerance);
  return "Isostatic correction by Parker's series, " + how + ": the last terms at most " +
         bound + " mGal, within the tolerance of " + tolerance + " mGal";
}

std::optional<std::string> RaiseAboveTheMasses(double top, SeriesSettings& settings) {
  if (!(top > settings.observationLevel)) {
    return std::nullopt;
  }
  settings.observationLevel = top;
  char level[32];
  std::snprintf(level, sizeof level, "%.6g", top);
  return std::string("Observation level raised to ") + level +
         " m, the top of the masses: Parker's series sums their pull from above them";
}

}  // namespace palvick::regional
