#include "spectral/Fft2d.h"

#include "spectral/fftw/FftwPlanner.h"

#include "platform/UsableCpus.h"

#include <fftw3.h>
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <numbers>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace palvick::spectral {

std::mutex& FftwPlannerLock() {
  static std::mutex lock;
  return lock;
}

unsigned TransformThreads() { return UsableCpus(); }

void ThreadedBatch::Fail() { throw std::runtime_error("FFTW could not plan the transform"); }

namespace {

bool Aligned(const void* p) { return fftw_alignment_of(static_cast<double*>(const_cast<void*>(p))) == 0; }

}  // namespace

struct RealFft2d::Plans {
  fftw_plan forward = nullptr;
  fftw_plan inverse = nullptr;
  // The transforms in place: the rows, then the columns of the first lowPassColumns x
  // wavenumbers only (all of them for a whole transform); planned on the first grid they
  // meet and run on any grid of this size (all are aligned alike) through FFTW's new-array
  // execute, so that one transform serves several grids, on several threads at once.
  std::size_t lowPassColumns = 0;
  ThreadedBatch rowsForward;
  ThreadedBatch rowsInverse;
  ThreadedBatch columnsForward;
  ThreadedBatch columnsInverse;

  ~Plans() {
    const std::lock_guard<std::mutex> guard(FftwPlannerLock());
    for (const fftw_plan plan : {forward, inverse}) {
      if (plan != nullptr) {
        fftw_destroy_plan(plan);
      }
    }
  }
};

InPlaceGrid::InPlaceGrid(std::size_t nx, std::size_t ny) : nx_(nx), ny_(ny) {
  if (nx == 0 || ny == 0) {
    throw std::invalid_argument("empty grid");
  }
  const std::size_t stride = RowStride();
  if (ny > SIZE_MAX / sizeof(double) / stride) {
    throw std::bad_alloc();
  }
  // Large grids on transparent huge pages where the system offers them: the column passes
  // stride through the whole array, and with 4 KiB pages they spend much of their time
  // on page-table walks (a 4320 x 4320 transform here: 0.8 s on small pages, 0.35-0.55 on
  // huge ones); faulting the array in is faster too.
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  const std::size_t alignment = sizeof(double) * stride * ny >= kHugePage ? kHugePage : 64;
  const std::size_t bytes = (sizeof(double) * stride * ny + alignment - 1) / alignment * alignment;
  data_ = static_cast<double*>(std::aligned_alloc(alignment, bytes));
  if (data_ == nullptr) {
    throw std::bad_alloc();
  }
  if (alignment == kHugePage) {
    (void)::madvise(data_, bytes, MADV_HUGEPAGE);  // a hint; without it, small pages
  }
}

InPlaceGrid::~InPlaceGrid() { std::free(data_); }

InPlaceGrid::InPlaceGrid(InPlaceGrid&& other) noexcept
    : nx_(std::exchange(other.nx_, 0)), ny_(std::exchange(other.ny_, 0)),
      data_(std::exchange(other.data_, nullptr)) {}

InPlaceGrid& InPlaceGrid::operator=(InPlaceGrid&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    nx_ = std::exchange(other.nx_, 0);
    ny_ = std::exchange(other.ny_, 0);
    data_ = std::exchange(other.data_, nullptr);
  }
  return *this;
}

std::span<std::complex<double>> InPlaceGrid::Spectrum() {
  // std::complex<double> has the layout of double[2], as FFTW's complex type.
  return {reinterpret_cast<std::complex<double>*>(data_), ny_ * (nx_ / 2 + 1)};
}

double Wavenumber(std::size_t k, std::size_t n, double d) {
  const double length = static_cast<double>(n) * d;
  const double index = k <= n / 2 ? static_cast<double>(k) : static_cast<double>(k) - static_cast<double>(n);
  return 2.0 * std::numbers::pi * index / length;
}

RealFft2d::RealFft2d(std::size_t nx, std::size_t ny, std::size_t threads)
    : nx_(nx), ny_(ny), threads_(threads), plans_(std::make_unique<Plans>()) {
  if (nx == 0 || ny == 0 || nx > static_cast<std::size_t>(INT32_MAX) ||
      ny > static_cast<std::size_t>(INT32_MAX)) {
    throw std::invalid_argument("FFT size out of range");
  }
}

