// What the window reads of a file for a look at it: a grid sampled by decimation and its
// shaded picture, a point list counted as a point run reads it, a written result
// summarised.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>
#include <functional>
#include <vector>

#include "runs/Calc.h"
#include "picture/look/DataLook.h"
#include "picture/look/GridOpen.h"
#include "window/GridPicture.h"
#include "formats/GridValues.h"
#include "tests/support/GridFiles.h"
#include "tests/support/TestFiles.h"

namespace palvick::testing {
namespace {

// A grid in memory whose value at (i, j) is given by a function, and which keeps the
// bands it was asked for.
class FunctionSource : public IGridSource {
 public:
  FunctionSource(std::uint32_t ncol, std::uint32_t nrow, std::function<float(std::uint32_t, std::uint32_t)> z)
      : z_(std::move(z)) {
    geometry_.ncol = ncol;
    geometry_.nrow = nrow;
    geometry_.dx = 1.0;
    geometry_.dy = 1.0;
  }

  const GridGeometry& Geometry() const override { return geometry_; }

  BandRead ReadRows(std::uint32_t firstRow, std::uint32_t rows, ColumnSpan columns,
                    std::span<float> band, BandStatistics* /*statistics*/) override {
    const std::uint32_t count = columns.count == 0 ? geometry_.ncol : columns.count;
    EXPECT_LE(firstRow + rows, geometry_.nrow);
    EXPECT_EQ(band.size(), std::size_t{rows} * count);
    asked.push_back({firstRow, rows});
    for (std::uint32_t j = 0; j < rows; ++j) {
      for (std::uint32_t i = 0; i < count; ++i) {
        band[std::size_t{j} * count + i] = z_(columns.first + i, firstRow + j);
      }
    }
    return BandRead::kComplete;
  }

  struct Band {
    std::uint32_t first;
    std::uint32_t rows;
  };
  std::vector<Band> asked;

 private:
  GridGeometry geometry_;
  std::function<float(std::uint32_t, std::uint32_t)> z_;
};

TEST(SampleGrid, ReadsEveryStepthRowWholeAndKeepsEveryStepthNode) {
  const struct {
    std::uint32_t ncol, nrow, maxSide;
    std::uint32_t rowStep, columnStep, width, height;
  } cases[] = {
      {3, 2, 1000, 1, 1, 3, 2},
      {1000, 1000, 1000, 1, 1, 1000, 1000},
      {1001, 1001, 1000, 2, 2, 501, 501},
      {20, 10000, 1000, 10, 1, 20, 1000},
      {5000, 7, 1000, 1, 5, 1000, 7},
      {12000, 6000, 1000, 6, 12, 1000, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.ncol) + " x " + std::to_string(c.nrow));
    // Heights that tell the nodes of a sample apart: column + 1000 * row, both modulo
    // 1000, exact in a float.
    FunctionSource source(c.ncol, c.nrow, [](std::uint32_t i, std::uint32_t j) {
      return static_cast<float>(i % 1000) + 1000.0f * static_cast<float>(j % 1000);
    });
    const std::optional<GridSample> sample = SampleGrid(source, c.maxSide, nullptr);
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->rowStep, c.rowStep);
    EXPECT_EQ(sample->columnStep, c.columnStep);
    EXPECT_EQ(sample->width, c.width);
    EXPECT_EQ(sample->height, c.height);
    EXPECT_EQ(sample->EveryRowRead(), c.rowStep == 1);
    ASSERT_EQ(source.asked.size(), c.height);
    for (std::uint32_t k = 0; k < c.height; ++k) {
      EXPECT_EQ(source.asked[k].first, k * c.rowStep);
      EXPECT_EQ(source.asked[k].rows, 1u);
    }
    EXPECT_EQ(sample->nodesRead, std::uint64_t{c.height} * c.ncol);
    const std::uint32_t x = c.width - 1;
    const std::uint32_t y = c.height - 1;
    EXPECT_EQ(sample->At(x, y), static_cast<float>((x * c.columnStep) % 1000) +
                                    1000.0f * static_cast<float>((y * c.rowStep) % 1000));
  }
}

