#include "airyroot/ResultGrid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <span>

#include "airyroot/Calc.h"
#include "airyroot/OutputFile.h"
#include "gridimport/LittleEndian.h"

namespace palvick {

namespace {

constexpr std::int32_t kStorageFormCode = 1;
constexpr std::int32_t kVectorsAreRows = 1;
// Rows gathered at once for writing: at most about this many bytes (and at least a row).
constexpr std::size_t kBandBytes = std::size_t{1} << 21;

}  // namespace

ResultScaling ScaleResults(double outZmin, double outZmax, bool any) {
  ResultScaling scaling;
  if (!any) {
    return scaling;
  }
  if (outZmax == outZmin) {
    // One value only: a range of 0 has no multiplier, and every element 0 reads back as
    // ZBASE exactly.
    scaling.ZBASE = outZmin;
    return scaling;
  }
  scaling.ZBASE = CheckedMultiply(CheckedAdd(outZmax, outZmin), 0.5);
  scaling.ZMULT = CheckedDivide(2.0 * kResultElementRange, CheckedSubtract(outZmax, outZmin));
  return scaling;
}

bool ResultGrid::Prepare(std::uint32_t ncol, std::uint32_t nrow) {
  ColumnMatrix().swap(outGrid_);
  band_.reset();
  ncol_ = ncol;
  nrow_ = nrow;
  const std::size_t rowBytes = std::size_t{ncol} * kGeosoftDosElementSize;
  bandRows_ = static_cast<std::uint32_t>(std::clamp<std::size_t>(
      kBandBytes / std::max<std::size_t>(rowBytes, 1), 1, std::max<std::uint32_t>(nrow, 1)));
  try {
    outGrid_.reserve(ncol);
    for (std::uint32_t i = 0; i < ncol; ++i) {
      // Not value-initialised: Store writes every node, and the pages are touched first
      // there rather than twice.
      std::unique_ptr<float[]> column(new (std::nothrow) float[nrow]);
      if (column == nullptr) {
        throw std::bad_alloc();
      }
      outGrid_.push_back(std::move(column));
    }
    band_.reset(new (std::nothrow) std::uint8_t[bandRows_ * rowBytes]);
    if (band_ == nullptr) {
      throw std::bad_alloc();
    }
  } catch (const std::bad_alloc&) {
    ColumnMatrix().swap(outGrid_);
    return false;
  }
  return true;
}

bool ResultGrid::Write(const std::string& outName, const TGridImport& grid,
                       GeosoftDosHeader& outHeader, IMessages& messages) {
  OutputFile file;
  if (!OpenRunOutput(file, outName, messages)) {
    return false;
  }

  const ResultScaling scaling = ScaleResults(outZmin_, outZmax_, stored_ > 0);
  outHeader = GeosoftDosHeader{};
  outHeader.ES = kGeosoftDosElementSize;
  outHeader.SF = kStorageFormCode;
  outHeader.NE = static_cast<std::int32_t>(ncol_);
  outHeader.NV = static_cast<std::int32_t>(nrow_);
  outHeader.KX = kVectorsAreRows;
  outHeader.DE = grid.dx;
  outHeader.DV = grid.dy;
  outHeader.X0 = grid.xmin;
  outHeader.Y0 = grid.ymin;
  outHeader.ZBASE = scaling.ZBASE;
  outHeader.ZMULT = scaling.ZMULT;
  // The matrix holds at most what the reader admitted, well within 32 bits.
  outHeader.NVPTS = static_cast<std::int32_t>(stored_);
  if (stored_ > 0) {
    // The extremes are stored values themselves (exact in single precision).
    outHeader.IZMIN = ScaledElement(static_cast<float>(outZmin_), scaling);
    outHeader.IZMAX = ScaledElement(static_cast<float>(outZmax_), scaling);
  }

  std::array<std::uint8_t, kGeosoftDosHeaderSize> header{};
  EncodeGeosoftDosHeader(outHeader, header);
  // Not checked on its own: a failed header write fails the first row as well.
  (void)file.Write(header.data(), header.size());

  // The rows are gathered a band at a time: each column gives a run of consecutive
  // values per band rather than one value per row, which keeps the reading sequential.
  // Every row still goes to the file in a write of its own, so a failure names its row.
  const std::size_t rowBytes = std::size_t{ncol_} * kGeosoftDosElementSize;
  const std::span<std::uint8_t> band(band_.get(), bandRows_ * rowBytes);
  for (std::uint32_t first = 0; first < nrow_; first += bandRows_) {
    const std::uint32_t rows = std::min(bandRows_, nrow_ - first);
    for (std::uint32_t i = 0; i < ncol_; ++i) {
      const float* column = outGrid_[i].get() + first;
      for (std::uint32_t k = 0; k < rows; ++k) {
        StoreLE<std::int16_t>(band, k * rowBytes + std::size_t{i} * kGeosoftDosElementSize,
                              ScaledElement(column[k], scaling));
      }
    }
    for (std::uint32_t k = 0; k < rows; ++k) {
      if (!file.Write(band.data() + k * rowBytes, rowBytes)) {
        messages.ShowMessage("\nError by writing airy grid. Row " + std::to_string(first + k));
        return false;
      }
    }
  }
  ColumnMatrix().swap(outGrid_);
  band_.reset();
  return CommitRunOutput(true, file, outName, messages);
}

}  // namespace palvick
