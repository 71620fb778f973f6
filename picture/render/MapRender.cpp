/*
 * Turns a grid sample into a coloured, shaded picture and paints it with title, axes, scale bar
 * and colour bar. MapOfSample shades the sample, turns a rotated grid north-up and notes the
 * corner and pixel step that tie pixels to coordinates. LayOutMap then divides an area into
 * rectangles, and PaintMap fills them from the same map; RenderMap does both on a new image.
 * Sample rows count from the south and picture lines from the top, so y is flipped wherever the
 * two meet.
 */
#include "picture/render/MapRender.h"

#include <QFontMetrics>
#include <QPen>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "formats/GridDescription.h"

namespace palvick {

namespace {

// A colour at position t of a ramp, its channels from 0 to 255. The stops of kRamp must rise
// strictly in t, because RampColour divides by the distance between neighbours.
struct RampStop {
  double t;
  int r, g, b;
};

// Deep water blue through green lowlands and brown highlands to snow: readable for
// heights, and for any other quantity as low-to-high.
constexpr std::array<RampStop, 7> kRamp{{
    {0.00, 0x2c, 0x2d, 0x84},
    {0.20, 0x2b, 0x7b, 0xba},
    {0.40, 0x5f, 0xbf, 0xa8},
    {0.55, 0xa6, 0xd9, 0x6a},
    {0.70, 0xfe, 0xe0, 0x8b},
    {0.85, 0xc2, 0x77, 0x3e},
    {1.00, 0xf4, 0xf1, 0xec},
}};

// Relief as a share of the picture's larger side: enough to show the shape of the ground
// at any range of values.
constexpr double kRelief = 0.1;
// The share of a colour that no shading takes away.
constexpr double kAmbient = 0.4;

constexpr int kBarWidth = 14;
constexpr int kGap = 6;
constexpr int kTickLength = 4;

// The diverging ramp's ends and middle: blue below the centre, red above.
constexpr RampStop kBelow{0.0, 0x21, 0x66, 0xac};
constexpr RampStop kMiddle{0.5, 0xf7, 0xf7, 0xf7};
constexpr RampStop kAbove{1.0, 0xb2, 0x18, 0x2b};

// Rounds before limiting, so a channel brightened past the top, such as 250 * 1.2 = 300, stays at
// 255 instead of spilling into the next channel.
int Channel(double value) { return std::clamp(static_cast<int>(std::lround(value)), 0, 255); }

}  // namespace

// Blends linearly between the two stops around t. For t = 0.5 the search stops at the stop 0.55, f
// is 0.1 / 0.15 = 0.67, and red becomes 95 + 71 * 0.67 = 142. A t that is not a number takes the
// lowest colour.
QRgb RampColour(double t) {
  t = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
  std::size_t i = 1;
  // The bound keeps i at the last stop at most, so that i - 1 and i are both valid indices.
  while (i + 1 < kRamp.size() && t > kRamp[i].t) {
    ++i;
  }
  const RampStop& a = kRamp[i - 1];
  const RampStop& b = kRamp[i];
  const double f = (t - a.t) / (b.t - a.t);
  return qRgb(Channel(a.r + (b.r - a.r) * f), Channel(a.g + (b.g - a.g) * f),
              Channel(a.b + (b.b - a.b) * f));
}

QRgb ValueColour(double value, double low, double high) {
  return ScaleColour(value, ColourScale{RampKind::kRelief, low, high, 0.0});
}

QRgb ScaleColour(double value, const ColourScale& scale) {
  const double low = scale.low;
  const double high = scale.high;
  if (scale.kind == RampKind::kDiverging) {
    // The farther limit sets the reach on both sides, so equal distances from the centre get
    // equally strong colours. With limits -10 and 30 around 0 the reach is 30, and -10 is only a
    // third of the way to full blue.
    const double reach = std::max(std::abs(low - scale.centre), std::abs(high - scale.centre));
    const double t = reach > 0.0 ? std::clamp((value - scale.centre) / reach, -1.0, 1.0) : 0.0;
    const RampStop& end = t < 0.0 ? kBelow : kAbove;
    const double f = std::abs(t);
    return qRgb(Channel(kMiddle.r + (end.r - kMiddle.r) * f), Channel(kMiddle.g + (end.g - kMiddle.g) * f),
                Channel(kMiddle.b + (end.b - kMiddle.b) * f));
  }
  // Written as a negation so that limits that are not numbers also end here, as equal limits do,
  // and nothing below divides by zero.
  if (!(high > low)) {
    return RampColour(0.5);
  }
  if (scale.kind == RampKind::kSequential) {
    return RampColour((value - low) / (high - low));
  }
  // The sea's blues up to 0 m, then the land's greens, browns and snow: land alone never
  // starts in the deep blue, which reads as sea.
  const double seaTop = kRamp[2].t;
  // The ramp between these two stops, 0.40 and 0.55, is left out, which makes the shore a sharp
  // change of colour. With limits -200 and 800, a value of -50 gets 150 / 200 * 0.40 = 0.30 and a
  // value of 400 gets 0.55 + 0.5 * 0.45 = 0.775.
  const double landFoot = kRamp[3].t;
  if (low >= 0.0) {
    return RampColour(landFoot + std::clamp((value - low) / (high - low), 0.0, 1.0) * (1.0 - landFoot));
  }
  if (high <= 0.0) {
    return RampColour(std::clamp((value - low) / (high - low), 0.0, 1.0) * seaTop);
  }
  // Here low is below 0 and high above it, so neither division can be by zero. Sea and land are
  // stretched separately, each over its own range.
  if (value <= 0.0) {
    return RampColour(std::clamp((value - low) / -low, 0.0, 1.0) * seaTop);
  }
  return RampColour(landFoot + std::clamp(value / high, 0.0, 1.0) * (1.0 - landFoot));
}

// Round values from low to high, about count of them but not exactly. For 3 to 47 and a count of
// 5, rough is 8.8 and the least step allowed 6.6, so the step is 10 and the ticks are 10, 20, 30
// and 40. An empty or unbounded range gives none.
std::vector<double> TickValues(double low, double high, int count) {
  std::vector<double> ticks;
  if (!(high > low) || count < 1 || !std::isfinite(high - low)) {
    return ticks;
  }
  const double rough = (high - low) / count;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  double step = power;
  for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
    step = factor * power;
    // A step a little finer than asked gives nearer the count than the next coarser.
    if (step >= 0.75 * rough) {
      break;
    }
  }
  // Each tick is a whole multiple of the step, not a running sum, so rounding errors do not add up
  // along the axis.
  for (double k = std::ceil(low / step); k * step <= high; k += 1.0) {
    // Rounding up a small negative quotient gives -0.0, which is stored as a plain zero.
    ticks.push_back(k * step == 0.0 ? 0.0 : k * step);
  }
  return ticks;
}