TEST(SampleGrid, CountsBlanksAndKeepsThemOutOfTheRange) {
  FunctionSource source(4, 3, [](std::uint32_t i, std::uint32_t j) {
    if (i == 3 && j == 2) {
      return kBlankValue;
    }
    if (i == 0 && j == 1) {
      return std::numeric_limits<float>::quiet_NaN();
    }
    return static_cast<float>(i) - 10.0f * static_cast<float>(j);
  });
  const std::optional<GridSample> sample = SampleGrid(source, kSampleSide, nullptr);
  ASSERT_TRUE(sample);
  EXPECT_EQ(sample->blanks, 2u);
  EXPECT_EQ(sample->nodesRead, 12u);
  EXPECT_EQ(sample->heights.low, -20.0);
  EXPECT_EQ(sample->heights.high, 3.0);
}

TEST(SampleGrid, StopsWhenAsked) {
  FunctionSource source(10, 100, [](std::uint32_t, std::uint32_t) { return 1.0f; });
  int asked = 0;
  EXPECT_FALSE(SampleGrid(source, kSampleSide, [&] { return ++asked > 5; }));
  EXPECT_EQ(source.asked.size(), 5u);
}

// The value of the ramp at t, lit as flat ground is lit: the ramp's own colour.
TEST(ShadedPicture, ShowsEachNodeAsItsValuesColourNorthUp) {
  // 6 x 4 nodes: a low plateau in the south, a high one in the north, a blank in the
  // north-east corner; row 0 is the southmost.
  const float low = -4000.0f;
  const float high = 2000.0f;
  FunctionSource source(6, 4, [&](std::uint32_t i, std::uint32_t j) {
    if (i == 5 && j == 3) {
      return kBlankValue;
    }
    return j < 2 ? low : high;
  });
  const GridSample sample = *SampleGrid(source, kSampleSide, nullptr);
  const QImage picture = ShadedPicture(sample, low, high);
  ASSERT_EQ(picture.size(), QSize(6, 4));
  // Flat nodes away from the step between the plateaus: the south at the bottom.
  EXPECT_EQ(picture.pixel(0, 3), RampColour(0.0));
  EXPECT_EQ(picture.pixel(2, 3), RampColour(0.0));
  EXPECT_EQ(picture.pixel(0, 0), RampColour(1.0));
  EXPECT_EQ(picture.pixel(5, 0), kBlankColour) << "the blank node";
  EXPECT_EQ(qAlpha(picture.pixel(4, 0)), 255);
  EXPECT_NE(RampColour(0.0), RampColour(1.0));
}

TEST(ShadedPicture, LightsSlopesThatFaceTheSun) {
  // A ridge along y: its west side faces the sun in the north-west, its east side not.
  FunctionSource source(9, 3, [](std::uint32_t i, std::uint32_t) {
    return 1000.0f - 200.0f * std::abs(static_cast<float>(i) - 4.0f);
  });
  const GridSample sample = *SampleGrid(source, kSampleSide, nullptr);
  const QImage picture = ShadedPicture(sample, 200.0, 1000.0);
  const auto brightness = [&](int x) { return qGray(picture.pixel(x, 1)); };
  // Nodes of equal height on either side of the ridge.
  EXPECT_GT(brightness(2), brightness(6));
  EXPECT_GT(brightness(1), brightness(7));
}

TEST(ShadedPicture, PicturesAFlatGridInTheRampsMiddle) {
  FunctionSource source(2, 2, [](std::uint32_t, std::uint32_t) { return 5.0f; });
  const QImage picture = ShadedPicture(*SampleGrid(source, kSampleSide, nullptr), 5.0, 5.0);
  EXPECT_EQ(picture.pixel(0, 0), RampColour(0.5));
}

