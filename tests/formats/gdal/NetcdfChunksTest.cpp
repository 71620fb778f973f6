// netCDF-4 chunks compressed and inflated on every core: the chunk codec, results written
// by the netCDF writer and read back by the chunk reader, by GDAL's path and by GDAL
// itself; files of other pipelines and orientations written with the netCDF library;
// damaged chunks; the shared real netCDF-4 grids read identically by both paths.
#include <gtest/gtest.h>
#include <netcdf.h>
#include <zlib.h>

#include <H5Dpublic.h>
#include <H5Fpublic.h>
#include <H5Ppublic.h>
#include <gdal_priv.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "formats/GridDetection.h"
#include "formats/GridWriter.h"
#include "formats/gdal/GdalSource.h"
#include "formats/gdal/NetcdfChunks.h"
#include "platform/files/OutputFile.h"
#include "tests/support/FormatsTable.h"
#include "tests/support/GridFiles.h"
#include "tests/support/TestFiles.h"

namespace palvick {
namespace {

using testing::TempDir;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::vector<std::byte> Bytes(const std::vector<float>& values) {
  std::vector<std::byte> bytes(values.size() * sizeof(float));
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

// Values that compress, but not to nothing.
std::vector<float> Ramp(std::size_t count) {
  std::vector<float> values(count);
  for (std::size_t k = 0; k < count; ++k) {
    values[k] = static_cast<float>(k % 97) * 0.25f - static_cast<float>(k / 13);
  }
  return values;
}

// What the codec makes of chunks is what zlib makes of them, and back, with zlib's state
// made for each chunk or kept from one chunk (of any level) to the next; streams cut,
// corrupt, too long or too short are refused saying so, and the kept state goes on.
TEST(NetcdfChunkCodec, EncodesAndRefusesDamagedStreams) {
  const std::vector<std::byte> raw = Bytes(Ramp(1000));
  ZlibStreams kept;
  for (ZlibStreams* streams : {static_cast<ZlibStreams*>(nullptr), &kept}) {
    for (const bool shuffle : {false, true}) {
      for (const int level : {1, 6, 9}) {
        SCOPED_TRACE(std::to_string(shuffle) + " " + std::to_string(level) +
                     (streams != nullptr ? " kept" : ""));
        const ChunkPipeline pipeline{shuffle, true, level, 4};
        std::vector<std::byte> scratch;
        std::vector<std::byte> stored;
        ASSERT_TRUE(EncodeChunk(pipeline, raw, scratch, stored, streams));
        std::vector<std::byte> back(raw.size());
        EXPECT_EQ(DecodeChunk(pipeline, stored, back, scratch, streams), "");
        EXPECT_EQ(back, raw);
        if (!shuffle) {
          // HDF5's deflate filter is compress2 at the file's level: the same bytes.
          uLongf length = compressBound(static_cast<uLong>(raw.size()));
          std::vector<std::byte> zlib(length);
          ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(zlib.data()), &length,
                              reinterpret_cast<const Bytef*>(raw.data()), raw.size(), level),
                    Z_OK);
          zlib.resize(length);
          EXPECT_EQ(stored, zlib);
        }
      }
    }
  }
  const ChunkPipeline pipeline{false, true, 6, 4};
  std::vector<std::byte> scratch;
  std::vector<std::byte> stored;
  ASSERT_TRUE(EncodeChunk(pipeline, raw, scratch, stored));
  std::vector<std::byte> corrupt = stored;
  std::fill(corrupt.begin() + 2, corrupt.begin() + 40, std::byte{0xA5});
  const std::vector<std::byte> cut(stored.begin(), stored.begin() + stored.size() / 2);
  struct Case {
    const char* label;
    std::vector<std::byte> stored;
    std::size_t chunkBytes;
    const char* said;
  };
  const Case cases[] = {
      {"cut in half", cut, raw.size(), "cut short"},
      {"overwritten", corrupt, raw.size(), "corrupt"},
      {"more than the chunk", stored, raw.size() - 4, "more than"},
      {"less than the chunk", stored, raw.size() + 4, "holds 4000 bytes"},
      {"empty", {}, raw.size(), "cut short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::byte> back(c.chunkBytes);
    const std::string why = DecodeChunk(pipeline, c.stored, back, scratch, &kept);
    EXPECT_NE(why.find(c.said), std::string::npos) << why;
    std::vector<std::byte> whole(raw.size());
    EXPECT_EQ(DecodeChunk(pipeline, stored, whole, scratch, &kept), "");
    EXPECT_EQ(whole, raw);
  }
  // Stored without deflate (an optional filter skipped): the bytes themselves, whole.
  const ChunkPipeline plain{false, false, 6, 4};
  std::vector<std::byte> back(raw.size());
  EXPECT_EQ(DecodeChunk(plain, raw, back, scratch), "");
  EXPECT_EQ(back, raw);
  EXPECT_NE(DecodeChunk(plain, cut, back, scratch), "");
}

// Every item produced once and consumed in order, whatever the threads and the window;
// a consume that says stop ends the run there.
TEST(NetcdfChunkCodec, WorkersHandItemsOnInOrder) {
  for (const unsigned threads : {1u, 2u, 8u}) {
    WorkerPool pool(threads);
    for (const std::size_t window : {1u, 3u, 64u}) {
      std::vector<std::size_t> slots(window);
      std::vector<std::size_t> order;
      EXPECT_TRUE(OrderedOnWorkers(
          200, pool, window, [&](std::size_t item, std::size_t slot, unsigned) { slots[slot] = item * 3; },
          [&](std::size_t item, std::size_t slot) {
            EXPECT_EQ(slots[slot], item * 3);
            order.push_back(item);
            return true;
          }));
      ASSERT_EQ(order.size(), 200u);
      for (std::size_t k = 0; k < order.size(); ++k) {
        EXPECT_EQ(order[k], k);
      }
      std::size_t seen = 0;
      EXPECT_FALSE(OrderedOnWorkers(
          200, pool, window, [](std::size_t, std::size_t, unsigned) {},
          [&](std::size_t item, std::size_t) {
            ++seen;
            return item < 10;
          }));
      EXPECT_EQ(seen, 11u);
    }
  }
}

struct Grid {
  std::uint32_t ncol = 0;
  std::uint32_t nrow = 0;
  std::vector<float> values;  // rows from the smallest y, NaN blank
};

// The grid read through OpenGdalGrid (by the chunks when allowed, else by GDAL) in bands
// of 5 rows; the messages told. taken says whether the chunks were read.
Grid ReadThrough(const std::string& path, bool chunks, RecordedMessages& messages, bool& taken,
                 BandRead& read) {
  SetNetcdfChunksInParallel(chunks);
  const std::uint64_t before = NetcdfGridsReadByChunks();
  const GridFileHead head{path, {}, 0};
  OpenOutcome outcome = OpenOutcome::kTaken;
  const auto source = OpenGdalGrid(head, OpenGridFile(path), GridOpenOptions{}, messages, outcome);
  SetNetcdfChunksInParallel(true);
  taken = NetcdfGridsReadByChunks() != before;
  read = BandRead::kShort;
  Grid grid;
  if (source == nullptr) {
    return grid;
  }
  grid.ncol = source->Geometry().ncol;
  grid.nrow = source->Geometry().nrow;
  grid.values.assign(std::size_t{grid.ncol} * grid.nrow, 0.0f);
  read = BandRead::kComplete;
  for (std::uint32_t row = 0; row < grid.nrow && read == BandRead::kComplete; row += 5) {
    const std::uint32_t rows = std::min(5u, grid.nrow - row);
    read = source->ReadRows(row, rows, {},
                            std::span(grid.values).subspan(std::size_t{row} * grid.ncol,
                                                           std::size_t{rows} * grid.ncol),
                            nullptr);
  }
  for (float& v : grid.values) {
    v = IsBlankValue(v) ? kNaN : v;
  }
  return grid;
}

Grid ReadThrough(const std::string& path, bool chunks, bool& taken) {
  RecordedMessages messages;
  BandRead read = BandRead::kShort;
  Grid grid = ReadThrough(path, chunks, messages, taken, read);
  EXPECT_EQ(read, BandRead::kComplete);
  EXPECT_TRUE(messages.texts.empty()) << ::testing::PrintToString(messages.texts);
  return grid;
}

// Bit for bit, NaN the same as NaN.
void ExpectSame(const std::vector<float>& got, const std::vector<float>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  std::size_t differ = 0;
  for (std::size_t k = 0; k < got.size(); ++k) {
    const bool same = std::isnan(expected[k]) ? std::isnan(got[k])
                                              : std::bit_cast<std::uint32_t>(got[k]) ==
                                                    std::bit_cast<std::uint32_t>(expected[k]);
    if (!same && ++differ <= 3) {
      ADD_FAILURE() << "node " << k << ": " << got[k] << " for " << expected[k];
    }
  }
  EXPECT_EQ(differ, 0u);
}

// A grid written by the netCDF writer in bands of rows reads back as written through the
// chunks, through GDAL's path, and through GDAL's own raster reading (north row first),
// with the extremes in actual_range: a small grid (the calling thread alone) and one
// beyond kParallelGridBytes (every core).
TEST(NetcdfChunks, ResultsReadBackThroughEveryPath) {
  TempDir folder;
  struct Size {
    std::uint32_t ncol;
    std::uint32_t nrow;
    std::uint32_t band;
  };
  for (const Size size : {Size{53, 37, 8}, Size{1201, 1000, 64}}) {
    SCOPED_TRACE(std::to_string(size.ncol) + " x " + std::to_string(size.nrow));
    const std::string path = folder.File("result.nc");
    std::filesystem::remove(path);
    GridGeometry geometry;
    geometry.ncol = size.ncol;
    geometry.nrow = size.nrow;
    geometry.xmin = 500.0;
    geometry.ymin = -2000.0;
    geometry.dx = 250.0;
    geometry.dy = 125.0;
    std::vector<float> values(geometry.Nodes());
    for (std::size_t k = 0; k < values.size(); ++k) {
      values[k] = static_cast<float>(k % 97) * 0.25f - static_cast<float>(k % 1301);
    }
    values[7] = kNaN;
    values[600] = std::numeric_limits<float>::infinity();
    values[601] = -std::numeric_limits<float>::infinity();
    values[1500] = 1.0e6f;
    values[42] = -3.0e4f;
    RecordedMessages messages;
    const ResultDescription description{"Airy root", "m", "depth -30000", "Palvick"};
    const auto writer = MakeGridWriter(GridFormat::kNetCdf, description, messages);
    ASSERT_NE(writer, nullptr);
    OutputFile file;
    ASSERT_TRUE(file.Open(path));
    ASSERT_TRUE(writer->Begin(geometry, {}, file));
    for (std::uint32_t row = 0; row < geometry.nrow; row += size.band) {
      const std::uint32_t rows = std::min(size.band, geometry.nrow - row);
      ASSERT_TRUE(writer->WriteRows(
          row, rows, std::span<const float>(values).subspan(std::size_t{row} * geometry.ncol,
                                                            std::size_t{rows} * geometry.ncol)));
    }
    ASSERT_TRUE(writer->Finish()) << ::testing::PrintToString(messages.texts);
    ASSERT_TRUE(file.Commit());
    EXPECT_TRUE(messages.texts.empty()) << ::testing::PrintToString(messages.texts);

    std::vector<float> expected = values;
    for (float& v : expected) {
      v = std::isinf(v) ? kNaN : v;
    }
    bool taken = false;
    ExpectSame(ReadThrough(path, true, taken).values, expected);
    EXPECT_TRUE(taken);
    ExpectSame(ReadThrough(path, false, taken).values, expected);
    EXPECT_FALSE(taken);

    GDALDataset* dataset = GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
    ASSERT_NE(dataset, nullptr);
    const int ncol = static_cast<int>(size.ncol);
    const int nrow = static_cast<int>(size.nrow);
    std::vector<float> northFirst(geometry.Nodes());
    ASSERT_EQ(dataset->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, ncol, nrow, northFirst.data(),
                                                  ncol, nrow, GDT_Float32, 0, 0, nullptr),
              CE_None);
    const char* range = dataset->GetRasterBand(1)->GetMetadataItem("actual_range");
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(std::string(range), "{-30000,1000000}");
    GDALClose(dataset);
    std::vector<float> southFirst(geometry.Nodes());
    for (std::uint32_t j = 0; j < geometry.nrow; ++j) {
      std::copy_n(northFirst.begin() + std::ptrdiff_t{geometry.nrow - 1 - j} * ncol, ncol,
                  southFirst.begin() + std::ptrdiff_t{j} * ncol);
    }
    ExpectSame(southFirst, expected);
  }
}

// A netCDF-4 file written with the netCDF library: y ascending (GDAL turns it north up)
// or descending, chunks of `chunkRows` rows (not dividing the rows: GDAL's blocks then
// straddle chunks), through the given filters.
struct NetcdfFile {
  const char* label;
  bool ascending;
  std::size_t chunkRows;
  std::size_t chunkColumns;
  int shuffle;
  int deflate;  // level, 0 for none
  bool fletcher32;
  bool contiguous;
  nc_type type;
  bool readByChunks;  // what the reader should take
};

void WriteNetcdf(const std::string& path, const NetcdfFile& f, const std::vector<float>& values,
                 std::size_t ncol, std::size_t nrow) {
  int file = 0;
  ASSERT_EQ(nc_create(path.c_str(), NC_NETCDF4 | NC_CLOBBER, &file), NC_NOERR);
  int dims[2] = {};
  ASSERT_EQ(nc_def_dim(file, "y", nrow, &dims[0]), NC_NOERR);
  ASSERT_EQ(nc_def_dim(file, "x", ncol, &dims[1]), NC_NOERR);
  int x = 0;
  int y = 0;
  int z = 0;
  ASSERT_EQ(nc_def_var(file, "y", NC_DOUBLE, 1, &dims[0], &y), NC_NOERR);
  ASSERT_EQ(nc_def_var(file, "x", NC_DOUBLE, 1, &dims[1], &x), NC_NOERR);
  ASSERT_EQ(nc_def_var(file, "z", f.type, 2, dims, &z), NC_NOERR);
  for (const auto& [variable, axis, name] :
       {std::tuple{x, "X", "projection_x_coordinate"}, std::tuple{y, "Y", "projection_y_coordinate"}}) {
    ASSERT_EQ(nc_put_att_text(file, variable, "axis", 1, axis), NC_NOERR);
    ASSERT_EQ(nc_put_att_text(file, variable, "units", 1, "m"), NC_NOERR);
    ASSERT_EQ(nc_put_att_text(file, variable, "standard_name", std::strlen(name), name), NC_NOERR);
  }
  if (f.contiguous) {
    ASSERT_EQ(nc_def_var_chunking(file, z, NC_CONTIGUOUS, nullptr), NC_NOERR);
  } else {
    const std::size_t chunks[2] = {f.chunkRows, f.chunkColumns};
    ASSERT_EQ(nc_def_var_chunking(file, z, NC_CHUNKED, chunks), NC_NOERR);
    if (f.deflate > 0 || f.shuffle != 0) {
      ASSERT_EQ(nc_def_var_deflate(file, z, f.shuffle, f.deflate > 0, f.deflate), NC_NOERR);
    }
    if (f.fletcher32) {
      ASSERT_EQ(nc_def_var_fletcher32(file, z, NC_FLETCHER32), NC_NOERR);
    }
  }
  if (f.type == NC_FLOAT) {
    const float fill = kNaN;
    ASSERT_EQ(nc_put_att_float(file, z, "_FillValue", NC_FLOAT, 1, &fill), NC_NOERR);
  } else {
    const short fill = -32768;
    ASSERT_EQ(nc_put_att_short(file, z, "_FillValue", NC_SHORT, 1, &fill), NC_NOERR);
  }
  ASSERT_EQ(nc_enddef(file), NC_NOERR);
  std::vector<double> ys(nrow);
  std::vector<double> xs(ncol);
  for (std::size_t j = 0; j < nrow; ++j) {
    ys[j] = f.ascending ? 100.0 + 10.0 * j : 100.0 + 10.0 * (nrow - 1 - j);
  }
  for (std::size_t i = 0; i < ncol; ++i) {
    xs[i] = 5.0 * i;
  }
  ASSERT_EQ(nc_put_var_double(file, y, ys.data()), NC_NOERR);
  ASSERT_EQ(nc_put_var_double(file, x, xs.data()), NC_NOERR);
  // values are rows from the smallest y: the file's rows follow its y.
  std::vector<float> inFile(values.size());
  for (std::size_t j = 0; j < nrow; ++j) {
    const std::size_t from = f.ascending ? j : nrow - 1 - j;
    std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(from * ncol), ncol,
                inFile.begin() + static_cast<std::ptrdiff_t>(j * ncol));
  }
  if (f.type == NC_FLOAT) {
    ASSERT_EQ(nc_put_var_float(file, z, inFile.data()), NC_NOERR);
  } else {
    std::vector<short> shorts(inFile.size());
    for (std::size_t k = 0; k < inFile.size(); ++k) {
      shorts[k] = std::isnan(inFile[k]) ? short{-32768} : static_cast<short>(inFile[k]);
    }
    ASSERT_EQ(nc_put_var_short(file, z, shorts.data()), NC_NOERR);
  }
  ASSERT_EQ(nc_close(file), NC_NOERR);
}