QImage ShadedPicture(const GridSample& sample, double low, double high) {
  return ShadedPicture(sample, ColourScale{RampKind::kRelief, low, high, 0.0});
}

QImage ShadedPicture(const GridSample& sample, const ColourScale& colours) {
  const double low = colours.low;
  const double high = colours.high;
  const int width = static_cast<int>(sample.width);
  const int height = static_cast<int>(sample.height);
  QImage picture(width, height, QImage::Format_ARGB32);
  picture.fill(Qt::transparent);
  if (width == 0 || height == 0) {
    return picture;
  }
  const double span = high - low;
  // Converts values to pixels of height, so that the whole range rises a tenth of the larger side.
  // A sample of 1000 by 600 nodes with a range of 500 gets 100 / 500 = 0.2 pixels a unit. Equal
  // limits give 0, which shades everything as flat.
  const double scale = span > 0.0 ? kRelief * std::max(width, height) / span : 0.0;
  // The value at (x, y) of the sample, or the one at (cx, cy) where that is missing or
  // outside, so that slopes stop at blanks and edges.
  const auto value = [&](int x, int y, int cx, int cy) {
    // The bounds are tested before IsMissing because At does not check its indices. The fallback
    // node is never missing itself: the loop below passes over blank nodes before it asks for
    // slopes.
    if (x < 0 || y < 0 || x >= width || y >= height ||
        IsMissing(sample.At(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)))) {
      x = cx;
      y = cy;
    }
    return static_cast<double>(
        sample.At(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)));
  };
  const double azimuth = kSunAzimuthDegrees * kRadiansPerDegree;
  const double altitude = kSunAltitudeDegrees * kRadiansPerDegree;
  // Towards the sun: x east, y north, z up.
  const double lx = std::cos(altitude) * std::sin(azimuth);
  const double ly = std::cos(altitude) * std::cos(azimuth);
  const double lz = std::sin(altitude);
  for (int y = 0; y < height; ++y) {
    // Row 0 of the sample is the southmost: the bottom line of the picture.
    auto* line = reinterpret_cast<QRgb*>(picture.scanLine(height - 1 - y));
    for (int x = 0; x < width; ++x) {
      const float z = sample.At(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
      if (IsMissing(z)) {
        line[x] = kBlankColour;
        continue;
      }
      // The central difference spans two nodes, hence the half.
      const double east = (value(x + 1, y, x, y) - value(x - 1, y, x, y)) * 0.5 * scale;
      const double north = (value(x, y + 1, x, y) - value(x, y - 1, x, y)) * 0.5 * scale;
      // The surface normal (-east, -north, 1) against the sun, 1 where the ground is flat.
      const double shade =
          (-east * lx - north * ly + lz) / std::sqrt(east * east + north * north + 1.0) / lz;
      // Ground turned away from the sun keeps 0.4 of its colour and flat ground keeps all of it.
      // Slopes facing the sun come out above 1, and Channel limits the result.
      const double brightness = kAmbient + (1.0 - kAmbient) * std::max(shade, 0.0);
      const QRgb colour = ScaleColour(z, colours);
      line[x] = qRgb(Channel(qRed(colour) * brightness), Channel(qGreen(colour) * brightness),
                     Channel(qBlue(colour) * brightness));
    }
  }
  return picture;
}

