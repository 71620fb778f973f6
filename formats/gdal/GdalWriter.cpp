#include "formats/gdal/GdalWriter.h"

#include <fcntl.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/OutputFile.h"
#include "formats/GdalModule.h"
#include "formats/WriterMessages.h"
#include "platform/gdal/GdalErrors.h"
#include "formats/gdal/GdalSource.h"
#include "formats/gdal/NetcdfChunks.h"
#include "platform/MemoryStatus.h"
#include "platform/Signals.h"
#include "platform/UsableCpus.h"

namespace palvick {

namespace {

constexpr int kTileSize = 256;
// The GeoTIFF writer's cache: three rows of blocks, at most this unless a run limits it.
constexpr std::uint64_t kMostTileCache = std::uint64_t{256} << 20;
constexpr std::uint64_t kStripBytes = std::uint64_t{4} << 20;
constexpr std::uint64_t kBlockRowsHeld = 3;
// DEFLATE's effort for GeoTIFF: level 1 takes about a third of the CPU time of GDAL's
// default 6 (with the floating-point predictor, which costs about a third as much again),
// for files about a quarter larger (measured on a 933 M-node result).
constexpr const char* kZLevel = "ZLEVEL=1";

// The coordinate system of a grid, or none. False when the grid names one GDAL cannot
// read.
bool ReadCoordinateSystem(const GridGeometry& geometry, OGRSpatialReference& srs, bool& any) {
  any = !geometry.coordinateSystem.empty();
  if (!any) {
    return true;
  }
  srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
  return srs.SetFromUserInput(geometry.coordinateSystem.c_str()) == OGRERR_NONE;
}

// A grid in degrees naming no coordinate system is taken as WGS 84, and written so: readers
// take a file without one as Cartesian, or as of no datum.
const OGRSpatialReference* WithWgs84ForDegrees(const GridGeometry& geometry,
                                               const OGRSpatialReference* srs,
                                               OGRSpatialReference& wgs84) {
  if (srs == nullptr && TakenAsWgs84(geometry) && wgs84.importFromEPSG(4326) == OGRERR_NONE) {
    wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return &wgs84;
  }
  return srs;
}

// The time of writing as CF's history lines begin: "2027-01-04T01:24:51Z".
// The time of the history line: now, or SOURCE_DATE_EPOCH's seconds where it is set, the
// reproducible-builds habit, so that two runs of one request write the same bytes.
std::string HistoryTimestamp() {
  std::time_t now = std::time(nullptr);
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch != nullptr && *epoch != '\0') {
    long long seconds = 0;
    const char* end = epoch + std::strlen(epoch);
    if (const auto [last, error] = std::from_chars(epoch, end, seconds);
        error == std::errc() && last == end && seconds >= 0) {
      now = static_cast<std::time_t>(seconds);
    }
  }
  std::tm utc{};
  char text[32] = {};
  if (gmtime_r(&now, &utc) == nullptr ||
      std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc) == 0) {
    return "unknown time";
  }
  return text;
}

// The history a netCDF input keeps (global attribute), so that a result's history goes on
// from it; empty for any other input. What cannot be read is no history: the run has read
// the file already and told its faults.
std::string InputHistory(const std::string& inputName) {
  if (inputName.empty()) {
    return std::string();
  }
  const std::size_t mark = inputName.find('?');
  const std::string file = inputName.substr(0, mark);
  GdalErrors ignored;
  const char* const netcdfOnly[] = {"netCDF", nullptr};
  const DatasetPtr input(GDALDataset::Open(
      file.c_str(), GDAL_OF_MULTIDIM_RASTER | GDAL_OF_READONLY, netcdfOnly, nullptr, nullptr));
  const std::shared_ptr<GDALGroup> root = input != nullptr ? input->GetRootGroup() : nullptr;
  const std::shared_ptr<GDALAttribute> history =
      root != nullptr ? root->GetAttribute("history") : nullptr;
  const char* text = history != nullptr ? history->ReadAsString() : nullptr;
  return text != nullptr ? std::string(text) : std::string();
}

bool InDegrees(const GridGeometry& geometry, const OGRSpatialReference* srs) {
  if (srs != nullptr) {
    return srs->IsGeographic() != 0;
  }
  return XyInDegrees(geometry);
}

// A name for an anonymous unfinished file, for a library that cannot create a file
// through /proc/self/fd/N: HDF5 (under netCDF-4) resolves that link, finds "#N (deleted)"
// and gives up. The name is a second link to the same file in its folder, registered for
// removal by the stop handlers; it goes with this object, after the output file has put
// the file in place under the target's name. Its name is the output file's temporary
// name, so that one a killed run left is found and removed like theirs.
class NamedLink {
 public:
  NamedLink() = default;
  ~NamedLink() {
    if (!name_.empty()) {
      ::unlink(name_.c_str());
      ForgetTemporaryName(slot_);
    }
  }
  NamedLink(const NamedLink&) = delete;
  NamedLink& operator=(const NamedLink&) = delete;

