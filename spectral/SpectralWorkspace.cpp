#include "spectral/SpectralWorkspace.h"

#include <fftw3.h>

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "spectral/Fft2d.h"
#include "platform/files/ScratchIo.h"
#include "spectral/fftw/FftwPlanner.h"

namespace palvick::spectral {

namespace {

constexpr std::uint64_t kComplexBytes = sizeof(std::complex<double>);
// The resolution of progress within a pass.
constexpr std::uint64_t kPassSteps = 1'000'000;

}  // namespace

SpectralWorkspace::SpectralWorkspace(std::size_t nx, std::size_t ny, IMessages& messages)
    : nx_(nx), ny_(ny), limit_(nx / 2 + 1), messages_(messages) {
  if (nx == 0 || ny == 0) {
    throw std::invalid_argument("empty transform");
  }
}

bool SpectralWorkspace::Step(std::uint64_t done, std::uint64_t total) {
  const std::uint64_t within = total == 0 ? kPassSteps : done * kPassSteps / total;
  messages_.ReportProgress(std::min(pass_, passes_ - 1) * kPassSteps + within, passes_ * kPassSteps);
  return !messages_.CancelRequested();
}

void SpectralWorkspace::EndPass() { ++pass_; }

namespace {
thread_local std::size_t fillWorker = 0;
}  // namespace

std::size_t FillWorker() { return fillWorker; }

void SpectralWorkspace::ZeroBeyondLimit(std::complex<double>* rows, std::size_t count) const {
  const std::size_t half = HalfNx();
  for (std::size_t r = 0; r < count; ++r) {
    std::fill(rows + r * half + limit_, rows + (r + 1) * half, std::complex<double>());
  }
}

std::uint64_t InMemoryBytes(std::size_t nx, std::size_t ny, bool accumulator) {
  const std::uint64_t spectrum = std::uint64_t{ny} * (nx / 2 + 1) * kComplexBytes;
  return spectrum * (accumulator ? 2 : 1);
}

std::uint64_t ScratchBytes(std::size_t nx, std::size_t ny, bool accumulator) {
  return InMemoryBytes(nx, ny, accumulator);
}

bool NeedsScratch(std::size_t nx, std::size_t ny, bool accumulator, const TransformRoom& room) {
  return room.scratchDescriptor >= 0 && InMemoryBytes(nx, ny, accumulator) > room.memoryBytes;
}

namespace {

// The padded grid in memory: the in-place transform of the whole grid.
class MemoryWorkspace final : public SpectralWorkspace {
 public:
  MemoryWorkspace(std::size_t nx, std::size_t ny, bool accumulator, IMessages& messages)
      : SpectralWorkspace(nx, ny, messages), fft_(nx, ny), grid_(nx, ny) {
    if (accumulator) {
      accumulated_.resize(fft_.SpectrumSize());
    }
  }

  bool OutOfCore() const override { return false; }

  // Progress and the cancel after each of the four stages: the grid filled, transformed,
  // visited, transformed back and taken.
  bool Pass(const RowFill& fill, const SpectrumVisit& visit, const RowTake& take) override {
    constexpr std::uint64_t kSteps = 4;
    const std::span<std::complex<double>> spectrum = grid_.Spectrum();
    if (fill) {
      FillRows(fill);
      if (!Step(1, kSteps)) {
        return false;
      }
      if (limit_ < HalfNx()) {
        fft_.ForwardLowPass(grid_, limit_);
      } else {
        fft_.Forward(grid_);
      }
      if (!Step(2, kSteps)) {
        return false;
      }
    } else {
      std::fill(spectrum.begin(), spectrum.end(), std::complex<double>());
    }
    SpectrumBlock block{0, HalfNx(), ny_, spectrum.data(),
                        accumulated_.empty() ? nullptr : accumulated_.data()};
    visit(block);
    if (take) {
      if (!Step(3, kSteps)) {
        return false;
      }
      if (limit_ < HalfNx()) {
        ZeroBeyondLimit(spectrum.data(), ny_);
        fft_.InverseLowPassUnscaled(grid_, limit_);
      } else {
        fft_.InverseUnscaled(grid_);
      }
      OnRowPieces(takeWorkers_, [&](std::size_t j) { take(j, {grid_.Row(j), nx_}); });
    }
    const bool goOn = Step(kSteps, kSteps);
    EndPass();
    return goOn;
  }

