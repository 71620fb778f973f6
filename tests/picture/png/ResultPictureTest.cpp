// --png: the result grid as written, drawn by the picture library the command line loads
// only when a picture is asked for.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "picture/look/DataLook.h"
#include "picture/look/GridOpen.h"
#include "picture/render/MapRender.h"
#include "tests/support/Cli.h"
#include "tests/support/GridFiles.h"
#include "tests/support/TestFiles.h"

namespace palvick {
namespace {

using testing::InFolder;
using testing::ProcessOptions;
using testing::RunCli;
using testing::TempDir;

// 40 x 20 nodes, the west half at sea level and the east half 2000 m high: the result is
// two flat plateaus, which the shading leaves at their ramp colours.
testing::Surfer6Grid TwoPlateaus() {
  testing::Surfer6Grid grid;
  grid.nx = 40;
  grid.ny = 20;
  grid.xlo = 0.0;
  grid.xhi = 39000.0;
  grid.ylo = 0.0;
  grid.yhi = 19000.0;
  grid.zlo = 0.0;
  grid.zhi = 2000.0;
  for (int row = 0; row < grid.ny; ++row) {
    for (int column = 0; column < grid.nx; ++column) {
      grid.values.push_back(column < grid.nx / 2 ? 0.0f : 2000.0f);
    }
  }
  return grid;
}

struct ColourCount {
  long pixels = 0;
  double meanX = 0.0;
};

ColourCount CountColour(const QImage& image, QRgb colour) {
  ColourCount count;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if ((image.pixel(x, y) & 0xffffffu) == (colour & 0xffffffu)) {
        ++count.pixels;
        count.meanX += x;
      }
    }
  }
  if (count.pixels > 0) {
    count.meanX /= static_cast<double>(count.pixels);
  }
  return count;
}

TEST(ResultPicture, IsTheWrittenResultInItsRampsColours) {
  TempDir dir;
  testing::WriteSurfer6Grid(dir.File("in.grd"), TwoPlateaus());
  const testing::ProcessResult run =
      RunCli({"--grid", "in.grd", "--format", "surfer6", "--out", "root.grd", "--png", "root.png",
              "--quiet"},
             InFolder(dir.Path()));
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");  // the platform's remarks on a headless process are not told

  const QImage image(QString::fromStdString(dir.File("root.png")));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), QSize(1600, 1200));
  // The root's range read back from the written grid: the sea-level plateau's root is the
  // low end of the sequential ramp, the high plateau's the high end.
  const std::optional<GridSample> written =
      SampleGrid(*OpenGridForLook(dir.File("root.grd")), kSampleSide, nullptr);
  ASSERT_TRUE(written);
  const double lowRoot = written->heights.low;
  const double highRoot = written->heights.high;
  ASSERT_LT(lowRoot, highRoot);
  ColourScale scale;
  scale.kind = RampKind::kSequential;
  scale.low = lowRoot;
  scale.high = highRoot;
  const ColourCount low = CountColour(image, ScaleColour(lowRoot, scale));
  const ColourCount high = CountColour(image, ScaleColour(highRoot, scale));
  // Each plateau covers about a quarter of the image; the bar adds a line of each end.
  EXPECT_GT(low.pixels, 100000);
  EXPECT_GT(high.pixels, 100000);
  // North up and west on the left.
  EXPECT_LT(low.meanX, high.meanX);
  // The title, the bar and the axes are drawn in black on white around the map.
  EXPECT_EQ(image.pixel(1, 1) & 0xffffffu, 0xffffffu);
  EXPECT_GT(CountColour(image, qRgb(0, 0, 0)).pixels, 500);
}

TEST(ResultPicture, IsRefusedWhereThereIsNoResultGridToReadBack) {
  TempDir dir;
  testing::WriteSurfer6Grid(dir.File("in.grd"), TwoPlateaus());
  struct Case {
    std::vector<std::string> args;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {{"--grid", "in.grd", "--out", "t.dat", "--png", "t.png"}, "--png needs a grid result"},
      {{"--grid", "in.grd", "--format", "surfer6", "--out", "-", "--png", "t.png"},
       "--png needs --out FILE"},
  };
  for (const Case& c : cases) {
    const testing::ProcessResult run = RunCli(c.args, InFolder(dir.Path()));
    EXPECT_EQ(run.exitStatus, 2) << c.reason;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("t.png")));
  }
}

// Qt's libraries are loaded for a picture and only then: the dynamic loader lists each
// library it loads.
TEST(ResultPicture, LoadsQtOnlyWhenAPictureIsAskedFor) {
  TempDir dir;
  testing::WriteSurfer6Grid(dir.File("in.grd"), TwoPlateaus());
  ProcessOptions options = InFolder(dir.Path());
  options.environment["LD_DEBUG"] = "libs";
  const testing::ProcessResult without =
      RunCli({"--grid", "in.grd", "--format", "surfer6", "--out", "a.grd", "--quiet"}, options);
  ASSERT_EQ(without.exitStatus, 0);
  ASSERT_NE(without.err.find("libpalvick"), std::string::npos) << "the loader told nothing";
  EXPECT_EQ(without.err.find("libQt6"), std::string::npos);
  const testing::ProcessResult with = RunCli(
      {"--grid", "in.grd", "--format", "surfer6", "--out", "b.grd", "--png", "b.png", "--quiet"},
      options);
  ASSERT_EQ(with.exitStatus, 0);
  EXPECT_NE(with.err.find("libQt6Gui"), std::string::npos);
}

}  // namespace
}  // namespace palvick
