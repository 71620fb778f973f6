#include "formats/TGridImport.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <utility>

#include "formats/geosoft/GeosoftSource.h"
#include "formats/GridDetection.h"
#include "formats/GridWindow.h"
#include "platform/FloatChecks.h"
#include "platform/MemoryStatus.h"

namespace palvick {

namespace {

// The admission never grants more than this many bytes of values, whatever is available.
constexpr double kAdmissionCap = 2147483647.0;

// Values read from the source at once, before they are spread over the columns of z.
constexpr std::uint64_t kBandValues = std::uint64_t{1} << 20;

constexpr std::uint8_t kSurfer6 = 1;
constexpr std::uint8_t kGeosoft = 2;

template <typename T>
std::unique_ptr<T[]> TryAllocate(std::uint64_t count) {
  if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
    return nullptr;
  }
  // Not value-initialised: every element is written before it is read.
  return std::unique_ptr<T[]>(new (std::nothrow) T[static_cast<std::size_t>(count)]);
}

}  // namespace

TGridImport::TGridImport(IMessages& messages) : messages_(messages) {}

TGridImport::~TGridImport() = default;

void TGridImport::Reset() {
  source.reset();
  handle = -1;
  z.clear();
  loaded = 0;
}

bool TGridImport::ReadGrid(const std::string& fileName, double wxmin, double wxmax, double wymin,
                           double wymax, std::int32_t border) {
  Reset();
  std::uint8_t code = 3;
  std::unique_ptr<IGridSource> file;
  try {
    file = OpenGridSource(fileName, messages_, {}, &code);
  } catch (...) {
    format = code;
    throw;
  }
  format = code;
  if (file == nullptr) {
    return false;
  }
  const GridGeometry whole = file->Geometry();
  const GeosoftDosHeader* geosoft = GeosoftHeaderOf(*file);
  if (geosoft != nullptr) {
    zbase = geosoft->ZBASE;
    zmult = geosoft->ZMULT;
    kx = geosoft->KX;
    fileNx = geosoft->NV;
    fileNy = geosoft->NE;
  } else {
    fileNx = static_cast<std::int32_t>(whole.ncol);
    fileNy = static_cast<std::int32_t>(whole.nrow);
  }
  dx = whole.dx;
  dy = whole.dy;

  const std::optional<GridWindow> window =
      SelectWindow(whole, GridRegion{wxmin, wxmax, wymin, wymax, border});
  if (!window) {
    // The file is closed before the user is told.
    file.reset();
    messages_.ShowMessage(WindowOutsideMessage(fileName));
    return false;
  }
  // The fields describe the grid unrotated, as they always have; a rotated grid's window
  // (WindowGeometry) starts elsewhere.
  xmin = CheckedAdd(CheckedMultiply(static_cast<double>(window->firstCol), dx), whole.xmin);
  ymin = CheckedAdd(CheckedMultiply(static_cast<double>(window->firstRow), dy), whole.ymin);
  if (format == kGeosoft) {
    xrange = CheckedMultiply(static_cast<double>(window->ncol - 1), dx);
    xmax = CheckedAdd(xmin, xrange);
    yrange = CheckedMultiply(static_cast<double>(window->nrow - 1), dy);
    ymax = CheckedAdd(ymin, yrange);
  } else {
    xmax = CheckedAdd(CheckedMultiply(static_cast<double>(window->LastCol()), dx), whole.xmin);
    ymax = CheckedAdd(CheckedMultiply(static_cast<double>(window->LastRow()), dy), whole.ymin);
    xrange = CheckedSubtract(xmax, xmin);
    yrange = CheckedSubtract(ymax, ymin);
  }
  ncol = window->ncol;
  nrow = window->nrow;

  // The values are read in bands of rows, and a row wider than a band in spans of
  // columns, so that reading takes a few MiB besides the values.
  const std::uint32_t bandCols =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(ncol, kBandValues));
  const auto bandRows = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(
      kBandValues / std::max<std::uint32_t>(bandCols, 1), 1, std::max<std::uint32_t>(nrow, 1)));
  std::unique_ptr<float[]> band;
  if (AdmitAndAllocate(false)) {
    band = TryAllocate<float>(std::uint64_t{bandRows} * bandCols);
  }
  if (band == nullptr) {
    // Header-only load: the file stays open and describes the whole grid. A Geosoft
    // file of a KX other than 1 and -1 keeps the window's counts.
    z.clear();
    loaded = 0;
    xmin = whole.xmin;
    ymin = whole.ymin;
    if (geosoft == nullptr || geosoft->KX == 1 || geosoft->KX == -1) {
      ncol = whole.ncol;
      nrow = whole.nrow;
    }
    source = std::move(file);
    handle = source->Descriptor();
    return true;
  }
  if (format == kSurfer6) {
    blank = kBlankThreshold;
  }
  std::unique_ptr<IGridSource> windowSource = MakeWindowSource(std::move(file), *window);
  LoadValues(*windowSource, std::span<float>(band.get(), std::uint64_t{bandRows} * bandCols),
             bandRows, bandCols);
  return true;
}

