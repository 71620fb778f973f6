#include "airyroot/window/GridPicture.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "gridimport/GridDescription.h"

namespace palvick {

namespace {

// A colour at share t of the ramp. Stops have to rise strictly in t from 0 to 1, since RampColour
// divides by the gap between neighbours; ValueColour also takes the third and fourth by index, as
// the end of the sea and the foot of the land.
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

// The clamp matters for lit slopes, whose brightness goes above 1 and could push a channel past
// 255.
int Channel(double value) { return std::clamp(static_cast<int>(std::lround(value)), 0, 255); }

}  // namespace

QRgb RampColour(double t) {
  // NaN is caught first because clamp would pass it through; it takes the lowest colour.
  t = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
  std::size_t i = 1;
  // Finds the pair of stops around t, ending at the last pair. For t = 0.3, i stops at 2, between
  // 0.20 and 0.40, so f is 0.5 and the colour is (69, 157, 177).
  while (i + 1 < kRamp.size() && t > kRamp[i].t) {
    ++i;
  }
  const RampStop& a = kRamp[i - 1];
  const RampStop& b = kRamp[i];
  const double f = (t - a.t) / (b.t - a.t);
  return qRgb(Channel(a.r + (b.r - a.r) * f), Channel(a.g + (b.g - a.g) * f),
              Channel(a.b + (b.b - a.b) * f));
}

QImage ShadedPicture(const GridSample& sample, double low, double high) {
  const int width = static_cast<int>(sample.width);
  const int height = static_cast<int>(sample.height);
  QImage picture(width, height, QImage::Format_ARGB32);
  picture.fill(Qt::transparent);
  if (width == 0 || height == 0) {
    return picture;
  }
  const double span = high - low;
  const double scale = span > 0.0 ? kRelief * std::max(width, height) / span : 0.0;
  // The value at (x, y) of the sample, or the one at (cx, cy) where that is missing or
  // outside, so that slopes stop at blanks and edges.
  const auto value = [&](int x, int y, int cx, int cy) {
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
        continue;
      }
      const double t = span > 0.0 ? (z - low) / span : 0.5;
      const double east = (value(x + 1, y, x, y) - value(x - 1, y, x, y)) * 0.5 * scale;
      const double north = (value(x, y + 1, x, y) - value(x, y - 1, x, y)) * 0.5 * scale;
      // The surface normal (-east, -north, 1) against the sun, 1 where the ground is flat.
      const double shade =
          (-east * lx - north * ly + lz) / std::sqrt(east * east + north * north + 1.0) / lz;
      const double brightness = kAmbient + (1.0 - kAmbient) * std::max(shade, 0.0);
      const QRgb colour = RampColour(t);
      line[x] = qRgb(Channel(qRed(colour) * brightness), Channel(qGreen(colour) * brightness),
                     Channel(qBlue(colour) * brightness));
    }
  }
  return picture;
}

QImage NorthUpPicture(const QImage& picture, const GridSample& sample) {
  const GridGeometry& g = sample.geometry;
  if (g.rotation == 0.0 || picture.isNull()) {
    return picture;
  }
  // Sample pixel (x, y) lies at u = x * su, v = y * sv along the grid's own axes from the
  // origin node; rotated, at (u c - v s, u s + v c).
  const double su = static_cast<double>(sample.columnStep) * g.dx;
  const double sv = static_cast<double>(sample.rowStep) * g.dy;
  const double c = std::cos(g.rotation * kRadiansPerDegree);
  const double s = std::sin(g.rotation * kRadiansPerDegree);
  const double uLast = (picture.width() - 1) * su;
  const double vLast = (picture.height() - 1) * sv;
  double left = 0.0, right = 0.0, bottom = 0.0, top = 0.0;
  for (const auto& [u, v] : {std::pair{uLast, 0.0}, std::pair{0.0, vLast}, std::pair{uLast, vLast}}) {
    left = std::min(left, u * c - v * s);
    right = std::max(right, u * c - v * s);
    bottom = std::min(bottom, u * s + v * c);
    top = std::max(top, u * s + v * c);
  }
  // One output pixel for the finer of the two steps, the whole at most the sample's side
  // twice over each way.
  double step = std::min(su, sv);
  const double largest = 2.0 * std::max(picture.width(), picture.height());
  step = std::max({step, (right - left) / largest, (top - bottom) / largest});
  const int width = static_cast<int>(std::floor((right - left) / step)) + 1;
  const int height = static_cast<int>(std::floor((top - bottom) / step)) + 1;
  QImage upright(width, height, QImage::Format_ARGB32);
  upright.fill(Qt::transparent);
  for (int py = 0; py < height; ++py) {
    const double wy = top - py * step;
    auto* line = reinterpret_cast<QRgb*>(upright.scanLine(py));
    for (int px = 0; px < width; ++px) {
      const double wx = left + px * step;
      const long x = std::lround((wx * c + wy * s) / su);
      const long y = std::lround((-wx * s + wy * c) / sv);
      if (x >= 0 && y >= 0 && x < picture.width() && y < picture.height()) {
        line[px] = picture.pixel(static_cast<int>(x), picture.height() - 1 - static_cast<int>(y));
      }
    }
  }
  return upright;
}