// Very large, very small and non-finite values go to the 'g' format. Others get decimals by size:
// 1234.5 has four integer digits, so two decimals give 1234.50, shown as 1234.5. Below 1 the
// leading zero counts as a digit, so 0.05 is written with five decimals before its zeros go.
QString NumberText(double value, char decimalSeparator) {
  QString text;
  const double magnitude = std::abs(value);
  if (!std::isfinite(value) || magnitude >= 1e9 || (magnitude != 0.0 && magnitude < 1e-4)) {
    text = QString::number(value, 'g', 6);
  } else {
    // Six significant digits, trailing zeros dropped.
    const int integerDigits = magnitude >= 1.0 ? static_cast<int>(std::log10(magnitude)) + 1 : 1;
    text = QString::number(value, 'f', std::max(0, 6 - integerDigits));
    // Without a point the zeros belong to the number: 1200000 must keep them.
    if (text.contains(QLatin1Char('.'))) {
      while (text.endsWith(QLatin1Char('0'))) {
        text.chop(1);
      }
      if (text.endsWith(QLatin1Char('.'))) {
        text.chop(1);
      }
    }
    if (text == QStringLiteral("-0")) {
      text = QStringLiteral("0");
    }
  }
  // The separator is exchanged last, since the trimming above looks for a point.
  return text.replace(QLatin1Char('.'), QLatin1Char(decimalSeparator));
}