 private:
  // The rows in contiguous pieces, one a worker, as the row transforms cut them.
  void FillRows(const RowFill& fill) {
    OnRowPieces(fillWorkers_, [&](std::size_t j) { fill(j, {grid_.Row(j), nx_}); });
  }

  // row(j) for every row, in contiguous pieces on up to `most` workers as the row
  // transforms cut them, so that a row is touched by the thread that transforms it.
  template <typename Row>
  void OnRowPieces(std::size_t most, const Row& row) {
    const std::size_t workers = std::min<std::size_t>({most, TransformThreads(), ny_});
    // A row that throws (a scratch store that cannot be read) ends its piece; the first
    // error goes on from here once every worker has stopped.
    std::mutex failed;
    std::exception_ptr error;
    const auto piece = [&](std::size_t worker) {
      fillWorker = worker;
      try {
        for (std::size_t j = ny_ * worker / workers; j < ny_ * (worker + 1) / workers; ++j) {
          row(j);
        }
      } catch (...) {
        const std::lock_guard<std::mutex> guard(failed);
        if (!error) {
          error = std::current_exception();
        }
      }
      fillWorker = 0;
    };
    if (workers <= 1) {
      piece(0);
    } else {
      std::vector<std::thread> others;
      for (std::size_t worker = 1; worker < workers; ++worker) {
        others.emplace_back(piece, worker);
      }
      piece(0);
      for (std::thread& other : others) {
        other.join();
      }
    }
    if (error) {
      std::rethrow_exception(error);
    }
  }

  RealFft2d fft_;
  InPlaceGrid grid_;
  std::vector<std::complex<double>> accumulated_;
};

// Plans of one kind, by the number of rows or columns they transform at once (a full
// band or block, and the last one's remainder), made on the buffer at their first use, each
// a batch over the threads (spectral/fftw/FftwPlanner.h).
class PlanSet {
 public:
  PlanSet() = default;
  PlanSet(const PlanSet&) = delete;
  PlanSet& operator=(const PlanSet&) = delete;
  // make(first, count) plans the items first .. first + count - 1 of a batch of `items`
  // transforms of `length` values.
  template <typename Make>
  const ThreadedBatch& Get(std::size_t items, std::size_t length, Make make,
                           std::size_t mostPieces = 0) {
    const std::lock_guard<std::mutex> guard(FftwPlannerLock());
    std::unique_ptr<ThreadedBatch>& batch = plans_[items];
    if (batch == nullptr) {
      auto made = std::make_unique<ThreadedBatch>();
      made->Plan(items, length, make, mostPieces);
      batch = std::move(made);
    }
    return *batch;
  }

 private:
  std::map<std::size_t, std::unique_ptr<ThreadedBatch>> plans_;
};

// Transforms' lengths of complex values FFTW's working arrays take a thread.
constexpr std::uint64_t kTransformScratchLengths = 8;

// The padded grid out of core. The scratch file holds the half spectrum row by row (16
// bytes a value, as in memory) and after it, with an accumulator, the accumulator in the
// same order. One buffer serves the bands of rows and the blocks of columns in turn.
class ScratchWorkspace final : public SpectralWorkspace {
 public:
  ScratchWorkspace(std::size_t nx, std::size_t ny, bool accumulator, const TransformRoom& room,
                   IMessages& messages)
      : SpectralWorkspace(nx, ny, messages), descriptor_(room.scratchDescriptor), accumulator_(accumulator) {
    const std::uint64_t half = HalfNx();
    const std::uint64_t rowBytes = half * kComplexBytes;
    const std::uint64_t columnBytes = std::uint64_t{ny} * kComplexBytes * (accumulator ? 2 : 1);
    // Each thread of a batch holds FFTW's working arrays beside the buffer (measured: up
    // to 8 transforms' length of complex values a thread, at 10240 values); as many
    // threads as a quarter of the budget carries, the buffer has the rest.
    const std::uint64_t perThread =
        kTransformScratchLengths * std::max<std::uint64_t>(nx, ny) * kComplexBytes;
    threads_ = static_cast<std::size_t>(std::clamp<std::uint64_t>(
        room.memoryBytes / 4 / perThread, 1, TransformThreads()));
    const std::uint64_t buffer = room.memoryBytes - std::min(room.memoryBytes / 4,
                                                             threads_ * perThread);
    band_ = static_cast<std::size_t>(std::clamp<std::uint64_t>(buffer / rowBytes, 1, ny));
    block_ = static_cast<std::size_t>(std::clamp<std::uint64_t>(buffer / columnBytes, 1, half));
    const std::uint64_t bytes = std::max(band_ * rowBytes, block_ * columnBytes);
    if (bytes > SIZE_MAX) {
      throw std::bad_alloc();
    }
    buffer_ = std::make_unique<FftwArray<std::complex<double>>>(
        static_cast<std::size_t>(bytes / kComplexBytes));
    spectrumOffset_ = 0;
    accumulatorOffset_ = std::uint64_t{ny} * rowBytes;
  }