TEST(NumberText, WritesSixDigitsWithTheSeparatorGiven) {
  const struct {
    double value;
    char separator;
    const char* text;
  } cases[] = {
      {-4721.16, '.', "-4721.16"}, {7852.941176, ',', "7852,94"}, {-30000.0, '.', "-30000"},
      {0.02003, '.', "0.02003"},   {1.70141e38, '.', "1.70141e+38"}, {-0.0, '.', "0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NumberText(c.value, c.separator).toStdString(), c.text) << c.value;
  }
}

TEST(PointListLook, CountsPointsAndLinesPassedOverAsAPointRunReadsThem) {
  const struct {
    const char* what;
    std::string text;
    std::uint64_t points;
    std::uint64_t passedOver;
  } cases[] = {
      {"a heading and two points", "lon lat point h\n17.25 -3.5 P1 1000\n18 -4 P2 -4000\n", 2, 1},
      {"no line end at the end", "1 2 A 3\n4 5 B 6", 2, 0},
      {"CR LF, lone CR and an empty line", "1 2 A 3\r\n\r\n4 5 B 6\r7 8 C 9\r", 3, 1},
      {"a byte-order mark before the first point", "\xEF\xBB\xBF" "1 2 A 3\n", 1, 0},
      {"three fields", "1 2 3\n", 0, 1},
      {"empty", "", 0, 0},
  };
  TempDir dir;
  TFormatSettings settings;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = dir.File("points.dat");
    WriteFile(name, c.text);
    const std::optional<PointListLook> look = LookAtPointList(name, settings, nullptr);
    ASSERT_TRUE(look);
    EXPECT_EQ(look->points, c.points);
    EXPECT_EQ(look->passedOver, c.passedOver);
  }
  EXPECT_THROW((void)LookAtPointList(dir.File("missing.dat"), settings, nullptr), Exception);
}

TEST(PointListLook, SplitsLinesAcrossReadBlocks) {
  // Lines that straddle the 4 MiB blocks, a CR LF split between two of them among them.
  std::string text;
  std::uint64_t lines = 0;
  while (text.size() < (std::size_t{9} << 20)) {
    text += "1.5 2.5 P" + std::to_string(lines++) + " 100\r\n";
  }
  TempDir dir;
  WriteFile(dir.File("long.dat"), text);
  const std::optional<PointListLook> look = LookAtPointList(dir.File("long.dat"), TFormatSettings{}, nullptr);
  ASSERT_TRUE(look);
  EXPECT_EQ(look->points, lines);
  EXPECT_EQ(look->passedOver, 0u);
}

// The summaries of what runs wrote, for a grid with a blank node: a node table, and a
// result grid read back through the grid sources.
TEST(ResultSummary, TellsNodesBlanksAndTheRangeOfWhatWasWritten) {
  TempDir dir;
  const Surfer6Grid grid = SmallAreaGrid();
  WriteSurfer6Grid(dir.File("area.grd"), grid);
  TFormatSettings settings;

  RunRequest request;
  request.gridName = dir.File("area.grd");
  request.outName = dir.File("table.dat");
  RecordedMessages messages;
  ASSERT_TRUE(RunCalc(request, messages, settings));
  const std::optional<ResultSummary> table = SummariseTable(request.outName, nullptr);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->written, 6u);
  EXPECT_EQ(table->blanks, 1u);
  EXPECT_NEAR(table->root.low, -19329.412, 1e-3);
  EXPECT_NEAR(table->root.high, 7852.941, 1e-3);
  EXPECT_NEAR(table->depth.low, -37852.941, 1e-3);
  EXPECT_NEAR(table->depth.high, -10670.588, 1e-3);

  // The 16-bit grid: values within one unit of its scale, (high - low) / 65000.
  request.outputType = OutputType::kGrid;
  request.outName = dir.File("result.grd");
  const double unit = (7852.941 + 19329.412) / 65000.0;
  ASSERT_TRUE(RunCalc(request, messages, settings));
  const std::unique_ptr<IGridSource> written = OpenGridForLook(request.outName);
  ASSERT_NE(written, nullptr);
  const std::optional<ResultSummary> result = SummariseGrid(*written, nullptr);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->written, 6u);
  EXPECT_EQ(result->blanks, 1u);
  EXPECT_NEAR(result->depth.low, -19329.412, unit);
  EXPECT_NEAR(result->depth.high, 7852.941, unit);
  EXPECT_TRUE(result->root.Empty());

  // The result's picture is the input's sample computed as the run computes each node.
  const std::unique_ptr<IGridSource> input = OpenGridForLook(request.gridName);
  const GridSample heights = *SampleGrid(*input, kSampleSide, nullptr);
  const GridSample roots = ResultSample(heights, ReadRunSettings(request, settings), DepthType::kRoot);
  EXPECT_FLOAT_EQ(roots.At(0, 0), 7852.941f);
  EXPECT_TRUE(IsMissing(roots.At(1, 1)));
  EXPECT_NEAR(roots.heights.low, result->depth.low, unit);
  EXPECT_NEAR(roots.heights.high, result->depth.high, unit);
}