namespace {

// How the picture of a sample lies: pixel (px, py) from the top left of the picture is
// sample node (x, y) from the south-west. A rotated grid's picture is north-up in its
// bounding box (NorthUpPicture).
struct PictureFrame {
  bool rotated = false;
  int width = 0;   // of the sample
  int height = 0;
  double left = 0.0, top = 0.0, step = 1.0;  // the picture's corner and pixel, for rotation
  // The cosine and sine of the rotation, and the distance in grid units between neighbouring
  // sample nodes along a row and along a column.
  double c = 1.0, s = 0.0, su = 1.0, sv = 1.0;
};

// Finds the box around a rotated grid, measured from its first node. Three by three nodes one unit
// apart, turned by 90 degrees, reach from -2 to 0 across and from 0 to 2 up, so left is -2 and top
// is 2. An unrotated grid needs only its width and height, and the other fields keep their
// defaults.
PictureFrame FrameOf(const GridSample& sample) {
  PictureFrame f;
  const GridGeometry& g = sample.geometry;
  f.width = static_cast<int>(sample.width);
  f.height = static_cast<int>(sample.height);
  f.rotated = g.rotation != 0.0 && f.width > 0 && f.height > 0;
  if (!f.rotated) {
    return f;
  }
  f.su = static_cast<double>(sample.columnStep) * g.dx;
  f.sv = static_cast<double>(sample.rowStep) * g.dy;
  f.c = std::cos(g.rotation * kRadiansPerDegree);
  f.s = std::sin(g.rotation * kRadiansPerDegree);
  const double uLast = (f.width - 1) * f.su;
  const double vLast = (f.height - 1) * f.sv;
  double right = 0.0, bottom = 0.0;
  f.left = 0.0;
  f.top = 0.0;
  // The fourth corner is the first node at (0, 0), which the starting zeros already cover.
  for (const auto& [u, v] : {std::pair{uLast, 0.0}, std::pair{0.0, vLast}, std::pair{uLast, vLast}}) {
    f.left = std::min(f.left, u * f.c - v * f.s);
    right = std::max(right, u * f.c - v * f.s);
    bottom = std::min(bottom, u * f.s + v * f.c);
    f.top = std::max(f.top, u * f.s + v * f.c);
  }
  // One output pixel for the finer of the two steps, the whole at most the sample's side
  // twice over each way.
  const double largest = 2.0 * std::max(f.width, f.height);
  // The limit matters when the steps differ much. With 1000 by 1000 nodes, steps of 1 and 100 and
  // a turn of 90 degrees, the box is 99900 wide; a pixel of 1 would make a huge picture, so the
  // step becomes 99900 / 2000 = 49.95.
  f.step = std::max({std::min(f.su, f.sv), (right - f.left) / largest, (f.top - bottom) / largest});
  return f;
}

// Corner nodes lie on pixel centres, so a box of n steps needs n + 1 pixels. The corners must be
// turned exactly as in FrameOf, or the far edges would be cut.
QSize PictureSize(const PictureFrame& f) {
  if (!f.rotated) {
    return {f.width, f.height};
  }
  double right = 0.0, bottom = 0.0;
  const double uLast = (f.width - 1) * f.su;
  const double vLast = (f.height - 1) * f.sv;
  for (const auto& [u, v] : {std::pair{0.0, 0.0}, std::pair{uLast, 0.0}, std::pair{0.0, vLast}, std::pair{uLast, vLast}}) {
    right = std::max(right, u * f.c - v * f.s);
    bottom = std::min(bottom, u * f.s + v * f.c);
  }
  return {static_cast<int>(std::floor((right - f.left) / f.step)) + 1,
          static_cast<int>(std::floor((f.top - bottom) / f.step)) + 1};
}

// The sample node pictured at pixel (px, py) (pixel centres at whole numbers); none
// outside the grid.
std::optional<QPoint> NodeAtPixel(const PictureFrame& f, double px, double py) {
  long x = 0;
  long y = 0;
  if (!f.rotated) {
    x = std::lround(std::floor(px + 0.5));
    y = f.height - 1 - std::lround(std::floor(py + 0.5));
  } else {
    // From the pixel to an offset from the first node, then turned back by the rotation onto the
    // grid's own axes. For three by three nodes turned by 45 degrees, the top left pixel comes out
    // at x = 1, y = 3, which is outside, so that corner of the box shows no node.
    const double wx = f.left + px * f.step;
    const double wy = f.top - py * f.step;
    x = std::lround((wx * f.c + wy * f.s) / f.su);
    y = std::lround((-wx * f.s + wy * f.c) / f.sv);
  }
  if (x < 0 || y < 0 || x >= f.width || y >= f.height) {
    return std::nullopt;
  }
  return QPoint(static_cast<int>(x), static_cast<int>(y));
}


}  // namespace