namespace {

// Plans are made at their first use, on the arrays of that call (always aligned, and left
// as they are by FFTW_ESTIMATE), so that a transform never holds arrays of its own: a
// large grid's memory is the caller's alone. FFTW's row-major order: the last dimension
// is the fast one.
template <typename MakePlan>
fftw_plan EnsurePlan(fftw_plan& plan, MakePlan make) {
  const std::lock_guard<std::mutex> guard(FftwPlannerLock());
  if (plan == nullptr) {
    plan = make();
    if (plan == nullptr) {
      throw std::runtime_error("FFTW could not plan the transform");
    }
  }
  return plan;
}

}  // namespace

RealFft2d::~RealFft2d() = default;

void RealFft2d::Forward(std::span<const double> grid,
                        std::span<std::complex<double>> spectrum) const {
  if (grid.size() < nx_ * ny_ || spectrum.size() < SpectrumSize()) {
    throw std::invalid_argument("FFT arrays too small");
  }
  // FFTW's r2c does not write its input, but its interface is not const.
  double* in = const_cast<double*>(grid.data());
  auto* out = reinterpret_cast<fftw_complex*>(spectrum.data());
  const auto forward = [&](double* from, fftw_complex* to) {
    return EnsurePlan(plans_->forward, [&] {
      return fftw_plan_dft_r2c_2d(static_cast<int>(ny_), static_cast<int>(nx_), from, to, FFTW_ESTIMATE);
    });
  };
  if (Aligned(in) && Aligned(out)) {
    fftw_execute_dft_r2c(forward(in, out), in, out);
    return;
  }
  FftwArray<double> alignedIn(nx_ * ny_);
  FftwArray<fftw_complex> alignedOut(SpectrumSize());
  std::copy_n(grid.data(), nx_ * ny_, alignedIn.data);
  fftw_execute_dft_r2c(forward(alignedIn.data, alignedOut.data), alignedIn.data, alignedOut.data);
  std::memcpy(static_cast<void*>(spectrum.data()), alignedOut.data, SpectrumSize() * sizeof(fftw_complex));
}

void RealFft2d::Inverse(std::span<std::complex<double>> spectrum, std::span<double> grid) const {
  if (grid.size() < nx_ * ny_ || spectrum.size() < SpectrumSize()) {
    throw std::invalid_argument("FFT arrays too small");
  }
  auto* in = reinterpret_cast<fftw_complex*>(spectrum.data());
  double* out = grid.data();
  const auto inverse = [&](fftw_complex* from, double* to) {
    return EnsurePlan(plans_->inverse, [&] {
      return fftw_plan_dft_c2r_2d(static_cast<int>(ny_), static_cast<int>(nx_), from, to, FFTW_ESTIMATE);
    });
  };
  if (Aligned(in) && Aligned(out)) {
    fftw_execute_dft_c2r(inverse(in, out), in, out);
  } else {
    FftwArray<fftw_complex> alignedIn(SpectrumSize());
    FftwArray<double> alignedOut(nx_ * ny_);
    std::memcpy(alignedIn.data, spectrum.data(), SpectrumSize() * sizeof(fftw_complex));
    fftw_execute_dft_c2r(inverse(alignedIn.data, alignedOut.data), alignedIn.data, alignedOut.data);
    std::copy_n(alignedOut.data, nx_ * ny_, out);
  }
  const double scale = 1.0 / (static_cast<double>(nx_) * static_cast<double>(ny_));
  for (std::size_t k = 0; k < nx_ * ny_; ++k) {
    out[k] *= scale;
  }
}

void RealFft2d::Forward(InPlaceGrid& grid) const { ForwardLowPass(grid, nx_ / 2 + 1); }

void RealFft2d::Inverse(InPlaceGrid& grid) const {
  InverseUnscaled(grid);
  const double scale = 1.0 / (static_cast<double>(nx_) * static_cast<double>(ny_));
  for (std::size_t j = 0; j < ny_; ++j) {
    double* row = grid.Row(j);
    for (std::size_t i = 0; i < nx_; ++i) {
      row[i] *= scale;
    }
  }
}

void RealFft2d::InverseUnscaled(InPlaceGrid& grid) const {
  InverseLowPassUnscaled(grid, nx_ / 2 + 1);
}