TEST(GridOpen, TellsAGridFromAPointListByContent) {
  TempDir dir;
  Surfer6Grid grid;
  grid.nx = 2;
  grid.ny = 2;
  grid.xhi = 1.0;
  grid.yhi = 1.0;
  grid.values = {1.0f, 2.0f, 3.0f, 4.0f};
  WriteSurfer6Grid(dir.File("named.dat"), grid);
  WriteFile(dir.File("points.grd"), "lon lat point h\n17.25 -3.5 P1 1000\n18 -4 P2 -4000\n");
  EXPECT_TRUE(IsGridFile(dir.File("named.dat")));
  EXPECT_FALSE(IsGridFile(dir.File("points.grd")));
  EXPECT_FALSE(IsGridFile(dir.File("missing.grd")));
  std::string failure;
  EXPECT_EQ(OpenGridForLook(dir.File("points.grd"), &failure), nullptr);
  EXPECT_FALSE(failure.empty());
}

}  // namespace
// Land and sea: the colours change at 0 m, blues below, the land's colours above.
TEST(ValueColour, BreaksAtSeaLevelWhereTheRangeHoldsLandAndSea) {
  const auto blue = [](QRgb c) { return qBlue(c) > qRed(c) && qBlue(c) >= qGreen(c) - 40; };
  EXPECT_TRUE(blue(ValueColour(-4000.0, -4000.0, 1000.0)));
  EXPECT_TRUE(blue(ValueColour(-1.0, -4000.0, 1000.0)));
  EXPECT_FALSE(blue(ValueColour(1.0, -4000.0, 1000.0)));
  // Just below and just above 0 m differ more than a whole metre elsewhere on the ramp.
  const auto distance = [](QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
  };
  EXPECT_GT(distance(ValueColour(-0.5, -4000.0, 1000.0), ValueColour(0.5, -4000.0, 1000.0)), 40);
  // Land alone starts in the land's colours, not in the deep blue that reads as sea; sea
  // alone stays blue up to its shallowest.
  EXPECT_FALSE(blue(ValueColour(200.0, 200.0, 900.0)));
  EXPECT_EQ(ValueColour(200.0, 200.0, 900.0), ValueColour(0.5, -4000.0, 1000.0));
  EXPECT_EQ(ValueColour(900.0, 200.0, 900.0), RampColour(1.0));
  EXPECT_TRUE(blue(ValueColour(-10.0, -4000.0, -10.0)));
  EXPECT_EQ(ValueColour(-4000.0, -4000.0, -10.0), RampColour(0.0));
  for (const double value : {-4000.0, -10.0, 0.0, 10.0, 1000.0}) {
    EXPECT_NE(ValueColour(value, -4000.0, 1000.0), kBlankColour);
  }
}

// A diverging ramp is white at its centre (0 mGal, or the crust's density), blue below and
// red above, equally strong at equal departures whatever the range's ends.
TEST(ScaleColour, DivergesAboutItsCentre) {
  const struct {
    double low, high, centre;
  } cases[] = {{-20.0, 60.0, 0.0}, {2.53, 2.99, 2.67}, {-300.0, -100.0, 0.0}};
  for (const auto& c : cases) {
    const ColourScale scale{RampKind::kDiverging, c.low, c.high, c.centre};
    const QRgb white = ScaleColour(c.centre, scale);
    EXPECT_GT(std::min({qRed(white), qGreen(white), qBlue(white)}), 0xf0) << c.low;
    const double reach = std::max(c.high - c.centre, c.centre - c.low);
    const QRgb below = ScaleColour(c.centre - reach / 2, scale);
    const QRgb above = ScaleColour(c.centre + reach / 2, scale);
    EXPECT_GT(qBlue(below), qRed(below)) << c.low;
    EXPECT_GT(qRed(above), qBlue(above)) << c.low;
    // Beyond the nearer end the colours go on to the far end's strength only.
    EXPECT_EQ(ScaleColour(c.centre - 2 * reach, scale), ScaleColour(c.centre - reach, scale)) << c.low;
  }
}