// Walks the pixels of the upright picture and looks up the node behind each, which leaves no holes
// as moving nodes forward would. Colours are copied and not blended, so blanks keep sharp edges.
// Pixels outside the grid stay transparent.
QImage NorthUpPicture(const QImage& picture, const GridSample& sample) {
  const PictureFrame f = FrameOf(sample);
  if (!f.rotated || picture.isNull()) {
    return picture;
  }
  const QSize size = PictureSize(f);
  QImage upright(size, QImage::Format_ARGB32);
  upright.fill(Qt::transparent);
  for (int py = 0; py < size.height(); ++py) {
    auto* line = reinterpret_cast<QRgb*>(upright.scanLine(py));
    for (int px = 0; px < size.width(); ++px) {
      if (const std::optional<QPoint> node = NodeAtPixel(f, px, py)) {
        // The shaded picture has the north on top, so the node's row is flipped back.
        line[px] = picture.pixel(node->x(), picture.height() - 1 - node->y());
      }
    }
  }
  return upright;
}


// Builds the same frame as NorthUpPicture, so the node returned is the one drawn at that pixel.
// Pixel centres are whole numbers here, whereas MapCoordinates puts them at halves.
std::optional<QPoint> SampleNodeAtPixel(const GridSample& sample, double px, double py) {
  return NodeAtPixel(FrameOf(sample), px, py);
}

namespace {

// Looks for "deg" anywhere in the unit, in lower case only.
bool InDegrees(const GridGeometry& g) {
  return g.xyUnit.find("deg") != std::string::npos;
}

// Metres of ground in one unit of x, at latitude for degrees; none for a unit not known.
std::optional<double> MetresPerUnit(const MapPicture& map, double latitude) {
  if (map.geographic) {
    // A degree of x shrinks with latitude: at 60 degrees it is half its length at the equator. The
    // limit of 89 keeps the result above zero at the poles.
    return 111319.49 * std::cos(std::clamp(latitude, -89.0, 89.0) * kRadiansPerDegree);
  }
  // Case and outer spaces do not matter. The short names are compared whole, because a test for a
  // leading "m" would also take "mile" for metres.
  const QString unit = map.xyUnit.trimmed().toLower();
  // A grid that names no unit gets no scale bar: its x and y may be anything.
  if (unit == QStringLiteral("m") || unit.startsWith(QStringLiteral("metre")) ||
      unit.startsWith(QStringLiteral("meter"))) {
    return 1.0;
  }
  if (unit == QStringLiteral("km") || unit.startsWith(QStringLiteral("kilomet"))) {
    return 1000.0;
  }
  if (unit == QStringLiteral("ft") || unit.startsWith(QStringLiteral("foot")) || unit.startsWith(QStringLiteral("feet"))) {
    return 0.3048;
  }
  return std::nullopt;
}

QString EndLabel(const MapPicture& map, double value) {
  return NumberText(value, map.separator) + (map.unit.isEmpty() ? QString() : QLatin1Char(' ') + map.unit);
}

QString CoordinateText(const MapPicture& map, double value) {
  return NumberText(value, map.separator) + (map.geographic ? QStringLiteral("\u00b0") : QString());
}

}  // namespace

// left and top of the map are the coordinates of the centre of its top left pixel, not of that
// pixel's outer edge; MapCoordinates and MapPosition rely on this. The same scale colours the
// picture here and the bar in PaintMap, so the two agree.
MapPicture MapOfSample(const QString& title, const GridSample& sample, const ColourScale& scale,
                       const QString& unit, char decimalSeparator) {
  MapPicture map;
  map.title = title;
  map.scale = scale;
  map.unit = unit;
  map.separator = decimalSeparator;
  map.hasBlanks = sample.blanks > 0;
  map.picture = NorthUpPicture(ShadedPicture(sample, scale), sample);
  const GridGeometry& g = sample.geometry;
  map.geographic = InDegrees(g);
  map.xyUnit = QString::fromStdString(g.xyUnit);
  const PictureFrame f = FrameOf(sample);
  if (f.rotated) {
    // The frame's corner is measured from the first node, so the grid's origin is added here. Its
    // pixels are square, so one step serves both ways.
    map.left = g.xmin + f.left;
    map.top = g.ymin + f.top;
    map.xStep = f.step;
    map.yStep = f.step;
  } else {
    map.left = g.xmin;
    map.xStep = static_cast<double>(sample.columnStep) * g.dx;
    map.yStep = static_cast<double>(sample.rowStep) * g.dy;
    // The height is unsigned, so without the test an empty sample would wrap round to a huge row
    // number. With 101 rows 10 apart from ymin = 0, top is 1000.
    map.top = g.ymin + (sample.height > 0 ? sample.height - 1 : 0) * map.yStep;
  }
  const double across = map.picture.width() * map.xStep;
  const double up = map.picture.height() * map.yStep;
  // A very long or narrow grid is drawn stretched beyond 20 to 1 rather than as a line too thin to
  // read.
  map.aspect = across > 0.0 && up > 0.0 ? std::clamp(across / up, 0.05, 20.0) : 1.0;
  return map;
}

