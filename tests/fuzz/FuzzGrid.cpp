// fuzz_grid: arbitrary bytes as a grid file, loaded through TGridImport::ReadGrid whole
// and with a window.
//
// The input is written to a temporary file and read by two fresh TGridImport objects:
// once with the whole-file window, once with a window chosen by the last input bytes
// (whole nodes, a border of 0, 1 or any small signed number, or fixed bounds that need
// not fit the grid at all). The available memory is faked small, so that a header
// claiming a huge grid gives a cheap header-only load instead of a large allocation.
//
// Each load is compared with a model of the formats written here from their byte
// layouts (Surfer 6 binary; Geosoft grids of every element type, by rows or columns,
// plain or in zlib blocks, rotated or not): which reader takes the file, the messages in
// order, the window or its refusal, the header-only load, every loaded value bit for bit,
// the blank count and the extremes, a file cut short inside its data, and a block
// directory or block that cannot be trusted. Headers whose geometry or scale makes no
// sense, and plain files without even one whole vector, are refused as headers; the
// floating-point errors left (a window's bounds far off, a height beyond single
// precision) end a load with the platform's exception in the model and in the reader
// alike. Whatever the outcome, no file handle may be left open but the one a header-only
// load keeps, and the value matrix must match its counts.
//
// Files of none of those formats go to GDAL's readers (an instrumented copy of our GDAL
// library beside the fuzzer), for which there is no model but the promises of every
// load: a refusal told and nothing left loaded or open, values finite or blank, the
// blank count, nothing outside the extremes.
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/LittleEndian.h"
#include "formats/TGridImport.h"
#include "platform/Exceptions.h"
#include "platform/FloatChecks.h"
#include "platform/MemoryStatus.h"

namespace {

using namespace palvick;

// Values admitted to memory: 4 Ki nodes, more than a 4 KiB input can fill. The probe
// answers this much above the reserve.
constexpr double kAdmittedBytes = 16.0 * 1024.0;
constexpr double kDefaultReserve = 104857600.0;
std::uint64_t SmallMemory() { return static_cast<std::uint64_t>(kDefaultReserve + kAdmittedBytes); }

const std::string kUnknownFormat =
    "Unknown grid format - allowed formats are Surfer 6 and 7, Geosoft, netCDF, GeoTIFF and the "
    "other rasters GDAL reads";
const std::string kReadError = "Error by reading grid";
constexpr float kBlank = 1.70141e38f;  // bits 0x7EFFFFEE
constexpr double kBlankThreshold = 1.70141e38;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "grid load mismatch: %s\n", what);
  __builtin_trap();
}