TEST(TickValues, AreRoundAndHoldSeaLevel) {
  const struct {
    double low, high;
    int count;
    std::vector<double> ticks;
  } cases[] = {
      {-4000.0, 1000.0, 5, {-4000.0, -3000.0, -2000.0, -1000.0, 0.0, 1000.0}},
      {0.3, 2.9, 5, {0.5, 1.0, 1.5, 2.0, 2.5}},
      {-37852.9, -10670.6, 4, {-30000.0, -20000.0}},
      {5.0, 5.0, 4, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.low);
    EXPECT_EQ(TickValues(c.low, c.high, c.count), c.ticks);
  }
}

// The read-out under the pointer: the node's x, y and value, the companion's value at the
// same node; the wheel zooms about the pointer and the read-out follows.
TEST(GridView, ReadsOutTheNodeUnderThePointerAndZooms) {
  FunctionSource source(4, 2, [](std::uint32_t i, std::uint32_t j) {
    return i == 3 && j == 1 ? kBlankValue : static_cast<float>(100 * j + i);
  });
  GridSample sample = *SampleGrid(source, kSampleSide, nullptr);
  TGridView input(nullptr);
  TGridView result(nullptr);
  input.resize(400, 300);
  result.resize(400, 300);
  input.SetCompanion(&result, QStringLiteral("result"));
  input.Show(QStringLiteral("Input"), sample, QStringLiteral("m"), '.');
  TFormatSettings fullStop;
  fullStop.DecimalSeparator = '.';
  const AirySettings airy = ReadAirySettings("-30000", "2.67", "0.34", fullStop);
  result.Show(QStringLiteral("Result"), ResultSample(sample, airy, DepthType::kRoot), QStringLiteral("m"), '.');
  // The picture is 4 x 2 nodes in a rectangle of the widget: find each node's centre.
  QRect place;
  for (int y = 0; y < input.height() && place.isEmpty(); ++y) {
    for (int x = 0; x < input.width(); ++x) {
      if (!input.ReadOutAt(QPoint(x, y)).isEmpty()) {
        place = QRect(x, y, 1, 1);
        break;
      }
    }
  }
  ASSERT_FALSE(place.isEmpty());
  int right = place.left();
  while (!input.ReadOutAt(QPoint(right + 1, place.top())).isEmpty()) {
    ++right;
  }
  int bottom = place.top();
  while (!input.ReadOutAt(QPoint(place.left(), bottom + 1)).isEmpty()) {
    ++bottom;
  }
  // fx, fy: shares across and down the picture.
  const auto at = [&](double fx, double fy) {
    return QPoint(place.left() + static_cast<int>(fx * (right - place.left())),
                  place.top() + static_cast<int>(fy * (bottom - place.top())));
  };
  const AiryResult root = ComputeAiry(2.0, airy);
  EXPECT_EQ(input.ReadOutAt(at(0.6, 0.8)), "x 2, y 0: 2 m; result " + NumberText(root.airyRoot, '.') + " m");
  EXPECT_EQ(input.ReadOutAt(at(0.95, 0.1)), "x 3, y 1: blank; result blank");

  // Zoomed about the south-west node, the read-out there stays.
  const QPoint southWest = at(0.05, 0.9);
  const QString before = input.ReadOutAt(southWest);
  const QImage unzoomed = input.grab().toImage();
  QWheelEvent wheel{QPointF(southWest), QPointF(southWest), QPoint(), QPoint(0, 240), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false};
  QApplication::sendEvent(&input, &wheel);
  EXPECT_GT(input.Zoom(), 1.0);
  EXPECT_EQ(input.ReadOutAt(southWest), before);
  // The picture drawn is the zoomed part: the south-west node fills more of it.
  EXPECT_NE(input.grab().toImage(), unzoomed);
}