  // path itself when it already names the file (or the link cannot be made: the library
  // then tells why it cannot create the file).
  std::string For(const std::string& path) {
    constexpr std::string_view kDescriptors = "/proc/self/fd/";
    constexpr std::string_view kDeleted = " (deleted)";
    if (!path.starts_with(kDescriptors)) {
      return path;
    }
    char target[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) {
      return path;
    }
    const std::string_view resolved(target, static_cast<std::size_t>(length));
    const std::size_t slash = resolved.rfind('/');
    if (!resolved.ends_with(kDeleted) || slash == std::string_view::npos) {
      return path;
    }
    const std::string folder(resolved.substr(0, slash + 1));
    for (int attempt = 0; attempt < 20; ++attempt) {
      std::string name = TemporaryNameIn(folder);
      const int slot = RegisterTemporaryName(name);
      if (::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        name_ = std::move(name);
        slot_ = slot;
        return name_;
      }
      ForgetTemporaryName(slot);
      if (errno != EEXIST) {
        break;
      }
    }
    return path;
  }

 private:
  std::string name_;
  int slot_ = -1;
};

// What every GDAL writer shares: the checks before anything is written, GDAL's set-up,
// and the recording of GDAL's failures around each step.
class GdalGridWriter : public IGridWriter {
 public:
  GdalGridWriter(std::string_view format, bool carriesRotation,
                 const ResultDescription& description, IMessages& messages)
      : format_(format),
        carriesRotation_(carriesRotation),
        description_(description),
        messages_(messages) {}

  bool Begin(const GridGeometry& geometry, const ResultExtremes& extremes, OutputFile& file) final {
    (void)extremes;
    if (file.IsStream()) {
      messages_.ShowMessage(StreamRefused(format_));
      return false;
    }
    if (!carriesRotation_ && geometry.rotation != 0.0) {
      messages_.ShowMessage(RotationRefused(format_, geometry.rotation));
      return false;
    }
    constexpr std::uint32_t kMaxSide = INT_MAX;
    if (geometry.ncol > kMaxSide || geometry.nrow > kMaxSide) {
      messages_.ShowMessage(SizeRefused(format_, "at most 2147483647 nodes a side", geometry));
      return false;
    }
    PrepareGdal();
    geometry_ = geometry;
    GdalErrors errors;
    OGRSpatialReference srs;
    bool hasSrs = false;
    // A coordinate system given for the result stands for the grid's.
    GridGeometry named = geometry;
    if (!description_.coordinateSystem.empty()) {
      named.coordinateSystem = description_.coordinateSystem;
    }
    if (!ReadCoordinateSystem(named, srs, hasSrs)) {
      messages_.ShowMessage(format_ +
                            " cannot be made: the grid's coordinate system is not "
                            "one GDAL reads");
      return false;
    }
    if (!Create(PathOf(file), hasSrs ? &srs : nullptr) || errors.Failed()) {
      const std::string ours = Refusal();
      messages_.ShowMessage(format_ + " cannot be made: " +
                            (ours.empty() ? errors.Reason() : ours));
      return false;
    }
    return true;
  }

  bool WriteRows(std::uint32_t firstRow, std::uint32_t rows, std::span<const float> band) final {
    GdalErrors errors;
    if (!Write(firstRow, rows, band) || errors.Failed()) {
      // GDAL writes whole tiles or chunks as they fill: the band's first row is the
      // nearest the failure can be told, unless the writer knows better.
      const std::string ours = WriteFailure();
      messages_.ShowMessage(ours.empty() ? RowNotWritten(firstRow) : ours);
      return false;
    }
    return true;
  }

  bool Finish() final {
    GdalErrors errors;
    // Closing writes what GDAL still holds (tiles, chunks, headers); its failures are
    // recorded like any other.
    if (!Close() || errors.Failed()) {
      const std::string ours = CloseFailure();
      messages_.ShowMessage("Error by writing airy grid: " +
                            (ours.empty() ? errors.Reason() : ours));
      return false;
    }
    return true;
  }