void Expect(bool condition, const char* what) {
  if (!condition) {
    Fail(what);
  }
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
// Computed results: which NaN an operation gives depends on the order of its operands,
// which the compiler may swap, so any NaN stands for any other.
template <typename T>
bool SameValue(T a, T b) {
  return (std::isnan(a) && std::isnan(b)) || SameBits(a, b);
}

// The temporary file that holds the input, rewritten for each input.
class InputFile {
 public:
  InputFile() {
    const char* folder = std::getenv("TMPDIR");
    std::string pattern = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
                          "/palvick-fuzz-grid-XXXXXX";
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0) {
      std::perror("mkstemp");
      std::abort();
    }
    // Removed at once, so that no crash leaves it behind; the readers open it by the name
    // of the descriptor that keeps it.
    ::unlink(pattern.c_str());
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~InputFile() { ::close(fd_); }

  void Write(const std::uint8_t* data, std::size_t size) {
    if (::ftruncate(fd_, 0) != 0 ||
        (size > 0 && ::pwrite(fd_, data, size, 0) != static_cast<ssize_t>(size))) {
      std::perror("writing the grid file");
      std::abort();
    }
  }

  const std::string& Path() const { return path_; }
  int Descriptor() const { return fd_; }

 private:
  std::string path_;
  int fd_ = -1;
};

struct Bounds {
  double wxmin = 0.0;
  double wxmax = 0.0;
  double wymin = 0.0;
  double wymax = 0.0;
  std::int32_t border = 0;
};

// What a load must give.
struct Expected {
  // kGdal: none of our formats; GDAL's readers take it or nothing does (no model).
  enum class Outcome { kUnknown, kWindowRefused, kHeaderOnly, kLoaded, kMathError, kGdal };
  Outcome outcome = Outcome::kUnknown;
  std::vector<std::string> messages;
  std::uint8_t format = 3;
  std::uint32_t ncol = 0;
  std::uint32_t nrow = 0;
  double xmin = 0.0;
  double ymin = 0.0;
  double dx = 0.0;
  double dy = 0.0;
  std::vector<float> values;  // column by column: values[c * nrow + r]
  bool valuesAsStored = false;  // Surfer values are copied bit for bit (NaN payloads too),
                                // but for blanks, which all become kBlank
  bool complete = false;      // every row or vector of the window was read
  std::int32_t nblank = 0;
  double zmin = 1e39;
  double zmax = -1e39;
};

// A grid as the window rule sees it: origin, spacings and counts of columns and rows.
struct Layout {
  double x0 = 0.0;
  double y0 = 0.0;
  double sx = 0.0;
  double sy = 0.0;
  std::int64_t nc = 0;
  std::int64_t nr = 0;
};

struct Window {
  std::int64_t firstCol = 0;
  std::int64_t lastCol = 0;
  std::int64_t firstRow = 0;
  std::int64_t lastRow = 0;
};

// The node window, or nothing when it is refused: beyond the file on any side, a bound
// that gives no 32-bit node index (NaN, far off), or a west bound east of the east bound
// (south of north). Throws the platform's floating-point errors.
std::optional<Window> ModelWindow(const Layout& g, const Bounds& b) {
  if (b.wxmin == 0.0 && b.wxmax == 0.0 && b.wymin == 0.0 && b.wymax == 0.0) {
    return Window{0, g.nc - 1, 0, g.nr - 1};
  }
  const double rounded[4] = {
      std::floor(CheckedDivide(CheckedSubtract(b.wxmin, g.x0), g.sx)),
      std::ceil(CheckedDivide(CheckedSubtract(b.wxmax, g.x0), g.sx)),
      std::floor(CheckedDivide(CheckedSubtract(b.wymin, g.y0), g.sy)),
      std::ceil(CheckedDivide(CheckedSubtract(b.wymax, g.y0), g.sy)),
  };
  std::int64_t index[4];
  for (int i = 0; i < 4; ++i) {
    if (!(rounded[i] >= -2147483648.0 && rounded[i] <= 2147483647.0)) {
      return std::nullopt;
    }
    index[i] = static_cast<std::int64_t>(rounded[i]);
  }
  const Window w{index[0] - b.border, index[1] + b.border, index[2] - b.border,
                 index[3] + b.border};
  if (w.firstCol < 0 || w.firstRow < 0 || w.lastCol > g.nc - 1 || w.lastRow > g.nr - 1 ||
      w.lastCol < w.firstCol || w.lastRow < w.firstRow) {
    return std::nullopt;
  }
  return w;
}

bool Admitted(std::uint32_t ncol, std::uint32_t nrow) {
  return static_cast<double>(ncol) * 4.0 * static_cast<double>(nrow) <= kAdmittedBytes;
}

constexpr std::size_t kSurferHeader = 56;
constexpr std::size_t kGeosoftHeader = 512;
constexpr std::size_t kGeosoftHeaderRead = 76;

bool IsSurferFile(std::span<const std::uint8_t> file) {
  return file.size() >= 4 && std::memcmp(file.data(), "DSBB", 4) == 0;
}

// Surfer 6 binary: the outcome once the header is usable. Throws EMathError.
void ModelSurfer(std::span<const std::uint8_t> file, const std::string& name, const Bounds& b,
                 Expected& e) {
  const std::int16_t nx = LoadLE<std::int16_t>(file, 4);
  const std::int16_t ny = LoadLE<std::int16_t>(file, 6);
  const double xlo = LoadLE<double>(file, 8);
  const double xhi = LoadLE<double>(file, 16);
  const double ylo = LoadLE<double>(file, 24);
  const double yhi = LoadLE<double>(file, 32);
  e.format = 1;
  Layout g;
  g.x0 = xlo;
  g.y0 = ylo;
  g.sx = CheckedDivide(CheckedSubtract(xhi, xlo), nx - 1);
  g.sy = CheckedDivide(CheckedSubtract(yhi, ylo), ny - 1);
  g.nc = nx;
  g.nr = ny;
  const std::optional<Window> w = ModelWindow(g, b);
  if (!w) {
    e.outcome = Expected::Outcome::kWindowRefused;
    e.messages = {"Required grid is greater then " + name};
    return;
  }
  e.ncol = static_cast<std::uint32_t>(w->lastCol - w->firstCol + 1);
  e.nrow = static_cast<std::uint32_t>(w->lastRow - w->firstRow + 1);
  e.dx = g.sx;
  e.dy = g.sy;
  e.xmin = CheckedAdd(CheckedMultiply(static_cast<double>(w->firstCol), g.sx), xlo);
  e.ymin = CheckedAdd(CheckedMultiply(static_cast<double>(w->firstRow), g.sy), ylo);
  const double xmax = CheckedAdd(CheckedMultiply(static_cast<double>(w->lastCol), g.sx), xlo);
  const double ymax = CheckedAdd(CheckedMultiply(static_cast<double>(w->lastRow), g.sy), ylo);
  (void)CheckedSubtract(xmax, e.xmin);
  (void)CheckedSubtract(ymax, e.ymin);
  if (!Admitted(e.ncol, e.nrow)) {
    e.outcome = Expected::Outcome::kHeaderOnly;
    e.xmin = xlo;
    e.ymin = ylo;
    e.ncol = static_cast<std::uint32_t>(nx);
    e.nrow = static_cast<std::uint32_t>(ny);
    return;
  }
  e.outcome = Expected::Outcome::kLoaded;
  e.values.assign(std::size_t{e.ncol} * e.nrow, kBlank);
  e.valuesAsStored = true;
  e.complete = true;
  for (std::uint32_t j = 0; j < e.nrow; ++j) {
    const std::uint64_t offset =
        kSurferHeader + 4 * (std::uint64_t(nx) * std::uint64_t(w->firstRow + j) + w->firstCol);
    if (offset + 4 * std::uint64_t{e.ncol} > file.size()) {
      e.complete = false;
      e.messages = {kReadError};
      break;
    }
    for (std::uint32_t i = 0; i < e.ncol; ++i) {
      const float value = LoadLE<float>(file, offset + 4 * std::size_t{i});
      e.values[std::size_t{i} * e.nrow + j] = value;
      const double widened = value;
      if (widened >= kBlankThreshold) {
        ++e.nblank;
        e.values[std::size_t{i} * e.nrow + j] = kBlank;
      }
      if (widened < e.zmin) {
        e.zmin = widened;
      }
      if (widened > e.zmax) {
        e.zmax = widened;
      }
    }
  }
}

// A header's geometry that places every node at a finite position, from the smallest x
// and y up, turned by rot degrees about the origin node.
bool SensibleGeometry(double x0, double y0, double sx, double sy, std::int64_t nc,
                      std::int64_t nr, double rot = 0.0) {
  if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(sx) && std::isfinite(sy) &&
        sx > 0.0 && sy > 0.0)) {
    return false;
  }
  const double u = double(nc - 1) * sx;
  const double v = double(nr - 1) * sy;
  if (rot == 0.0) {
    return std::isfinite(u + x0) && std::isfinite(v + y0);
  }
  // Degrees to radians as the sources turn them: a rotation near the double range stays
  // finite.
  const double r = rot * (3.14159265358979323846 / 180.0);
  return std::isfinite(x0 + u * std::cos(r) - v * std::sin(r)) &&
         std::isfinite(y0 + u * std::sin(r) + v * std::cos(r));
}