void TGridImport::LoadValues(IGridSource& windowSource, std::span<float> band,
                             std::uint32_t bandRows, std::uint32_t bandCols) {
  BandStatistics stats;
  const auto keepStatistics = [&] {
    nblank = static_cast<std::int32_t>(stats.nblank);
    zmin = stats.zmin;
    zmax = stats.zmax;
  };
  // A band of rows x count values from row first, column c0, into the columns of z.
  const auto store = [&](std::uint32_t first, std::uint32_t rows, std::uint32_t c0,
                         std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
      float* column = z[c0 + i] + first;
      const float* values = band.data() + i;
      for (std::uint32_t k = 0; k < rows; ++k) {
        column[k] = values[std::size_t{k} * count];
      }
    }
  };
  const auto blank = [&](std::uint32_t firstRow, std::uint32_t endRow, std::uint32_t firstCol) {
    for (std::uint32_t c = firstCol; c < ncol; ++c) {
      std::fill(z[c] + firstRow, z[c] + endRow, kBlankValue);
    }
  };
  bool complete = true;
  std::uint32_t first = 0;
  std::uint32_t c0 = 0;
  std::uint32_t rows = 0;
  std::uint32_t count = 0;
  try {
    for (; first < nrow; first += bandRows) {
      rows = std::min(bandRows, nrow - first);
      for (c0 = 0; c0 < ncol; c0 += bandCols) {
        count = std::min(bandCols, ncol - c0);
        const std::span<float> values = band.first(std::size_t{rows} * count);
        complete = windowSource.ReadRows(first, rows, ColumnSpan{c0, count}, values, &stats) ==
                       BandRead::kComplete &&
                   complete;
        store(first, rows, c0, count);
      }
    }
  } catch (...) {
    // The band that failed holds what it reached, the rest blank; nothing later is read.
    keepStatistics();
    store(first, rows, c0, count);
    blank(first, first + rows, c0 + count);
    blank(first + rows, nrow, 0);
    throw;
  }
  keepStatistics();
  if (complete) {
    zrange = zmax - zmin;
  }
  loaded = 1;
}

bool TGridImport::AllocateValues() { return AdmitAndAllocate(true); }

bool TGridImport::AdmitAndAllocate(bool fillBlank) {
  z.clear();
  loaded = 0;
  // The values are all that is held: one allocation, nothing a column.
  const double need = static_cast<double>(ncol) * 4.0 * static_cast<double>(nrow);
  const std::uint64_t avail = AvailablePhysicalMemory();
  const double limit =
      avail > 2147483647u ? kAdmissionCap - memReserve : static_cast<double>(avail) - memReserve;
  if (need > limit || !z.Allocate(ncol, nrow)) {
    return false;
  }
  if (fillBlank) {
    for (float* column : z) {
      std::fill_n(column, nrow, kBlankValue);
    }
  }
  loaded = 1;
  return true;
}

}  // namespace palvick