 protected:
  // Makes the dataset at path, with its geometry, coordinate system (srs may be null)
  // and metadata. False, or a recorded failure, when it cannot.
  virtual bool Create(const std::string& path, const OGRSpatialReference* srs) = 0;
  virtual bool Write(std::uint32_t firstRow, std::uint32_t rows, std::span<const float> band) = 0;
  virtual bool Close() = 0;
  // The name GDAL writes the unfinished file under.
  virtual std::string PathOf(OutputFile& file) { return file.UnfinishedPath(); }
  // Why Create refused before asking GDAL anything; empty when it did not.
  virtual std::string Refusal() const { return std::string(); }
  // The message for a failed Write that was not GDAL's failure; empty otherwise.
  virtual std::string WriteFailure() const { return std::string(); }
  // Why Close failed when it was not GDAL's failure; empty otherwise.
  virtual std::string CloseFailure() const { return std::string(); }

  // "Airy root [m], depth -30000, rho 2.67, delrho 0.34": the quantity and the settings.
  std::string Summary() const {
    return description_.quantity + " [" + description_.units + "], " + description_.settings;
  }

  const std::string format_;
  const bool carriesRotation_;
  const ResultDescription description_;
  IMessages& messages_;
  GridGeometry geometry_;
};

// The values with any infinity made NaN, the blank of every GDAL format written here:
// the values themselves when they hold none, as results do.
const float* InfinitiesBlanked(std::span<const float> values, std::vector<float>& scratch) {
  bool infinite = false;
  for (const float value : values) {
    infinite |= std::isinf(value);
  }
  if (!infinite) {
    return values.data();
  }
  scratch.resize(values.size());
  std::transform(values.begin(), values.end(), scratch.begin(), [](float value) {
    return std::isinf(value) ? std::numeric_limits<float>::quiet_NaN() : value;
  });
  return scratch.data();
}

// Closes the dataset, recording its failures in the caller's GdalErrors.
bool CloseDataset(DatasetPtr& dataset) {
  if (dataset == nullptr) {
    return false;
  }
  GDALClose(GDALDataset::ToHandle(dataset.release()));
  return true;
}

// A GDAL raster dataset of one band, written row by row: GDAL's row 0 is the north row,
// so the run's row j is GDAL's row nrow - 1 - j.
class RasterWriter : public GdalGridWriter {
 public:
  using GdalGridWriter::GdalGridWriter;
  ~RasterWriter() override { RestoreCache(); }

 protected:
  // Rows of tiled formats are gathered in GDAL's block cache until their blocks are
  // whole: it must hold a few rows of blocks, or partial blocks would be compressed,
  // read back and written again. Raised for this writer's life only.
  void HoldBlockRows(std::int64_t needed) {
    const std::int64_t current = GDALGetCacheMax64();
    if (current < needed) {
      previousCache_ = current;
      GDALSetCacheMax64(needed);
    }
  }

  bool Write(std::uint32_t firstRow, std::uint32_t rows, std::span<const float> band) override {
    GDALRasterBand* target = dataset_->GetRasterBand(1);
    const int ncol = static_cast<int>(geometry_.ncol);
    for (std::uint32_t k = 0; k < rows; ++k) {
      const int line = static_cast<int>(geometry_.nrow - 1 - (firstRow + k));
      void* row = PrepareRow(band.subspan(std::size_t{k} * geometry_.ncol, geometry_.ncol));
      if (target->RasterIO(GF_Write, 0, line, ncol, 1, row, ncol, 1, RowType(), 0, 0, nullptr) !=
          CE_None) {
        return false;
      }
    }
    return true;
  }

  bool Close() override {
    const bool closed = CloseDataset(dataset_);
    RestoreCache();
    return closed;
  }

  // One row as the band takes it, and its type.
  virtual void* PrepareRow(std::span<const float> row) = 0;
  virtual GDALDataType RowType() const = 0;

  // The geotransform of the grid: node (i, j) at the centre of GDAL's cell (i, nrow-1-j),
  // rotated counter-clockwise about the origin node.
  void SetGeoTransform() {
    const double rotation = geometry_.rotation * kRadiansPerDegree;
    const double c = geometry_.rotation == 0.0 ? 1.0 : std::cos(rotation);
    const double s = geometry_.rotation == 0.0 ? 0.0 : std::sin(rotation);
    const double dx = geometry_.dx;
    const double dy = geometry_.dy;
    const double top = static_cast<double>(geometry_.nrow) - 0.5;
    double transform[6] = {geometry_.xmin - 0.5 * dx * c - top * dy * s, dx * c, dy * s,
                           geometry_.ymin - 0.5 * dx * s + top * dy * c, dx * s, -dy * c};
    (void)dataset_->SetGeoTransform(transform);
  }

  DatasetPtr dataset_;

 private:
  void RestoreCache() {
    if (previousCache_ > 0) {
      GDALSetCacheMax64(previousCache_);
      previousCache_ = 0;
    }
  }