TEST(GridView, PicturesStationsColouredByHeight) {
  TGridView view(nullptr);
  view.resize(400, 300);
  ValueRange heights;
  const std::vector<Station> stations = {{10.0, 50.0, -100.0}, {12.0, 51.0, 900.0}};
  for (const Station& station : stations) {
    heights.Add(station.h);
  }
  view.ShowStations(QStringLiteral("Stations"), stations, heights, QStringLiteral("m"), '.');
  ASSERT_FALSE(view.Picture().isNull());
  // Twice as wide as high, as the stations' extent; the stations in opposite corners.
  EXPECT_NEAR(static_cast<double>(view.Picture().width()) / view.Picture().height(), 2.0, 0.05);
  EXPECT_EQ(view.LowText(), "-100 m");
  EXPECT_EQ(view.HighText(), "900 m");
  const QImage& picture = view.Picture();
  const QRgb southWest = picture.pixel(4, picture.height() - 5);
  const QRgb northEast = picture.pixel(picture.width() - 5, 4);
  EXPECT_EQ(southWest, ValueColour(-100.0, -100.0, 900.0));
  EXPECT_EQ(northEast, ValueColour(900.0, -100.0, 900.0));
  EXPECT_EQ(qAlpha(picture.pixel(picture.width() / 2, picture.height() / 2)), 0);
}

}  // namespace palvick::testing

namespace palvick::testing {
namespace {

// The map of the part shown goes to PNG at the size asked, and to a PDF page.
TEST(GridView, ExportsItsMapToPngAndPdf) {
  FunctionSource source(30, 20, [](std::uint32_t i, std::uint32_t j) { return static_cast<float>(i * 10 + j); });
  TGridView view(nullptr);
  view.resize(400, 300);
  view.Show(QStringLiteral("Input"), *SampleGrid(source, kSampleSide, nullptr), QStringLiteral("m"), '.');
  TempDir dir;
  const QString png = QString::fromStdString(dir.File("map.png"));
  const QString pdf = QString::fromStdString(dir.File("map.pdf"));
  ASSERT_TRUE(view.ExportMap(png, QSize(1200, 800)));
  const QImage image(png);
  EXPECT_EQ(image.size(), QSize(1200, 800));
  // The ramp's colours are in it, and its corner is the page's white.
  EXPECT_EQ(image.pixel(1199, 799), qRgb(255, 255, 255));
  int coloured = 0;
  for (int x = 0; x < 1200; x += 10) {
    const QRgb c = image.pixel(x, 400);
    coloured += std::abs(qRed(c) - qBlue(c)) > 30 ? 1 : 0;
  }
  EXPECT_GT(coloured, 20);
  ASSERT_TRUE(view.ExportMap(pdf, QSize(800, 600)));
  QFile file(pdf);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.read(5) == "%PDF-");
  EXPECT_FALSE(view.ExportMap(QString::fromStdString(dir.File("no/such/folder/map.png")), QSize(400, 300)));
}

}  // namespace
}  // namespace palvick::testing

namespace palvick::testing {
namespace {

// Linked views zoom and pan together, place for place in the grid's coordinates, also when
// one shows a region of the other's grid; a double-click shows the whole in both.
TEST(GridView, LinkedViewsZoomAndPanTogetherAndResetOnDoubleClick) {
  FunctionSource whole(40, 40, [](std::uint32_t i, std::uint32_t j) { return static_cast<float>(i + j); });
  GridSample input = *SampleGrid(whole, kSampleSide, nullptr);
  // The result is the region of columns 10..29, rows 10..29.
  FunctionSource part(20, 20, [](std::uint32_t i, std::uint32_t j) { return static_cast<float>(i + j + 20); });
  GridSample region = *SampleGrid(part, kSampleSide, nullptr);
  region.geometry.xmin = input.geometry.xmin + 10 * input.geometry.dx;
  region.geometry.ymin = input.geometry.ymin + 10 * input.geometry.dy;
  TGridView left(nullptr);
  TGridView right(nullptr);
  left.resize(400, 300);
  right.resize(400, 300);
  left.Show(QStringLiteral("Input"), input, QStringLiteral("m"), '.');
  right.Show(QStringLiteral("Result"), region, QStringLiteral("m"), '.');
  left.LinkView(&right);
  right.LinkView(&left);

  const QRect place = left.PictureRect();
  const QPoint at = place.center();
  QWheelEvent wheel{QPointF(at), QPointF(at), QPoint(), QPoint(0, 720), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false};
  QApplication::sendEvent(&left, &wheel);
  ASSERT_GT(left.Zoom(), 1.0);
  // The same middle and the same width of ground in both.
  const auto middle = [](const TGridView& view) { return MapCoordinates(view.Map(), view.SourceRect().center()); };
  const auto ground = [](const TGridView& view) { return view.SourceRect().width() * view.Map().xStep; };
  EXPECT_NEAR(middle(right).x(), middle(left).x(), 1e-6);
  EXPECT_NEAR(middle(right).y(), middle(left).y(), 1e-6);
  EXPECT_NEAR(ground(right), ground(left), 1e-6);

  QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&right, &press);
  QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(30, 20)), QPointF(at + QPoint(30, 20)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&right, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at + QPoint(30, 20)), QPointF(at + QPoint(30, 20)),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&right, &release);
  EXPECT_NEAR(middle(right).x(), middle(left).x(), 1e-6);
  EXPECT_NEAR(middle(right).y(), middle(left).y(), 1e-6);

  QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(at), QPointF(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(&left, &twice);
  EXPECT_EQ(left.Zoom(), 1.0);
  EXPECT_EQ(right.Zoom(), 1.0);
}

}  // namespace
}  // namespace palvick::testing

