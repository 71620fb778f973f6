#include "spectral/SpectralWorkspace.h"

#include <fftw3.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "spectral/Fft2d.h"
#include "platform/WorkerPool.h"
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
  // Runs before a derived constructor sizes or plans anything; with ny of 0 the scratch one would
  // divide by zero column bytes.
  if (nx == 0 || ny == 0) {
    throw std::invalid_argument("empty transform");
  }
}

bool SpectralWorkspace::Step(std::uint64_t done, std::uint64_t total) {
  const std::uint64_t within = total == 0 ? kPassSteps : done * kPassSteps / total;
  // With 4 passes expected, step 2 of 4 in pass 1 reports 1,500,000 of 4,000,000. The min keeps an
  // operator that makes more passes than it announced within the last pass's share, so progress
  // does not exceed the total.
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
    // With nx = 8 a row has 5 values; a limit of 3 zeros columns 3 and 4.
    std::fill(rows + r * half + limit_, rows + (r + 1) * half, std::complex<double>());
  }
}

std::uint64_t InMemoryBytes(std::size_t nx, std::size_t ny, bool accumulator) {
  // The same bytes hold the real rows, each padded to 2 * (nx / 2 + 1) doubles. For 1024 x 1024
  // that is 1024 * 513 * 16 = 8,404,992 bytes, doubled with an accumulator.
  const std::uint64_t spectrum = std::uint64_t{ny} * (nx / 2 + 1) * kComplexBytes;
  return spectrum * (accumulator ? 2 : 1);
}

std::uint64_t ScratchBytes(std::size_t nx, std::size_t ny, bool accumulator) {
  return InMemoryBytes(nx, ny, accumulator);
}

bool NeedsScratch(std::size_t nx, std::size_t ny, bool accumulator, const TransformRoom& room) {
  // Arrays exactly as large as the budget stay in memory.
  return room.scratchDescriptor >= 0 && InMemoryBytes(nx, ny, accumulator) > room.memoryBytes;
}

namespace {

// The items first .. first + count - 1 cut into contiguous pieces, one a worker. An item
// that throws (a scratch store that cannot be read) ends its worker's piece; the first error
// is kept, to go on from the caller once every worker has stopped.
class Pieces {
 public:
  Pieces(std::size_t workers, std::size_t first, std::size_t count)
      : workers_(workers), first_(first), count_(count) {}

  // item(k) for the items of worker's piece, FillWorker() telling which worker.
  template <typename Item>
  void Run(std::size_t worker, const Item& item) {
    fillWorker = worker;
    try {
      for (std::size_t k = first_ + count_ * worker / workers_;
           k < first_ + count_ * (worker + 1) / workers_; ++k) {
        item(k);
      }
    } catch (...) {
      const std::lock_guard<std::mutex> guard(failed_);
      if (!error_) {
        error_ = std::current_exception();
      }
    }
    fillWorker = 0;
  }

  void RethrowFirstError() const {
    if (error_) {
      std::rethrow_exception(error_);
    }
  }

 private:
  std::size_t workers_;
  std::size_t first_;
  std::size_t count_;
  std::mutex failed_;
  std::exception_ptr error_;
};

// item(k) for k = first .. first + count - 1 in contiguous pieces, one on each of workers
// threads (this one among them), FillWorker() telling which; the first error of an item
// goes on from here once every worker has stopped.
template <typename Item>
void OnPieces(std::size_t workers, std::size_t first, std::size_t count, const Item& item) {
  workers = std::clamp<std::size_t>(workers, 1, std::max<std::size_t>(count, 1));
  Pieces pieces(workers, first, count);
  const auto piece = [&](std::size_t worker) { pieces.Run(worker, item); };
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
  pieces.RethrowFirstError();
}

// The padded grid in memory: the in-place transform of the whole grid.
class MemoryWorkspace final : public SpectralWorkspace {
 public:
  MemoryWorkspace(std::size_t nx, std::size_t ny, bool accumulator, IMessages& messages)
      : SpectralWorkspace(nx, ny, messages), fft_(nx, ny), grid_(nx, ny) {
    if (accumulator) {
      // Value-initialised, which gives the zero accumulator the first visit expects.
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
    OnPieces(std::min<std::size_t>({most, TransformThreads(), ny_}), 0, ny_, row);
  }

  RealFft2d fft_;
  InPlaceGrid grid_;
  std::vector<std::complex<double>> accumulated_;
};

// Threads kept for a workspace's passes: the pieces of its fills, takes and scratch reads
// and writes run on them without starting threads for each band and block.
class PieceThreads {
 public:
  explicit PieceThreads(std::size_t threads) : pool_(static_cast<unsigned>(threads)) {}