// The chunks are read for deflate (after shuffle too, as GMT writes), either orientation
// and chunks that straddle GDAL's blocks; any other storage is left to GDAL. Either way
// the values are those GDAL's path gives, and those written.
TEST(NetcdfChunks, PipelinesAndOrientations) {
  TempDir folder;
  const NetcdfFile files[] = {
      {"deflate, y ascending, chunk rows of 1", true, 1, 61, 0, 1, false, false, NC_FLOAT, true},
      {"deflate, y descending", false, 1, 61, 0, 4, false, false, NC_FLOAT, true},
      {"shuffle and deflate, chunks 7 x 16", true, 7, 16, 1, 6, false, false, NC_FLOAT, true},
      {"shuffle and deflate, y descending, chunks 7 x 16", false, 7, 16, 1, 6, false, false,
       NC_FLOAT, true},
      {"short integers, shuffle and deflate", true, 9, 20, 1, 2, false, false, NC_SHORT, true},
      {"deflate and a checksum", true, 7, 16, 0, 6, true, false, NC_FLOAT, false},
      {"shuffle alone", true, 7, 16, 1, 0, false, false, NC_FLOAT, false},
      {"chunked, no filter", true, 7, 16, 0, 0, false, false, NC_FLOAT, false},
      {"contiguous", true, 0, 0, 0, 0, false, true, NC_FLOAT, false},
  };
  constexpr std::size_t ncol = 61;
  constexpr std::size_t nrow = 45;
  std::vector<float> values = Ramp(ncol * nrow);
  for (float& v : values) {
    v = std::round(v) + 0.0f;  // for the short integers, which have no -0
  }
  values[3] = kNaN;
  values[ncol * nrow - 2] = kNaN;
  for (const NetcdfFile& f : files) {
    SCOPED_TRACE(f.label);
    const std::string path = folder.File("grid.nc");
    std::filesystem::remove(path);
    WriteNetcdf(path, f, values, ncol, nrow);
    bool taken = false;
    const Grid byChunks = ReadThrough(path, true, taken);
    EXPECT_EQ(taken, f.readByChunks);
    const Grid byGdal = ReadThrough(path, false, taken);
    EXPECT_FALSE(taken);
    ExpectSame(byChunks.values, byGdal.values);
    ExpectSame(byChunks.values, values);
  }
}