  std::int64_t previousCache_ = 0;
};

class GeoTiffWriter final : public RasterWriter {
 public:
  GeoTiffWriter(const ResultDescription& description, IMessages& messages)
      : RasterWriter("A GeoTIFF", true, description, messages) {}

 private:
  bool Create(const std::string& path, const OGRSpatialReference* srs) override {
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    if (driver == nullptr) {
      return false;
    }
    const Layout layout = LayoutFor(geometry_.ncol);
    const std::uint64_t available = AvailablePhysicalMemory();
    if (available != 0 && layout.cacheBytes > available / 2) {
      refusal_ = "writing " + std::to_string(geometry_.ncol) + " columns needs " +
                 std::to_string(Megabytes(layout.cacheBytes)) + " MB of memory, " +
                 std::to_string(Megabytes(available)) + " MB are available";
      return false;
    }
    // BigTIFF only when the values would not fit a classic file uncompressed.
    const std::string width = "BLOCKXSIZE=" + std::to_string(layout.blockWidth);
    const std::string height = "BLOCKYSIZE=" + std::to_string(layout.blockHeight);
    const std::string threads = CompressionThreads(layout);
    const char* const options[] = {layout.tiled ? "TILED=YES" : "TILED=NO",
                                   width.c_str(), height.c_str(),
                                   "COMPRESS=DEFLATE", "PREDICTOR=3", kZLevel,
                                   // Blocks are compressed on every core while rows go on.
                                   threads.c_str(), "BIGTIFF=IF_SAFER", nullptr};
    dataset_.reset(driver->Create(path.c_str(), static_cast<int>(geometry_.ncol),
                                  static_cast<int>(geometry_.nrow), 1, GDT_Float32,
                                  const_cast<char**>(options)));
    if (dataset_ == nullptr) {
      return false;
    }
    GDALSetCacheMax64(GdalCacheBytes());  // the run's limit, if GDAL served another before
    HoldBlockRows(static_cast<std::int64_t>(layout.cacheBytes));
    if (geometry_.rotation != 0.0) {
      messages_.ShowNote(RotatedGeoTiffWarning(geometry_.rotation));
    }
    SetGeoTransform();
    OGRSpatialReference wgs84;
    srs = WithWgs84ForDegrees(geometry_, srs, wgs84);
    if (srs != nullptr) {
      (void)dataset_->SetSpatialRef(srs);
    }
    // Cells (Area) are GeoTIFF's default. Point is said only with a coordinate system:
    // alone, its key makes GDAL read back a nameless engineering system the grid never had.
    if (!geometry_.pixelRegistered && srs != nullptr) {
      (void)dataset_->SetMetadataItem(GDALMD_AREA_OR_POINT, GDALMD_AOP_POINT);
    }
    (void)dataset_->SetMetadataItem("TIFFTAG_IMAGEDESCRIPTION", Summary().c_str());
    (void)dataset_->SetMetadataItem("TIFFTAG_SOFTWARE", description_.program.c_str());
    (void)dataset_->SetMetadataItem("QUANTITY", description_.quantity.c_str());
    (void)dataset_->SetMetadataItem("UNITS", description_.units.c_str());
    (void)dataset_->SetMetadataItem("SETTINGS", description_.settings.c_str());
    (void)dataset_->SetMetadataItem("PROGRAM", description_.program.c_str());
    if (!description_.comment.empty()) {
      (void)dataset_->SetMetadataItem("COMMENT", description_.comment.c_str());
    }
    overviews_ = description_.overviews.value_or(geometry_.Nodes() > kOverviewNodes);
    GDALRasterBand* band = dataset_->GetRasterBand(1);
    band->SetDescription(description_.quantity.c_str());
    (void)band->SetUnitType(description_.units.c_str());
    (void)band->SetNoDataValue(std::numeric_limits<double>::quiet_NaN());
    return true;
  }

