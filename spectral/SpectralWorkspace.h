// Where a spectral operator's transforms run: in memory, or out of core through a scratch
// file when the padded grid's arrays do not fit the memory budget. The operators (the
// plate's flexure, Parker's series) are written once against this interface and never
// know which of the two they have; both give the same spectrum and the same grids, to the
// rounding of the transforms.
//
// An operator works in passes over the padded grid of Nx() x Ny() nodes. A pass may
//   - transform a grid forwards, its rows made one at a time by a RowFill;
//   - visit the half spectrum block by block, where the operator filters the transformed
//     values in place and may add them into the accumulator, a second spectrum that
//     persists from pass to pass (zero at first);
//   - transform the visited values back, unscaled (the 1 / (Nx * Ny) belongs in the
//     operator's filter), handing each row to a RowTake.
// A pass without a fill visits zeros in place of the transformed values.
//
// Out of core, the rows are transformed band by band and written to the scratch file, the
// columns read back in blocks of whole columns that fit the budget, transformed, visited,
// transformed back and written again, and the rows read back band by band: three passes
// over a file of 16 bytes a spectrum value (two files' worth with an accumulator), kept in
// tiles of a band by a block so that every read and write is a large contiguous piece, and
// only over the blocks that cover the columns the operator needs (LimitColumns).
#pragma once

#include <algorithm>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "platform/Messages.h"

namespace palvick::spectral {

// A block of the half spectrum: every row (ky index 0 .. rows - 1) of the columns
// firstColumn .. firstColumn + columns - 1 (kx index), value (i, j) at
// values[j * columns + i - firstColumn]. In memory one block is the whole spectrum.
struct SpectrumBlock {
  std::size_t firstColumn = 0;
  std::size_t columns = 0;
  std::size_t rows = 0;
  std::complex<double>* values = nullptr;       // the transformed grid, filtered in place
  std::complex<double>* accumulated = nullptr;  // the accumulator, nullptr without one

  std::size_t Index(std::size_t i, std::size_t j) const { return j * columns + i - firstColumn; }
};

// Row j (0 .. Ny - 1) of the padded grid into row (Nx values).
using RowFill = std::function<void(std::size_t j, std::span<double> row)>;
// Row j of the grid transformed back (Nx values, unscaled).
using RowTake = std::function<void(std::size_t j, std::span<const double> row)>;
using SpectrumVisit = std::function<void(SpectrumBlock& block)>;

// What a run gives its spectral operators: a memory budget for the transform's arrays
// and, for work beyond it, a scratch file open for reading and writing (-1: none, and
// every transform is done in memory whatever the budget).
struct TransformRoom {
  std::uint64_t memoryBytes = UINT64_MAX;
  int scratchDescriptor = -1;
};

class SpectralWorkspace {
 public:
  virtual ~SpectralWorkspace() = default;
  SpectralWorkspace(const SpectralWorkspace&) = delete;
  SpectralWorkspace& operator=(const SpectralWorkspace&) = delete;

  std::size_t Nx() const { return nx_; }
  std::size_t Ny() const { return ny_; }
  std::size_t HalfNx() const { return nx_ / 2 + 1; }
  virtual bool OutOfCore() const = 0;

  // Sets how many passes the operator will make, for the progress it reports: pass p of
  // them goes from p / passes to (p + 1) / passes of the whole.
  void ExpectPasses(std::uint64_t passes) { passes_ = passes > 0 ? passes : 1; }

  // Tells that the operator needs the half spectrum only in its first columns columns
  // (the smallest x wavenumbers, at least 1): from then on a fill is transformed along y
  // in those alone, visits cover at least them (the others hold no spectrum: the
  // operator neither reads nor writes them), and a take takes the others as zero. A
  // filter that vanishes beyond a wavenumber saves the transforms along y beyond it, and
  // out of core the passes over their blocks.
  void LimitColumns(std::size_t columns) { limit_ = std::clamp<std::size_t>(columns, 1, HalfNx()); }

  // Tells that the operator's fills may run for several rows at once, on up to workers
  // threads (FillWorker() says which one a call runs on, for state kept per worker). In
  // memory the rows are then filled on that many threads, each row first touched by the
  // thread whose piece of the row transforms reads it; out of core each band's rows, on
  // as many of them as the budget's share for workers carries.
  void FillOnWorkers(std::size_t workers) { fillWorkers_ = std::max<std::size_t>(workers, 1); }

  // Tells that the operator's takes may run for several rows at once, in any order, on up
  // to workers threads (FillWorker() says which one), as fills may. In memory the rows are
  // then taken in the same pieces as they were filled; out of core each band's rows, as
  // fills are.
  void TakeOnWorkers(std::size_t workers) { takeWorkers_ = std::max<std::size_t>(workers, 1); }

  // One pass: fill (may be empty) transformed forwards, visit on every block, and take
  // (may be empty) on the rows transformed back. False when messages asked to cancel
  // (asked between bands and blocks). Throws std::runtime_error when the scratch file
  // cannot be read or written.
  virtual bool Pass(const RowFill& fill, const SpectrumVisit& visit, const RowTake& take) = 0;

 protected:
  SpectralWorkspace(std::size_t nx, std::size_t ny, IMessages& messages);
  // Progress within the current pass, done of total steps; false when asked to cancel.
  bool Step(std::uint64_t done, std::uint64_t total);
  void EndPass();
  // Zeros the columns beyond the limit in rows of the half spectrum (HalfNx() values a
  // row), before they are transformed back.
  void ZeroBeyondLimit(std::complex<double>* rows, std::size_t count) const;

  std::size_t nx_;
  std::size_t ny_;
  std::size_t limit_;  // columns of the half spectrum the operator needs
  std::size_t fillWorkers_ = 1;
  std::size_t takeWorkers_ = 1;
  IMessages& messages_;

 private:
  std::uint64_t passes_ = 1;
  std::uint64_t pass_ = 0;
};

// The worker a fill runs on, 0 .. workers - 1 (SpectralWorkspace::FillOnWorkers); 0 outside
// a parallel fill.
std::size_t FillWorker();

// Bytes of the arrays a workspace of nx x ny holds in memory, with or without the
// accumulator.
std::uint64_t InMemoryBytes(std::size_t nx, std::size_t ny, bool accumulator);
// Bytes of scratch file the same transforms need out of core.
std::uint64_t ScratchBytes(std::size_t nx, std::size_t ny, bool accumulator);
// True when the transforms of nx x ny go out of core in room.
bool NeedsScratch(std::size_t nx, std::size_t ny, bool accumulator, const TransformRoom& room);

// The workspace for nx x ny in room: in memory when InMemoryBytes fits the budget or
// there is no scratch file, out of core otherwise, with buffers of at most the budget
// (at least one column or row, whatever the budget). Throws std::bad_alloc when memory
// runs out, std::invalid_argument for an empty size.
std::unique_ptr<SpectralWorkspace> MakeWorkspace(std::size_t nx, std::size_t ny, bool accumulator,
                                                 const TransformRoom& room, IMessages& messages);

}  // namespace palvick::spectral