// The stored bytes of the chunk of z at (row, 0).
std::vector<std::uint8_t> StoredChunk(const std::string& path, hsize_t row) {
  std::vector<std::uint8_t> bytes;
  const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  const hid_t dataset = file >= 0 ? H5Dopen2(file, "z", H5P_DEFAULT) : -1;
  const hsize_t offset[2] = {row, 0};
  hsize_t size = 0;
  if (dataset >= 0 && H5Dget_chunk_storage_size(dataset, offset, &size) >= 0) {
    bytes.resize(size);
    std::uint32_t mask = 0;
    if (H5Dread_chunk(dataset, H5P_DEFAULT, offset, &mask, bytes.data()) < 0) {
      bytes.clear();
    }
  }
  if (dataset >= 0) {
    H5Dclose(dataset);
  }
  if (file >= 0) {
    H5Fclose(file);
  }
  EXPECT_FALSE(bytes.empty());
  return bytes;
}

// The chunk writer on variables of other pipelines than GDAL makes: those it reproduces
// (deflate, shuffle and deflate, in chunks of a row) written chunk by chunk, any other
// through HDF5's own write; HDF5 and GDAL read every one back as written.
TEST(NetcdfChunks, WriterTakesHdf5sWriteForOtherPipelines) {
  TempDir folder;
  constexpr std::uint32_t ncol = 61;
  constexpr std::uint32_t nrow = 45;
  const NetcdfFile files[] = {
      {"deflate", true, 1, ncol, 0, 3, false, false, NC_FLOAT, true},
      {"shuffle and deflate", true, 1, ncol, 1, 6, false, false, NC_FLOAT, true},
      {"deflate and a checksum", true, 1, ncol, 0, 6, true, false, NC_FLOAT, false},
      {"chunks of 7 rows", true, 7, ncol, 0, 6, false, false, NC_FLOAT, false},
      {"contiguous", true, 0, 0, 0, 0, false, true, NC_FLOAT, false},
  };
  std::vector<float> values = Ramp(std::size_t{ncol} * nrow);
  values[100] = kNaN;
  values[200] = std::numeric_limits<float>::infinity();
  std::vector<float> expected = values;
  expected[200] = kNaN;
  for (const NetcdfFile& f : files) {
    SCOPED_TRACE(f.label);
    const std::string path = folder.File("written.nc");
    std::filesystem::remove(path);
    // The file as GDAL would leave it: its variable of fill values, actual_range made.
    WriteNetcdf(path, f, std::vector<float>(values.size(), kNaN), ncol, nrow);
    {
      int file = 0;
      int z = 0;
      const double none[2] = {kNaN, kNaN};
      ASSERT_EQ(nc_open(path.c_str(), NC_WRITE, &file), NC_NOERR);
      ASSERT_EQ(nc_inq_varid(file, "z", &z), NC_NOERR);
      ASSERT_EQ(nc_redef(file), NC_NOERR);
      ASSERT_EQ(nc_put_att_double(file, z, "actual_range", NC_DOUBLE, 2, none), NC_NOERR);
      ASSERT_EQ(nc_close(file), NC_NOERR);
    }
    NetcdfChunkWriter writer;
    ASSERT_EQ(writer.Open(path, "z", ncol, nrow), "");
    EXPECT_EQ(writer.Direct(), f.readByChunks);
    for (std::uint32_t row = 0; row < nrow; row += 10) {
      const std::uint32_t rows = std::min(10u, nrow - row);
      std::uint32_t failedRow = 0;
      ASSERT_EQ(writer.Write(row, rows,
                             std::span<const float>(values).subspan(std::size_t{row} * ncol,
                                                                    std::size_t{rows} * ncol),
                             failedRow),
                "");
    }
    ASSERT_EQ(writer.Close(), "");
    bool taken = false;
    ExpectSame(ReadThrough(path, false, taken).values, expected);
    int file = 0;
    int z = 0;
    double range[2] = {};
    ASSERT_EQ(nc_open(path.c_str(), NC_NOWRITE, &file), NC_NOERR);
    ASSERT_EQ(nc_inq_varid(file, "z", &z), NC_NOERR);
    ASSERT_EQ(nc_get_att_double(file, z, "actual_range", range), NC_NOERR);
    std::vector<float> inFile(values.size());
    ASSERT_EQ(nc_get_var_float(file, z, inFile.data()), NC_NOERR);
    ASSERT_EQ(nc_close(file), NC_NOERR);
    ExpectSame(inFile, expected);  // y ascending: the file's rows are ours
    float least = std::numeric_limits<float>::infinity();
    float most = -least;
    for (const float v : expected) {
      least = std::isnan(v) ? least : std::min(least, v);
      most = std::isnan(v) ? most : std::max(most, v);
    }
    EXPECT_EQ(range[0], least);
    EXPECT_EQ(range[1], most);
    if (f.readByChunks) {
      // Chunk for chunk the bytes HDF5's own filters make of the same values.
      const std::string byHdf5 = folder.File("by-hdf5.nc");
      std::filesystem::remove(byHdf5);
      WriteNetcdf(byHdf5, f, expected, ncol, nrow);
      for (hsize_t row = 0; row < nrow; ++row) {
        EXPECT_EQ(StoredChunk(path, row), StoredChunk(byHdf5, row)) << "row " << row;
      }
    }
  }
}