  // How the file is cut into blocks, and the cache that holds the rows of blocks being
  // filled. Tiles of 256 x 256, unless three rows of them would take more than
  // kMostTileCache or half the memory available (a grid hundreds of thousands of nodes
  // wide): then strips of whole rows, a few MiB each, which need far less.
  struct Layout {
    bool tiled = true;
    std::uint32_t blockWidth = kTileSize;
    std::uint32_t blockHeight = kTileSize;
    std::uint64_t cacheBytes = 0;
  };
  // A run's memory budget limits the cache (GdalCacheLimit): the blocks then fit it.
  static Layout LayoutFor(std::uint32_t ncol) {
    const std::uint64_t limit = GdalCacheLimit();
    const std::uint64_t mostTileCache =
        limit != 0 ? std::min(limit, kMostTileCache) : kMostTileCache;
    const std::uint64_t stripBytes =
        limit != 0 ? std::min(limit / kBlockRowsHeld, kStripBytes) : kStripBytes;
    const std::uint64_t tileRow =
        std::uint64_t{(ncol + kTileSize - 1) / kTileSize} * kTileSize * kTileSize * 4;
    const std::uint64_t available = AvailablePhysicalMemory();
    Layout layout;
    layout.cacheBytes = kBlockRowsHeld * tileRow;
    if (layout.cacheBytes <= mostTileCache &&
        (available == 0 || layout.cacheBytes <= available / 2)) {
      return layout;
    }
    const std::uint64_t rowBytes = std::uint64_t{ncol} * 4;
    layout.tiled = false;
    layout.blockWidth = ncol;
    layout.blockHeight =
        static_cast<std::uint32_t>(std::max<std::uint64_t>(1, stripBytes / rowBytes));
    layout.cacheBytes = kBlockRowsHeld * layout.blockHeight * rowBytes;
    return layout;
  }

  // Threads compressing blocks while rows go on: each holds a block and its compressed
  // copy, so a limited cache carries as many as four blocks a thread fit in it.
  // The CPUs counted are those the process may use (GDAL's ALL_CPUS counts the machine's).
  static std::string CompressionThreads(const Layout& layout) {
    const std::uint64_t cpus = UsableCpus();
    const std::uint64_t limit = GdalCacheLimit();
    if (limit == 0) {
      return "NUM_THREADS=" + std::to_string(cpus);
    }
    const std::uint64_t blockBytes = std::uint64_t{layout.blockWidth} * layout.blockHeight * 4;
    const std::uint64_t threads = std::clamp<std::uint64_t>(limit / (4 * blockBytes), 1, cpus);
    return "NUM_THREADS=" + std::to_string(threads);
  }

  static std::uint64_t Megabytes(std::uint64_t bytes) { return (bytes + (1u << 20) - 1) >> 20; }

  std::string Refusal() const override { return refusal_; }

  // NaN is the band's nodata as it is the run's blank: rows go as they are, unless
  // they hold an infinity. The statistics readers show (and QGIS stretches its colours
  // by) are gathered on the way, so that none needs a pass over the file.
  void* PrepareRow(std::span<const float> row) override {
    const float* values = InfinitiesBlanked(row, scratch_);
    statistics_.Add({values, row.size()});
    return const_cast<float*>(values);
  }
  GDALDataType RowType() const override { return GDT_Float32; }

  bool Close() override {
    if (dataset_ != nullptr && !statistics_.Write(*dataset_->GetRasterBand(1), geometry_.Nodes())) {
      return false;
    }
    if (dataset_ != nullptr && overviews_ && !BuildOverviews()) {
      return false;
    }
    return RasterWriter::Close();
  }

  // Halvings down to a view of at most kTileSize nodes a side (one at least), averaged
  // over the nodes that are not blank, compressed as the full grid is.
  bool BuildOverviews() {
    std::vector<int> factors;
    for (std::uint64_t factor = 2;
         std::max(geometry_.ncol, geometry_.nrow) / (factor / 2) > kTileSize && factor <= 4096;
         factor *= 2) {
      factors.push_back(static_cast<int>(factor));
    }
    // Asked for on a grid of one tile: one halving, as asked.
    if (factors.empty() && std::max(geometry_.ncol, geometry_.nrow) >= 2) {
      factors.push_back(2);
    }
    if (factors.empty()) {
      return true;
    }
    dataset_->FlushCache(false);
    const std::string threads = CompressionThreads(LayoutFor(geometry_.ncol));
    const char* const options[] = {"COMPRESS_OVERVIEW=DEFLATE", "PREDICTOR_OVERVIEW=3",
                                   "ZLEVEL_OVERVIEW=1", threads.c_str(), nullptr};
    // Under a run's limit the rows read at once for the halvings take at most as much.
    const std::uint64_t limit = GdalCacheLimit();
    const std::string chunk = std::to_string(std::max<std::uint64_t>(limit, 1));
    CPLSetThreadLocalConfigOption("GDAL_OVR_CHUNK_MAX_SIZE", limit != 0 ? chunk.c_str() : nullptr);
    const bool built =
        dataset_->BuildOverviews("AVERAGE", static_cast<int>(factors.size()), factors.data(), 0,
                                 nullptr, nullptr, nullptr, options) == CE_None;
    CPLSetThreadLocalConfigOption("GDAL_OVR_CHUNK_MAX_SIZE", nullptr);
    return built;
  }