// Geosoft grids as this system reads them, modelled from the byte layout: the header,
// the element types and their blanks, the block directory and zlib blocks of compressed
// grids, rows (KX 1) or columns (KX -1).
struct GeosoftFile {
  std::int32_t es = 0;    // as stored, the compression flag included
  std::int32_t size = 0;  // bytes an element
  bool compressed = false;
  std::int32_t sf = 0, ne = 0, nv = 0, kx = 0;
  double de = 0, dv = 0, x0 = 0, y0 = 0, rot = 0, zbase = 0, zmult = 0;
};

GeosoftFile GeosoftFields(std::span<const std::uint8_t> file) {
  GeosoftFile h;
  h.es = LoadLE<std::int32_t>(file, 0);
  h.compressed = h.es > 1024;
  h.size = h.compressed ? h.es - 1024 : h.es;
  h.sf = LoadLE<std::int32_t>(file, 4);
  h.ne = LoadLE<std::int32_t>(file, 8);
  h.nv = LoadLE<std::int32_t>(file, 12);
  h.kx = LoadLE<std::int32_t>(file, 16);
  h.de = LoadLE<double>(file, 20);
  h.dv = LoadLE<double>(file, 28);
  h.x0 = LoadLE<double>(file, 36);
  h.y0 = LoadLE<double>(file, 44);
  h.rot = LoadLE<double>(file, 52);
  h.zbase = LoadLE<double>(file, 60);
  h.zmult = LoadLE<double>(file, 68);
  return h;
}

// Plain 2-byte grids are taken on their element size alone, as always; every other type
// needs a whole header that looks like one.
bool GeosoftTakes(std::span<const std::uint8_t> file) {
  if (file.size() < kGeosoftHeaderRead) {
    return false;
  }
  const GeosoftFile h = GeosoftFields(file);
  if (h.es == 2) {
    return true;
  }
  const auto positive = [](double d) { return std::isfinite(d) && d > 0.0; };
  return (h.size == 1 || h.size == 2 || h.size == 4 || h.size == 8) &&
         file.size() >= kGeosoftHeader && h.sf >= 0 && h.sf <= 3 && h.kx != 0 && h.kx >= -4 &&
         h.kx <= 4 && positive(h.de) && positive(h.dv);
}