// The address and stored size of the chunk at (row, column) of variable.
void ChunkAt(const std::string& path, const char* variable, hsize_t row, hsize_t column,
             haddr_t& address, hsize_t& size) {
  const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  ASSERT_GE(file, 0);
  const hid_t dataset = H5Dopen2(file, variable, H5P_DEFAULT);
  ASSERT_GE(dataset, 0);
  const hsize_t offset[2] = {row, column};
  unsigned mask = 0;
  ASSERT_GE(H5Dget_chunk_info_by_coord(dataset, offset, &mask, &address, &size), 0);
  H5Dclose(dataset);
  H5Fclose(file);
}

// A chunk whose stream is overwritten or emptied is refused at its rows with a message,
// never read as zeros or fill; the rows before it are read.
TEST(NetcdfChunks, DamagedChunksAreTold) {
  TempDir folder;
  constexpr std::size_t ncol = 61;
  constexpr std::size_t nrow = 45;
  const std::vector<float> values = Ramp(ncol * nrow);
  const NetcdfFile f{"", true, 1, ncol, 0, 6, false, false, NC_FLOAT, true};
  struct Damage {
    const char* label;
    bool zeros;  // else 0xA5
    const char* said;
  };
  const Damage damages[] = {{"overwritten", false, "corrupt"}, {"zeroed", true, "corrupt"}};
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.label);
    const std::string path = folder.File("damaged.nc");
    std::filesystem::remove(path);
    WriteNetcdf(path, f, values, ncol, nrow);
    haddr_t address = 0;
    hsize_t size = 0;
    ChunkAt(path, "z", 30, 0, address, size);
    std::vector<std::uint8_t> bytes = testing::ReadBytes(path);
    ASSERT_LE(address + size, bytes.size());
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(address),
              bytes.begin() + static_cast<std::ptrdiff_t>(address + size),
              damage.zeros ? 0 : 0xA5);
    testing::WriteBytes(path, bytes);
    RecordedMessages messages;
    bool taken = false;
    BandRead read = BandRead::kComplete;
    const Grid grid = ReadThrough(path, true, messages, taken, read);
    EXPECT_TRUE(taken);
    EXPECT_EQ(read, BandRead::kShort);
    ASSERT_EQ(messages.texts.size(), 1u) << ::testing::PrintToString(messages.texts);
    // The file's row 31 from the south is GDAL's 15th from the north, as messages count.
    EXPECT_NE(messages.texts[0].find("row 15 of 45"), std::string::npos) << messages.texts[0];
    EXPECT_NE(messages.texts[0].find(damage.said), std::string::npos) << messages.texts[0];
    ExpectSame(std::vector<float>(grid.values.begin(), grid.values.begin() + 30 * ncol),
               std::vector<float>(values.begin(), values.begin() + 30 * ncol));
  }
}

// The shared real netCDF-4 grids read the same by the chunks and by GDAL's path.
TEST(NetcdfChunks, SharedGridsReadAlikeByBothPaths) {
  if (!testing::FormatsTablePresent()) {
    GTEST_SKIP() << "no shared grid files at " << testing::kSharedGrids;
  }
  int seen = 0;
  for (const testing::FormatsEntry& entry : testing::ReadFormatsTable()) {
    if (entry.format != "netcdf4" || !entry.Accept()) {
      continue;
    }
    SCOPED_TRACE(entry.file);
    ++seen;
    const std::string path = (testing::kSharedGrids / entry.file).string();
    bool taken = false;
    const Grid byChunks = ReadThrough(path, true, taken);
    EXPECT_TRUE(taken);
    const Grid byGdal = ReadThrough(path, false, taken);
    EXPECT_EQ(byChunks.ncol, byGdal.ncol);
    EXPECT_EQ(byChunks.nrow, byGdal.nrow);
    ExpectSame(byChunks.values, byGdal.values);
  }
  EXPECT_GT(seen, 0);
}

}  // namespace
}  // namespace palvick