  bool OutOfCore() const override { return true; }

  bool Pass(const RowFill& fill, const SpectrumVisit& visit, const RowTake& take) override {
    const std::size_t half = HalfNx();
    const std::uint64_t bands = (ny_ + band_ - 1) / band_;
    const std::uint64_t blocks = (limit_ + block_ - 1) / block_;
    const std::uint64_t steps = (fill ? bands : 0) + blocks + (take ? bands : 0);
    std::uint64_t step = 0;
    if (fill) {
      for (std::size_t j0 = 0; j0 < ny_; j0 += band_) {
        const std::size_t rows = std::min(band_, ny_ - j0);
        for (std::size_t r = 0; r < rows; ++r) {
          fill(j0 + r, {Doubles() + r * 2 * half, nx_});
        }
        RowForward(rows).Execute();
        WriteScratch(descriptor_, Complex(), rows * half * kComplexBytes, RowOffset(spectrumOffset_, j0));
        if (!Step(++step, steps)) {
          return false;
        }
      }
    }
    for (std::size_t i0 = 0; i0 < limit_; i0 += block_) {
      const std::size_t columns = std::min(block_, half - i0);
      std::complex<double>* values = Complex();
      std::complex<double>* accumulated = accumulator_ ? values + columns * ny_ : nullptr;
      if (fill) {
        ReadColumns(values, spectrumOffset_, i0, columns);
        ColumnTransform(columns, FFTW_FORWARD).Execute();
      } else {
        std::fill(values, values + columns * ny_, std::complex<double>());
      }
      if (accumulated != nullptr) {
        if (accumulatorWritten_) {
          ReadColumns(accumulated, accumulatorOffset_, i0, columns);
        } else {
          std::fill(accumulated, accumulated + columns * ny_, std::complex<double>());
        }
      }
      SpectrumBlock block{i0, columns, ny_, values, accumulated};
      visit(block);
      if (accumulated != nullptr) {
        WriteColumns(accumulated, accumulatorOffset_, i0, columns);
      }
      if (take) {
        ColumnTransform(columns, FFTW_BACKWARD).Execute();
        WriteColumns(values, spectrumOffset_, i0, columns);
      }
      if (!Step(++step, steps)) {
        return false;
      }
    }
    accumulatorWritten_ = accumulatorWritten_ || accumulator_;
    if (take) {
      for (std::size_t j0 = 0; j0 < ny_; j0 += band_) {
        const std::size_t rows = std::min(band_, ny_ - j0);
        ReadScratch(descriptor_, Complex(), rows * half * kComplexBytes, RowOffset(spectrumOffset_, j0));
        ZeroBeyondLimit(Complex(), rows);
        RowInverse(rows).Execute();
        for (std::size_t r = 0; r < rows; ++r) {
          take(j0 + r, {Doubles() + r * 2 * half, nx_});
        }
        if (!Step(++step, steps)) {
          return false;
        }
      }
    }
    EndPass();
    return true;
  }

 private:
  double* Doubles() const { return reinterpret_cast<double*>(buffer_->data); }
  std::complex<double>* Complex() const { return buffer_->data; }
  fftw_complex* Fftw() const { return reinterpret_cast<fftw_complex*>(buffer_->data); }

