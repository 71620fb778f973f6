// Maps drawn without widgets: the picture placed in the grid's coordinates, the colour
// bar in the scale's colours, a scale bar of a round length, as the window and an export
// draw them.
#include <gtest/gtest.h>

#include <QImage>

#include "picture/render/MapRender.h"

namespace palvick::testing {
namespace {

// A grid of 40 x 20 nodes 100 m apart from (1000, 5000), heights rising to the east.
GridSample RisingGrid() {
  GridSample sample;
  sample.geometry.ncol = 40;
  sample.geometry.nrow = 20;
  sample.geometry.xmin = 1000.0;
  sample.geometry.ymin = 5000.0;
  sample.geometry.dx = 100.0;
  sample.geometry.dy = 100.0;
  sample.geometry.xyUnit.assign(1, 'm');
  sample.width = 40;
  sample.height = 20;
  for (std::uint32_t j = 0; j < 20; ++j) {
    for (std::uint32_t i = 0; i < 40; ++i) {
      sample.values.push_back(static_cast<float>(10 * i));
      sample.heights.Add(10.0 * i);
    }
  }
  sample.nodesRead = 800;
  return sample;
}

TEST(MapRender, PlacesThePictureInTheGridsCoordinates) {
  const GridSample sample = RisingGrid();
  const MapPicture map = MapOfSample("Input", sample, ColourScale{RampKind::kRelief, 0.0, 390.0, 0.0}, "m", '.');
  ASSERT_EQ(map.picture.size(), QSize(40, 20));
  EXPECT_NEAR(map.aspect, 2.0, 1e-9);
  // Pixel centres are nodes: the top left the north-west node, the bottom right the
  // south-east one.
  const QPointF northWest = MapCoordinates(map, {0.5, 0.5});
  EXPECT_DOUBLE_EQ(northWest.x(), 1000.0);
  EXPECT_DOUBLE_EQ(northWest.y(), 5000.0 + 19 * 100.0);
  const QPointF southEast = MapCoordinates(map, {39.5, 19.5});
  EXPECT_DOUBLE_EQ(southEast.x(), 1000.0 + 39 * 100.0);
  EXPECT_DOUBLE_EQ(southEast.y(), 5000.0);
  const QPointF back = MapPosition(map, southEast);
  EXPECT_NEAR(back.x(), 39.5, 1e-9);
  EXPECT_NEAR(back.y(), 19.5, 1e-9);
}

TEST(MapRender, RoundsTheScaleBarToOneTwoOrFive) {
  const struct {
    double metres;
    double length;
    const char* label;
  } cases[] = {{980.0, 500.0, "500 m"}, {1000.0, 1000.0, "1 km"}, {4300.0, 2000.0, "2 km"},
               {73000.0, 50000.0, "50 km"}, {0.7, 0.5, "0.5 m"}};
  for (const auto& c : cases) {
    const ScaleBarLength length = RoundScaleLength(c.metres, '.');
    EXPECT_DOUBLE_EQ(length.metres, c.length) << c.metres;
    EXPECT_EQ(length.label.toStdString(), c.label) << c.metres;
  }
  EXPECT_EQ(RoundScaleLength(1500.0, ',').label.toStdString(), "1 km");
  EXPECT_EQ(RoundScaleLength(2500.0, ',').label.toStdString(), "2 km");
  EXPECT_EQ(RoundScaleLength(0.25, ',').label.toStdString(), "0,2 m");
}

// The image holds the picture's colours, the bar's highest and lowest colours at its top
// and bottom, and the scale bar's black; nothing but white outside them.
TEST(MapRender, RendersTheMapWithItsBarIntoAnImage) {
  const GridSample sample = RisingGrid();
  const ColourScale scale{RampKind::kDiverging, -100.0, 390.0, 0.0};
  const MapPicture map = MapOfSample("Result: Isostatic residual anomaly [mGal]", sample, scale, "mGal", '.');
  const QImage image = RenderMap(map, QSize(800, 500));
  ASSERT_EQ(image.size(), QSize(800, 500));
  const MapLayout layout = LayOutMap(map, QRect(6, 6, 788, 488), QFontMetrics(QFont()), 0);
  ASSERT_FALSE(layout.picture.isEmpty());
  EXPECT_NEAR(static_cast<double>(layout.picture.width()) / layout.picture.height(), 2.0, 0.02);
  const QPoint barTop(layout.bar.center().x(), layout.bar.top() + 1);
  const QPoint barBottom(layout.bar.center().x(), layout.bar.bottom() - 1);
  const auto near = [](QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) < 12;
  };
  EXPECT_TRUE(near(image.pixel(barTop), ScaleColour(390.0, scale)));
  EXPECT_TRUE(near(image.pixel(barBottom), ScaleColour(-100.0, scale)));
  // Red at the top (the largest departure), a paler blue at the bottom.
  EXPECT_GT(qRed(image.pixel(barTop)), qBlue(image.pixel(barTop)));
  EXPECT_GT(qBlue(image.pixel(barBottom)), qRed(image.pixel(barBottom)));
  // The picture's east edge is the highest value's colour (shading aside: a flat row).
  const QRgb east = image.pixel(layout.picture.right() - 2, layout.picture.top() + 3 * layout.picture.height() / 4);
  EXPECT_GT(qRed(east), qBlue(east));
  // The scale bar: black pixels in the picture's lower left.
  int black = 0;
  for (int y = layout.picture.bottom() - 40; y < layout.picture.bottom(); ++y) {
    for (int x = layout.picture.left(); x < layout.picture.left() + layout.picture.width() / 2; ++x) {
      black += qGray(image.pixel(x, y)) < 40 ? 1 : 0;
    }
  }
  EXPECT_GT(black, 50);
  EXPECT_EQ(image.pixel(799, 499), qRgb(255, 255, 255));
}

}  // namespace
}  // namespace palvick::testing
