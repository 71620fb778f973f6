#include "formats/gdal/GdalSource.h"

#include <sys/stat.h>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <H5public.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <new>
#include <limits>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/gdal/GdalErrors.h"
#include "formats/gdal/GdalCoordinates.h"
#include "formats/GdalModule.h"
#include "formats/gdal/NetcdfChunks.h"
#include "formats/gdal/NetcdfClassic.h"
#include "platform/Exceptions.h"
#include "platform/MemoryStatus.h"

namespace palvick {

namespace {

// The drivers a grid is read with: formats whose file holds its own data, read with at
// most sidecars of its own name (a world file, a .msk mask, an .hdr label). Formats that
// name other files or reach the network (virtual rasters, tile services, catalogues,
// databases) are not among them, and neither are Surfer 6 binary, our own reader's
// (asked first, and it reads blanks the way the rest of the system does), nor gridded
// XYZ text, which takes any text of numbers, point files and our node tables included.
constexpr std::string_view kReadDrivers[] = {
    "GTiff",    "netCDF",   "GS7BG",  "GSAG",     "AAIGrid", "GRASSASCIIGrid", "ISG",
    "EHdr",     "ENVI",     "GenBin", "SAGA",     "BT",      "RST",            "RMF",
    "GXF",      "ZMap",     "USGSDEM", "NWT_GRD", "DTED",    "SRTMHGT",        "GTX",
    "NTv2",     "CTable2",  "BYN",    "NGSGEOID", "HF2",     "SIGDEM",         "Leveller",
    "Terragen", "PCRaster", "NITF",   "GRIB",     "PNG",     "JPEG",           "GIF",
    "BMP",      "PNM",      "JP2OpenJPEG", "WEBP", "FITS",   "LCP"};

}  // namespace

std::int64_t GdalCacheBytes() {
  const std::uint64_t limit = GdalCacheLimit();
  return limit == 0 ? kGdalCacheBytes
                    : static_cast<std::int64_t>(std::min<std::uint64_t>(limit, INT64_MAX));
}

namespace {

// The allowed drivers that are registered, as GDALOpenEx takes them.
std::vector<const char*>& AllowedDrivers() {
  static std::vector<const char*> names;
  return names;
}

void SetUpGdal() {
  // HDF5, under GDAL's netCDF-4, closes the files still open when the process exits; a
  // result whose close failed (a full disk) makes that step crash after the run has told
  // the failure. Asked before HDF5 starts, that is before any netCDF-4 file is opened,
  // read or written, it leaves the step out: every file a run writes is closed or
  // discarded before the process ends.
  (void)H5dont_atexit();
  // Before any open: reading must never write a .aux.xml beside the user's grid, nor
  // read one (it may name other files).
  CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
  GDALAllRegister();
  GDALSetCacheMax64(GdalCacheBytes());
  std::vector<const char*>& names = AllowedDrivers();
  for (const std::string_view name : kReadDrivers) {
    if (GDALGetDriverByName(name.data()) != nullptr) {
      names.push_back(name.data());
    }
  }
  names.push_back(nullptr);
}

// The name GDAL is given for a file: one it cannot take for anything but that file. A
// relative name gets "./" in front, so that "NETCDF:t.nc:z" or "GTIFF_DIR:1:x.tif" stay
// file names, and an absolute one that begins as GDAL's virtual file systems do
// ("/vsicurl/...") gets "/." in front.
std::string NameForGdal(const std::string& fileName) {
  if (fileName.starts_with('/')) {
    return fileName.starts_with("/vsi") ? "/." + fileName : fileName;
  }
  return "./" + fileName;
}

// True when the head is a GDAL virtual raster or web service description: XML that
// names other files or addresses, told apart from grids so that the refusal says why.
bool LooksLikeVirtualRaster(std::span<const std::uint8_t> head) {
  const std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos || text[start] != '<') {
    return false;
  }
  for (const std::string_view tag :
       {"<VRTDataset", "<GDAL_WMS", "<WMS_Capabilities", "<WCS_GDAL", "<GDAL_WCS",
        "<Capabilities", "<GDALTileIndexDataset"}) {
    if (text.find(tag) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

std::string Lowercase(std::string_view text) {
  std::string lower;
  for (const char c : text) {
    lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return lower;
}

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) {
    return {};
  }
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool IsAreaDriver(std::string_view driver) {
  // Surfer grids hold values at grid nodes; GDAL only describes them as cells around them.
  return driver != "GS7BG" && driver != "GSAG" && driver != "GSBG";
}

// Nodes are cell centres (pixel registration) or grid-line crossings (node registration).
bool PixelRegistered(GDALDataset& dataset, GDALRasterBand& band) {
  const std::string_view driver = dataset.GetDriver()->GetDescription();
  if (driver == "netCDF") {
    // GMT marks a pixel-registered grid with node_offset = 1; its default is gridline.
    for (const char* item :
         {dataset.GetMetadataItem("NC_GLOBAL#node_offset"), band.GetMetadataItem("node_offset")}) {
      if (item != nullptr && std::string_view(Trim(item)) == "1") {
        return true;
      }
    }
    return false;
  }
  if (const char* area = dataset.GetMetadataItem(GDALMD_AREA_OR_POINT); area != nullptr) {
    return !EQUAL(area, GDALMD_AOP_POINT);
  }
  return IsAreaDriver(driver);
}

std::string FormatName(GDALDataset& dataset) {
  const std::string_view driver = dataset.GetDriver()->GetDescription();
  struct Name {
    std::string_view driver;
    const char* name;
  };
  static constexpr Name kNames[] = {
      {"netCDF", "netCDF (GDAL)"},         {"GTiff", "GeoTIFF (GDAL)"},
      {"GS7BG", "Surfer 7 binary (GDAL)"}, {"GSAG", "Surfer ASCII (GDAL)"},
      {"GSBG", "Surfer 6 binary (GDAL)"},  {"AAIGrid", "ESRI ASCII (GDAL)"},
  };
  for (const Name& known : kNames) {
    if (known.driver == driver) {
      return known.name;
    }
  }
  const char* longName = dataset.GetDriver()->GetMetadataItem(GDAL_DMD_LONGNAME);
  return std::string(longName != nullptr ? longName : std::string(driver)) + " (GDAL)";
}

void DescribeCoordinates(GDALDataset& dataset, GridGeometry& geometry) {
  if (const OGRSpatialReference* srs = dataset.GetSpatialRef(); srs != nullptr) {
    char* wkt = nullptr;
    const char* const options[] = {"FORMAT=WKT2_2019", nullptr};
    if (srs->exportToWkt(&wkt, options) == OGRERR_NONE && wkt != nullptr) {
      geometry.coordinateSystem = wkt;
    }
    CPLFree(wkt);
    if (srs->IsGeographic()) {
      geometry.xyUnit = "degrees";
    } else if (srs->IsProjected()) {
      const char* unit = nullptr;
      srs->GetLinearUnits(&unit);
      const std::string lower = Lowercase(unit != nullptr ? unit : "");
      geometry.xyUnit = lower == "metre" || lower == "meter" || lower == "m"
                            ? "m"
                            : std::string(unit != nullptr ? unit : "");
    }
    return;
  }
  // A CF grid without a grid mapping still says what its axes are; but GDAL names the
  // axes of any netCDF it writes without a coordinate system longitude and latitude, so
  // axes whose nodes lie off the globe are taken for what they are: not degrees.
  const double ymax = geometry.ymin + (geometry.nrow - 1.0) * geometry.dy;
  const double xExtent = (geometry.ncol - 1.0) * geometry.dx;
  if (geometry.rotation != 0.0 || geometry.ymin < -90.5 || ymax > 90.5 || xExtent > 720.0 ||
      std::fabs(geometry.xmin) > 720.0) {
    return;
  }
  char** metadata = dataset.GetMetadata();
  for (int k = 0; metadata != nullptr && metadata[k] != nullptr; ++k) {
    const std::string item = Lowercase(metadata[k]);
    if (item.find("#units=degree_east") != std::string::npos ||
        item.find("#units=degrees_east") != std::string::npos) {
      geometry.xyUnit = "degrees";
      return;
    }
  }
}

// Copies count heights (blank or finite, never NaN) and adds them to statistics, in a
// loop the compiler vectorises: the extremes are taken over integers ordered as the floats
// they stand for, blanks (the largest floats) masked out.
void CopyWithStatistics(const float* __restrict from, float* __restrict to, std::uint32_t count,
                        BandStatistics& statistics) {
  constexpr std::int32_t kBlankBits = std::bit_cast<std::int32_t>(kBlankValue);
  constexpr std::int32_t kMost = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kLeast = std::numeric_limits<std::int32_t>::min();
  auto ordered = [](std::int32_t bits) { return bits ^ ((bits >> 31) & kMost); };
  std::int32_t low = kMost;
  std::int32_t high = kLeast;
  std::int32_t blanks = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    to[i] = from[i];
    const std::int32_t bits = ordered(std::bit_cast<std::int32_t>(from[i]));
    const std::int32_t blank = -static_cast<std::int32_t>(bits >= kBlankBits);  // all ones
    blanks -= blank;
    const std::int32_t forLow = bits | (blank & kMost);
    const std::int32_t forHigh = (bits & ~blank) | (blank & kLeast);
    low = forLow < low ? forLow : low;
    high = forHigh > high ? forHigh : high;
  }
  statistics.nblank += blanks;
  if (static_cast<std::uint32_t>(blanks) < count) {
    statistics.zmin = std::min(statistics.zmin, double{std::bit_cast<float>(ordered(low))});
    statistics.zmax = std::max(statistics.zmax, double{std::bit_cast<float>(ordered(high))});
  }
}

// Heights of a strip beyond which it is decoded a row at a time.
constexpr std::uint64_t kLargeStripHeights = std::uint64_t{16} << 20;

// One block-row of the band, decoded into heights for a window of columns: rows in
// GDAL's order (from the top of the block), columns in ours. A node whose height is
// beyond single precision holds NaN, so that the copy raises the overflow at that node.
struct DecodedBlockRow {
  std::int64_t blockRow = -1;
  ColumnSpan columns;
  std::uint32_t rows = 0;
  std::vector<float> values;
  bool overflow = false;  // some node holds NaN
  std::uint64_t lastUse = 0;
};

bool SameFileAsOpened(const std::string& gdalName, const IByteSource* bytes);

std::atomic<bool>& ChunksInParallel() {
  static std::atomic<bool> allowed{true};
  return allowed;
}
std::atomic<std::uint64_t> gridsReadByChunks{0};

class GdalSource final : public IGridSource {
 public:
  GdalSource(DatasetPtr dataset, GDALRasterBand& band, std::unique_ptr<IByteSource> bytes,
             std::string fileName, IMessages& messages)
      : dataset_(std::move(dataset)),
        band_(band),
        bytes_(std::move(bytes)),
        fileName_(std::move(fileName)),
        messages_(messages),
        sizeAtOpen_(bytes_ ? bytes_->Size() : 0) {}

  // Reads the band's description; false with the reason told when it cannot be read.
  bool Describe(const double (&transform)[6], double metresPerUnit) {
    geometry_.ncol = static_cast<std::uint32_t>(dataset_->GetRasterXSize());
    geometry_.nrow = static_cast<std::uint32_t>(dataset_->GetRasterYSize());
    const double* t = transform;
    if (t[2] == 0.0 && t[4] == 0.0) {
      geometry_.dx = std::fabs(t[1]);
      geometry_.dy = std::fabs(t[5]);
      // Node positions are the cell centres; row 0 and column 0 are the smallest y and x.
      flipColumns_ = t[1] < 0.0;
      flipRows_ = t[5] < 0.0;
      geometry_.xmin = flipColumns_ ? t[0] + (geometry_.ncol - 0.5) * t[1] : t[0] + 0.5 * t[1];
      geometry_.ymin = flipRows_ ? t[3] + (geometry_.nrow - 0.5) * t[5] : t[3] + 0.5 * t[5];
    } else {
      // A rotated grid: the rotation is that of GDAL's columns, and rows run from the end
      // that makes them a counter-clockwise quarter turn from the columns, as a Geosoft
      // grid's do. The origin node is then the centre of a corner cell.
      geometry_.dx = std::hypot(t[1], t[4]);
      geometry_.dy = std::hypot(t[2], t[5]);
      geometry_.rotation = std::atan2(t[4], t[1]) / kRadiansPerDegree;
      flipColumns_ = false;
      flipRows_ = t[1] * t[5] - t[4] * t[2] < 0.0;
      const double line = flipRows_ ? geometry_.nrow - 0.5 : 0.5;
      geometry_.xmin = t[0] + 0.5 * t[1] + line * t[2];
      geometry_.ymin = t[3] + 0.5 * t[4] + line * t[5];
    }
    geometry_.pixelRegistered = PixelRegistered(*dataset_, band_);
    geometry_.formatName = FormatName(*dataset_);
    DescribeCoordinates(*dataset_, geometry_);

    int width = 0;
    int height = 0;
    band_.GetBlockSize(&width, &height);
    blockWidth_ = static_cast<std::uint32_t>(std::max(width, 1));
    blockHeight_ = static_cast<std::uint32_t>(std::max(height, 1));
    type_ = band_.GetRasterDataType();
    typeBytes_ = static_cast<std::size_t>(GDALGetDataTypeSizeBytes(type_));
    // Signed bytes: GDAL before its own 8-bit signed type tells them by this item; a
    // netCDF byte is signed by the netCDF convention and GDAL marks it so.
    const char* pixelType = band_.GetMetadataItem("PIXELTYPE", "IMAGE_STRUCTURE");
    signedBytes_ = type_ == GDT_Byte && pixelType != nullptr && EQUAL(pixelType, "SIGNEDBYTE");
    const std::uint64_t blockBytes = std::uint64_t{blockWidth_} * blockHeight_ * typeBytes_;
    if (typeBytes_ == 0 || blockBytes > (std::uint64_t{1} << 31)) {
      return false;
    }
    // Text formats find a line by reading every line before it: read in the file's
    // order, so that each line is read once, and given up at the first that fails.
    const std::string_view driver = dataset_->GetDriver()->GetDescription();
    tiff_ = driver == "GTiff" && sizeAtOpen_ != 0;
    // A netCDF-4 file is HDF5: chunks never written read as fill values without a byte
    // of the file, so its header's claim is bounded by the file's size here.
    std::array<std::uint8_t, 4> magic{};
    hdf5_ = driver == "netCDF" && bytes_ && sizeAtOpen_ >= magic.size() &&
            bytes_->ReadAt(0, magic) == magic.size() && magic[0] == 0x89 && magic[1] == 'H' &&
            magic[2] == 'D' && magic[3] == 'F';
    sequential_ = driver == "AAIGrid" || driver == "GRASSASCIIGrid" || driver == "GSAG" ||
                  driver == "ISG";
    // A mask (an internal one, a .msk beside the file, an alpha band) marks the nodes
    // that hold no value; nodata alone is read from the values themselves.
    const int maskFlags = band_.GetMaskFlags();
    if ((maskFlags & (GMF_ALL_VALID | GMF_NODATA)) == 0) {
      mask_ = band_.GetMaskBand();
      maskBytes_.resize(std::size_t{blockWidth_} * blockHeight_);
    }
    // Strips whose heights would be large are decoded a row at a time from the strip as
    // stored, which is kept: its heights would take twice or four times its memory.
    stripMode_ = blockWidth_ >= geometry_.ncol &&
                 std::uint64_t{blockHeight_} * geometry_.ncol * sizeof(float) > kLargeStripHeights;
    // Whole multiples of 64 bytes, as aligned_alloc asks.
    const std::size_t storedBytes = static_cast<std::size_t>((blockBytes + 63) / 64 * 64);
    stored_.reset(static_cast<std::byte*>(std::aligned_alloc(64, storedBytes)));
    if (stored_ == nullptr) {
      throw std::bad_alloc();
    }
    widened_.resize(std::size_t{blockWidth_});
    reversed_.resize(std::size_t{blockWidth_});

    int hasNodata = 0;
    if (type_ == GDT_Int64) {
      nodata_ = static_cast<double>(band_.GetNoDataValueAsInt64(&hasNodata));
    } else if (type_ == GDT_UInt64) {
      nodata_ = static_cast<double>(band_.GetNoDataValueAsUInt64(&hasNodata));
    } else {
      nodata_ = band_.GetNoDataValue(&hasNodata);
    }
    // Single-precision bands hold their nodata rounded to single precision.
    if (type_ == GDT_Float32 && std::isfinite(nodata_)) {
      nodata_ = static_cast<float>(nodata_);
    }
    hasNodata_ = hasNodata != 0 && !std::isnan(nodata_);
    scale_ = band_.GetScale() * metresPerUnit;
    offset_ = band_.GetOffset() * metresPerUnit;
    return std::isfinite(scale_) && std::isfinite(offset_);
  }

  // The memory a block-row takes while it is read: the block as stored and the
  // block-row's heights.
  std::uint64_t BlockRowBytes() const {
    return std::uint64_t{blockWidth_} * blockHeight_ * (typeBytes_ + (mask_ != nullptr)) +
           std::uint64_t{stripMode_ ? 2 : blockHeight_} * geometry_.ncol * sizeof(float);
  }
  std::uint64_t BlockBytes() const {
    return std::uint64_t{blockWidth_} * blockHeight_ * typeBytes_;
  }

  // False, "Error by reading grid" told, when the file does not hold the block a run
  // starts with: asked before the block's memory is admitted, so that a header's claim
  // is told as what it is.
  bool FirstBlockInFile() {
    // Compressed values take no less than a thousandth of their size (DEFLATE's best is
    // about 1:1032): values a netCDF-4 file claims beyond that are chunks it never wrote.
    constexpr std::uint64_t kMostCompression = 1100;
    const std::uint64_t claimed = geometry_.Nodes() * typeBytes_;
    if (hdf5_ && claimed / kMostCompression > sizeAtOpen_) {
      TellUnreadable(0, "its header claims " + std::to_string(claimed >> 20) +
                            " MiB of values, more than its " + std::to_string(sizeAtOpen_) +
                            " bytes hold even compressed");
      failed_ = true;
      return false;
    }
    const std::uint32_t row = flipRows_ ? geometry_.nrow - 1 : 0;
    const std::uint32_t column = flipColumns_ ? (geometry_.ncol - 1) / blockWidth_ : 0;
    if (!BlockInFile(column, row / blockHeight_)) {
      TellDataEnd(row / blockHeight_);
      failed_ = true;
      return false;
    }
    return true;
  }

  // Reads the block a run starts with, the one holding the first row from the smallest
  // y; false, "Error by reading grid" told, when it cannot be read. Every later band of
  // such a grid would be blank: nothing of it can be computed.
  bool FirstBlockReadable() {
    const std::uint32_t row = flipRows_ ? geometry_.nrow - 1 : 0;
    const std::uint32_t column = flipColumns_ ? (geometry_.ncol - 1) / blockWidth_ : 0;
    if (!FirstBlockInFile() || !ReadInOrderBefore(row / blockHeight_) ||
        !ReadStoredBlock(column, row / blockHeight_)) {
      failed_ = true;
      return false;
    }
    TakeChunksIfTheySayTheSame(column, row / blockHeight_);
    if (mask_ != nullptr) {
      storedBlockRow_ = -1;  // its mask is read with it when the block is decoded
    }
    return true;
  }

  const GridGeometry& Geometry() const override { return geometry_; }
  // A strip decoded a row at a time reads fastest by rows: bands need not hold it whole.
  std::uint32_t BlockRows() const override { return stripMode_ ? 1 : blockHeight_; }
  bool OneBlock() const { return blockWidth_ >= geometry_.ncol && blockHeight_ >= geometry_.nrow; }
  std::uint64_t Device() const override { return bytes_ ? bytes_->Device() : 0; }
  std::uint64_t Inode() const override { return bytes_ ? bytes_->Inode() : 0; }
  int Descriptor() const override { return bytes_ ? bytes_->Descriptor() : -1; }

  BandRead ReadRows(std::uint32_t firstRow, std::uint32_t rows, ColumnSpan columns,
                    std::span<float> band, BandStatistics* statistics) override {
    columns.count = CheckBand(geometry_.ncol, geometry_.nrow, firstRow, rows, columns, band.size());
    if (rows == 0 || columns.count == 0) {
      return failed_ ? BandRead::kShort : BandRead::kComplete;
    }
    BandStatistics ignored;
    BandStatistics& stats = statistics != nullptr ? *statistics : ignored;
    std::size_t done = 0;
    const std::size_t total = std::size_t{rows} * columns.count;
    auto blankRest = [&] {
      std::fill(band.begin() + static_cast<std::ptrdiff_t>(done),
                band.begin() + static_cast<std::ptrdiff_t>(total), kBlankValue);
      stats.nblank += static_cast<std::int64_t>(total - done);
    };
    if (failed_) {
      blankRest();
      return BandRead::kShort;
    }
    for (std::uint32_t j = firstRow; j < firstRow + rows; ++j) {
      const std::uint32_t row = flipRows_ ? geometry_.nrow - 1 - j : j;
      const DecodedBlockRow* decoded = Decoded(stripMode_ ? row : row / blockHeight_, columns);
      if (decoded == nullptr) {
        failed_ = true;
        blankRest();
        return BandRead::kShort;
      }
      const float* from =
          decoded->values.data() +
          (stripMode_ ? 0 : std::size_t{row % blockHeight_} * columns.count);
      float* to = band.data() + done;
      if (decoded->overflow) [[unlikely]] {
        for (std::uint32_t i = 0; i < columns.count; ++i) {
          if (std::isnan(from[i])) {
            CopyWithStatistics(from, to, i, stats);
            done += i;
            blankRest();
            throw EOverflow();
          }
        }
      }
      CopyWithStatistics(from, to, columns.count, stats);
      done += columns.count;
    }
    return BandRead::kComplete;
  }

 private:
  // The decoded block-row, from the cache or read now; null when GDAL failed (told).
  const DecodedBlockRow* Decoded(std::uint32_t blockRow, ColumnSpan columns) {
    ++useCounter_;
    for (DecodedBlockRow& cached : cache_) {
      if (cached.blockRow == blockRow && cached.columns.first == columns.first &&
          cached.columns.count == columns.count) {
        cached.lastUse = useCounter_;
        return &cached;
      }
    }
    DecodedBlockRow& slot = *std::min_element(
        cache_.begin(), cache_.end(),
        [](const DecodedBlockRow& a, const DecodedBlockRow& b) { return a.lastUse < b.lastUse; });
    slot.blockRow = -1;
    if (!Decode(blockRow, columns, slot)) {
      return nullptr;
    }
    slot.blockRow = blockRow;
    slot.columns = columns;
    slot.lastUse = useCounter_;
    return &slot;
  }

  // Decodes the rows of entry (a block-row, or one row in strip mode) for the columns.
  bool Decode(std::uint32_t entry, ColumnSpan columns, DecodedBlockRow& slot) {
    const std::uint32_t blockRow = stripMode_ ? entry / blockHeight_ : entry;
    const std::uint32_t top = blockRow * blockHeight_;
    const std::uint32_t blockRows = std::min(blockHeight_, geometry_.nrow - top);
    const std::uint32_t first = stripMode_ ? entry % blockHeight_ : 0;  // rows of the block
    slot.rows = stripMode_ ? 1 : blockRows;
    slot.values.resize(std::size_t{slot.rows} * columns.count);
    slot.overflow = false;
    // The span's columns in GDAL's order.
    const std::uint32_t last = columns.first + columns.count - 1;
    const std::uint32_t low = flipColumns_ ? geometry_.ncol - 1 - last : columns.first;
    const std::uint32_t high = flipColumns_ ? geometry_.ncol - 1 - columns.first : last;
    if (!ReadInOrderBefore(blockRow)) {
      return false;
    }
    for (std::uint32_t blockColumn = low / blockWidth_; blockColumn <= high / blockWidth_;
         ++blockColumn) {
      const std::uint32_t left = blockColumn * blockWidth_;
      const std::uint32_t width = std::min(blockWidth_, geometry_.ncol - left);
      // A strip stays as stored while its rows are decoded one by one.
      if (!stripMode_ || storedBlockRow_ != blockRow) {
        if (!ReadStoredBlock(blockColumn, blockRow)) {
          return false;
        }
        if (mask_ != nullptr) {
          GdalErrors errors;
          if (mask_->RasterIO(GF_Read, static_cast<int>(left), static_cast<int>(top),
                              static_cast<int>(width), static_cast<int>(blockRows),
                              maskBytes_.data(), static_cast<int>(width),
                              static_cast<int>(blockRows), GDT_Byte, 0, 0, nullptr) != CE_None ||
              errors.Failed()) {
            storedBlockRow_ = -1;
            TellUnreadable(blockRow, errors.Reason(NameForGdal(fileName_),
                                                   "GDAL could not read its mask"));
            return false;
          }
        }
      }
      const std::uint32_t from = std::max(low, left);
      const std::uint32_t to = std::min(high, left + blockWidth_ - 1);
      const std::uint32_t count = to - from + 1;
      for (std::uint32_t r = 0; r < slot.rows; ++r) {
        const std::uint32_t k = first + r;  // the row within the block
        const std::byte* stored =
            stored_.get() + (std::size_t{k} * blockWidth_ + (from - left)) * typeBytes_;
        float* row = slot.values.data() + std::size_t{r} * columns.count;
        // GDAL column c is our column c, or ncol - 1 - c when x decreases in the file.
        float* target = flipColumns_ ? row + (geometry_.ncol - 1 - from - columns.first)
                                     : row + (from - columns.first);
        slot.overflow = DecodeRow(stored, count, target, flipColumns_) || slot.overflow;
        if (mask_ != nullptr) {
          const std::uint8_t* valid = maskBytes_.data() + std::size_t{k} * width + (from - left);
          for (std::uint32_t c = 0; c < count; ++c) {
            if (valid[c] == 0) {
              *(flipColumns_ ? target - c : target + c) = kBlankValue;
            }
          }
        }
      }
    }
    return true;
  }

  // False when a GeoTIFF's block is not stored in the file: beyond its end, or never
  // written. A header may claim any size; what the file holds is read and no more, so
  // that no reading takes longer than the file's data.
  bool BlockInFile(std::uint32_t blockColumn, std::uint32_t blockRow) const {
    if (!tiff_) {
      return true;
    }
    const std::string at = std::to_string(blockColumn) + "_" + std::to_string(blockRow);
    const char* offset = band_.GetMetadataItem(("BLOCK_OFFSET_" + at).c_str(), "TIFF");
    const char* size = band_.GetMetadataItem(("BLOCK_SIZE_" + at).c_str(), "TIFF");
    if (offset == nullptr || size == nullptr) {
      return false;
    }
    const std::uint64_t start = std::strtoull(offset, nullptr, 10);
    const std::uint64_t bytes = std::strtoull(size, nullptr, 10);
    return bytes != 0 && start <= sizeAtOpen_ && bytes <= sizeAtOpen_ - start;
  }

  // The lines of a text format before blockRow, each read once in the file's order.
  bool ReadInOrderBefore(std::uint32_t blockRow) {
    for (; sequential_ && nextInOrder_ < blockRow; ++nextInOrder_) {
      if (!ReadStoredBlock(0, nextInOrder_)) {
        return false;
      }
    }
    return true;
  }

  // Block (blockColumn, blockRow) as stored, into stored_; false with "Error by reading
  // grid" told when GDAL fails or the file has become shorter than it was at the open
  // (the netCDF library, for one, reads what is missing as zeros).
  bool ReadStoredBlock(std::uint32_t blockColumn, std::uint32_t blockRow) {
    storedBlockRow_ = -1;
    if (!BlockInFile(blockColumn, blockRow)) {
      TellDataEnd(blockRow);
      return false;
    }
    if (chunks_ != nullptr) {
      if (const std::string why = chunks_->ReadBlock(blockColumn, blockRow, stored_.get());
          !why.empty()) {
        TellUnreadable(blockRow, why);
        return false;
      }
    } else {
      GdalErrors errors;
      if (band_.ReadBlock(static_cast<int>(blockColumn), static_cast<int>(blockRow),
                          stored_.get()) != CE_None ||
          errors.Failed()) {
        TellUnreadable(blockRow,
                       errors.Reason(NameForGdal(fileName_), "GDAL could not read a block"));
        return false;
      }
    }
    struct stat now{};
    if (const int fd = Descriptor(); fd >= 0 && ::fstat(fd, &now) == 0 &&
                                     static_cast<std::uint64_t>(now.st_size) < sizeAtOpen_) {
      TellUnreadable(blockRow, "the file became shorter while it was read (" +
                                   std::to_string(sizeAtOpen_) + " bytes at the start, " +
                                   std::to_string(now.st_size) + " now)");
      return false;
    }
    if (sequential_ && blockRow >= nextInOrder_) {
      nextInOrder_ = blockRow + 1;
    }
    storedBlockRow_ = blockColumn == 0 ? blockRow : -1;
    return true;
  }

  // A netCDF-4 variable stored in chunks through deflate is read by its chunks, inflated
  // on every core (NetcdfChunks.h), once they give the very block GDAL has just read
  // (stored_): anything else stays with GDAL.
  void TakeChunksIfTheySayTheSame(std::uint32_t blockColumn, std::uint32_t blockRow) {
    const char* variable = band_.GetMetadataItem("NETCDF_VARNAME");
    if (!hdf5_ || mask_ != nullptr || variable == nullptr || *variable == '\0' ||
        std::string_view(variable).find('/') != std::string_view::npos ||
        !NetcdfChunksInParallel() || !SameFileAsOpened(fileName_, bytes_.get())) {
      return;
    }
    NetcdfChunkReader::Values values;
    values.bytes = typeBytes_;
    values.floating = type_ == GDT_Float32 || type_ == GDT_Float64;
    values.isSigned = type_ == GDT_Int16 || type_ == GDT_Int32 || type_ == GDT_Int64 ||
                      values.floating;
    if (GDALDataTypeIsComplex(type_) || type_ == GDT_Unknown) {
      return;
    }
    const std::optional<bool> flip = FileRowsFromTheTop(std::string(variable));
    if (!flip.has_value()) {
      return;
    }
    auto reader = std::make_unique<NetcdfChunkReader>();
    if (!reader->Open(fileName_, variable, geometry_.ncol, geometry_.nrow, blockWidth_,
                      blockHeight_, values, *flip, sizeAtOpen_, GdalCacheLimit())
             .empty()) {
      return;
    }
    const std::size_t blockBytes = std::size_t{blockWidth_} * blockHeight_ * typeBytes_;
    std::vector<std::byte> block(blockBytes);
    if (!reader->ReadBlock(blockColumn, blockRow, block.data()).empty()) {
      return;  // GDAL then tells what it finds
    }
    const std::uint32_t top = blockRow * blockHeight_;
    const std::uint32_t rows = std::min(blockHeight_, geometry_.nrow - top);
    const std::uint32_t left = blockColumn * blockWidth_;
    const std::size_t width = std::size_t{std::min(blockWidth_, geometry_.ncol - left)} * typeBytes_;
    const std::size_t stride = std::size_t{blockWidth_} * typeBytes_;
    for (std::uint32_t r = 0; r < rows; ++r) {
      if (std::memcmp(block.data() + r * stride, stored_.get() + r * stride, width) != 0) {
        return;
      }
    }
    chunks_ = std::move(reader);
    ++gridsReadByChunks;
  }

  // Whether GDAL's row 0 is the file's last row (true) or its first (false), by the
  // variable's y coordinates against GDAL's geotransform; none when they do not say.
  std::optional<bool> FileRowsFromTheTop(const std::string& variable) const {
    double transform[6] = {};
    if (dataset_->GetGeoTransform(transform) != CE_None || transform[2] != 0.0 ||
        transform[4] != 0.0) {
      return std::nullopt;
    }
    if (geometry_.nrow == 1) {
      return false;
    }
    GdalErrors quiet;
    const char* const netcdfOnly[] = {"netCDF", nullptr};
    const DatasetPtr multidimensional(
        GDALDataset::Open(NameForGdal(fileName_).c_str(), GDAL_OF_MULTIDIM_RASTER | GDAL_OF_READONLY,
                          netcdfOnly, nullptr, nullptr));
    const auto root = multidimensional != nullptr ? multidimensional->GetRootGroup() : nullptr;
    const auto array = root != nullptr ? root->OpenMDArray(variable) : nullptr;
    if (array == nullptr || array->GetDimensionCount() != 2) {
      return std::nullopt;
    }
    const auto y = array->GetDimensions()[0]->GetIndexingVariable();
    if (y == nullptr || y->GetDimensionCount() != 1 ||
        y->GetDimensions()[0]->GetSize() != geometry_.nrow) {
      return std::nullopt;
    }
    std::array<double, 2> ends{};
    const size_t one[1] = {1};
    const auto type = GDALExtendedDataType::Create(GDT_Float64);
    const GUInt64 firstAt[1] = {0};
    const GUInt64 lastAt[1] = {geometry_.nrow - 1u};
    if (!y->Read(firstAt, one, nullptr, nullptr, type, &ends[0]) ||
        !y->Read(lastAt, one, nullptr, nullptr, type, &ends[1])) {
      return std::nullopt;
    }
    const double topY = transform[3] + 0.5 * transform[5];
    const double fromFirst = std::fabs(ends[0] - topY);
    const double fromLast = std::fabs(ends[1] - topY);
    if (!std::isfinite(fromFirst) || !std::isfinite(fromLast) || fromFirst == fromLast) {
      return std::nullopt;
    }
    return fromLast < fromFirst;
  }

  void TellDataEnd(std::uint32_t blockRow) {
    TellUnreadable(blockRow, "the file's data end before this point (the file holds " +
                                 std::to_string(sizeAtOpen_) + " bytes)");
  }

  // The rows of a block-row that cannot be read, as the file counts them (from 1 at its
  // first row), with GDAL's reason.
  void TellUnreadable(std::uint32_t blockRow, std::string reason) {
    // libtiff names the row it failed at as the largest 32-bit number when it knows none.
    for (const std::string_view unknown : {" scanline 4294967295", " row 4294967295"}) {
      for (std::size_t at = reason.find(unknown); at != std::string::npos;
           at = reason.find(unknown)) {
        reason.erase(at, unknown.size());
      }
    }
    const std::uint64_t first = std::uint64_t{blockRow} * blockHeight_ + 1;
    const std::uint64_t last = std::min<std::uint64_t>(first + blockHeight_ - 1, geometry_.nrow);
    const std::string rows = first == last ? "row " + std::to_string(first)
                                           : "rows " + std::to_string(first) + " to " +
                                                 std::to_string(last);
    messages_.ShowMessage("Error by reading grid " + fileName_ + ": " + rows + " of " +
                          std::to_string(geometry_.nrow) +
                          " (counted from the file's first row) cannot be read: " + reason);
  }

  // count stored values (GDAL's in-memory block: host order, aligned) into heights from
  // target on, backwards when reverse; true when some height is beyond single precision.
  bool DecodeRow(const std::byte* stored, std::uint32_t count, float* target, bool reverse) {
    float* out = reverse ? reversed_.data() : target;
    bool overflow = false;
    switch (type_) {
      case GDT_Float32:
        overflow = Heights(reinterpret_cast<const float*>(stored), count, out);
        break;
      case GDT_Float64:
        overflow = Heights(reinterpret_cast<const double*>(stored), count, out);
        break;
      default:
        if (signedBytes_) {
          const auto* bytes = reinterpret_cast<const std::int8_t*>(stored);
          std::copy(bytes, bytes + count, widened_.begin());
          overflow = Heights(widened_.data(), count, out);
          break;
        }
        // Other types are widened first: a loop that mixes three widths is not vectorised.
        GDALCopyWords64(stored, type_, static_cast<int>(typeBytes_), widened_.data(),
                        GDT_Float64, sizeof(double), count);
        overflow = Heights(widened_.data(), count, out);
    }
    if (reverse) {
      std::reverse_copy(out, out + count, target - (count - 1));
    }
    return overflow;
  }

  template <typename T>
  bool Heights(const T* __restrict stored, std::uint32_t count, float* __restrict target) const {
    // Without a scale or an offset the value is kept as it is (a negative zero too).
    return scale_ != 1.0 || offset_ != 0.0 ? Heights<T, true>(stored, count, target)
                                           : Heights<T, false>(stored, count, target);
  }

  // Metres from stored values: blank for nodata, NaN and infinities; NaN, and true
  // returned, for a height beyond single precision. Written without branches (bitwise
  // logic, selects), so that the compiler vectorises it.
  template <typename T, bool kAffine>
  bool Heights(const T* __restrict stored, std::uint32_t count, float* __restrict target) const {
    constexpr float kBlank = kBlankValue;
    constexpr double kLargest = std::numeric_limits<double>::max();
    constexpr float kLargestFloat = std::numeric_limits<float>::max();
    constexpr float kOverflow = std::numeric_limits<float>::quiet_NaN();
    const bool hasNodata = hasNodata_;
    const double nodata = nodata_;
    const double scale = scale_;
    const double offset = offset_;
    std::uint32_t overflow = 0;
    for (std::uint32_t c = 0; c < count; ++c) {
      const double v = static_cast<double>(stored[c]);
      const double h = kAffine ? v * scale + offset : v;
      const float f = static_cast<float>(h);
      const bool unusable = std::fabs(v) > kLargest || std::isnan(v);
      const bool blank = unusable | (hasNodata & (v == nodata));
      const bool tooLarge = std::fabs(f) > kLargestFloat;
      const bool over = !blank & tooLarge;
      overflow |= over ? 1u : 0u;
      const float height = (blank | (f >= kBlank)) ? kBlank : f;
      target[c] = over ? kOverflow : height;
    }
    return overflow != 0;
  }

  DatasetPtr dataset_;
  GDALRasterBand& band_;
  std::unique_ptr<IByteSource> bytes_;
  std::string fileName_;
  IMessages& messages_;
  std::uint64_t sizeAtOpen_ = 0;
  GridGeometry geometry_;
  bool flipRows_ = false;
  bool flipColumns_ = false;
  std::uint32_t blockWidth_ = 1;
  std::uint32_t blockHeight_ = 1;
  GDALDataType type_ = GDT_Unknown;
  std::size_t typeBytes_ = 0;
  bool hasNodata_ = false;
  double nodata_ = 0.0;
  double scale_ = 1.0;
  double offset_ = 0.0;
  bool failed_ = false;
  bool signedBytes_ = false;
  bool sequential_ = false;
  bool tiff_ = false;  // a GeoTIFF read from a file of known size
  bool hdf5_ = false;  // a netCDF-4 file
  bool stripMode_ = false;  // strips decoded a row at a time (cache entries are rows)
  std::int64_t storedBlockRow_ = -1;  // the block-row whose first block stored_ holds
  std::uint32_t nextInOrder_ = 0;  // the first block-row not yet read, when sequential_
  GDALRasterBand* mask_ = nullptr;
  std::vector<std::uint8_t> maskBytes_;  // the mask of one block, 0 where no value is
  std::unique_ptr<NetcdfChunkReader> chunks_;  // the chunks read in parallel, when they may be
  // Two block-rows: a band that straddles a block edge decodes each block once.
  std::array<DecodedBlockRow, 2> cache_;
  std::uint64_t useCounter_ = 0;
  // One block as stored, in memory of no declared type (GDAL writes values of the band's
  // type into it, read back as that type).
  std::unique_ptr<std::byte, decltype(&std::free)> stored_{nullptr, &std::free};
  std::vector<double> widened_;   // one row of a block, as doubles
  std::vector<float> reversed_;   // one row of a block, before it is turned round
};

}  // namespace

void SetNetcdfChunksInParallel(bool allowed) { ChunksInParallel() = allowed; }
bool NetcdfChunksInParallel() { return ChunksInParallel(); }
std::uint64_t NetcdfGridsReadByChunks() { return gridsReadByChunks; }

void PrepareGdal() {
  static std::once_flag once;
  std::call_once(once, SetUpGdal);
}

double MetresPerHeightUnit(const std::string& unit) {
  std::string name = Lowercase(Trim(unit));
  struct Unit {
    std::string_view name;
    double metres;
  };
  static constexpr double kUsSurveyFoot = 1200.0 / 3937.0;
  static constexpr Unit kUnits[] = {
      {"", 1.0},
      {"m", 1.0},
      {"metre", 1.0},
      {"metres", 1.0},
      {"meter", 1.0},
      {"meters", 1.0},
      {"km", 1000.0},
      {"kilometre", 1000.0},
      {"kilometres", 1000.0},
      {"kilometer", 1000.0},
      {"kilometers", 1000.0},
      {"ft", 0.3048},
      {"foot", 0.3048},
      {"feet", 0.3048},
      {"us survey foot", kUsSurveyFoot},
      {"us survey feet", kUsSurveyFoot},
      {"ftus", kUsSurveyFoot},
      {"us-ft", kUsSurveyFoot},
  };
  for (const Unit& known : kUnits) {
    if (known.name == name) {
      return known.metres;
    }
  }
  return 0.0;
}

namespace {

// The grids of a file that GDAL opens as a list of them (a netCDF file of several
// variables): their names, and the names GDAL opens each by.
struct GridNames {
  std::vector<std::string> names;
  std::vector<std::string> openedAs;
};

GridNames ListGrids(GDALDataset& dataset) {
  GridNames grids;
  // The whole domain: the netCDF driver answers no single item of it.
  char** items = dataset.GetMetadata("SUBDATASETS");
  for (int k = 1;; ++k) {
    const std::string key = "SUBDATASET_" + std::to_string(k) + "_NAME";
    const char* item = CSLFetchNameValue(items, key.c_str());
    if (item == nullptr) {
      break;
    }
    // NETCDF:"file":name, the file quoted; other drivers DRIVER:file:name.
    const std::string_view full(item);
    const std::size_t quoted = full.rfind("\":");
    const std::size_t at = quoted != std::string_view::npos ? quoted + 1 : full.rfind(':');
    grids.names.emplace_back(at == std::string_view::npos ? full : full.substr(at + 1));
    grids.openedAs.emplace_back(full);
  }
  return grids;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    text += (text.empty() ? "" : ", ") + name;
  }
  return text;
}

DatasetPtr OpenDataset(const std::string& gdalName) {
  return DatasetPtr(GDALDataset::FromHandle(
      GDALOpenEx(gdalName.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR,
                 AllowedDrivers().data(), nullptr, nullptr)));
}

// True when every file the dataset reads is the file itself or a sidecar of its name in
// its folder (x.tif.msk, x.tfw, x.hdr): a grid never reads another file.
bool ReadsOnlyItsOwnFiles(GDALDataset& dataset, const std::string& gdalName) {
  const std::size_t slash = gdalName.rfind('/');
  const std::size_t dot = gdalName.rfind('.');
  const std::string stem =
      dot != std::string::npos && (slash == std::string::npos || dot > slash)
          ? gdalName.substr(0, dot)
          : gdalName;
  char** files = dataset.GetFileList();
  bool own = true;
  for (int k = 0; files != nullptr && files[k] != nullptr; ++k) {
    const std::string_view file(files[k]);
    own = own && (file == gdalName ||
                  (file.starts_with(stem) && file.size() > stem.size() && file[stem.size()] == '.' &&
                   file.find('/', stem.size()) == std::string_view::npos));
  }
  CSLDestroy(files);
  return own;
}

// True unless the name GDAL opened is now another file than the one the detection read.
bool SameFileAsOpened(const std::string& gdalName, const IByteSource* bytes) {
  if (bytes == nullptr || (bytes->Device() == 0 && bytes->Inode() == 0)) {
    return true;
  }
  struct stat opened{};
  return ::stat(gdalName.c_str(), &opened) == 0 &&
         static_cast<std::uint64_t>(opened.st_dev) == bytes->Device() &&
         static_cast<std::uint64_t>(opened.st_ino) == bytes->Inode();
}

// Blocks larger than this are admitted against the memory available.
constexpr std::uint64_t kLargeBlockRowBytes = std::uint64_t{16} << 20;

std::string Megabytes(std::uint64_t bytes) {
  return std::to_string((bytes + (std::uint64_t{1} << 20) - 1) >> 20);
}

// Why the netCDF library must not be given bytes, empty when it may: it reads a classic
// file cut short as zeros, allocates what the header claims before it reads on, and reads
// on from fields it does not know.
std::string NetcdfClassicRefusal(const IByteSource& bytes) {
  using Verdict = NetcdfClassicHeader::Verdict;
  const NetcdfClassicHeader header = CheckNetcdfClassicHeader(bytes);
  const std::string size = std::to_string(bytes.Size());
  switch (header.verdict) {
    case Verdict::kNotClassic:
      return {};
    case Verdict::kMalformed:
      return "its netCDF classic header holds " + header.problem;
    case Verdict::kClaimsBeyond:
      return "its header claims more than the file's " + size + " bytes hold";
    case Verdict::kSized:
      if (header.requiredSize == std::numeric_limits<std::uint64_t>::max()) {
        return "its header claims more than the file's " + size + " bytes hold";
      }
      if (header.requiredSize > bytes.Size()) {
        return "the file is cut short (its variables need " +
               std::to_string(header.requiredSize) + " bytes, it has " + size + ")";
      }
      return {};
  }
  return {};
}

}  // namespace

bool IdentifyGdalGrid(const GridFileHead& file) {
  PrepareGdal();
  if (LooksLikeVirtualRaster(file.head)) {
    return true;  // refused by the open, saying why
  }
  GdalErrors quiet;
  return GDALIdentifyDriverEx(NameForGdal(file.fileName).c_str(), GDAL_OF_RASTER,
                              AllowedDrivers().data(), nullptr) != nullptr;
}

std::vector<std::string> GdalGridNames(const GridFileHead& file) {
  PrepareGdal();
  if (LooksLikeVirtualRaster(file.head)) {
    return {};
  }
  // A file the open refuses lists nothing; the open then tells why.
  if (const std::unique_ptr<IByteSource> bytes = OpenGridFile(file.fileName);
      bytes == nullptr || !NetcdfClassicRefusal(*bytes).empty()) {
    return {};
  }
  GdalErrors quiet;
  const DatasetPtr dataset = OpenDataset(NameForGdal(file.fileName));
  return dataset != nullptr ? ListGrids(*dataset).names : std::vector<std::string>{};
}

std::unique_ptr<IGridSource> OpenGdalGrid(const GridFileHead& file,
                                          std::unique_ptr<IByteSource> bytes,
                                          const GridOpenOptions& options, IMessages& messages,
                                          OpenOutcome& outcome) {
  PrepareGdal();
  // The run's limit, which may have changed since GDAL was set up (another run).
  GDALSetCacheMax64(GdalCacheBytes());
  outcome = OpenOutcome::kHeaderUnusable;
  const std::string& name = file.fileName;
  auto refuse = [&](const std::string& reason) -> std::unique_ptr<IGridSource> {
    messages.ShowMessage("Error by reading header of grid " + name + ": " + reason);
    return nullptr;
  };
  if (LooksLikeVirtualRaster(file.head)) {
    return refuse(
        "it is a GDAL virtual raster or service description, which reads other files or the "
        "network; a grid is read only from a file that holds its own data (gdal_translate "
        "writes one)");
  }

  if (bytes != nullptr) {
    if (const std::string problem = NetcdfClassicRefusal(*bytes); !problem.empty()) {
      return refuse(problem);
    }
  }

  const std::string gdalName = NameForGdal(name);
  GdalErrors errors;
  DatasetPtr dataset = OpenDataset(gdalName);
  if (dataset == nullptr) {
    return refuse(errors.Reason(gdalName, "GDAL cannot open it"));
  }
  // The output-is-input check goes by the file the detection read: GDAL must have
  // opened that very file.
  if (!SameFileAsOpened(gdalName, bytes.get())) {
    return refuse("it was replaced while it was opened");
  }
  const GridNames grids = ListGrids(*dataset);
  if (!options.variable.empty()) {
    std::string openAs;
    for (std::size_t k = 0; k < grids.names.size(); ++k) {
      if (grids.names[k] == options.variable) {
        openAs = grids.openedAs[k];
      }
    }
    // A netCDF file of one grid lists none, but its variables are named all the same.
    if (openAs.empty() && grids.names.empty() &&
        std::string_view(dataset->GetDriver()->GetDescription()) == "netCDF") {
      openAs = "NETCDF:\"" + gdalName + "\":" + options.variable;
    }
    if (openAs.empty()) {
      return refuse("it holds no grid named " + options.variable +
                    (grids.names.empty() ? std::string(" (its one grid is read without a name)")
                                         : " (its grids: " + Joined(grids.names) + ")"));
    }
    dataset = OpenDataset(openAs);
    if (dataset == nullptr) {
      return refuse(errors.Reason(gdalName, "GDAL cannot open its grid"));
    }
  } else if (dataset->GetRasterCount() == 0 && !grids.names.empty()) {
    return refuse("it holds several grids (" + Joined(grids.names) +
                  "): name the one to read");
  }
  if (!ReadsOnlyItsOwnFiles(*dataset, gdalName)) {
    return refuse("it reads other files than its own; a grid is read only from a file that "
                  "holds its own data");
  }
  const int bands = dataset->GetRasterCount();
  if (bands == 0) {
    return refuse("it holds no raster band");
  }
  if (options.band < 1 || options.band > bands) {
    return refuse("band " + std::to_string(options.band) + " does not exist (the file has " +
                  std::to_string(bands) + (bands == 1 ? " band)" : " bands)"));
  }
  GDALRasterBand* band = dataset->GetRasterBand(options.band);
  if (band == nullptr) {
    return refuse(errors.Reason(gdalName, "GDAL cannot read the band"));
  }
  if (GDALDataTypeIsComplex(band->GetRasterDataType())) {
    return refuse("its values are complex numbers");
  }
  double transform[6] = {0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
  // Without a geotransform GDAL's default (unit cells, row 0 at y 0) places the nodes,
  // unless the file places them otherwise: by ground control points, RPCs or arrays of
  // positions, which only a resampling turns into a grid.
  if (dataset->GetGeoTransform(transform) != CE_None) {
    if (dataset->GetGCPCount() > 0 || dataset->GetMetadata("RPC") != nullptr ||
        dataset->GetMetadata("GEOLOCATION") != nullptr) {
      return refuse(
          "it is placed by ground control points or RPCs, not by a grid of its own; warp it "
          "onto one first (gdalwarp)");
    }
    const double unit[6] = {0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    std::copy(std::begin(unit), std::end(unit), std::begin(transform));
  }
  // The driver is named where its reading of the file may be the surprise: some drivers
  // recognise files by a few small integers at their start.
  const char* driverName = dataset->GetDriver()->GetMetadataItem(GDAL_DMD_LONGNAME);
  const std::string readAs =
      " (read as " + std::string(driverName != nullptr ? driverName : "GDAL raster") + ")";
  const double alongColumns = std::hypot(transform[1], transform[4]);
  const double alongRows = std::hypot(transform[2], transform[5]);
  if (!std::all_of(std::begin(transform), std::end(transform),
                   [](double term) { return std::isfinite(term); }) ||
      !std::isfinite(alongColumns) || !std::isfinite(alongRows) || alongColumns == 0.0 ||
      alongRows == 0.0) {
    return refuse("its geotransform gives no usable node spacing" + readAs);
  }
  // Rotated cells are read (a grid's rotation); cells that are not rectangles are not.
  if (std::fabs(transform[1] * transform[2] + transform[4] * transform[5]) >
      1e-9 * alongColumns * alongRows) {
    return refuse("its geotransform is sheared, which is not read" + readAs);
  }

  const std::string unit = band->GetUnitType() != nullptr ? band->GetUnitType() : "";
  double metresPerUnit = options.lengths ? MetresPerHeightUnit(unit) : 1.0;
  auto source =
      std::make_unique<GdalSource>(std::move(dataset), *band, std::move(bytes), name, messages);
  if (!source->Describe(transform, metresPerUnit != 0.0 ? metresPerUnit : 1.0)) {
    return refuse("its block size, scale or offset cannot be used" + readAs);
  }
  if (!source->FirstBlockInFile()) {
    return nullptr;
  }
  // A file stored in large blocks (one compressed strip for the whole grid, say) is read
  // a block-row at a time, whatever the band asked for.
  if (const std::uint64_t need = source->BlockRowBytes(); need > kLargeBlockRowBytes) {
    const std::uint64_t available = AvailablePhysicalMemory();
    if (available != 0 && need > available) {
      return refuse("it is stored " +
                    (source->OneBlock() ? "as one block of " : std::string("in blocks of ")) +
                    Megabytes(source->BlockBytes()) + " MB, which take " + Megabytes(need) +
                    " MB to read, more than the " + Megabytes(available) +
                    " MB of memory available; store it in tiles first, e.g. gdal_translate "
                    "-co TILED=YES " + name + " tiled.tif");
    }
  }
  if (!source->FirstBlockReadable()) {
    return nullptr;
  }
  if (metresPerUnit == 0.0) {
    messages.ShowMessage("Heights of grid " + name + " are in \"" + unit + "\", read as metres");
  }
  outcome = OpenOutcome::kTaken;
  return source;
}

}  // namespace palvick

extern "C" const void* palvick_gdal_readers() {
  static const palvick::GdalReaders readers{
      &palvick::IdentifyGdalGrid, &palvick::OpenGdalGrid, &palvick::GdalGridNames,
      &palvick::CompareGdalCoordinateSystems, &palvick::MakeGdalCoordinateTransform};
  return &readers;
}