namespace palvick::testing {
namespace {

// A profile of a plane reads its slope along the line, breaking at a blank node; a
// histogram counts every node once; a Shift+drag on the picture opens the profile.
TEST(GridView, ProfilesAndHistogramsTheGridShown) {
  // z = 2 x (x from 0 to 49, unit spacing); the node (25, 10) blank.
  FunctionSource source(50, 20, [](std::uint32_t i, std::uint32_t j) {
    return i == 25 && j == 10 ? kBlankValue : static_cast<float>(2 * i);
  });
  const GridSample sample = *SampleGrid(source, kSampleSide, nullptr);
  const std::vector<ProfilePoint> profile = ProfileAlong(sample, 0.0, 10.0, 49.0, 10.0, 50);
  ASSERT_EQ(profile.size(), 50u);
  for (std::size_t k = 0; k < profile.size(); ++k) {
    EXPECT_DOUBLE_EQ(profile[k].distance, static_cast<double>(k));
    if (k == 25) {
      EXPECT_FALSE(profile[k].value.has_value());
    } else {
      ASSERT_TRUE(profile[k].value.has_value()) << k;
      EXPECT_DOUBLE_EQ(*profile[k].value, 2.0 * static_cast<double>(k));
    }
  }
  EXPECT_FALSE(ProfileAlong(sample, 100.0, 100.0, 120.0, 100.0, 3)[1].value.has_value());

  const std::vector<std::uint64_t> bins = HistogramOf(sample, 0.0, 98.0, 7);
  ASSERT_EQ(bins.size(), 7u);
  std::uint64_t counted = 0;
  for (const std::uint64_t count : bins) {
    counted += count;
  }
  EXPECT_EQ(counted, 50u * 20u - 1u);
  EXPECT_EQ(bins[0], 7u * 20u);  // x 0..6 give 0..12, under 14

  TGridView view(nullptr);
  view.resize(500, 300);
  view.Show(QStringLiteral("Input"), sample, QStringLiteral("m"), '.');
  const QRect place = view.PictureRect();
  const QPoint from(place.left() + 2, place.center().y());
  const QPoint to(place.right() - 2, place.center().y());
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), QPointF(from), Qt::LeftButton, Qt::LeftButton,
                    Qt::ShiftModifier);
  QApplication::sendEvent(&view, &press);
  QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(to), Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
  QApplication::sendEvent(&view, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(to), QPointF(to), Qt::LeftButton, Qt::NoButton,
                      Qt::ShiftModifier);
  QApplication::sendEvent(&view, &release);
  TPlotView* shown = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* plot = dynamic_cast<TPlotView*>(widget)) {
      shown = plot;
    }
  }
  ASSERT_NE(shown, nullptr);
  ASSERT_FALSE(shown->Line().empty());
  // West to east across the plane: the values rise from near 0 to near 98.
  EXPECT_LT(shown->Line().front().y(), 6.0);
  EXPECT_GT(shown->Line().back().y(), 92.0);
  shown->close();
  TPlotView* histogram = view.ShowHistogram();
  ASSERT_NE(histogram, nullptr);
  EXPECT_EQ(histogram->Bars().size(), 40u);
  histogram->close();
  QApplication::processEvents();
}

}  // namespace
}  // namespace palvick::testing
