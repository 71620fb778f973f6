/*
 * Runs the estimate on synthetic grids whose true Te is known and compares what comes out:
 * numbers, text, refusals, a map and a plot. MakeCase turns a synthetic pair into GridSpecs, which
 * reach the estimate either as Surfer files opened again or through FakeGridSource. Sources and
 * run report into one RecordedMessages per case, which several tests then search for notes or the
 * reason of a refusal. Results are asserted present before they are read, since the later steps
 * dereference them.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "formats/GridDetection.h"
#include "platform/Messages.h"
#include "runs/estimation/CoherencePlot.h"
#include "runs/estimation/EstimateRun.h"
#include "tests/models/estimation/SyntheticPlate.h"
#include "tests/runs/FakeGridSource.h"
#include "tests/runs/GridRunFixtures.h"
#include "tests/support/TestFiles.h"

namespace palvick::estimation {
namespace {

using palvick::testing::GridSpec;

GridSpec SpecOf(const spectral::PlanarGrid& grid, double xmin = 500000.0, double ymin = 4000000.0) {
  GridSpec spec;
  spec.ncol = static_cast<std::uint32_t>(grid.nx);
  spec.nrow = static_cast<std::uint32_t>(grid.ny);
  spec.xmin = xmin;
  spec.ymin = ymin;
  spec.dx = grid.dx;
  spec.dy = grid.dy;
  // Values narrow to float here. Near 10000 m a float resolves about 0.001 m, so the topography
  // loses next to nothing.
  for (const double v : grid.values) spec.values.push_back(static_cast<float>(v));
  return spec;
}

struct Synthetic {
  GridSpec topography;
  GridSpec bouguer;
};

// The synthetic topography raised 10 km, all land: its rock-equivalent topography is the
// synthetic one less its mean, which the estimate removes.
Synthetic MakeCase(double te, std::size_t nodes) {
  testing::SyntheticCase c;
  c.te = te;
  c.nodes = nodes;
  auto grids = testing::MakeSynthetic(c);
  // Only the topography is raised; the Bouguer grid stays as synthesized, because the shift is a
  // constant that drops out with the mean.
  for (double& h : grids.topography.values) h += 10000.0;
  return {SpecOf(grids.topography), SpecOf(grids.bouguer)};
}

TEST(EstimateRun, TakesTheSeaAsTheModelsDo) {
  spectral::PlanarGrid heights(3, 1, 1000.0, 1000.0);
  heights.values = {1500.0, 0.0, -4000.0};
  ToRockEquivalent(heights, 2.7);
  EXPECT_DOUBLE_EQ(heights.values[0], 1500.0);
  EXPECT_DOUBLE_EQ(heights.values[1], 0.0);
  // Depths shrink by the density contrast with water: -4000 * 1.673 / 2.7 is about -2478.5 m,
  // while land and zero stay as they are.
  EXPECT_NEAR(heights.values[2], -4000.0 * (2.7 - 1.027) / 2.7, 1e-9);
  // The call overwrites its grid, so the heights are set again before the second density.
  heights.values = {1500.0, 0.0, -4000.0};
  ToRockEquivalent(heights, 2.7, 1.1);  // a denser sea
  EXPECT_DOUBLE_EQ(heights.values[0], 1500.0);
  EXPECT_NEAR(heights.values[2], -4000.0 * (2.7 - 1.1) / 2.7, 1e-9);
}

// The whole run from Surfer grids written by the test: the line, the notes of its limits
// and the table.
TEST(EstimateRun, EstimatesTheWholeGridFromFiles) {
  const Synthetic s = MakeCase(10000.0, 256);
  const palvick::testing::TempDir dir;
  palvick::testing::WriteInputGrid(dir.File("topo.grd"), s.topography, palvick::testing::Encoding::kSurfer6);
  palvick::testing::WriteInputGrid(dir.File("bouguer.grd"), s.bouguer, palvick::testing::Encoding::kSurfer6);
  RecordedMessages messages;
  GridOpenOptions anomaly;
  // Bouguer values are not lengths, so this grid is opened with lengths off, while the topography
  // keeps the default options.
  anomaly.lengths = false;
  const auto topography = OpenGridSource(dir.File("topo.grd"), messages);
  const auto bouguer = OpenGridSource(dir.File("bouguer.grd"), messages, anomaly);
  ASSERT_TRUE(topography && bouguer);
  const auto estimate = EstimateFromSources(*topography, *bouguer, testing::ReferenceSettings(), messages);
  ASSERT_TRUE(estimate);
  // The ratio to the true 10000 m allows ten percent, that is 9000 to 11000 m.
  EXPECT_NEAR(estimate->te / 10000.0, 1.0, 0.1);
  const std::string line = EstimateLine(*estimate);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test. A
  // bound, "Te at least ", would pass it too; the plus-minus sign asked for next tells an estimate
  // with its error.
  EXPECT_EQ(line.rfind("Te ", 0), 0u) << line;
  EXPECT_NE(line.find(" km \u00b1 "), std::string::npos) << line;
  EXPECT_NE(line.find(", load ratio F 0."), std::string::npos) << line;
  const std::string table = CoherenceTable(*estimate);
  std::istringstream rows(table);
  std::string header;
  std::getline(rows, header);
  // The extraction below reads the columns in this order, so a changed header means changing both.
  EXPECT_EQ(header, "wavelength_km observed predicted error fitted");
  double wavelength = 0.0, observed = 0.0, predicted = 0.0, error = 0.0;
  std::string fitted;
  ASSERT_TRUE(rows >> wavelength >> observed >> predicted >> error >> fitted);
  EXPECT_GT(wavelength, 500.0);  // the longest first
  EXPECT_GT(observed, 0.9);
  EXPECT_EQ(fitted, "yes");
  bool transitionNoted = false;
  // The whole list is searched, so the test does not depend on where among the notes this one
  // comes.
  for (const std::string& note : messages.notes) {
    transitionNoted = transitionNoted || note.rfind("Transition wavelength", 0) == 0;
  }
  EXPECT_TRUE(transitionNoted);
}

TEST(EstimateRun, TellsATeBeyondTheWindowAsABound) {
  // At the synthetic spacing of 4 km, 128 nodes span about 512 km, too little to resolve a Te of
  // 150 km. The run must still succeed, but tell a lower bound and a warning instead of a value.
  const Synthetic s = MakeCase(150000.0, 128);
  RecordedMessages messages;
  palvick::testing::FakeGridSource topography(s.topography, messages), bouguer(s.bouguer, messages);
  const auto estimate = EstimateFromSources(topography, bouguer, testing::ReferenceSettings(), messages);
  ASSERT_TRUE(estimate);
  EXPECT_EQ(EstimateLine(*estimate).rfind("Te at least ", 0), 0u) << EstimateLine(*estimate);
  bool warned = false;
  for (const std::string& note : messages.notes) {
    warned = warned || note.rfind("Warning: the transition wavelength exceeds a quarter", 0) == 0;
  }
  EXPECT_TRUE(warned);
}

TEST(EstimateRun, RefusesGridsItCannotUse) {
  const Synthetic s = MakeCase(10000.0, 64);
  // Each case spoils one property and names a fragment of the message it must cause. The lambdas
  // capture nothing, which lets them convert to the plain function pointer.
  struct Case {
    const char* name;
    void (*spoil)(GridSpec& values, GridGeometry& geometry);  // of the Bouguer grid
    const char* told;
  };
  const Case cases[] = {
      {"other nodes", [](GridSpec&, GridGeometry& g) { g.xmin += 1000.0; }, "not on the same nodes"},
      {"degrees", [](GridSpec&, GridGeometry& g) { g.xyUnit = "degrees"; }, "in degrees"},
      {"rotated", [](GridSpec&, GridGeometry& g) { g.rotation = 10.0; }, "rotated"},
      {"blank", [](GridSpec& v, GridGeometry&) { v.values[100] = kBlankValue; }, "blank nodes"},
  };
  for (const Case& c : cases) {
    RecordedMessages messages;
    // A fresh copy for each case keeps one case's blank from reaching the next. Index 100 in the
    // 64 x 64 grid is row 1, column 36.
    GridSpec spoiled = s.bouguer;
    GridGeometry geometry;
    c.spoil(spoiled, geometry);
    palvick::testing::FakeGridSource topography(s.topography, messages), bouguer(spoiled, messages);
    GridGeometry& g = bouguer.MutableGeometry();
    // The origin is added as an offset, 500000 + 1000 for the first case, whereas unit and
    // rotation are replaced outright. Cases that leave xmin alone need its default to be zero, or
    // they would be refused for their nodes instead.
    g.xmin += geometry.xmin;
    g.xyUnit = geometry.xyUnit;
    g.rotation = geometry.rotation;
    // The topography alike, but for its position: the check of the nodes sees positions only.
    topography.MutableGeometry().xyUnit = geometry.xyUnit;
    topography.MutableGeometry().rotation = geometry.rotation;
    EXPECT_FALSE(EstimateFromSources(topography, bouguer, testing::ReferenceSettings(), messages)) << c.name;
    ASSERT_FALSE(messages.texts.empty()) << c.name;
    // Matching the last message shows that the grid was refused for the intended reason and not
    // for some other one.
    EXPECT_NE(messages.texts.back().find(c.told), std::string::npos)
        << c.name << ": " << messages.texts.back();
  }
}

// The map written as a Surfer grid and read back: nodes at the windows' centres, Te in km.
TEST(EstimateRun, WritesTheTeMapAsAGrid) {
  const Synthetic s = MakeCase(10000.0, 128);
  RecordedMessages messages;
  palvick::testing::FakeGridSource topography(s.topography, messages), bouguer(s.bouguer, messages);
  // Windows of 256 km moved by 64 km are 64 nodes wide and 16 apart at 4 km spacing. Along 128
  // nodes that gives (128 - 64) / 16 + 1 = 5 positions each way.
  const auto map = TeMapFromSources(topography, bouguer, {256000.0, 64000.0}, MapQuantity::kTe, testing::ReferenceSettings(), messages);
  ASSERT_TRUE(map);
  EXPECT_EQ(map->geometry.ncol, 5u);
  EXPECT_EQ(map->geometry.nrow, 5u);
  // The first window covers nodes 0 to 63, so its centre lies 31.5 spacings in, at 626000 m.
  EXPECT_DOUBLE_EQ(map->geometry.xmin, 500000.0 + 0.5 * 63 * 4000.0);
  const palvick::testing::TempDir dir;
  ASSERT_TRUE(WriteMapGrid(*map, GridFormat::kSurfer6, dir.File("te.grd"), MapQuantity::kTe, messages));
  GridOpenOptions plain;
  plain.lengths = false;
  const auto back = OpenGridSource(dir.File("te.grd"), messages, plain);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Geometry().ncol, 5u);
  std::vector<float> row(5);
  // One row is read from row 2, the middle of five, and compared with the map's values from index
  // 10 on.
  ASSERT_EQ(back->ReadRows(2, 1, {}, row, nullptr), BandRead::kComplete);
  for (std::size_t i = 0; i < row.size(); ++i) {
    const float written = map->values[2 * 5 + i];
    // A window without a value is NaN in memory but a blank in the file, so the two need separate
    // checks.
    if (std::isnan(written)) {
      EXPECT_TRUE(IsBlankValue(row[i]));
    } else {
      EXPECT_FLOAT_EQ(row[i], written);
      EXPECT_GT(written, 5.0);  // km, not metres
      EXPECT_LT(written, 30.0);
    }
  }
  EXPECT_EQ(MapQuantityFromName("te-error"), MapQuantity::kTeError);
  EXPECT_EQ(MapQuantityFromName("load-ratio"), MapQuantity::kLoadRatio);
  EXPECT_FALSE(MapQuantityFromName("rigidity"));
}

// Reads four bytes, most significant first: 00 00 02 D0 gives 2 * 256 + 208 = 720. The cast to
// unsigned char keeps bytes above 127 from being sign-extended, and a short string throws instead
// of being read past its end.
std::uint32_t BigEndian(const std::string& bytes, std::size_t at) {
  if (at + 4 > bytes.size()) throw std::out_of_range("PNG cut short");
  std::uint32_t value = 0;
  for (std::size_t k = 0; k < 4; ++k) value = (value << 8) | static_cast<unsigned char>(bytes[at + k]);
  return value;
}

// The plot written and read back as a PNG, chunk by chunk: its size, its CRCs, and the
// fit's red curve and the transition's green line among its pixels.
TEST(EstimateRun, WritesTheCoherencePlotAsAPng) {
  const Synthetic s = MakeCase(25000.0, 256);
  RecordedMessages messages;
  palvick::testing::FakeGridSource topography(s.topography, messages), bouguer(s.bouguer, messages);
  const auto estimate = EstimateFromSources(topography, bouguer, testing::ReferenceSettings(), messages);
  ASSERT_TRUE(estimate);
  const palvick::testing::TempDir dir;
  ASSERT_TRUE(WriteCoherencePlot(*estimate, dir.File("coherence.png"), messages));
  const std::string png = palvick::testing::ReadFile(dir.File("coherence.png"));
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  std::size_t at = 8;
  std::uint32_t width = 0, height = 0;
  std::string packed;
  bool ended = false;
  while (at < png.size() && !ended) {
    const std::uint32_t length = BigEndian(png, at);
    // A chunk is its data plus 12 bytes: length, type and CRC, four each. The sum is made in
    // size_t so that a huge length cannot wrap around and pass.
    ASSERT_LE(std::size_t{length} + 12, png.size() - at);
    const std::string type = png.substr(at + 4, 4);
    const std::string data = png.substr(at + 8, length);
    // A PNG chunk's CRC covers type and data but not the length field, hence the start at 4 and
    // the 4 extra bytes.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(png.data() + at + 4), length + 4);
    EXPECT_EQ(BigEndian(png, at + 8 + length), static_cast<std::uint32_t>(crc)) << type;
    if (type == "IHDR") {
      width = BigEndian(data, 0);
      height = BigEndian(data, 4);
      // Eight bits per channel, RGB, standard compression and filtering, no interlace; the row
      // arithmetic below relies on it. The explicit count keeps the zero bytes in the string.
      EXPECT_EQ(data.substr(8), std::string("\x08\x02\x00\x00\x00", 5));
    } else if (type == "IDAT") {
      // The IDAT chunks are pieces of a single zlib stream and can only be unpacked once joined in
      // order.
      packed += data;
    } else if (type == "IEND") {
      ended = true;
    }
    at += 12 + length;
  }
  EXPECT_TRUE(ended);
  ASSERT_EQ(width, 720u);
  ASSERT_EQ(height, 420u);
  // A row is one filter byte and three bytes per pixel: 3 * 720 + 1 = 2161, times 420 rows is
  // 907620 bytes.
  std::vector<unsigned char> raw((3 * std::size_t{width} + 1) * height);
  uLongf rawSize = static_cast<uLongf>(raw.size());
  ASSERT_EQ(uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(packed.data()),
                       static_cast<uLong>(packed.size())),
            Z_OK);
  ASSERT_EQ(rawSize, raw.size());
  std::size_t red = 0, green = 0;
  for (std::uint32_t y = 0; y < height; ++y) {
    const unsigned char* row = raw.data() + y * (3 * std::size_t{width} + 1);
    // With any other filter the bytes would be differences from neighbours, and the colours
    // counted below would mean nothing.
    ASSERT_EQ(row[0], 0);  // no filter
    for (std::uint32_t x = 0; x < width; ++x) {
      const unsigned char* p = row + 1 + 3 * x;
      // Each comparison adds 0 or 1. Only the exact colour counts, so a blended shade adds
      // nothing.
      red += p[0] == 210 && p[1] == 30 && p[2] == 30;
      green += p[0] == 20 && p[1] == 150 && p[2] == 40;
    }
  }
  EXPECT_GT(red, 200u);
  EXPECT_GT(green, 200u);
}

}  // namespace
}  // namespace palvick::estimation