// Positions run from the picture's outer corner, so (0.5, 0.5) is the centre of the first pixel
// and gives left and top themselves. y falls as the position goes down.
QPointF MapCoordinates(const MapPicture& map, QPointF position) {
  return {map.left + (position.x() - 0.5) * map.xStep, map.top - (position.y() - 0.5) * map.yStep};
}

// The exact inverse of MapCoordinates; PaintMap uses both, so a change to one needs the same in
// the other.
QPointF MapPosition(const MapPicture& map, QPointF coordinates) {
  return {(coordinates.x() - map.left) / map.xStep + 0.5, (map.top - coordinates.y()) / map.yStep + 0.5};
}

// The largest of 1, 2 or 5 times a power of ten that is not above metres: 3700 gives 2000,
// labelled 2 km. Lengths that are zero, negative or not finite give an empty result.
ScaleBarLength RoundScaleLength(double metres, char decimalSeparator) {
  if (!(metres > 0.0) || !std::isfinite(metres)) {
    return {};
  }
  const double power = std::pow(10.0, std::floor(std::log10(metres)));
  double length = power;
  for (const double factor : {1.0, 2.0, 5.0}) {
    if (factor * power <= metres) {
      length = factor * power;
    }
  }
  const bool kilometres = length >= 1000.0;
  return {length, NumberText(kilometres ? length / 1000.0 : length, decimalSeparator) +
                      (kilometres ? QStringLiteral(" km") : QStringLiteral(" m"))};
}

// Takes the widths of the labels and the bar from the area first and leaves the rest to the
// picture. When nothing is left only the title is placed, and PaintMap stops after drawing it.
// metrics must be those of the font painted with, or labels will not fit.
MapLayout LayOutMap(const MapPicture& map, const QRect& area, const QFontMetrics& metrics,
                    int readOutRows) {
  MapLayout layout;
  const int line = metrics.height();
  layout.title = QRect(area.left(), area.top(), area.width(), line);
  if (map.Empty()) {
    return layout;
  }
  int labels = std::max(metrics.horizontalAdvance(EndLabel(map, map.scale.low)),
                        metrics.horizontalAdvance(EndLabel(map, map.scale.high)));
  labels = std::max(labels, metrics.horizontalAdvance(QStringLiteral("blank")));
  const double bottom = map.top - (map.picture.height() - 1) * map.yStep;
  const int yLabels = std::max(metrics.horizontalAdvance(CoordinateText(map, map.top)),
                               metrics.horizontalAdvance(CoordinateText(map, bottom)));
  const int left = area.left() + yLabels + kTickLength + 2;
  const int right = area.right() - kGap - kBarWidth - kGap - kTickLength - labels;
  const int top = layout.title.bottom() + kGap;
  // Below the picture stay the ticks, one line of x labels and the rows the caller keeps for its
  // read-out.
  const int under = area.bottom() - kTickLength - line - readOutRows * (line + kGap);
  const QRect room(QPoint(left, top), QPoint(right, under));
  if (room.width() <= 0 || room.height() <= 0) {
    return layout;
  }
  // Fits the width first, then the height if that is too much. Room of 800 by 400 with an aspect
  // of 1.5 would need 533 lines, so the picture becomes 600 by 400.
  QSize size(room.width(), static_cast<int>(room.width() / map.aspect));
  if (size.height() > room.height()) {
    size = QSize(std::max(1, static_cast<int>(room.height() * map.aspect)), room.height());
  }
  layout.picture = QRect(room.topLeft(), size);
  // One line of space and one for the blank box, so the bar and the box together end level with
  // the picture.
  const int blankRows = map.hasBlanks ? 2 * line : 0;
  layout.bar = QRect(layout.picture.right() + kGap, layout.picture.top(), kBarWidth,
                     std::max(1, layout.picture.height() - blankRows));
  if (map.hasBlanks) {
    layout.blank = QRect(layout.bar.left(), layout.bar.bottom() + line, kBarWidth, line);
  }
  layout.labelsLeft = layout.bar.right() + kGap + kTickLength;
  return layout;
}

