#include "gridimport/TGridImport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <optional>

#include "gridimport/GeosoftDosHeader.h"
#include "gridimport/LittleEndian.h"
#include "platform/FloatChecks.h"
#include "platform/MemoryStatus.h"

namespace palvick {

static_assert(sizeof(off_t) == 8, "grid files beyond 2 GiB need 64-bit file offsets");

namespace {

const std::string kUnknownFormat =
    "Uknown grid format - allowed format are Surfer6 binary or Geosoft DOS";

constexpr std::array<std::uint8_t, 4> kSurfer6Tag = {'D', 'S', 'B', 'B'};
constexpr std::size_t kSurfer6HeaderSize = 56;
constexpr std::int64_t kSurfer6ValueSize = 4;

// The admission never grants more than this many bytes of values, whatever is available.
constexpr double kAdmissionCap = 2147483647.0;

// Starting extremes of a value pass: any value met replaces them.
constexpr double kNoMinimum = 1e39;
constexpr double kNoMaximum = -1e39;

// Reader results (see the header).
constexpr std::int32_t kTaken = 0;
constexpr std::int32_t kNotTaken = 1;
constexpr std::int32_t kWindowOutside = 2;

// Opens a grid file read-only. Only regular files count as grid files: a directory or a
// device fails like a missing file. O_NONBLOCK keeps the open of a FIFO from waiting for
// a writer; it changes nothing for a regular file.
int OpenRegularFile(const std::string& fileName) {
  if (fileName.find('\0') != std::string::npos) {
    return -1;
  }
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return -1;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads up to count bytes at offset; pread may deliver less than asked before the end of
// the file, so it goes on until the end of the file or an error. Returns the bytes read.
std::size_t ReadAt(int fd, std::uint8_t* buffer, std::size_t count, std::int64_t offset) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(fd, buffer + done, count - done,
                                static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (got > 0) {
      done += static_cast<std::size_t>(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  return done;
}

enum class RowRead { kComplete, kBadPosition, kShort };

// One stored row or vector: bytes bytes at offset into buffer. A buffer smaller than the
// row takes what fits, and the read is then short.
RowRead ReadStoredRow(int fd, std::span<std::uint8_t> buffer, std::int64_t bytes,
                      std::int64_t offset) {
  if (offset < 0 || bytes < 0) {
    return RowRead::kBadPosition;
  }
  const std::size_t wanted =
      std::min(static_cast<std::uint64_t>(bytes), static_cast<std::uint64_t>(buffer.size()));
  const std::size_t got = ReadAt(fd, buffer.data(), wanted, offset);
  return static_cast<std::int64_t>(got) == bytes ? RowRead::kComplete : RowRead::kShort;
}

template <typename T>
std::unique_ptr<T[]> TryAllocate(std::uint64_t count) {
  if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
    return nullptr;
  }
  // Not value-initialised: every element is written before it is read.
  return std::unique_ptr<T[]>(new (std::nothrow) T[static_cast<std::size_t>(count)]);
}

// Indices into the file's grid of the nodes to load, inclusive.
struct Window {
  std::int64_t firstCol = 0;
  std::int64_t lastCol = 0;
  std::int64_t firstRow = 0;
  std::int64_t lastRow = 0;
};

// A floored or ceiled bound as a node index, when it has a 32-bit value at all (NaN and
// far-off bounds have none, and converting them would be undefined).
std::optional<std::int64_t> NodeIndex(double rounded) {
  if (!(rounded >= std::numeric_limits<std::int32_t>::min() &&
        rounded <= std::numeric_limits<std::int32_t>::max())) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(rounded);
}

// The window of nodes both readers load, from the file's origin (x0, y0), spacings (sx,
// sy) and counts (nc columns, nr rows). All four bounds 0 (either sign) select the whole
// file and border is then not used. No value: the window reaches outside the file, or is
// empty because a bound lies beyond its opposite one.
std::optional<Window> SelectWindow(double x0, double y0, double sx, double sy, std::int64_t nc,
                                   std::int64_t nr, double wxmin, double wxmax, double wymin,
                                   double wymax, std::int32_t border) {
  if (wxmin == 0.0 && wxmax == 0.0 && wymin == 0.0 && wymax == 0.0) {
    return Window{0, nc - 1, 0, nr - 1};
  }
  const auto firstCol = NodeIndex(std::floor(CheckedDivide(CheckedSubtract(wxmin, x0), sx)));
  const auto lastCol = NodeIndex(std::ceil(CheckedDivide(CheckedSubtract(wxmax, x0), sx)));
  const auto firstRow = NodeIndex(std::floor(CheckedDivide(CheckedSubtract(wymin, y0), sy)));
  const auto lastRow = NodeIndex(std::ceil(CheckedDivide(CheckedSubtract(wymax, y0), sy)));
  if (!firstCol || !lastCol || !firstRow || !lastRow) {
    return std::nullopt;
  }
  const Window window{*firstCol - border, *lastCol + border, *firstRow - border, *lastRow + border};
  if (window.firstCol < 0 || window.firstRow < 0) {
    return std::nullopt;
  }
  if (window.lastCol > nc - 1 || window.lastRow > nr - 1) {
    return std::nullopt;
  }
  if (window.lastCol < window.firstCol || window.lastRow < window.firstRow) {
    return std::nullopt;
  }
  return window;
}

// Closes the grid file when an error leaves a reader, so that no error leaks the handle.
class CloseOnError {
 public:
  explicit CloseOnError(std::int32_t& handle)
      : handle_(handle), exceptions_(std::uncaught_exceptions()) {}
  ~CloseOnError() {
    if (std::uncaught_exceptions() > exceptions_ && handle_ >= 0) {
      ::close(handle_);
      handle_ = -1;
    }
  }
  CloseOnError(const CloseOnError&) = delete;
  CloseOnError& operator=(const CloseOnError&) = delete;

 private:
  std::int32_t& handle_;
  int exceptions_;
};

// Collects decoded rows of the window and stores them into the column arrays a block of
// rows at a time: each column then receives a run of consecutive values per block
// instead of one value per row, which keeps the transposition cache-friendly.
//
// The columns are not filled with the blank value beforehand. Every node is either
// written from a row read or, when the pass stops early, blanked by StopEarly, so the
// result is the same as filling first and overwriting.
class RowBlock {
 public:
  RowBlock(ColumnMatrix& z, std::uint32_t ncol, std::uint32_t nrow)
      : z_(z), ncol_(ncol), nrow_(nrow) {
    constexpr std::uint64_t kBlockBytes = 1 << 20;
    constexpr std::uint64_t kMostRows = 64;
    const std::uint64_t rowBytes = std::max<std::uint64_t>(1, std::uint64_t{ncol} * 4);
    rows_ = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(
        kBlockBytes / rowBytes, 1,
        std::min<std::uint64_t>(kMostRows, std::max<std::uint32_t>(nrow, 1))));
    buffer_ = TryAllocate<float>(std::uint64_t{rows_} * ncol);
  }

  bool Ready() const { return buffer_ != nullptr; }

  // The slot of the next row, ncol values.
  float* Row() { return buffer_.get() + std::size_t{filled_} * ncol_; }

  void Commit() {
    if (++filled_ == rows_) {
      Flush();
    }
  }

  void Flush() {
    for (std::uint32_t c = 0; c < ncol_; ++c) {
      float* column = z_[c].get() + stored_;
      const float* source = buffer_.get() + c;
      for (std::uint32_t r = 0; r < filled_; ++r) {
        column[r] = source[std::size_t{r} * ncol_];
      }
    }
    stored_ += filled_;
    filled_ = 0;
  }

  // The pass stopped: keeps the rows done and the first `partial` values of the row in
  // progress, and blanks every node not reached.
  void StopEarly(std::uint32_t partial) {
    if (partial > 0) {
      std::fill(Row() + partial, Row() + ncol_, kBlankValue);
      ++filled_;
    }
    Flush();
    for (std::uint32_t c = 0; c < ncol_; ++c) {
      std::fill(z_[c].get() + stored_, z_[c].get() + nrow_, kBlankValue);
    }
    stored_ = nrow_;
  }

 private:
  ColumnMatrix& z_;
  std::uint32_t ncol_;
  std::uint32_t nrow_;
  std::uint32_t rows_ = 1;
  std::uint32_t filled_ = 0;
  std::uint32_t stored_ = 0;
  std::unique_ptr<float[]> buffer_;
};

// Extremes and blank count of a value pass, kept in locals while a row is decoded.
struct PassStatistics {
  std::int32_t nblank = 0;
  double zmin = kNoMinimum;
  double zmax = kNoMaximum;
};

// One Geosoft DOS element as a value. Blank elements do not take part in the extremes.
inline float GeosoftValue(std::int16_t element, double zbase, double zmult, PassStatistics& stats) {
  if (IsGeosoftDosBlank(element)) {
    ++stats.nblank;
    return kBlankValue;
  }
  const double value = CheckedAdd(zbase, CheckedDivide(element, zmult));
  if (value < stats.zmin) {
    stats.zmin = value;
  }
  if (value > stats.zmax) {
    stats.zmax = value;
  }
  return CheckedNarrowToFloat(value);
}

}  // namespace

TGridImport::TGridImport(IMessages& messages) : messages_(messages) {}

TGridImport::~TGridImport() { CloseFile(); }

bool TGridImport::ReadGrid(const std::string& fileName, double wxmin, double wxmax, double wymin,
                           double wymax, std::int32_t border) {
  const std::int32_t surfer = ReadSurfer6Binary(fileName, wxmin, wxmax, wymin, wymax, border);
  if (surfer == kTaken) {
    return true;
  }
  // A window outside a grid that was recognised is final: the other reader is not tried.
  if (surfer == kWindowOutside) {
    return false;
  }
  const std::int32_t geosoft = ReadGeosoftDos(fileName, wxmin, wxmax, wymin, wymax, border);
  if (geosoft == kTaken) {
    return true;
  }
  if (geosoft == kWindowOutside) {
    return false;
  }
  format = 3;
  messages_.ShowMessage(kUnknownFormat);
  return false;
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

void TGridImport::CloseFile() {
  if (handle >= 0) {
    ::close(handle);
    handle = -1;
  }
}

void TGridImport::Reset() {
  CloseFile();
  ColumnMatrix().swap(z);
  loaded = 0;
}

bool TGridImport::OpenGridFile(const std::string& fileName) {
  handle = OpenRegularFile(fileName);
  if (handle < 0) {
    messages_.ShowMessage("Error by opening file " + fileName);
    return false;
  }
  return true;
}

void TGridImport::RefuseWindow(const std::string& fileName) {
  CloseFile();
  messages_.ShowMessage("Required grid is greater then " + fileName);
}

bool TGridImport::ReadFloatRow(std::int32_t file, std::span<std::uint8_t> buffer,
                               std::int32_t count, std::int32_t firstCol, std::int32_t row,
                               std::int32_t rowLength) {
  const std::int64_t offset = std::int64_t{rowLength} * kSurfer6ValueSize * row +
                              static_cast<std::int64_t>(kSurfer6HeaderSize) +
                              std::int64_t{firstCol} * kSurfer6ValueSize;
  switch (ReadStoredRow(file, buffer, std::int64_t{count} * kSurfer6ValueSize, offset)) {
    case RowRead::kComplete:
      return true;
    case RowRead::kBadPosition:
      return false;
    case RowRead::kShort:
      break;
  }
  messages_.ShowMessage("Error by reading grid");
  return false;
}

bool TGridImport::ReadShortRow(std::int32_t file, std::span<std::uint8_t> buffer,
                               std::int32_t count, std::int32_t vectorIndex,
                               std::int32_t firstElement, std::int32_t vectorLength) {
  const std::int64_t offset = static_cast<std::int64_t>(kGeosoftDosHeaderSize) +
                              std::int64_t{kGeosoftDosElementSize} * vectorLength * vectorIndex +
                              std::int64_t{kGeosoftDosElementSize} * firstElement;
  switch (ReadStoredRow(file, buffer, std::int64_t{count} * kGeosoftDosElementSize, offset)) {
    case RowRead::kComplete:
      return true;
    case RowRead::kBadPosition:
      return false;
    case RowRead::kShort:
      break;
  }
  messages_.ShowMessage("Error by reading grid");
  return false;
}

std::int32_t TGridImport::ReadSurfer6Binary(const std::string& fileName, double wxmin, double wxmax,
                                            double wymin, double wymax, std::int32_t border) {
  Reset();
  if (!OpenGridFile(fileName)) {
    return kNotTaken;
  }
  CloseOnError closeOnError(handle);

  std::array<std::uint8_t, kSurfer6HeaderSize> header{};
  const std::size_t got = ReadAt(handle, header.data(), header.size(), 0);
  if (got < kSurfer6Tag.size() ||
      !std::equal(kSurfer6Tag.begin(), kSurfer6Tag.end(), header.begin())) {
    CloseFile();
    return kNotTaken;
  }
  const std::int16_t nx = LoadLE<std::int16_t>(header, 4);
  const std::int16_t ny = LoadLE<std::int16_t>(header, 6);
  // Fewer than two nodes a side leave no spacing; stored counts of 32768 and more read
  // as negative.
  if (got < header.size() || nx < 2 || ny < 2) {
    CloseFile();
    messages_.ShowMessage("Error by reading header of grid " + fileName);
    return kNotTaken;
  }
  const double xlo = LoadLE<double>(header, 8);
  const double xhi = LoadLE<double>(header, 16);
  const double ylo = LoadLE<double>(header, 24);
  const double yhi = LoadLE<double>(header, 32);
  // zlo and zhi (offsets 40 and 48) are not used: the value pass finds the extremes.
  format = 1;

  dx = CheckedDivide(CheckedSubtract(xhi, xlo), nx - 1);
  dy = CheckedDivide(CheckedSubtract(yhi, ylo), ny - 1);
  const auto window = SelectWindow(xlo, ylo, dx, dy, nx, ny, wxmin, wxmax, wymin, wymax, border);
  if (!window) {
    RefuseWindow(fileName);
    return kWindowOutside;
  }
  const auto [firstCol, lastCol, firstRow, lastRow] = *window;
  ncol = static_cast<std::uint32_t>(lastCol - firstCol + 1);
  nrow = static_cast<std::uint32_t>(lastRow - firstRow + 1);
  xmin = CheckedAdd(CheckedMultiply(static_cast<double>(firstCol), dx), xlo);
  ymin = CheckedAdd(CheckedMultiply(static_cast<double>(firstRow), dy), ylo);
  xmax = CheckedAdd(CheckedMultiply(static_cast<double>(lastCol), dx), xlo);
  ymax = CheckedAdd(CheckedMultiply(static_cast<double>(lastRow), dy), ylo);
  xrange = CheckedSubtract(xmax, xmin);
  yrange = CheckedSubtract(ymax, ymin);
  fileNx = nx;
  fileNy = ny;

  const std::uint64_t rowBytes = std::uint64_t{ncol} * kSurfer6ValueSize;
  std::unique_ptr<std::uint8_t[]> rowBuffer;
  std::optional<RowBlock> block;
  if (AdmitAndAllocate(false)) {
    rowBuffer = TryAllocate<std::uint8_t>(rowBytes);
    block.emplace(z, ncol, nrow);
  }
  if (rowBuffer == nullptr || !block || !block->Ready()) {
    // Header-only load: the file stays open and describes the whole grid.
    ColumnMatrix().swap(z);
    loaded = 0;
    xmin = xlo;
    ymin = ylo;
    ncol = static_cast<std::uint32_t>(nx);
    nrow = static_cast<std::uint32_t>(ny);
    return kTaken;
  }

  nblank = 0;
  blank = kBlankThreshold;
  zmin = kNoMinimum;
  zmax = kNoMaximum;
  const std::span<std::uint8_t> row(rowBuffer.get(), rowBytes);
  for (std::int64_t j = firstRow; j <= lastRow; ++j) {
    if (!ReadFloatRow(handle, row, static_cast<std::int32_t>(ncol),
                      static_cast<std::int32_t>(firstCol), static_cast<std::int32_t>(j), nx)) {
      block->StopEarly(0);
      CloseFile();
      return kTaken;
    }
    PassStatistics stats{nblank, zmin, zmax};
    float* values = block->Row();
    for (std::uint32_t c = 0; c < ncol; ++c) {
      // Stored bit for bit; blanks take part in the extremes, NaN values in nothing.
      const float value = LoadLE<float>(row, std::size_t{c} * kSurfer6ValueSize);
      values[c] = value;
      const double widened = value;
      if (widened >= blank) {
        ++stats.nblank;
      }
      if (widened < stats.zmin) {
        stats.zmin = widened;
      }
      if (widened > stats.zmax) {
        stats.zmax = widened;
      }
    }
    nblank = stats.nblank;
    zmin = stats.zmin;
    zmax = stats.zmax;
    block->Commit();
  }
  block->Flush();
  zrange = zmax - zmin;
  CloseFile();
  return kTaken;
}

std::int32_t TGridImport::ReadGeosoftDos(const std::string& fileName, double wxmin, double wxmax,
                                         double wymin, double wymax, std::int32_t border) {
  Reset();
  if (!OpenGridFile(fileName)) {
    return kNotTaken;
  }
  CloseOnError closeOnError(handle);

  // A file too short for the fields read is not taken as this format.
  std::array<std::uint8_t, kGeosoftDosHeaderReadSize> bytes{};
  if (ReadAt(handle, bytes.data(), bytes.size(), 0) < bytes.size()) {
    CloseFile();
    return kNotTaken;
  }
  GeosoftDosHeader header;
  DecodeGeosoftDosHeader(bytes, header);
  if (header.ES != kGeosoftDosElementSize) {
    CloseFile();
    return kNotTaken;
  }
  if (header.NE < 1 || header.NV < 1) {
    CloseFile();
    messages_.ShowMessage("Error by reading header of grid " + fileName);
    return kNotTaken;
  }
  format = 2;
  zbase = header.ZBASE;
  zmult = header.ZMULT;
  kx = header.KX;
  fileNx = header.NV;
  fileNy = header.NE;

  // KX -1 stores columns; every other KX is read as rows.
  const bool vectorsAreColumns = header.KX == -1;
  const double sx = vectorsAreColumns ? header.DV : header.DE;
  const double sy = vectorsAreColumns ? header.DE : header.DV;
  const std::int64_t nc = vectorsAreColumns ? header.NV : header.NE;
  const std::int64_t nr = vectorsAreColumns ? header.NE : header.NV;
  const auto window =
      SelectWindow(header.X0, header.Y0, sx, sy, nc, nr, wxmin, wxmax, wymin, wymax, border);
  if (!window) {
    RefuseWindow(fileName);
    return kWindowOutside;
  }
  const auto [firstCol, lastCol, firstRow, lastRow] = *window;
  xmin = CheckedAdd(header.X0, CheckedMultiply(static_cast<double>(firstCol), sx));
  ymin = CheckedAdd(header.Y0, CheckedMultiply(static_cast<double>(firstRow), sy));
  xrange = CheckedMultiply(static_cast<double>(lastCol - firstCol), sx);
  xmax = CheckedAdd(xmin, xrange);
  yrange = CheckedMultiply(static_cast<double>(lastRow - firstRow), sy);
  ymax = CheckedAdd(ymin, yrange);
  ncol = static_cast<std::uint32_t>(lastCol - firstCol + 1);
  nrow = static_cast<std::uint32_t>(lastRow - firstRow + 1);
  dx = sx;
  dy = sy;

  // Every read takes a whole vector. The buffer never needs to exceed the data the file
  // holds: a vector longer than that cannot be read whole anyway.
  struct stat status {};
  const std::int64_t dataBytes =
      ::fstat(handle, &status) == 0
          ? std::max<std::int64_t>(
                0, status.st_size - static_cast<std::int64_t>(kGeosoftDosHeaderSize))
          : 0;
  const std::int64_t vectorBytes = std::int64_t{kGeosoftDosElementSize} * header.NE;
  const std::uint64_t bufferBytes = static_cast<std::uint64_t>(std::min(vectorBytes, dataBytes));
  std::unique_ptr<std::uint8_t[]> vectorBuffer;
  std::optional<RowBlock> block;
  if (AdmitAndAllocate(false)) {
    vectorBuffer = TryAllocate<std::uint8_t>(std::max<std::uint64_t>(bufferBytes, 1));
    if (!vectorsAreColumns) {
      block.emplace(z, ncol, nrow);
    }
  }
  if (vectorBuffer == nullptr || (block && !block->Ready())) {
    // Header-only load. Only KX 1 and -1 give the file's counts; any other KX keeps
    // the window's.
    ColumnMatrix().swap(z);
    loaded = 0;
    xmin = header.X0;
    ymin = header.Y0;
    if (header.KX == -1) {
      ncol = static_cast<std::uint32_t>(header.NV);
      nrow = static_cast<std::uint32_t>(header.NE);
    } else if (header.KX == 1) {
      ncol = static_cast<std::uint32_t>(header.NE);
      nrow = static_cast<std::uint32_t>(header.NV);
    }
    return kTaken;
  }

  nblank = 0;
  zmin = kNoMinimum;
  zmax = kNoMaximum;
  const std::span<std::uint8_t> vector(vectorBuffer.get(), bufferBytes);
  const auto elementAt = [&vector](std::int64_t index) {
    return LoadLE<std::int16_t>(vector, static_cast<std::size_t>(index) * kGeosoftDosElementSize);
  };
  PassStatistics stats;
  if (vectorsAreColumns) {
    std::uint32_t i = 0;  // column being filled
    std::uint32_t j = 0;  // its next row
    // Nodes not reached when the pass stops keep the blank value.
    const auto blankFrom = [&] {
      std::fill(z[i].get() + j, z[i].get() + nrow, kBlankValue);
      for (std::uint32_t c = i + 1; c < ncol; ++c) {
        std::fill_n(z[c].get(), nrow, kBlankValue);
      }
    };
    try {
      for (; i < ncol; ++i) {
        j = 0;
        if (!ReadShortRow(handle, vector, header.NE, static_cast<std::int32_t>(firstCol + i), 0,
                          header.NE)) {
          blankFrom();
          break;
        }
        float* column = z[i].get();
        for (; j < nrow; ++j) {
          column[j] = GeosoftValue(elementAt(firstRow + j), zbase, zmult, stats);
        }
        nblank = stats.nblank;
        zmin = stats.zmin;
        zmax = stats.zmax;
      }
    } catch (...) {
      blankFrom();
      throw;
    }
    if (i < ncol) {
      CloseFile();
      return kTaken;
    }
  } else {
    std::uint32_t i = 0;  // next column of the row in progress
    try {
      for (std::int64_t r = firstRow; r <= lastRow; ++r) {
        if (!ReadShortRow(handle, vector, header.NE, static_cast<std::int32_t>(r), 0, header.NE)) {
          block->StopEarly(0);
          CloseFile();
          return kTaken;
        }
        float* values = block->Row();
        for (i = 0; i < ncol; ++i) {
          values[i] = GeosoftValue(elementAt(firstCol + i), zbase, zmult, stats);
        }
        i = 0;
        nblank = stats.nblank;
        zmin = stats.zmin;
        zmax = stats.zmax;
        block->Commit();
      }
    } catch (...) {
      block->StopEarly(i);
      throw;
    }
    block->Flush();
  }
  zrange = zmax - zmin;
  CloseFile();
  return kTaken;
}

}  // namespace palvick