  // The minimum, maximum, mean and standard deviation of the values that are not blank.
  class Statistics {
   public:
    void Add(std::span<const float> values) {
      for (const float value : values) {
        if (std::isnan(value)) {
          continue;
        }
        const double v = value;
        ++count_;
        // Welford's update: no cancellation for values far from zero.
        const double delta = v - mean_;
        mean_ += delta / static_cast<double>(count_);
        squares_ += delta * (v - mean_);
        min_ = std::min(min_, v);
        max_ = std::max(max_, v);
      }
    }
    // Nothing when every node is blank: a reader then finds none, as it should.
    bool Write(GDALRasterBand& band, std::uint64_t nodes) const {
      if (count_ == 0) {
        return true;
      }
      const double deviation = std::sqrt(squares_ / static_cast<double>(count_));
      const std::string valid =
          std::to_string(100.0 * static_cast<double>(count_) / static_cast<double>(nodes));
      return band.SetStatistics(min_, max_, mean_, deviation) == CE_None &&
             band.SetMetadataItem("STATISTICS_VALID_PERCENT", valid.c_str()) == CE_None;
    }

   private:
    std::uint64_t count_ = 0;
    double mean_ = 0.0;
    double squares_ = 0.0;
    double min_ = std::numeric_limits<double>::infinity();
    double max_ = -std::numeric_limits<double>::infinity();
  };

  std::vector<float> scratch_;
  std::string refusal_;
  Statistics statistics_;
  bool overviews_ = false;
};

class Surfer7Writer final : public RasterWriter {
 public:
  Surfer7Writer(const ResultDescription& description, IMessages& messages)
      : RasterWriter("A Surfer 7 grid", false, description, messages) {}

  // The header, grid and data sections' tags and fields, then 8 bytes a node.
  std::uint64_t OutputBytes(const GridGeometry& geometry) const override {
    return 100 + 8 * geometry.Nodes();
  }

 private:
  bool Create(const std::string& path, const OGRSpatialReference* srs) override {
    (void)srs;  // the format has no room for it
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GS7BG");
    if (driver == nullptr) {
      return false;
    }
    dataset_.reset(driver->Create(path.c_str(), static_cast<int>(geometry_.ncol),
                                  static_cast<int>(geometry_.nrow), 1, GDT_Float64, nullptr));
    if (dataset_ == nullptr) {
      return false;
    }
    SetGeoTransform();
    // The blank value the file declares (1.70141e38), exactly as GDAL will read it back.
    int hasBlank = 0;
    blank_ = dataset_->GetRasterBand(1)->GetNoDataValue(&hasBlank);
    if (hasBlank == 0) {
      blank_ = 1.70141e38;
    }
    return true;
  }

  void* PrepareRow(std::span<const float> row) override {
    values_.resize(row.size());
    for (std::size_t i = 0; i < row.size(); ++i) {
      values_[i] = std::isfinite(row[i]) ? static_cast<double>(row[i]) : blank_;
    }
    return values_.data();
  }
  GDALDataType RowType() const override { return GDT_Float64; }

  double blank_ = 0.0;
  std::vector<double> values_;
};

// netCDF through GDAL's multidimensional API: dimensions, coordinate variables and their
// attributes are ours, which the raster API of the netCDF driver does not allow (it names
// the axes lon/lat in degrees for any grid without a projection).
class NetCdfWriter final : public GdalGridWriter {
 public:
  NetCdfWriter(const ResultDescription& description, IMessages& messages)
      : GdalGridWriter("A netCDF grid", false, description, messages) {}

 private:
  // GDAL makes the file with all it says; HDF5 writes the values, their chunks compressed
  // on every core. GDAL's groups and dimensions hold the file open: they are gone (with
  // MakeFile's scope) before it is closed and opened again.
  bool Create(const std::string& path, const OGRSpatialReference* srs) override {
    const bool made = MakeFile(path, srs);
    values_.reset();
    if (!CloseDataset(dataset_) || !made) {
      return false;
    }
    if (std::string why = chunks_.Open(path, description_.variableName, geometry_.ncol,
                                       geometry_.nrow);
        !why.empty()) {
      refusal_ = std::move(why);
      return false;
    }
    return true;
  }

