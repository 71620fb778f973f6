/*
 * Runs real 2-D transforms through FFTW plans that are made once per object and then executed as
 * often as needed. RealFft2d plans on temporary arrays and executes on the caller's, going through
 * aligned copies where those do not fit. InPlaceRealFft2d owns one array that is by turns grid and
 * half spectrum, and its plans are bound to that array. Its low-pass calls split the transform
 * into a pass along x and a pass along y over the first columns only. Planning and plan
 * destruction take one shared mutex, execution does not.
 */
#include "spectral/Fft2d.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <numbers>
#include <stdexcept>
#include <thread>
#include <utility>

namespace palvick::spectral {

namespace {

// FFTW's planner and its thread set-up share global state.
std::mutex& PlannerLock() {
  static std::mutex lock;
  return lock;
}

// Call with PlannerLock held: the thread count set here is planner state and applies to the plans
// made afterwards. If FFTW's threads cannot be set up the result is ignored and planning goes on
// without them. hardware_concurrency may return 0 when it does not know, hence the floor of 1.
void InitThreadsOnce() {
  static const bool ready = [] {
    if (fftw_init_threads() == 0) {
      return false;
    }
    fftw_plan_with_nthreads(static_cast<int>(std::max(1U, std::thread::hardware_concurrency())));
    return true;
  }();
  (void)ready;
}

// Arrays FFTW aligns for its vector code; plans are made on them and run on any array
// through the new-array interface, which needs the same alignment.
template <typename T>
struct FftwArray {
  // At least one element is asked for, so that a null pointer means a failed allocation and not an
  // empty request.
  explicit FftwArray(std::size_t n) : data(static_cast<T*>(fftw_malloc(sizeof(T) * std::max<std::size_t>(n, 1)))) {
    if (data == nullptr) {
      throw std::bad_alloc();
    }
  }
  ~FftwArray() { fftw_free(data); }
  FftwArray(const FftwArray&) = delete;
  FftwArray& operator=(const FftwArray&) = delete;
  T* data;
};

// FFTW reports 0 for an address that suits its vector code. The casts only satisfy its signature;
// nothing is written through p.
bool Aligned(const void* p) { return fftw_alignment_of(static_cast<double*>(const_cast<void*>(p))) == 0; }

}  // namespace

struct RealFft2d::Plans {
  fftw_plan forward = nullptr;
  fftw_plan inverse = nullptr;
  // Destroying a plan touches the planner's shared state, so it needs the lock as well; it must
  // therefore not run on a thread that already holds it, the mutex not being recursive. A handle
  // is still null when the constructor failed before making it.
  ~Plans() {
    const std::lock_guard<std::mutex> guard(PlannerLock());
    if (forward != nullptr) {
      fftw_destroy_plan(forward);
    }
    if (inverse != nullptr) {
      fftw_destroy_plan(inverse);
    }
  }
};

// Example: with n = 8 and d = 1000, k = 4 is the Nyquist index and stays positive (2 pi * 4 /
// 8000), while k = 5 stands for index -3.
double Wavenumber(std::size_t k, std::size_t n, double d) {
  const double length = static_cast<double>(n) * d;
  const double index = k <= n / 2 ? static_cast<double>(k) : static_cast<double>(k) - static_cast<double>(n);
  return 2.0 * std::numbers::pi * index / length;
}

RealFft2d::RealFft2d(std::size_t nx, std::size_t ny) : nx_(nx), ny_(ny), plans_(std::make_unique<Plans>()) {
  // FFTW takes the sides as int, so the casts below need this bound.
  if (nx == 0 || ny == 0 || nx > static_cast<std::size_t>(INT32_MAX) ||
      ny > static_cast<std::size_t>(INT32_MAX)) {
    throw std::invalid_argument("FFT size out of range");
  }
  // These arrays serve the planning only and are freed on return. The plans outlive them because
  // they are executed on other arrays of the same alignment.
  FftwArray<double> grid(nx * ny);
  FftwArray<fftw_complex> spectrum(SpectrumSize());
  const std::lock_guard<std::mutex> guard(PlannerLock());
  InitThreadsOnce();
  // FFTW's row-major order: the last dimension is the fast one.
  plans_->forward = fftw_plan_dft_r2c_2d(static_cast<int>(ny), static_cast<int>(nx), grid.data,
                                         spectrum.data, FFTW_ESTIMATE);
  plans_->inverse = fftw_plan_dft_c2r_2d(static_cast<int>(ny), static_cast<int>(nx), spectrum.data,
                                         grid.data, FFTW_ESTIMATE);
  // On this throw the guard is released before the member plans_ is destroyed, so ~Plans can take
  // the lock again.
  if (plans_->forward == nullptr || plans_->inverse == nullptr) {
    throw std::runtime_error("FFTW could not plan the transform");
  }
}

RealFft2d::~RealFft2d() = default;

void RealFft2d::Forward(std::span<const double> grid,
                        std::span<std::complex<double>> spectrum) const {
  if (grid.size() < nx_ * ny_ || spectrum.size() < SpectrumSize()) {
    throw std::invalid_argument("FFT arrays too small");
  }
  // FFTW's r2c does not write its input, but its interface is not const.
  double* in = const_cast<double*>(grid.data());
  auto* out = reinterpret_cast<fftw_complex*>(spectrum.data());
  // The plans were made out of place on aligned arrays, so they may run directly only if both
  // arrays are aligned; grid and spectrum must not overlap. One misaligned array sends both
  // through copies.
  if (Aligned(in) && Aligned(out)) {
    fftw_execute_dft_r2c(plans_->forward, in, out);
    return;
  }
  FftwArray<double> alignedIn(nx_ * ny_);
  FftwArray<fftw_complex> alignedOut(SpectrumSize());
  std::copy_n(grid.data(), nx_ * ny_, alignedIn.data);
  fftw_execute_dft_r2c(plans_->forward, alignedIn.data, alignedOut.data);
  std::memcpy(static_cast<void*>(spectrum.data()), alignedOut.data, SpectrumSize() * sizeof(fftw_complex));
}

void RealFft2d::Inverse(std::span<std::complex<double>> spectrum, std::span<double> grid) const {
  if (grid.size() < nx_ * ny_ || spectrum.size() < SpectrumSize()) {
    throw std::invalid_argument("FFT arrays too small");
  }
  auto* in = reinterpret_cast<fftw_complex*>(spectrum.data());
  double* out = grid.data();
  // Run directly, the transform destroys the caller's spectrum; through the copies it stays as it
  // was. Callers cannot count on either.
  if (Aligned(in) && Aligned(out)) {
    fftw_execute_dft_c2r(plans_->inverse, in, out);
  } else {
    FftwArray<fftw_complex> alignedIn(SpectrumSize());
    FftwArray<double> alignedOut(nx_ * ny_);
    std::memcpy(alignedIn.data, spectrum.data(), SpectrumSize() * sizeof(fftw_complex));
    fftw_execute_dft_c2r(plans_->inverse, alignedIn.data, alignedOut.data);
    std::copy_n(alignedOut.data, nx_ * ny_, out);
  }
  // FFTW's forward and inverse together multiply by nx * ny: a 4 by 2 grid comes back 8 times too
  // large and is scaled by 0.125.
  const double scale = 1.0 / (static_cast<double>(nx_) * static_cast<double>(ny_));
  for (std::size_t k = 0; k < nx_ * ny_; ++k) {
    out[k] *= scale;
  }
}

struct InPlaceRealFft2d::Plans {
  fftw_plan forward = nullptr;
  fftw_plan inverse = nullptr;
  ~Plans() {
    const std::lock_guard<std::mutex> guard(PlannerLock());
    if (forward != nullptr) {
      fftw_destroy_plan(forward);
    }
    if (inverse != nullptr) {
      fftw_destroy_plan(inverse);
    }
  }
};

InPlaceRealFft2d::InPlaceRealFft2d(std::size_t nx, std::size_t ny)
    : nx_(nx), ny_(ny), plans_(std::make_unique<Plans>()) {
  if (nx == 0 || ny == 0 || nx > static_cast<std::size_t>(INT32_MAX) ||
      ny > static_cast<std::size_t>(INT32_MAX)) {
    throw std::invalid_argument("FFT size out of range");
  }
  data_ = static_cast<double*>(fftw_malloc(sizeof(double) * ny * RowStride()));
  if (data_ == nullptr) {
    throw std::bad_alloc();
  }
  const std::lock_guard<std::mutex> guard(PlannerLock());
  InitThreadsOnce();
  auto* spectrum = reinterpret_cast<fftw_complex*>(data_);
  // FFTW_ESTIMATE leaves the array untouched while planning.
  plans_->forward = fftw_plan_dft_r2c_2d(static_cast<int>(ny), static_cast<int>(nx), data_,
                                         spectrum, FFTW_ESTIMATE);
  plans_->inverse = fftw_plan_dft_c2r_2d(static_cast<int>(ny), static_cast<int>(nx), spectrum,
                                         data_, FFTW_ESTIMATE);
  // The destructor does not run for a constructor that throws, so data_ is freed by hand; the
  // plans go with plans_.
  if (plans_->forward == nullptr || plans_->inverse == nullptr) {
    fftw_free(data_);
    throw std::runtime_error("FFTW could not plan the transform");
  }
}

// Row transforms over every row, and column transforms over the first `columns` columns.
struct InPlaceRealFft2d::ColumnPlans {
  // The width the column plans were made for, compared to decide whether they can be reused.
  std::size_t columns = 0;
  fftw_plan rowsForward = nullptr;
  fftw_plan rowsInverse = nullptr;
  fftw_plan columnsForward = nullptr;
  fftw_plan columnsInverse = nullptr;
  ~ColumnPlans() {
    const std::lock_guard<std::mutex> guard(PlannerLock());
    for (fftw_plan plan : {rowsForward, rowsInverse, columnsForward, columnsInverse}) {
      if (plan != nullptr) {
        fftw_destroy_plan(plan);
      }
    }
  }
};

// The plans refer to data_, so they are destroyed before it is freed.
InPlaceRealFft2d::~InPlaceRealFft2d() {
  columnPlans_.reset();
  plans_.reset();
  fftw_free(data_);
}

// Returns plans for the width clamped to 1 .. nx / 2 + 1: for nx = 8, 0 becomes 1 and 20 becomes
// 5. Only the last width is kept, so alternating widths plan anew each time, and the reference
// holds until a call with another width.
InPlaceRealFft2d::ColumnPlans& InPlaceRealFft2d::ColumnsPlanned(std::size_t columns) {
  const std::size_t half = nx_ / 2 + 1;
  columns = std::clamp<std::size_t>(columns, 1, half);
  if (columnPlans_ != nullptr && columnPlans_->columns == columns) {
    return *columnPlans_;
  }
  // Dropped before the lock is taken: replacing old plans under the guard below would run
  // ~ColumnPlans there and deadlock.
  columnPlans_.reset();
  auto plans = std::make_unique<ColumnPlans>();
  plans->columns = columns;
  const int nx = static_cast<int>(nx_);
  const int ny = static_cast<int>(ny_);
  const int stride = static_cast<int>(RowStride());
  const int halfRow = static_cast<int>(half);
  auto* spectrum = reinterpret_cast<fftw_complex*>(data_);
  const std::lock_guard<std::mutex> guard(PlannerLock());
  // One transform of length nx per row. Distances count elements of each side's own type: doubles
  // for the grid, complex values for the spectrum.
  plans->rowsForward = fftw_plan_many_dft_r2c(1, &nx, ny, data_, nullptr, 1, stride, spectrum,
                                              nullptr, 1, halfRow, FFTW_ESTIMATE);
  plans->rowsInverse = fftw_plan_many_dft_c2r(1, &nx, ny, spectrum, nullptr, 1, halfRow, data_,
                                              nullptr, 1, stride, FFTW_ESTIMATE);
  // Neighbours along y lie halfRow complex values apart and the next column starts one value
  // further, so only the leading columns are touched.
  plans->columnsForward =
      fftw_plan_many_dft(1, &ny, static_cast<int>(columns), spectrum, nullptr, halfRow, 1,
                         spectrum, nullptr, halfRow, 1, FFTW_FORWARD, FFTW_ESTIMATE);
  plans->columnsInverse =
      fftw_plan_many_dft(1, &ny, static_cast<int>(columns), spectrum, nullptr, halfRow, 1,
                         spectrum, nullptr, halfRow, 1, FFTW_BACKWARD, FFTW_ESTIMATE);
  if (plans->rowsForward == nullptr || plans->rowsInverse == nullptr ||
      plans->columnsForward == nullptr || plans->columnsInverse == nullptr) {
    throw std::runtime_error("FFTW could not plan the transform");
  }
  columnPlans_ = std::move(plans);
  return *columnPlans_;
}

// The rows go first, since the y pass works on their x spectra. Columns beyond the width are left
// transformed along x only.
void InPlaceRealFft2d::ForwardLowPass(std::size_t columns) {
  ColumnPlans& plans = ColumnsPlanned(columns);
  fftw_execute(plans.rowsForward);
  fftw_execute(plans.columnsForward);
}

// Undoes the passes in reverse order. The row pass reads the whole half row, so whatever stands
// beyond the width enters the result unless it is zero.
void InPlaceRealFft2d::InverseLowPass(std::size_t columns) {
  ColumnPlans& plans = ColumnsPlanned(columns);
  fftw_execute(plans.columnsInverse);
  fftw_execute(plans.rowsInverse);
  Scale();
}

// The span includes each row's padding: node (i, j) is at j * RowStride() + i. It shares its
// memory with Spectrum(), so the last transform run decides which of the two is meaningful.
std::span<double> InPlaceRealFft2d::Grid() { return {data_, ny_ * RowStride()}; }

std::span<std::complex<double>> InPlaceRealFft2d::Spectrum() {
  return {reinterpret_cast<std::complex<double>*>(data_), SpectrumSize()};
}

void InPlaceRealFft2d::Forward() { fftw_execute(plans_->forward); }

void InPlaceRealFft2d::Inverse() {
  fftw_execute(plans_->inverse);
  Scale();
}

void InPlaceRealFft2d::Scale() {
  const double scale = 1.0 / (static_cast<double>(nx_) * static_cast<double>(ny_));
  const std::size_t stride = RowStride();
  for (std::size_t j = 0; j < ny_; ++j) {
    double* row = data_ + j * stride;
    // Only the nx values are scaled; the padding at the row's end holds no nodes.
    for (std::size_t i = 0; i < nx_; ++i) {
      row[i] *= scale;
    }
  }
}

// Tries n, n + 1 and so on, dividing out the four primes until 1 remains: 121 to 124 each leave a
// larger prime, so 121 gives 125. For n = 0 the result is 1.
std::size_t GoodFftSize(std::size_t n) {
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