  std::size_t Size() const { return pool_.Threads(); }

  // item(k) for k = first .. first + count - 1 in contiguous pieces, one on each of up to
  // workers threads (this one among them), FillWorker() telling which. An item that throws
  // ends its piece; the first error goes on from here once every worker has stopped.
  template <typename Item>
  void Run(std::size_t workers, std::size_t first, std::size_t count, const Item& item) {
    workers = std::clamp<std::size_t>(workers, 1, std::max<std::size_t>(std::min(count, Size()), 1));
    Pieces pieces(workers, first, count);
    pool_.Run([&](unsigned worker) { pieces.Run(worker, item); }, static_cast<unsigned>(workers));
    pieces.RethrowFirstError();
  }

 private:
  WorkerPool pool_;
};

// One thread that runs a job behind the caller's back, one at a time: a write the caller
// need not wait for until it reuses the memory written.
class BehindThread {
 public:
  BehindThread() : thread_([this] { Serve(); }) {}
  BehindThread(const BehindThread&) = delete;
  BehindThread& operator=(const BehindThread&) = delete;
  ~BehindThread() {
    {
      const std::lock_guard<std::mutex> guard(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  // Starts job once the one before it has ended (its error is then thrown here).
  void Start(std::function<void()> job) {
    Wait();
    {
      const std::lock_guard<std::mutex> guard(lock_);
      job_ = std::move(job);
    }
    wake_.notify_all();
  }

  // Waits for the job started last; throws its error.
  void Wait() {
    std::unique_lock<std::mutex> guard(lock_);
    done_.wait(guard, [&] { return !job_; });
    if (error_) {
      std::exception_ptr error = std::move(error_);
      error_ = nullptr;
      std::rethrow_exception(error);
    }
  }

 private:
  void Serve() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
      wake_.wait(guard, [&] { return stop_ || job_; });
      if (!job_) {
        return;  // stopped with nothing left to do
      }
      guard.unlock();
      std::exception_ptr error;
      try {
        job_();
      } catch (...) {
        error = std::current_exception();
      }
      guard.lock();
      error_ = error;
      job_ = nullptr;
      done_.notify_all();
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::function<void()> job_;
  std::exception_ptr error_;
  bool stop_ = false;
  std::thread thread_;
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
// Rows of the grid an operator's fill or take worker holds of its own (its row, the
// padding's edge rows, a layer's surfaces and contrast).
constexpr std::uint64_t kWorkerRows = 4;

// The padded grid out of core. The scratch file holds the half spectrum (16 bytes a value,
// as in memory) in tiles of a band of rows by a block of columns, each tile contiguous and
// its rows in order, a band's tiles one after another: a band of the row passes is one
// range of the file, and a block of the column pass one piece a band, read straight into
// the block's order. After it, with an accumulator, the accumulator block by block, each
// block contiguous in the block's order: one read and one write a block. Only the blocks
// that cover the operator's columns are written and read. One buffer serves two bands of
// rows and the blocks of columns in turn; the fills, takes and the file's reads run on
// several threads, its writes on one, behind the work on the next band or block.
class ScratchWorkspace final : public SpectralWorkspace {
 public:
  ScratchWorkspace(std::size_t nx, std::size_t ny, bool accumulator, const TransformRoom& room,
                   IMessages& messages)
      : SpectralWorkspace(nx, ny, messages),
        descriptor_(room.scratchDescriptor),
        accumulator_(accumulator),
        pieces_(TransformThreads()) {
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
    // The fills and takes of a band run on as many workers as an eighth of the budget
    // carries, each holding a few rows of the grid of its own.
    const std::uint64_t perWorker = kWorkerRows * std::uint64_t{nx} * sizeof(double);
    rowWorkers_ = static_cast<std::size_t>(std::clamp<std::uint64_t>(
        room.memoryBytes / 8 / perWorker, 1, TransformThreads()));
    const std::uint64_t buffer = room.memoryBytes - std::min(room.memoryBytes / 4, threads_ * perThread) -
                                 std::min(room.memoryBytes / 8, rowWorkers_ * perWorker);
    // Two bands: one filled and transformed while the other is written.
    band_ = static_cast<std::size_t>(std::clamp<std::uint64_t>(buffer / 2 / rowBytes, 1, ny));
    block_ = static_cast<std::size_t>(std::clamp<std::uint64_t>(buffer / columnBytes, 1, half));
    const std::uint64_t bytes = std::max(2 * band_ * rowBytes, block_ * columnBytes);
    if (bytes > SIZE_MAX) {
      throw std::bad_alloc();
    }
    buffer_ = std::make_unique<FftwArray<std::complex<double>>>(
        static_cast<std::size_t>(bytes / kComplexBytes));
    accumulatorOffset_ = std::uint64_t{ny} * rowBytes;
  }

  bool OutOfCore() const override { return true; }

  bool Pass(const RowFill& fill, const SpectrumVisit& visit, const RowTake& take) override {
    const std::size_t half = HalfNx();
    const std::uint64_t bands = (ny_ + band_ - 1) / band_;
    const std::uint64_t blocks = (limit_ + block_ - 1) / block_;
    // The columns of the blocks that cover the operator's: the ones kept in the file.
    const std::size_t kept = std::min<std::size_t>(blocks * block_, half);
    const std::uint64_t steps = (fill ? bands : 0) + blocks + (take ? bands : 0);
    std::uint64_t step = 0;
    if (fill) {
      for (std::size_t j0 = 0; j0 < ny_; j0 += band_) {
        const std::size_t rows = std::min(band_, ny_ - j0);
        const std::size_t area = (j0 / band_) % 2;
        std::complex<double>* band = Complex() + area * band_ * half;
        pieces_.Run(std::min(fillWorkers_, rowWorkers_), j0, rows, [&](std::size_t j) {
          fill(j, {reinterpret_cast<double*>(band) + (j - j0) * 2 * half, nx_});
        });
        RowForward(rows, area).Execute();
        // Written while the next band is filled and transformed in the other area.
        behind_.Start([this, band, j0, rows, kept] { WriteBand(band, j0, rows, kept); });
        if (!Step(++step, steps)) {
          behind_.Wait();
          return false;
        }
      }
      behind_.Wait();
    }
    for (std::size_t i0 = 0; i0 < limit_; i0 += block_) {
      const std::size_t columns = std::min(block_, half - i0);
      std::complex<double>* values = Complex();
      std::complex<double>* accumulated = accumulator_ ? values + columns * ny_ : nullptr;
      if (fill) {
        MoveBlock(values, i0, columns, false);
        ColumnTransform(columns, FFTW_FORWARD).Execute();
      } else {
        std::fill(values, values + columns * ny_, std::complex<double>());
      }
      if (accumulated != nullptr) {
        // The accumulator of the block before still being written from there.
        behind_.Wait();
        if (accumulatorWritten_) {
          ReadAccumulated(accumulated, i0, columns);
        } else {
          std::fill(accumulated, accumulated + columns * ny_, std::complex<double>());
        }
      }
      SpectrumBlock block{i0, columns, ny_, values, accumulated};
      visit(block);
      if (accumulated != nullptr) {
        // Written while the next block is read and transformed, beside it in the buffer.
        // One write: writes to one file take its lock in turn.
        behind_.Start([this, accumulated, i0, columns] {
          WriteScratch(descriptor_, accumulated, columns * ny_ * kComplexBytes, AccumulatorOffset(i0));
        });
      }
      // Without a take the values are not needed again: only the accumulator is kept.
      if (take) {
        ColumnTransform(columns, FFTW_BACKWARD).Execute();
        MoveBlock(values, i0, columns, true);
      }
      if (!Step(++step, steps)) {
        behind_.Wait();
        return false;
      }
    }
    behind_.Wait();
    accumulatorWritten_ = accumulatorWritten_ || accumulator_;
    if (take) {
      for (std::size_t j0 = 0; j0 < ny_; j0 += band_) {
        const std::size_t rows = std::min(band_, ny_ - j0);
        ReadBand(j0, rows, kept);
        ZeroBeyondLimit(Complex(), rows);
        RowInverse(rows).Execute();
        pieces_.Run(std::min(takeWorkers_, rowWorkers_), j0, rows, [&](std::size_t j) {
          take(j, {Doubles() + (j - j0) * 2 * half, nx_});
        });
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

  // The threads that move count pieces of the file: reads on every one, writes on one
  // alone (writes to one file take its lock in turn: more writers only spin on it).
  std::size_t Movers(bool write, std::size_t count) const {
    return write ? 1 : std::min(pieces_.Size(), count);
  }

  // Where the band from row j0 begins: every band before it is a full one.
  std::uint64_t BandOffset(std::size_t j0) const { return std::uint64_t{j0} * HalfNx() * kComplexBytes; }
  // Where the tile of the band from row j0 (rows rows) and of the block from column i0
  // begins: the band's tiles of the blocks before it are full ones.
  std::uint64_t TileOffset(std::size_t j0, std::size_t rows, std::size_t i0) const {
    return BandOffset(j0) + std::uint64_t{rows} * i0 * kComplexBytes;
  }

  // The pieces of the band of rows j0 .. j0 + rows - 1 at band (rows of HalfNx() values)
  // in the tile of the block from column i0: one a row.
  std::vector<ScratchPiece> TilePieces(std::complex<double>* band, std::size_t rows, std::size_t i0) const {
    const std::size_t half = HalfNx();
    const std::size_t columns = std::min(block_, half - i0);
    std::vector<ScratchPiece> pieces(rows);
    for (std::size_t r = 0; r < rows; ++r) {
      pieces[r] = {band + r * half + i0, columns * kComplexBytes};
    }
    return pieces;
  }

  // The band at band written to its tiles of the first `kept` columns, on this thread alone.
  void WriteBand(std::complex<double>* band, std::size_t j0, std::size_t rows, std::size_t kept) const {
    for (std::size_t i0 = 0; i0 < kept; i0 += block_) {
      WriteScratchPieces(descriptor_, TilePieces(band, rows, i0), TileOffset(j0, rows, i0));
    }
  }

  // The band from row j0 read from its tiles of the first `kept` columns into the start of
  // the buffer, the tiles on several threads.
  void ReadBand(std::size_t j0, std::size_t rows, std::size_t kept) {
    const std::size_t tiles = (kept + block_ - 1) / block_;
    pieces_.Run(Movers(false, tiles), 0, tiles, [&](std::size_t tile) {
      ReadScratchPieces(descriptor_, TilePieces(Complex(), rows, tile * block_), TileOffset(j0, rows, tile * block_));
    });
  }

  // The block of columns i0 .. i0 + columns - 1 of every row (value (i, j) at
  // j * columns + i - i0) to or from its tiles, one piece a band, on several threads.
  void MoveBlock(std::complex<double>* block, std::size_t i0, std::size_t columns, bool write) {
    const std::size_t bands = (ny_ + band_ - 1) / band_;
    pieces_.Run(Movers(write, bands), 0, bands, [&](std::size_t band) {
      const std::size_t j0 = band * band_;
      const std::size_t rows = std::min(band_, ny_ - j0);
      const std::size_t bytes = rows * columns * kComplexBytes;
      if (write) {
        WriteScratch(descriptor_, block + j0 * columns, bytes, TileOffset(j0, rows, i0));
      } else {
        ReadScratch(descriptor_, block + j0 * columns, bytes, TileOffset(j0, rows, i0));
      }
    });
  }

  // Where the accumulator's block from column i0 begins, in the block's order.
  std::uint64_t AccumulatorOffset(std::size_t i0) const {
    return accumulatorOffset_ + std::uint64_t{i0} * ny_ * kComplexBytes;
  }

  // The accumulator's block from column i0 read, cut into as many pieces as there are
  // threads to copy them.
  void ReadAccumulated(std::complex<double>* block, std::size_t i0, std::size_t columns) {
    const std::size_t values = columns * ny_;
    const std::size_t pieces = Movers(false, ny_);
    pieces_.Run(pieces, 0, pieces, [&](std::size_t piece) {
      const std::size_t first = values * piece / pieces;
      ReadScratch(descriptor_, block + first, (values * (piece + 1) / pieces - first) * kComplexBytes,
                  AccumulatorOffset(i0) + first * kComplexBytes);
    });
  }

  // The real rows of a band, each of 2 * half doubles as in memory, to their half spectra
  // in place (in either area of the buffer), and back (in the first).
  const ThreadedBatch& RowForward(std::size_t rows, std::size_t area) {
    return rowForward_[area].Get(rows, nx_, [&](std::size_t first, std::size_t count) {
      const int n = static_cast<int>(nx_);
      const int realStride = static_cast<int>(2 * HalfNx());
      const int complexStride = static_cast<int>(HalfNx());
      const std::size_t start = area * band_ + first;
      return fftw_plan_many_dft_r2c(1, &n, static_cast<int>(count), Doubles() + start * realStride,
                                    nullptr, 1, realStride, Fftw() + start * complexStride, nullptr,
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
  std::size_t rowWorkers_ = 1;  // the most workers a band's fills and takes run on
  std::size_t band_ = 1;   // rows a band of the row passes (two in the buffer)
  std::size_t block_ = 1;  // columns of the half spectrum a block of the column pass
  std::uint64_t accumulatorOffset_ = 0;
  std::unique_ptr<FftwArray<std::complex<double>>> buffer_;
  // Declared after the buffer: destroyed before it.
  PlanSet rowForward_[2];
  PlanSet rowInverse_;
  PlanSet columnForward_;
  PlanSet columnBackward_;
  // Declared last: stopped before the buffer they may still be writing from goes (a pass
  // left by an error).
  // The pieces of the file are copies through the page cache: as many threads as the
  // CPUs, whatever the budget (they hold no buffers of their own).
  PieceThreads pieces_;
  BehindThread behind_;  // the writes of the bands and of the accumulator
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
