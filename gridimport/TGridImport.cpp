#include "gridimport/TGridImport.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <utility>

#include "gridimport/GeosoftSource.h"
#include "gridimport/GridDetection.h"
#include "gridimport/GridWindow.h"
#include "platform/FloatChecks.h"
#include "platform/MemoryStatus.h"

namespace palvick {

namespace {

// The admission never grants more than this many bytes of values, whatever is available.
constexpr double kAdmissionCap = 2147483647.0;

// Values read from the source at once, before they are spread over the columns of z.
constexpr std::uint64_t kBandBytes = std::uint64_t{4} << 20;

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
  ColumnMatrix().swap(z);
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
  const GridGeometry part = WindowGeometry(whole, *window);
  xmin = part.xmin;
  ymin = part.ymin;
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

  // The values are read in bands of whole rows of the window.
  const std::uint64_t rowBytes = std::max<std::uint64_t>(std::uint64_t{ncol} * sizeof(float), 1);
  const auto bandRows = static_cast<std::uint32_t>(
      std::clamp<std::uint64_t>(kBandBytes / rowBytes, 1, std::max<std::uint32_t>(nrow, 1)));
  std::unique_ptr<float[]> band;
  if (AdmitAndAllocate(false)) {
    band = TryAllocate<float>(std::uint64_t{bandRows} * ncol);
  }
  if (band == nullptr) {
    // Header-only load: the file stays open and describes the whole grid. A Geosoft
    // file of a KX other than 1 and -1 keeps the window's counts.
    ColumnMatrix().swap(z);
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
  LoadValues(*windowSource, std::span<float>(band.get(), std::uint64_t{bandRows} * ncol));
  return true;
}

void TGridImport::LoadValues(IGridSource& windowSource, std::span<float> band) {
  const auto bandRows = static_cast<std::uint32_t>(band.size() / std::max<std::uint32_t>(ncol, 1));
  BandStatistics stats;
  const auto keepStatistics = [&] {
    nblank = static_cast<std::int32_t>(stats.nblank);
    zmin = stats.zmin;
    zmax = stats.zmax;
  };
  // Band rows first .. first + rows - 1 go into their columns; every row from stored on
  // is blank when a read stops.
  const auto store = [&](std::uint32_t first, std::uint32_t rows) {
    for (std::uint32_t c = 0; c < ncol; ++c) {
      float* column = z[c].get() + first;
      const float* values = band.data() + c;
      for (std::uint32_t k = 0; k < rows; ++k) {
        column[k] = values[std::size_t{k} * ncol];
      }
    }
  };
  const auto blankFrom = [&](std::uint32_t row) {
    for (std::uint32_t c = 0; c < ncol; ++c) {
      std::fill(z[c].get() + row, z[c].get() + nrow, kBlankValue);
    }
  };
  bool complete = true;
  std::uint32_t first = 0;
  try {
    for (; first < nrow; first += bandRows) {
      const std::uint32_t rows = std::min(bandRows, nrow - first);
      complete = windowSource.ReadRows(first, rows, ColumnSpan{}, band, &stats) ==
                     BandRead::kComplete &&
                 complete;
      store(first, rows);
    }
  } catch (...) {
    // The band that failed holds what it reached, the rest blank.
    keepStatistics();
    store(first, std::min(bandRows, nrow - first));
    blankFrom(std::min(nrow, first + bandRows));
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
  // Only the values count, not the array of column pointers.
  const double need = static_cast<double>(ncol) * 4.0 * static_cast<double>(nrow);
  const std::uint64_t avail = AvailablePhysicalMemory();
  const double limit =
      avail > 2147483647u ? kAdmissionCap - memReserve : static_cast<double>(avail) - memReserve;
  if (need > limit) {
    return false;
  }
  try {
    z.reserve(ncol);
    for (std::uint32_t c = 0; c < ncol; ++c) {
      auto column = TryAllocate<float>(nrow);
      if (column == nullptr) {
        throw std::bad_alloc();
      }
      if (fillBlank) {
        std::fill_n(column.get(), nrow, kBlankValue);
      }
      z.push_back(std::move(column));
    }
  } catch (const std::bad_alloc&) {
    ColumnMatrix().swap(z);
    return false;
  }
  loaded = 1;
  return true;
}

}  // namespace palvick