bool KnownGeosoftType(std::int32_t size, std::int32_t sf) {
  return size == 2 || (size == 1 && (sf == 0 || sf == 1)) ||
         (size == 4 && (sf == 0 || sf == 1 || sf == 2)) || (size == 8 && sf == 2);
}

// One stored element as a height, blank, or a floating-point error (thrown).
std::optional<double> GeosoftHeight(std::span<const std::uint8_t> at, const GeosoftFile& h) {
  double stored = 0.0;
  bool blank = false;
  switch (h.size) {
    case 1:
      if (h.sf == 0) {
        const auto e = LoadLE<std::uint8_t>(at, 0);
        blank = e == 255;
        stored = e;
      } else {
        const auto e = LoadLE<std::int8_t>(at, 0);
        blank = e == -127;
        stored = e;
      }
      break;
    case 2: {
      // Signed whatever SF says, blank at or below -32767.
      const auto e = LoadLE<std::int16_t>(at, 0);
      blank = e <= -32767;
      stored = e;
      break;
    }
    case 4:
      if (h.sf == 0) {
        const auto e = LoadLE<std::uint32_t>(at, 0);
        blank = e == 0xFFFFFFFFu;
        stored = e;
      } else if (h.sf == 1) {
        const auto e = LoadLE<std::int32_t>(at, 0);
        blank = e == -2147483647;
        stored = e;
      } else {
        stored = LoadLE<float>(at, 0);
        blank = std::isnan(stored) || stored <= -1e32;
      }
      break;
    default:
      stored = LoadLE<double>(at, 0);
      blank = std::isnan(stored) || stored <= -1e32;
      break;
  }
  if (blank) {
    return std::nullopt;
  }
  return CheckedAdd(h.zbase, CheckedDivide(stored, h.zmult));
}