// source is the part of the picture to show, in its pixels. Axes and scale bar are worked out from
// that part, so they stay right when it is zoomed, while the colour bar keeps the whole map's
// limits.
void PaintMap(QPainter& painter, const MapPicture& map, const MapLayout& layout,
              const QRectF& source, const MapInk& ink) {
  const QFontMetrics metrics(painter.font());
  const int line = metrics.height();
  painter.setPen(ink.text);
  painter.drawText(layout.title, Qt::AlignLeft | Qt::AlignVCenter, map.title);
  const QRect place = layout.picture;
  if (map.Empty() || place.isEmpty() || source.isEmpty()) {
    return;
  }
  painter.save();
  // Smooth only when shrinking: enlarged nodes stay plain blocks of their own colour.
  painter.setRenderHint(QPainter::SmoothPixmapTransform,
                        place.width() < source.width() || place.height() < source.height());
  painter.drawImage(QRectF(place), map.picture, source);
  painter.restore();
  painter.setPen(ink.frame);
  painter.drawRect(place.adjusted(0, 0, -1, -1));

  // Axes along the bottom and the left, in the coordinates of the part shown.
  painter.setPen(ink.text);
  const QPointF topLeft = MapCoordinates(map, source.topLeft());
  const QPointF bottomRight = MapCoordinates(map, source.bottomRight());
  const auto screenX = [&](double x) {
    return place.left() + (MapPosition(map, {x, 0.0}).x() - source.left()) / source.width() * place.width();
  };
  const auto screenY = [&](double y) {
    return place.top() + (MapPosition(map, {0.0, y}).y() - source.top()) / source.height() * place.height();
  };
  const int xLabel = std::max(metrics.horizontalAdvance(CoordinateText(map, topLeft.x())),
                              metrics.horizontalAdvance(CoordinateText(map, bottomRight.x())));
  // Low enough that the first label always passes the test below.
  int lastRight = std::numeric_limits<int>::min();
  for (const double x : TickValues(topLeft.x(), bottomRight.x(), std::max(2, place.width() / (xLabel + 3 * kGap)))) {
    const int sx = static_cast<int>(std::lround(screenX(x)));
    painter.drawLine(sx, place.bottom() + 1, sx, place.bottom() + kTickLength);
    const QString text = CoordinateText(map, x);
    const int width = metrics.horizontalAdvance(text);
    // A label that would touch the one before it is left out, but its tick is still drawn.
    if (sx - width / 2 > lastRight + kGap) {
      painter.drawText(QRect(sx - width / 2, place.bottom() + kTickLength, width, line),
                       Qt::AlignCenter, text);
      lastRight = sx + width / 2;
    }
  }
  for (const double y : TickValues(bottomRight.y(), topLeft.y(), std::max(2, place.height() / (3 * line)))) {
    const int sy = static_cast<int>(std::lround(screenY(y)));
    painter.drawLine(place.left() - kTickLength, sy, place.left() - 1, sy);
    const QString text = CoordinateText(map, y);
    const int width = metrics.horizontalAdvance(text);
    painter.drawText(QRect(place.left() - kTickLength - 2 - width, sy - line / 2, width, line),
                     Qt::AlignRight | Qt::AlignVCenter, text);
  }

  // The scale bar at the picture's lower left, measured at its middle latitude.
  const double unitsPerPixel = source.width() * map.xStep / place.width();
  if (const std::optional<double> metresPerUnit = MetresPerUnit(map, (topLeft.y() + bottomRight.y()) / 2.0);
      metresPerUnit && unitsPerPixel > 0.0 && place.width() > 80) {
    const double metresPerPixel = unitsPerPixel * *metresPerUnit;
    // Aims at a quarter of the picture's width. At 800 pixels and 10 m a pixel that is 2000 m, so
    // the bar is 2 km long and 200 pixels wide.
    const ScaleBarLength length = RoundScaleLength(place.width() / 4.0 * metresPerPixel, map.separator);
    const int pixels = static_cast<int>(std::lround(length.metres / metresPerPixel));
    if (pixels > 4) {
      const int labelWidth = metrics.horizontalAdvance(length.label);
      const QRect box(place.left() + kGap, place.bottom() - kGap - line - 8,
                      std::max(pixels, labelWidth) + 2 * kGap, line + 8);
      painter.fillRect(box, QColor(255, 255, 255, 200));
      const int y = box.bottom() - 4;
      painter.setPen(QPen(Qt::black, 2));
      painter.drawLine(box.left() + kGap, y, box.left() + kGap + pixels, y);
      painter.setPen(QPen(Qt::black, 1));
      painter.drawLine(box.left() + kGap, y - 3, box.left() + kGap, y + 1);
      painter.drawLine(box.left() + kGap + pixels, y - 3, box.left() + kGap + pixels, y + 1);
      painter.drawText(QRect(box.left() + kGap, box.top() + 1, box.width() - 2 * kGap, line),
                       Qt::AlignLeft | Qt::AlignVCenter, length.label);
      painter.setPen(ink.text);
    }
  }

  // The colour bar: the lowest value at the bottom, the highest at the top, with ticks.
  const ColourScale& scale = map.scale;
  const double low = scale.low;
  const double high = scale.high;
  const QRect bar = layout.bar;
  const auto valueAt = [&](int y) {
    return bar.height() > 1 ? high - (high - low) * y / (bar.height() - 1) : (low + high) / 2;
  };
  for (int y = 0; y < bar.height(); ++y) {
    painter.setPen(QColor::fromRgb(ScaleColour(valueAt(y), scale)));
    painter.drawLine(bar.left(), bar.top() + y, bar.right(), bar.top() + y);
  }
  painter.setPen(ink.text);
  const int textLeft = layout.labelsLeft;
  // Labels may run to the edge of the device, past the area the layout was given.
  const int textWidth = std::max(1, painter.device()->width() - textLeft);
  painter.drawText(QRect(textLeft, bar.top(), textWidth, line), Qt::AlignLeft | Qt::AlignTop,
                   EndLabel(map, high));
  if (bar.height() >= 2 * line) {  // a bar too short for both ends names its top only
    painter.drawText(QRect(textLeft, bar.bottom() - line, textWidth, line), Qt::AlignLeft | Qt::AlignBottom,
                     EndLabel(map, low));
  }
  if (high > low) {
    for (const double tick : TickValues(low, high, std::max(2, bar.height() / (2 * line)))) {
      // Turns valueAt round: for 0 to 100 on a bar of 201 lines, the tick 25 lies 150 lines below
      // the top.
      const int y = bar.top() + static_cast<int>(std::lround((high - tick) / (high - low) * (bar.height() - 1)));
      painter.drawLine(bar.right() + 1, y, bar.right() + kTickLength, y);
      // Labels between the ends' own, where they do not cover them.
      if (y - line / 2 > bar.top() + line && y + line / 2 < bar.bottom() - line) {
        painter.drawText(QRect(textLeft, y - line / 2, textWidth, line), Qt::AlignLeft | Qt::AlignVCenter,
                         NumberText(tick, map.separator));
      }
    }
  }
  if (!layout.blank.isEmpty()) {
    painter.fillRect(layout.blank, QColor::fromRgb(kBlankColour));
    painter.drawText(QRect(textLeft, layout.blank.top(), textWidth, line), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("blank"));
  }
}

// An empty source means the whole picture. The painter and the layout must share one font, and the
// painter ends before the image is returned because it still draws on it until then.
QImage RenderMap(const MapPicture& map, QSize size, const QRectF& source, const QFont& font) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setFont(font);
  const QRect area = QRect(QPoint(0, 0), size).adjusted(kGap, kGap, -kGap, -kGap);
  PaintMap(painter, map, LayOutMap(map, area, QFontMetrics(font), 0),
           source.isEmpty() ? map.Whole() : source, MapInk{});
  painter.end();
  return image;
}

}  // namespace palvick