  // The file, its dimensions, axes, variable and attributes, through GDAL.
  bool MakeFile(const std::string& path, const OGRSpatialReference* srs) {
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("netCDF");
    if (driver == nullptr) {
      return false;
    }
    const char* const datasetOptions[] = {"FORMAT=NC4", "CONVENTIONS=CF-1.7", nullptr};
    dataset_.reset(
        driver->CreateMultiDimensional(path.c_str(), nullptr, const_cast<char**>(datasetOptions)));
    if (dataset_ == nullptr) {
      return false;
    }
    const std::shared_ptr<GDALGroup> root = dataset_->GetRootGroup();
    if (root == nullptr) {
      return false;
    }
    const bool degrees = InDegrees(geometry_, srs);
    const bool projected = srs != nullptr && srs->IsProjected() != 0;
    const auto yAxis = root->CreateDimension(degrees ? "lat" : "y", GDAL_DIM_TYPE_HORIZONTAL_Y,
                                             "NORTH", geometry_.nrow, nullptr);
    const auto xAxis = root->CreateDimension(degrees ? "lon" : "x", GDAL_DIM_TYPE_HORIZONTAL_X,
                                             "EAST", geometry_.ncol, nullptr);
    if (xAxis == nullptr || yAxis == nullptr) {
      return false;
    }
    std::string unit = geometry_.xyUnit;
    if (unit.empty() && projected) {
      const char* name = nullptr;
      srs->GetLinearUnits(&name);
      const std::string_view text = name != nullptr ? name : "";
      unit = text == "metre" || text == "meter" ? "m" : std::string(text);
    }
    if (!WriteAxis(*root, xAxis, geometry_.xmin, geometry_.dx, degrees, projected, unit, 'x') ||
        !WriteAxis(*root, yAxis, geometry_.ymin, geometry_.dy, degrees, projected, unit, 'y')) {
      return false;
    }

    // One chunk a row: a chunk is whole as soon as its row is written, so nothing waits
    // in HDF5's chunk cache (whose default is far smaller than a band).
    OGRSpatialReference wgs84;
    srs = WithWgs84ForDegrees(geometry_, srs, wgs84);
    const std::string chunk = "BLOCKSIZE=1," + std::to_string(geometry_.ncol);
    const char* const arrayOptions[] = {"COMPRESS=DEFLATE", chunk.c_str(), nullptr};
    values_ = root->CreateMDArray(description_.variableName, {yAxis, xAxis}, GDALExtendedDataType::Create(GDT_Float32),
                                  const_cast<char**>(arrayOptions));
    if (values_ == nullptr) {
      return false;
    }
    const double fill = std::numeric_limits<double>::quiet_NaN();
    if (!values_->SetNoDataValue(fill) ||
        !WriteText(*values_, "long_name", description_.quantity) ||
        !WriteText(*values_, "units", description_.units) ||
        (!description_.standardName.empty() &&
         !WriteText(*values_, "standard_name", description_.standardName)) ||
        (!description_.comment.empty() && !WriteText(*values_, "comment", description_.comment))) {
      return false;
    }
    if (srs != nullptr && !values_->SetSpatialRef(srs)) {
      return false;
    }
    const auto registration =
        root->CreateAttribute("node_offset", {}, GDALExtendedDataType::Create(GDT_Int32), nullptr);
    // actual_range is made now, of its type and shape, and filled with the extremes when
    // the rows are written.
    const double none = std::numeric_limits<double>::quiet_NaN();
    return registration != nullptr && registration->Write(geometry_.pixelRegistered ? 1 : 0) &&
           WriteText(*root, "title", description_.quantity) &&
           WriteText(*root, "source", description_.program) &&
           WriteText(*root, "history", History()) && WriteRange(*values_, {none, none});
  }

  // The input's history, then a line of CF's form: the time, what made the result (the
  // command line, or the program), and what it holds of which file.
  std::string History() const {
    std::string history = InputHistory(description_.inputName);
    while (!history.empty() && (history.back() == '\n' || history.back() == '\r')) {
      history.pop_back();
    }
    if (!history.empty()) {
      history += '\n';
    }
    history += HistoryTimestamp() + ": " +
               (description_.origin.empty() ? description_.program : description_.origin) + "; " +
               description_.quantity + " [" + description_.units + "]";
    if (!description_.inputName.empty()) {
      history += " of " + description_.inputName;
    }
    return history + ", " + description_.settings;
  }

  static bool WriteText(GDALIHasAttribute& owner, const char* name, const std::string& text) {
    const auto attribute =
        owner.CreateAttribute(name, {}, GDALExtendedDataType::CreateString(), nullptr);
    return attribute != nullptr && attribute->Write(text.c_str());
  }

