// Grids read through GDAL from the command line, as a user names them: one grid of a file
// of several, names that look like GDAL's own syntax, files that refer to other files,
// and files nothing of which can be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Cli.h"
#include "tests/support/GridFiles.h"
#include "tests/support/TestFiles.h"
#if PALVICK_GDAL_WRITERS
#include "tests/support/GdalFiles.h"
#endif

namespace palvick::testing {
namespace {

#if PALVICK_GDAL_WRITERS

std::string Text(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

void WriteText(const std::string& path, const std::string& text) {
  WriteBytes(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// A file of a grid and its error: --info lists them, and each is read by --variable NAME
// or FILE?NAME, the result named after the file.
TEST(GdalInputsCli, OneGridOfAFileOfSeveral) {
  TempDir dir;
  WriteNetcdfGrids(dir.File("two.nc"), 3, 2,
                   {{"z", {100, 200, 300, 400, 500, 600}}, {"err", {1, 2, 3, 4, 5, 6}}});

  ProcessResult info = RunCli({"--info", "two.nc"}, InFolder(dir.File("")));
  EXPECT_EQ(info.exitStatus, 0) << info.err;
  EXPECT_NE(info.out.find("Grids:              2 (z, err)"), std::string::npos) << info.out;
  info = RunCli({"--info", "two.nc?err"}, InFolder(dir.File("")));
  EXPECT_EQ(info.exitStatus, 0) << info.err;
  EXPECT_NE(info.out.find("File:               two.nc?err\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Values:             1 to 6 m"), std::string::npos) << info.out;

  const ProcessResult refused =
      RunCli({"--grid", "two.nc", "--out", "r.dat"}, InFolder(dir.File("")));
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_NE(refused.err.find("it holds several grids (z, err)"), std::string::npos) << refused.err;
  EXPECT_FALSE(std::filesystem::exists(dir.File("r.dat")));

  ProcessResult byOption =
      RunCli({"--grid", "two.nc", "--variable", "err", "--out", "a.dat"}, InFolder(dir.File("")));
  EXPECT_EQ(byOption.exitStatus, 0) << byOption.err;
  ProcessResult byName = RunCli({"--grid", "two.nc?err", "--quiet"}, InFolder(dir.File("")));
  EXPECT_EQ(byName.exitStatus, 0) << byName.err;
  ASSERT_TRUE(std::filesystem::exists(dir.File("two_airy_depth.dat")));
  EXPECT_EQ(ReadBytes(dir.File("two_airy_depth.dat")), ReadBytes(dir.File("a.dat")));
  const ProcessResult z = RunCli({"--grid", "two.nc?z", "--out", "z.dat"}, InFolder(dir.File("")));
  EXPECT_EQ(z.exitStatus, 0) << z.err;
  EXPECT_NE(ReadBytes(dir.File("z.dat")), ReadBytes(dir.File("a.dat")));
}

// A file whose name is GDAL's syntax for a netCDF variable is that file (here no grid),
// not the netCDF file it names: neither read nor replaced by an output of that name.
TEST(GdalInputsCli, ANameIsOnlyItsFile) {
  TempDir dir;
  GdalRaster raster;
  raster.driver = "netCDF";
  raster.values = {1, 2, 3, 4, 5, 6};
  WriteGdalRaster(dir.File("t.nc"), raster);
  const std::vector<std::uint8_t> before = ReadBytes(dir.File("t.nc"));
  WriteText(dir.File("NETCDF:t.nc:Band1"), "not a grid at all\n");

  const ProcessResult info = RunCli({"--info", "NETCDF:t.nc:Band1"}, InFolder(dir.File("")));
  EXPECT_EQ(info.exitStatus, 1);
  EXPECT_NE(info.err.find("Unknown grid format"), std::string::npos) << info.err;
  const ProcessResult run =
      RunCli({"--grid", "NETCDF:t.nc:Band1", "--format", "netcdf", "--out", "t.nc"},
             InFolder(dir.File("")));
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(ReadBytes(dir.File("t.nc")), before);
}

// A virtual raster reads other files (any the user can read) as heights: refused, and
// nothing written.
TEST(GdalInputsCli, VirtualRastersAreRefused) {
  TempDir dir;
  WriteText(dir.File("secret"), std::string(64, 'S'));
  WriteText(dir.File("secret.vrt"),
            "<VRTDataset rasterXSize=\"16\" rasterYSize=\"4\">"
            "<GeoTransform>0,1,0,4,0,-1</GeoTransform>"
            "<VRTRasterBand dataType=\"Byte\" band=\"1\" subClass=\"VRTRawRasterBand\">"
            "<SourceFilename relativetoVRT=\"1\">secret</SourceFilename>"
            "<ImageOffset>0</ImageOffset><PixelOffset>1</PixelOffset>"
            "<LineOffset>16</LineOffset></VRTRasterBand></VRTDataset>\n");
  const ProcessResult run =
      RunCli({"--grid", "secret.vrt", "--out", "s.dat"}, InFolder(dir.File("")));
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.err.find("virtual raster"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find(kFinalLine), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.File("s.dat")));
}

// A GeoTIFF none of whose strips can be read: "Error by reading grid" with its rows,
// nothing computed, no output, status 1.
TEST(GdalInputsCli, NothingReadableNothingComputed) {
  TempDir dir;
  const std::string path = dir.File("bad.tif");
  GdalRaster raster;
  raster.ncol = 20;
  raster.nrow = 20;
  raster.creationOptions = {"COMPRESS=DEFLATE", "BLOCKYSIZE=10"};
  for (int k = 0; k < 400; ++k) {
    raster.values.push_back(k);
  }
  WriteGdalRaster(path, raster);
  std::vector<std::uint8_t> bytes = ReadBytes(path);
  {
    GDALDataset* written = GDALDataset::Open(path.c_str(), GDAL_OF_RASTER);
    ASSERT_NE(written, nullptr);
    for (const char* strip : {"_0_0", "_0_1"}) {
      GDALRasterBand* band = written->GetRasterBand(1);
      const std::size_t offset =
          std::stoul(band->GetMetadataItem((std::string("BLOCK_OFFSET") + strip).c_str(), "TIFF"));
      const std::size_t size =
          std::stoul(band->GetMetadataItem((std::string("BLOCK_SIZE") + strip).c_str(), "TIFF"));
      std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), size, 0xA5);
    }
    GDALClose(written);
  }
  WriteBytes(path, bytes);
  WriteText(dir.File("r.dat"), "EARLIER\n");
  const ProcessResult run = RunCli({"--grid", path, "--out", dir.File("r.dat")});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.err.find("Error by reading grid " + path + ": rows 11 to 20 of 20"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find(kFinalLine), std::string::npos) << run.err;
  EXPECT_EQ(Text(ReadBytes(dir.File("r.dat"))), "EARLIER\n");
}

#endif

}  // namespace
}  // namespace palvick::testing