QString NumberText(double value, char decimalSeparator) {
  QString text;
  const double magnitude = std::abs(value);
  // These go to the 'g' form, which may use an exponent; in the fixed form below, 0.000001 would
  // come out as 0.
  if (!std::isfinite(value) || magnitude >= 1e9 || (magnitude != 0.0 && magnitude < 1e-4)) {
    text = QString::number(value, 'g', 6);
  } else {
    // Six significant digits, trailing zeros dropped.
    const int integerDigits = magnitude >= 1.0 ? static_cast<int>(std::log10(magnitude)) + 1 : 1;
    // 1234.5 has 4 integer digits and so gets 2 decimals: 1234.50, then 1234.5 once the zero is
    // dropped.
    text = QString::number(value, 'f', std::max(0, 6 - integerDigits));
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
  return text.replace(QLatin1Char('.'), QLatin1Char(decimalSeparator));
}

TGridView::TGridView(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TGridView::Show(const QString& title, const GridSample& sample, const QString& unit,
                     char decimalSeparator) {
  title_ = title;
  text_.clear();
  const double low = sample.heights.Empty() ? 0.0 : sample.heights.low;
  const double high = sample.heights.Empty() ? 0.0 : sample.heights.high;
  picture_ = NorthUpPicture(ShadedPicture(sample, low, high), sample);
  const GridGeometry& g = sample.geometry;
  double across = g.ncol * g.dx;
  double up = g.nrow * g.dy;
  if (g.rotation != 0.0) {
    const GridExtent extent = ExtentOf(g);
    across = extent.xmax - extent.xmin;
    up = extent.ymax - extent.ymin;
  }
  aspect_ = across > 0.0 && up > 0.0 ? std::clamp(across / up, 0.05, 20.0) : 1.0;
  const QString suffix = unit.isEmpty() ? QString() : QLatin1Char(' ') + unit;
  lowText_ = sample.heights.Empty() ? QString() : NumberText(low, decimalSeparator) + suffix;
  highText_ = sample.heights.Empty() ? QString() : NumberText(high, decimalSeparator) + suffix;
  update();
}

void TGridView::ShowText(const QString& text) {
  title_.clear();
  text_ = text;
  picture_ = QImage();
  lowText_.clear();
  highText_.clear();
  update();
}

QSize TGridView::sizeHint() const { return {360, 240}; }

QSize TGridView::minimumSizeHint() const {
  const QFontMetrics metrics(font());
  return {kBarWidth + kGap + metrics.horizontalAdvance(QStringLiteral("-000000 m")) + 60,
          3 * metrics.height() + 40};
}

QRect TGridView::PictureRect() const {
  const QFontMetrics metrics(font());
  const int labels = std::max(metrics.horizontalAdvance(lowText_),
                              metrics.horizontalAdvance(highText_));
  const QRect room(0, metrics.height() + kGap, width() - kBarWidth - 2 * kGap - labels,
                   height() - metrics.height() - kGap);
  if (room.width() <= 0 || room.height() <= 0) {
    return {};
  }
  QSize size(room.width(), static_cast<int>(room.width() / aspect_));
  if (size.height() > room.height()) {
    size = QSize(static_cast<int>(room.height() * aspect_), room.height());
  }
  return {room.topLeft(), size};
}

void TGridView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const QFontMetrics metrics(font());
  if (picture_.isNull()) {
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, text_);
    return;
  }
  painter.drawText(QRect(0, 0, width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   title_);
  const QRect place = PictureRect();
  if (place.isEmpty()) {
    return;
  }
  painter.setRenderHint(QPainter::SmoothPixmapTransform,
                        place.width() < picture_.width() || place.height() < picture_.height());
  painter.drawImage(place, picture_);
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawRect(place.adjusted(0, 0, -1, -1));

  // The colour bar: the ramp from the lowest value at the bottom to the highest at the top.
  const QRect bar(place.right() + kGap, place.top(), kBarWidth, place.height());
  for (int y = 0; y < bar.height(); ++y) {
    const double t = bar.height() > 1 ? 1.0 - static_cast<double>(y) / (bar.height() - 1) : 0.5;
    painter.setPen(QColor::fromRgb(RampColour(t)));
    painter.drawLine(bar.left(), bar.top() + y, bar.right(), bar.top() + y);
  }
  painter.setPen(palette().color(QPalette::WindowText));
  const int textLeft = bar.right() + kGap;
  painter.drawText(QRect(textLeft, bar.top(), width() - textLeft, metrics.height()),
                   Qt::AlignLeft | Qt::AlignTop, highText_);
  painter.drawText(
      QRect(textLeft, bar.bottom() - metrics.height(), width() - textLeft, metrics.height()),
      Qt::AlignLeft | Qt::AlignBottom, lowText_);
}

}  // namespace palvick