  std::uint64_t RowOffset(std::uint64_t region, std::size_t j) const {
    return region + std::uint64_t{j} * HalfNx() * kComplexBytes;
  }

  // Columns i0 .. i0 + columns - 1 of every row of a region, into block order.
  void ReadColumns(std::complex<double>* to, std::uint64_t region, std::size_t i0, std::size_t columns) const {
    for (std::size_t j = 0; j < ny_; ++j) {
      ReadScratch(descriptor_, to + j * columns, columns * kComplexBytes, RowOffset(region, j) + i0 * kComplexBytes);
    }
  }
  void WriteColumns(const std::complex<double>* from, std::uint64_t region, std::size_t i0,
                    std::size_t columns) const {
    for (std::size_t j = 0; j < ny_; ++j) {
      WriteScratch(descriptor_, from + j * columns, columns * kComplexBytes, RowOffset(region, j) + i0 * kComplexBytes);
    }
  }

  // The real rows of a band, each of 2 * half doubles as in memory, to their half spectra
  // in place, and back.
  const ThreadedBatch& RowForward(std::size_t rows) {
    return rowForward_.Get(rows, nx_, [&](std::size_t first, std::size_t count) {
      const int n = static_cast<int>(nx_);
      const int realStride = static_cast<int>(2 * HalfNx());
      const int complexStride = static_cast<int>(HalfNx());
      return fftw_plan_many_dft_r2c(1, &n, static_cast<int>(count), Doubles() + first * realStride,
                                    nullptr, 1, realStride, Fftw() + first * complexStride, nullptr,
                                    1, complexStride, FFTW_ESTIMATE);
    }, threads_);
  }
  const ThreadedBatch& RowInverse(std::size_t rows) {
    return rowInverse_.Get(rows, nx_, [&](std::size_t first, std::size_t count) {
      const int n = static_cast<int>(nx_);
      const int realStride = static_cast<int>(2 * HalfNx());
      const int complexStride = static_cast<int>(HalfNx());
      return fftw_plan_many_dft_c2r(1, &n, static_cast<int>(count), Fftw() + first * complexStride,
                                    nullptr, 1, complexStride, Doubles() + first * realStride,
                                    nullptr, 1, realStride, FFTW_ESTIMATE);
    }, threads_);
  }
  // The columns of a block (value (i, j) at j * columns + i), along j, in place.
  const ThreadedBatch& ColumnTransform(std::size_t columns, int sign) {
    PlanSet& plans = sign == FFTW_FORWARD ? columnForward_ : columnBackward_;
    return plans.Get(columns, ny_, [&](std::size_t first, std::size_t count) {
      const int n = static_cast<int>(ny_);
      const int stride = static_cast<int>(columns);
      return fftw_plan_many_dft(1, &n, static_cast<int>(count), Fftw() + first, nullptr, stride, 1,
                                Fftw() + first, nullptr, stride, 1, sign, FFTW_ESTIMATE);
    }, threads_);
  }

  int descriptor_;
  bool accumulator_;
  bool accumulatorWritten_ = false;
  std::size_t threads_ = 1;  // the most pieces a batch of transforms is cut into
  std::size_t band_ = 1;   // rows a band of the row passes
  std::size_t block_ = 1;  // columns of the half spectrum a block of the column pass
  std::uint64_t spectrumOffset_ = 0;
  std::uint64_t accumulatorOffset_ = 0;
  std::unique_ptr<FftwArray<std::complex<double>>> buffer_;
  // Declared after the buffer: destroyed before it.
  PlanSet rowForward_;
  PlanSet rowInverse_;
  PlanSet columnForward_;
  PlanSet columnBackward_;
};

}  // namespace

std::unique_ptr<SpectralWorkspace> MakeWorkspace(std::size_t nx, std::size_t ny, bool accumulator,
                                                 const TransformRoom& room, IMessages& messages) {
  if (NeedsScratch(nx, ny, accumulator, room)) {
    return std::make_unique<ScratchWorkspace>(nx, ny, accumulator, room, messages);
  }
  return std::make_unique<MemoryWorkspace>(nx, ny, accumulator, messages);
}

}  // namespace palvick::spectral