  // The coordinate variable of one axis: the node positions, ascending; actual_range
  // spans the nodes, or their cells for a pixel-registered grid, as GMT writes it.
  bool WriteAxis(GDALGroup& root, const std::shared_ptr<GDALDimension>& axis, double origin,
                 double spacing, bool degrees, bool projected, const std::string& unit, char name) {
    const auto type = GDALExtendedDataType::Create(GDT_Float64);
    const auto variable = root.CreateMDArray(axis->GetName(), {axis}, type, nullptr);
    if (variable == nullptr) {
      return false;
    }
    const bool x = name == 'x';
    bool done = WriteText(*variable, "axis", x ? "X" : "Y");
    if (degrees) {
      done = done && WriteText(*variable, "long_name", x ? "longitude" : "latitude") &&
             WriteText(*variable, "standard_name", x ? "longitude" : "latitude") &&
             WriteText(*variable, "units", x ? "degrees_east" : "degrees_north");
    } else {
      done = done &&
             WriteText(*variable, "long_name",
                       projected ? (x ? "x coordinate of projection" : "y coordinate of projection")
                                 : std::string(1, name));
      if (projected) {
        done = done && WriteText(*variable, "standard_name",
                                 x ? "projection_x_coordinate" : "projection_y_coordinate");
      }
      if (!unit.empty()) {
        done = done && WriteText(*variable, "units", unit);
      }
    }
    const std::uint64_t count = axis->GetSize();
    std::vector<double> positions(count);
    for (std::uint64_t k = 0; k < count; ++k) {
      positions[k] = static_cast<double>(k) * spacing + origin;
    }
    const double half = geometry_.pixelRegistered ? 0.5 * spacing : 0.0;
    const GUInt64 start[1] = {0};
    const size_t counts[1] = {static_cast<size_t>(count)};
    return done && WriteRange(*variable, {positions.front() - half, positions.back() + half}) &&
           variable->Write(start, counts, nullptr, nullptr, type, positions.data());
  }

  bool Write(std::uint32_t firstRow, std::uint32_t rows, std::span<const float> band) override {
    std::uint32_t failedRow = firstRow;
    if (const std::string why = chunks_.Write(firstRow, rows, band, failedRow); !why.empty()) {
      writeFailure_ = RowNotWritten(failedRow) + ": " + why;
      return false;
    }
    return true;
  }
  std::string WriteFailure() const override { return writeFailure_; }

  // The extremes into actual_range (NaN for a grid of blanks: GMT takes a grid's range
  // from actual_range alone), and the file closed.
  bool Close() override {
    closeFailure_ = chunks_.Close();
    return closeFailure_.empty();
  }

  std::string Refusal() const override { return refusal_; }
  std::string CloseFailure() const override { return closeFailure_; }

  static bool WriteRange(GDALIHasAttribute& owner, const std::array<double, 2>& range) {
    const auto type = GDALExtendedDataType::Create(GDT_Float64);
    const auto attribute = owner.CreateAttribute("actual_range", {2}, type, nullptr);
    const GUInt64 start[1] = {0};
    const size_t count[1] = {2};
    return attribute != nullptr &&
           attribute->Write(start, count, nullptr, nullptr, type, range.data());
  }

  std::string PathOf(OutputFile& file) override { return name_.For(file.UnfinishedPath()); }

  // Declared first: it outlives the dataset, which HDF5 may still write at its close.
  NamedLink name_;
  DatasetPtr dataset_;
  std::shared_ptr<GDALMDArray> values_;
  NetcdfChunkWriter chunks_;
  std::string refusal_;
  std::string writeFailure_;
  std::string closeFailure_;
};

}  // namespace

std::string GdalCoordinateSystemWkt(const std::string& text, std::string& error) {
  PrepareGdal();
  GdalErrors errors;
  OGRSpatialReference srs;
  char* wkt = nullptr;
  if (srs.SetFromUserInput(text.c_str()) != OGRERR_NONE || srs.exportToWkt(&wkt) != OGRERR_NONE ||
      wkt == nullptr) {
    CPLFree(wkt);
    error = "is no coordinate system PROJ knows: " +
            errors.Reason({}, "neither a code, a PROJ string, WKT nor a file of WKT");
    return std::string();
  }
  std::string result(wkt);
  CPLFree(wkt);
  return result;
}

std::unique_ptr<IGridWriter> MakeGdalGridWriter(GridFormat format,
                                                const ResultDescription& description,
                                                IMessages& messages) {
  switch (format) {
    case GridFormat::kGeoTiff:
      return std::make_unique<GeoTiffWriter>(description, messages);
    case GridFormat::kNetCdf:
      return std::make_unique<NetCdfWriter>(description, messages);
    case GridFormat::kSurfer7:
      return std::make_unique<Surfer7Writer>(description, messages);
    default:
      return nullptr;
  }
}

}  // namespace palvick

extern "C" const void* palvick_gdal_writers() {
  static const palvick::GdalWriters writers{&palvick::MakeGdalGridWriter,
                                            &palvick::GdalCoordinateSystemWkt};
  return &writers;
}