void RealFft2d::PlanLowPass(InPlaceGrid& grid, std::size_t columns) const {
  if (grid.Nx() != nx_ || grid.Ny() != ny_) {
    throw std::invalid_argument("in-place grid of another size");
  }
  const std::size_t half = nx_ / 2 + 1;
  columns = std::clamp<std::size_t>(columns, 1, half);
  const std::lock_guard<std::mutex> guard(FftwPlannerLock());
  double* data = grid.Row(0);
  if (plans_->rowsForward.Planned() && plans_->lowPassColumns == columns) {
    return;
  }
  const int nx = static_cast<int>(nx_);
  const int ny = static_cast<int>(ny_);
  const std::size_t stride = grid.RowStride();
  const int halfRow = static_cast<int>(half);
  auto* spectrum = reinterpret_cast<fftw_complex*>(data);
  // Each piece planned on its own rows or columns of the grid; FFTW_ESTIMATE leaves the
  // grid untouched while planning.
  const auto rows = [&](bool forward) {
    return [&, forward](std::size_t first, std::size_t count) {
      double* real = data + first * stride;
      fftw_complex* complex = spectrum + first * half;
      const int howMany = static_cast<int>(count);
      const int realStride = static_cast<int>(stride);
      return forward ? fftw_plan_many_dft_r2c(1, &nx, howMany, real, nullptr, 1, realStride, complex,
                                              nullptr, 1, halfRow, FFTW_ESTIMATE)
                     : fftw_plan_many_dft_c2r(1, &nx, howMany, complex, nullptr, 1, halfRow, real,
                                              nullptr, 1, realStride, FFTW_ESTIMATE);
    };
  };
  const auto columnsOf = [&](int sign) {
    return [&, sign](std::size_t first, std::size_t count) {
      fftw_complex* column = spectrum + first;
      return fftw_plan_many_dft(1, &ny, static_cast<int>(count), column, nullptr, halfRow, 1,
                                column, nullptr, halfRow, 1, sign, FFTW_ESTIMATE);
    };
  };
  plans_->rowsForward.Plan(ny_, nx_, rows(true), threads_);
  plans_->rowsInverse.Plan(ny_, nx_, rows(false), threads_);
  plans_->columnsForward.Plan(columns, ny_, columnsOf(FFTW_FORWARD), threads_);
  plans_->columnsInverse.Plan(columns, ny_, columnsOf(FFTW_BACKWARD), threads_);
  plans_->lowPassColumns = columns;
}

namespace {

// A batch of the rows, or of the columns, of grid, each piece on its own rows or columns.
void RunRows(const ThreadedBatch& batch, InPlaceGrid& grid, bool forward) {
  double* data = grid.Row(0);
  auto* spectrum = reinterpret_cast<fftw_complex*>(data);
  const std::size_t stride = grid.RowStride();
  const std::size_t half = grid.Nx() / 2 + 1;
  batch.Execute([&](fftw_plan plan, std::size_t first) {
    if (forward) {
      fftw_execute_dft_r2c(plan, data + first * stride, spectrum + first * half);
    } else {
      fftw_execute_dft_c2r(plan, spectrum + first * half, data + first * stride);
    }
  });
}

void RunColumns(const ThreadedBatch& batch, InPlaceGrid& grid) {
  auto* spectrum = reinterpret_cast<fftw_complex*>(grid.Row(0));
  batch.Execute([&](fftw_plan plan, std::size_t first) {
    fftw_execute_dft(plan, spectrum + first, spectrum + first);
  });
}

}  // namespace

void RealFft2d::ForwardLowPass(InPlaceGrid& grid, std::size_t columns) const {
  PlanLowPass(grid, columns);
  RunRows(plans_->rowsForward, grid, true);
  RunColumns(plans_->columnsForward, grid);
}

void RealFft2d::InverseLowPassUnscaled(InPlaceGrid& grid, std::size_t columns) const {
  PlanLowPass(grid, columns);
  RunColumns(plans_->columnsInverse, grid);
  RunRows(plans_->rowsInverse, grid, false);
}

std::size_t GoodFftSize(std::size_t n) {
  if (n > kLargestFftSide) {
    throw std::length_error("a transform of " + std::to_string(n) + " nodes a side");
  }
  // kLargestFftSide is a power of two: the search ends there at the latest.
  for (std::size_t m = std::max<std::size_t>(n, 1);; ++m) {
    std::size_t rest = m;
    for (const std::size_t p : {2U, 3U, 5U, 7U}) {
      while (rest % p == 0) {
        rest /= p;
      }
    }
    if (rest == 1) {
      return m;
    }
  }
}

}  // namespace palvick::spectral