struct BlockModel {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

// The directory of a compressed grid, or nothing when it cannot be trusted.
std::optional<std::vector<BlockModel>> GeosoftDirectory(std::span<const std::uint8_t> file,
                                                        const GeosoftFile& h,
                                                        std::uint64_t& perBlock) {
  if (file.size() < kGeosoftHeader + 16 || LoadLE<std::uint32_t>(file, 512) != 0xF8E7D8C7u) {
    return std::nullopt;
  }
  const auto type = LoadLE<std::int32_t>(file, 516);
  const auto nb = LoadLE<std::int32_t>(file, 520);
  const auto vpb = LoadLE<std::int32_t>(file, 524);
  if ((type != 1 && type != 2) || nb < 1 || vpb < 1) {
    return std::nullopt;
  }
  const std::uint64_t nv = static_cast<std::uint64_t>(h.nv);
  if (static_cast<std::uint64_t>(nb) != (nv + static_cast<std::uint64_t>(vpb) - 1) /
                                           static_cast<std::uint64_t>(vpb)) {
    return std::nullopt;
  }
  const std::uint64_t dataStart = 528 + 12 * static_cast<std::uint64_t>(nb);
  if (dataStart > file.size()) {
    return std::nullopt;
  }
  const auto vectorBytes = static_cast<unsigned __int128>(h.size) * static_cast<unsigned>(h.ne);
  std::vector<BlockModel> blocks;
  for (std::int32_t b = 0; b < nb; ++b) {
    const auto offset = LoadLE<std::int64_t>(file, 528 + 8 * static_cast<std::size_t>(b));
    const auto size = LoadLE<std::int32_t>(
        file, 528 + 8 * static_cast<std::size_t>(nb) + 4 * static_cast<std::size_t>(b));
    if (offset < 0 || size <= 16 || static_cast<std::uint64_t>(offset) < dataStart ||
        static_cast<std::uint64_t>(offset) + static_cast<std::uint64_t>(size) > file.size()) {
      return std::nullopt;
    }
    const std::uint64_t held = std::min<std::uint64_t>(
        static_cast<std::uint64_t>(vpb), nv - static_cast<std::uint64_t>(b) * vpb);
    // No zlib stream inflates beyond 1032 bytes a byte.
    if (vectorBytes * held > static_cast<unsigned __int128>(size - 16) * 1032) {
      return std::nullopt;
    }
    blocks.push_back({static_cast<std::uint64_t>(offset), static_cast<std::uint64_t>(size)});
  }
  perBlock = static_cast<std::uint64_t>(vpb);
  return blocks;
}

// Block b inflated to its vectors (the last one may be padded to the whole block), or
// nothing.
std::optional<std::vector<std::uint8_t>> GeosoftBlock(std::span<const std::uint8_t> file,
                                                      const BlockModel& block,
                                                      std::uint64_t vectorBytes,
                                                      std::uint64_t perBlock,
                                                      std::uint64_t held) {
  const auto padded = static_cast<unsigned __int128>(vectorBytes) * perBlock;
  const std::uint64_t wanted = vectorBytes * held;
  const auto most = static_cast<unsigned __int128>(block.size - 16) * 1032;
  const auto room = padded <= most ? padded : static_cast<unsigned __int128>(wanted);
  if (room > std::numeric_limits<uInt>::max()) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> out(static_cast<std::size_t>(room));
  uLongf produced = static_cast<uLongf>(out.size());
  uLong consumed = static_cast<uLong>(block.size - 16);
  if (uncompress2(out.data(), &produced, file.data() + block.offset + 16, &consumed) != Z_OK ||
      (produced != wanted && produced != padded)) {
    return std::nullopt;
  }
  out.resize(static_cast<std::size_t>(wanted));
  return out;
}

// The outcome once the file is taken as a Geosoft grid. Throws EMathError.
void ModelGeosoft(std::span<const std::uint8_t> file, const std::string& name, const Bounds& b,
                  Expected& e) {
  const GeosoftFile h = GeosoftFields(file);
  const std::string headerError = "Error by reading header of grid " + name;
  const bool always = h.es == 2;
  const bool columns = h.kx == -1;
  const auto vectorBytes = static_cast<std::uint64_t>(h.size) * static_cast<std::uint64_t>(h.ne);
  // Refused as headers: no nodes, a colour grid or an element type not read, a rotation
  // or a geometry that places no node, a scale that is 0 or not finite, a KX other than
  // 1 and -1 (but for plain 2-byte grids), a plain file without its first vector.
  if (h.ne < 1 || h.nv < 1 || !KnownGeosoftType(h.size, h.sf) || !std::isfinite(h.rot) ||
      (!always && h.kx != 1 && h.kx != -1) ||
      !SensibleGeometry(h.x0, h.y0, columns ? h.dv : h.de, columns ? h.de : h.dv,
                        columns ? h.nv : h.ne, columns ? h.ne : h.nv, h.rot) ||
      h.zmult == 0.0 || !std::isfinite(h.zmult) || !std::isfinite(h.zbase) ||
      (!h.compressed && file.size() < kGeosoftHeader + vectorBytes)) {
    e.messages = {headerError};
    return;
  }
  std::uint64_t perBlock = 0;
  std::vector<BlockModel> blocks;
  if (h.compressed) {
    auto directory = GeosoftDirectory(file, h, perBlock);
    if (!directory) {
      e.messages = {headerError};
      return;
    }
    blocks = std::move(*directory);
  }
  e.format = 2;
  Layout g;
  g.x0 = h.x0;
  g.y0 = h.y0;
  g.sx = columns ? h.dv : h.de;
  g.sy = columns ? h.de : h.dv;
  g.nc = columns ? h.nv : h.ne;
  g.nr = columns ? h.ne : h.nv;
  const std::optional<Window> w = ModelWindow(g, b);
  if (!w) {
    e.outcome = Expected::Outcome::kWindowRefused;
    e.messages = {"Required grid is greater then " + name};
    return;
  }
  // The loaded window's origin unrotated, as the holder's fields have always been.
  e.xmin = CheckedAdd(h.x0, CheckedMultiply(static_cast<double>(w->firstCol), g.sx));
  e.ymin = CheckedAdd(h.y0, CheckedMultiply(static_cast<double>(w->firstRow), g.sy));
  (void)CheckedAdd(e.xmin, CheckedMultiply(static_cast<double>(w->lastCol - w->firstCol), g.sx));
  (void)CheckedAdd(e.ymin, CheckedMultiply(static_cast<double>(w->lastRow - w->firstRow), g.sy));
  e.ncol = static_cast<std::uint32_t>(w->lastCol - w->firstCol + 1);
  e.nrow = static_cast<std::uint32_t>(w->lastRow - w->firstRow + 1);
  e.dx = g.sx;
  e.dy = g.sy;
  if (!Admitted(e.ncol, e.nrow)) {
    e.outcome = Expected::Outcome::kHeaderOnly;
    e.xmin = h.x0;
    e.ymin = h.y0;
    if (h.kx == -1) {
      e.ncol = static_cast<std::uint32_t>(h.nv);
      e.nrow = static_cast<std::uint32_t>(h.ne);
    } else if (h.kx == 1) {
      e.ncol = static_cast<std::uint32_t>(h.ne);
      e.nrow = static_cast<std::uint32_t>(h.nv);
    }
    return;
  }
  e.outcome = Expected::Outcome::kLoaded;
  e.values.assign(std::size_t{e.ncol} * e.nrow, kBlank);
  e.complete = true;

  // The stored vectors that can be read: plain ones held whole by the file; compressed
  // rows block by block as the window's rows are read (a bad block and every later one
  // missing); compressed columns all inflated first, up to the first bad block.
  std::vector<std::vector<std::uint8_t>> inflated(blocks.size());
  std::uint64_t present = 0;
  if (!h.compressed) {
    present = file.size() < kGeosoftHeader
                  ? 0
                  : std::min<std::uint64_t>(static_cast<std::uint64_t>(h.nv),
                                            (file.size() - kGeosoftHeader) / vectorBytes);
  } else if (columns) {
    for (std::size_t k = 0; k < blocks.size(); ++k) {
      const std::uint64_t held =
          std::min<std::uint64_t>(perBlock, static_cast<std::uint64_t>(h.nv) - k * perBlock);
      auto block = GeosoftBlock(file, blocks[k], vectorBytes, perBlock, held);
      if (!block) {
        break;
      }
      inflated[k] = std::move(*block);
      present += held;
    }
  }
  std::uint64_t failedFrom = std::numeric_limits<std::uint64_t>::max();
  // The stored bytes of element el of vector v, or nothing when v is missing.
  const auto element = [&](std::uint64_t v, std::uint64_t el) -> std::optional<std::span<const std::uint8_t>> {
    const std::uint64_t at = el * static_cast<std::uint64_t>(h.size);
    if (!h.compressed) {
      if (v >= present) {
        return std::nullopt;
      }
      return file.subspan(static_cast<std::size_t>(kGeosoftHeader + v * vectorBytes + at));
    }
    const std::uint64_t k = v / perBlock;
    if (columns) {
      if (v >= present) {
        return std::nullopt;
      }
    } else {
      if (v >= failedFrom) {
        return std::nullopt;
      }
      if (inflated[k].empty()) {
        const std::uint64_t held =
            std::min<std::uint64_t>(perBlock, static_cast<std::uint64_t>(h.nv) - k * perBlock);
        auto block = GeosoftBlock(file, blocks[k], vectorBytes, perBlock, held);
        if (!block) {
          failedFrom = k * perBlock;
          return std::nullopt;
        }
        inflated[k] = std::move(*block);
      }
    }
    return std::span<const std::uint8_t>(inflated[k]).subspan(
        static_cast<std::size_t>((v - k * perBlock) * vectorBytes + at));
  };
  // Rows of the window in order (the order a row grid's blocks are met in), each from
  // its first column.
  for (std::uint32_t j = 0; j < e.nrow; ++j) {
    for (std::uint32_t i = 0; i < e.ncol; ++i) {
      const std::uint64_t c = static_cast<std::uint64_t>(w->firstCol) + i;
      const std::uint64_t r = static_cast<std::uint64_t>(w->firstRow) + j;
      const auto stored = columns ? element(c, r) : element(r, c);
      if (!stored) {
        e.complete = false;
        e.messages = {kReadError};
        continue;
      }
      const std::optional<double> value = GeosoftHeight(*stored, h);
      float& node = e.values[std::size_t{i} * e.nrow + j];
      if (!value) {
        ++e.nblank;
        node = kBlank;
        continue;
      }
      if (*value < e.zmin) {
        e.zmin = *value;
      }
      if (*value > e.zmax) {
        e.zmax = *value;
      }
      node = CheckedNarrowToFloat(*value);
    }
  }
}

Expected Model(std::span<const std::uint8_t> file, const std::string& name, const Bounds& b) {
  Expected e;
  try {
    // A format whose header cannot be used refuses the file alone: no other is tried.
    e.outcome = Expected::Outcome::kUnknown;
    e.format = 3;
    if (IsSurferFile(file)) {
      const std::int16_t nx = file.size() >= 8 ? LoadLE<std::int16_t>(file, 4) : 0;
      const std::int16_t ny = file.size() >= 8 ? LoadLE<std::int16_t>(file, 6) : 0;
      if (file.size() >= kSurferHeader && nx >= 2 && ny >= 2 &&
          SensibleGeometry(LoadLE<double>(file, 8), LoadLE<double>(file, 24),
                           (LoadLE<double>(file, 16) - LoadLE<double>(file, 8)) / (nx - 1),
                           (LoadLE<double>(file, 32) - LoadLE<double>(file, 24)) / (ny - 1), nx,
                           ny) &&
          file.size() >= kSurferHeader + 4 * std::size_t(nx)) {
        ModelSurfer(file, name, b, e);
        return e;
      }
      e.messages.push_back("Error by reading header of grid " + name);
      return e;
    }
    if (GeosoftTakes(file)) {
      ModelGeosoft(file, name, b, e);
      return e;
    }
#if PALVICK_WITH_GDAL
    e.outcome = Expected::Outcome::kGdal;
#else
    e.messages.push_back(kUnknownFormat);
#endif
  } catch (const EMathError&) {
    e.outcome = Expected::Outcome::kMathError;
  }
  return e;
}

// A file GDAL's readers take (or none does): no model of its values, but what every load
// promises. A refusal is told and leaves nothing loaded or open, a floating-point error
// leaves the file closed; a load holds its counts,
// every value finite or the blank, the blank count, and nothing below zmin or above zmax.
void CheckGdalLoad(const TGridImport& grid, const RecordedMessages& messages, bool result,
                   bool raised) {
  if (raised) {
    // As for our formats: the values reached are kept, the rest blank, the file closed.
    Expect(grid.handle < 0, "a floating-point error leaves the file closed");
    return;
  }
  if (!result) {
    Expect(grid.loaded == 0 && grid.handle < 0, "a refused file is closed");
    Expect(!messages.texts.empty(), "a refusal is told");
    return;
  }
  if (grid.loaded == 0) {
    return;  // header only
  }
  Expect(grid.handle < 0, "a loaded file is closed");
  std::int64_t blanks = 0;
  for (std::uint32_t c = 0; c < grid.ncol; ++c) {
    for (std::uint32_t r = 0; r < grid.nrow; ++r) {
      const float value = grid.z[c][r];
      if (SameBits(value, kBlank)) {
        ++blanks;
        continue;
      }
      Expect(std::isfinite(value) && value < kBlankThreshold, "a value is finite or blank");
      Expect(value >= static_cast<float>(grid.zmin) && value <= static_cast<float>(grid.zmax),
             "a value within the extremes");
    }
  }
  Expect(blanks == grid.nblank, "blank count of a GDAL grid");
}

// The lowest free descriptor number: it changes when a load leaks an open file.
int LowestFreeDescriptor(int someOpen) {
  const int fd = ::dup(someOpen);
  ::close(fd);
  return fd;
}

void Load(const InputFile& input, std::span<const std::uint8_t> file, const Bounds& b) {
  const Expected e = Model(file, input.Path(), b);
  const int freeBefore = LowestFreeDescriptor(input.Descriptor());
  int keptOpen = -1;
  {
    RecordedMessages messages;
    TGridImport grid(messages);
    bool result = false;
    bool raised = false;
    try {
      result = grid.ReadGrid(input.Path(), b.wxmin, b.wxmax, b.wymin, b.wymax, b.border);
    } catch (const EMathError&) {
      raised = true;
    }

    // The value matrix matches its counts, and every value can be read.
    if (grid.loaded == 1) {
      Expect(grid.z.size() == grid.ncol, "z has ncol columns");
      float sum = 0.0f;
      for (const auto& column : grid.z) {
        Expect(column != nullptr, "every column is allocated");
        for (std::uint32_t r = 0; r < grid.nrow; ++r) {
          sum += column[r];
        }
      }
      (void)sum;
    } else {
      Expect(grid.loaded == 0, "loaded is 0 or 1");
      Expect(grid.z.empty(), "nothing held without a load");
    }

    if (e.outcome == Expected::Outcome::kGdal) {
      CheckGdalLoad(grid, messages, result, raised);
      keptOpen = result && grid.loaded == 0 ? grid.handle : -1;
    } else if (raised) {
      Expect(e.outcome == Expected::Outcome::kMathError, "unexpected floating-point error");
      Expect(grid.handle < 0, "a floating-point error leaves the file closed");
    } else {
      Expect(e.outcome != Expected::Outcome::kMathError, "floating-point error expected");
      Expect(grid.format == e.format, "format");
      Expect(messages.texts == e.messages, "messages");
      switch (e.outcome) {
        case Expected::Outcome::kUnknown:
        case Expected::Outcome::kWindowRefused:
          Expect(!result, "a refused file gives false");
          Expect(grid.loaded == 0 && grid.handle < 0, "a refused file is closed");
          break;
        case Expected::Outcome::kHeaderOnly:
          Expect(result && grid.loaded == 0, "header-only load");
          Expect(grid.handle >= 0, "a header-only load keeps the file open");
          Expect(grid.ncol == e.ncol && grid.nrow == e.nrow, "header-only counts");
          Expect(SameValue(grid.xmin, e.xmin) && SameValue(grid.ymin, e.ymin),
                 "header-only origin");
          Expect(SameValue(grid.dx, e.dx) && SameValue(grid.dy, e.dy), "header-only spacings");
          keptOpen = grid.handle;
          break;
        case Expected::Outcome::kLoaded:
          Expect(result && grid.loaded == 1, "loaded");
          Expect(grid.handle < 0, "a loaded file is closed");
          Expect(grid.ncol == e.ncol && grid.nrow == e.nrow, "window counts");
          Expect(SameValue(grid.xmin, e.xmin) && SameValue(grid.ymin, e.ymin), "window origin");
          Expect(SameValue(grid.dx, e.dx) && SameValue(grid.dy, e.dy), "spacings");
          for (std::uint32_t c = 0; c < e.ncol; ++c) {
            for (std::uint32_t r = 0; r < e.nrow; ++r) {
              const float expected = e.values[std::size_t{c} * e.nrow + r];
              Expect(e.valuesAsStored ? SameBits(grid.z[c][r], expected)
                                      : SameValue(grid.z[c][r], expected),
                     "a value");
            }
          }
          Expect(grid.nblank == e.nblank, "blank count");
          Expect(SameBits(grid.zmin, e.zmin) && SameBits(grid.zmax, e.zmax), "extremes");
          if (e.complete) {
            Expect(SameValue(grid.zrange, e.zmax - e.zmin), "zrange");
          }
          break;
        case Expected::Outcome::kMathError:
        case Expected::Outcome::kGdal:
          break;
      }
    }
  }
  // The destructor closes what a header-only load kept; nothing else stays open.
  if (keptOpen >= 0) {
    Expect(::fcntl(keptOpen, F_GETFD) == -1, "the destructor closes the kept file");
  }
  Expect(LowestFreeDescriptor(input.Descriptor()) == freeBefore, "a file handle leaked");
}

// A window from the last input bytes, in whole nodes of the grid the header describes
// (or fixed bounds), so that most windows lie in or near the grid.
Bounds ChooseWindow(std::span<const std::uint8_t> file) {
  const std::uint8_t s = file.empty() ? 0 : file[file.size() - 1];
  const std::uint8_t t = file.size() < 2 ? 0 : file[file.size() - 2];
  Bounds b;
  const int mode = s & 3;
  if (mode == 3) {
    b = Bounds{1.0, 2.5, -1.0, 2.5, 0};
    return b;
  }
  Layout g;
  if (IsSurferFile(file) && file.size() >= kSurferHeader) {
    const std::int16_t nx = LoadLE<std::int16_t>(file, 4);
    const std::int16_t ny = LoadLE<std::int16_t>(file, 6);
    g.x0 = LoadLE<double>(file, 8);
    g.y0 = LoadLE<double>(file, 24);
    g.sx = (LoadLE<double>(file, 16) - g.x0) / (nx - 1);
    g.sy = (LoadLE<double>(file, 32) - g.y0) / (ny - 1);
  } else if (file.size() >= kGeosoftHeaderRead) {
    const bool columns = LoadLE<std::int32_t>(file, 16) == -1;
    const double de = LoadLE<double>(file, 20);
    const double dv = LoadLE<double>(file, 28);
    g.x0 = LoadLE<double>(file, 36);
    g.y0 = LoadLE<double>(file, 44);
    g.sx = columns ? dv : de;
    g.sy = columns ? de : dv;
  } else {
    g.sx = 1.0;
    g.sy = 1.0;
  }
  const int firstCol = t & 3;
  const int lastCol = firstCol + ((s >> 2) & 3);
  const int firstRow = (t >> 2) & 3;
  const int lastRow = firstRow + ((s >> 4) & 3);
  // Half a node inside each side, so that floor and ceil land on the intended nodes.
  b.wxmin = g.x0 + (firstCol + 0.5) * g.sx;
  b.wxmax = g.x0 + (lastCol - 0.5) * g.sx;
  b.wymin = g.y0 + (firstRow + 0.5) * g.sy;
  b.wymax = g.y0 + (lastRow - 0.5) * g.sy;
  b.border = mode == 0 ? 0 : mode == 1 ? 1 : static_cast<std::int8_t>(t) >> 4;
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static InputFile input;
  static ScopedMemoryProbe smallMemory(SmallMemory);
  input.Write(data, size);
  const std::span<const std::uint8_t> file(data, size);
  Load(input, file, Bounds{});
  Load(input, file, ChooseWindow(file));
  return 0;
}
