#include "window/GridPicture.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "formats/GridDescription.h"

namespace palvick {

namespace {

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

int Channel(double value) { return std::clamp(static_cast<int>(std::lround(value)), 0, 255); }

}  // namespace

QRgb RampColour(double t) {
  t = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
  std::size_t i = 1;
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
  if (!(high > low)) {
    return RampColour(0.5);
  }
  if (low < 0.0 && high > 0.0) {
    // The sea's blues up to 0 m, then the land's greens, browns and snow.
    const double seaTop = kRamp[2].t;
    const double landFoot = kRamp[3].t;
    if (value <= 0.0) {
      return RampColour(std::clamp((value - low) / -low, 0.0, 1.0) * seaTop);
    }
    return RampColour(landFoot + std::clamp(value / high, 0.0, 1.0) * (1.0 - landFoot));
  }
  return RampColour((value - low) / (high - low));
}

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
  for (double k = std::ceil(low / step); k * step <= high; k += 1.0) {
    ticks.push_back(k * step == 0.0 ? 0.0 : k * step);
  }
  return ticks;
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
        line[x] = kBlankColour;
        continue;
      }
      const double east = (value(x + 1, y, x, y) - value(x - 1, y, x, y)) * 0.5 * scale;
      const double north = (value(x, y + 1, x, y) - value(x, y - 1, x, y)) * 0.5 * scale;
      // The surface normal (-east, -north, 1) against the sun, 1 where the ground is flat.
      const double shade =
          (-east * lx - north * ly + lz) / std::sqrt(east * east + north * north + 1.0) / lz;
      const double brightness = kAmbient + (1.0 - kAmbient) * std::max(shade, 0.0);
      const QRgb colour = ValueColour(z, low, high);
      line[x] = qRgb(Channel(qRed(colour) * brightness), Channel(qGreen(colour) * brightness),
                     Channel(qBlue(colour) * brightness));
    }
  }
  return picture;
}

QString NumberText(double value, char decimalSeparator) {
  QString text;
  const double magnitude = std::abs(value);
  if (!std::isfinite(value) || magnitude >= 1e9 || (magnitude != 0.0 && magnitude < 1e-4)) {
    text = QString::number(value, 'g', 6);
  } else {
    // Six significant digits, trailing zeros dropped.
    const int integerDigits = magnitude >= 1.0 ? static_cast<int>(std::log10(magnitude)) + 1 : 1;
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

namespace {

// How the picture of a sample lies: pixel (px, py) from the top left of the picture is
// sample node (x, y) from the south-west. A rotated grid's picture is north-up in its
// bounding box (NorthUpPicture).
struct PictureFrame {
  bool rotated = false;
  int width = 0;   // of the sample
  int height = 0;
  double left = 0.0, top = 0.0, step = 1.0;  // the picture's corner and pixel, for rotation
  double c = 1.0, s = 0.0, su = 1.0, sv = 1.0;
};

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
  for (const auto& [u, v] : {std::pair{uLast, 0.0}, std::pair{0.0, vLast}, std::pair{uLast, vLast}}) {
    f.left = std::min(f.left, u * f.c - v * f.s);
    right = std::max(right, u * f.c - v * f.s);
    bottom = std::min(bottom, u * f.s + v * f.c);
    f.top = std::max(f.top, u * f.s + v * f.c);
  }
  // One output pixel for the finer of the two steps, the whole at most the sample's side
  // twice over each way.
  const double largest = 2.0 * std::max(f.width, f.height);
  f.step = std::max({std::min(f.su, f.sv), (right - f.left) / largest, (f.top - bottom) / largest});
  return f;
}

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

constexpr double kMaxZoom = 64.0;
constexpr int kTickLength = 4;

}  // namespace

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
        line[px] = picture.pixel(node->x(), picture.height() - 1 - node->y());
      }
    }
  }
  return upright;
}

TGridView::TGridView(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setMouseTracking(true);
}

QString TGridView::Number(double value) const { return NumberText(value, separator_); }

void TGridView::ResetView() {
  zoom_ = 1.0;
  centre_ = {0.5, 0.5};
  readOut_.clear();
  dragFrom_.reset();
}

void TGridView::Show(const QString& title, const GridSample& sample, const QString& unit,
                     char decimalSeparator) {
  title_ = title;
  text_.clear();
  unit_ = unit;
  separator_ = decimalSeparator;
  low_ = sample.heights.Empty() ? 0.0 : sample.heights.low;
  high_ = sample.heights.Empty() ? 0.0 : sample.heights.high;
  hasBlanks_ = sample.blanks > 0;
  picture_ = NorthUpPicture(ShadedPicture(sample, low_, high_), sample);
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
  lowText_ = sample.heights.Empty() ? QString() : Number(low_) + suffix;
  highText_ = sample.heights.Empty() ? QString() : Number(high_) + suffix;
  sample_ = sample;
  stations_.clear();
  stationPixels_.clear();
  ResetView();
  update();
}

void TGridView::ShowStations(const QString& title, const std::vector<Station>& stations,
                             const ValueRange& heights, const QString& unit,
                             char decimalSeparator) {
  title_ = title;
  text_.clear();
  unit_ = unit;
  separator_ = decimalSeparator;
  sample_.reset();
  hasBlanks_ = false;
  low_ = heights.Empty() ? 0.0 : heights.low;
  high_ = heights.Empty() ? 0.0 : heights.high;
  ValueRange lon;
  ValueRange lat;
  for (const Station& station : stations) {
    if (std::isfinite(station.lon) && std::isfinite(station.lat)) {
      lon.Add(station.lon);
      lat.Add(station.lat);
    }
  }
  const double across = lon.Empty() ? 1.0 : std::max(lon.high - lon.low, 1e-9);
  const double up = lat.Empty() ? 1.0 : std::max(lat.high - lat.low, 1e-9);
  aspect_ = std::clamp(across / up, 0.05, 20.0);
  // A picture of its own resolution, the dots a few pixels wide at any zoom of the view.
  constexpr int kSide = 800;
  constexpr int kMargin = 4;
  const QSize size = aspect_ >= 1.0 ? QSize(kSide, std::max(1, static_cast<int>(kSide / aspect_)))
                                    : QSize(std::max(1, static_cast<int>(kSide * aspect_)), kSide);
  picture_ = QImage(size + QSize(2 * kMargin, 2 * kMargin), QImage::Format_ARGB32);
  picture_.fill(Qt::transparent);
  stations_ = stations;
  stationPixels_.clear();
  QPainter painter(&picture_);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 0.6));
  for (const Station& station : stations) {
    const QPointF at(kMargin + (lon.Empty() ? 0.5 : (station.lon - lon.low) / across) * (size.width() - 1),
                     kMargin + (lat.Empty() ? 0.5 : (lat.high - station.lat) / up) * (size.height() - 1));
    stationPixels_.push_back(at);
    painter.setBrush(QColor::fromRgb(ValueColour(station.h, low_, high_)));
    painter.drawEllipse(at, 3.0, 3.0);
  }
  painter.end();
  const QString suffix = unit.isEmpty() ? QString() : QLatin1Char(' ') + unit;
  lowText_ = heights.Empty() ? QString() : Number(low_) + suffix;
  highText_ = heights.Empty() ? QString() : Number(high_) + suffix;
  ResetView();
  update();
}

void TGridView::ShowText(const QString& text) {
  title_.clear();
  text_ = text;
  picture_ = QImage();
  lowText_.clear();
  highText_.clear();
  sample_.reset();
  stations_.clear();
  stationPixels_.clear();
  ResetView();
  update();
}

void TGridView::SetCompanion(const TGridView* companion, const QString& name) {
  companion_ = companion;
  companionName_ = name;
}

QSize TGridView::sizeHint() const { return {360, 240}; }

QSize TGridView::minimumSizeHint() const {
  const QFontMetrics metrics(font());
  return {kBarWidth + kGap + metrics.horizontalAdvance(QStringLiteral("-000000 m")) + 60,
          5 * metrics.height() + 40};
}

QRect TGridView::PictureRect() const {
  const QFontMetrics metrics(font());
  int labels = std::max(metrics.horizontalAdvance(lowText_), metrics.horizontalAdvance(highText_));
  labels = std::max(labels, metrics.horizontalAdvance(QStringLiteral("blank")));
  // Room for the title above and the read-out under the picture.
  const QRect room(0, metrics.height() + kGap,
                   width() - kBarWidth - 2 * kGap - kTickLength - labels,
                   height() - 2 * (metrics.height() + kGap));
  if (room.width() <= 0 || room.height() <= 0) {
    return {};
  }
  QSize size(room.width(), static_cast<int>(room.width() / aspect_));
  if (size.height() > room.height()) {
    size = QSize(static_cast<int>(room.height() * aspect_), room.height());
  }
  return {room.topLeft(), size};
}

QRectF TGridView::SourceRect() const {
  const double w = picture_.width() / zoom_;
  const double h = picture_.height() / zoom_;
  return {centre_.x() * picture_.width() - w / 2.0, centre_.y() * picture_.height() - h / 2.0, w, h};
}

std::optional<QPointF> TGridView::PixelAt(QPoint position) const {
  const QRect place = PictureRect();
  if (picture_.isNull() || place.isEmpty() || !place.contains(position)) {
    return std::nullopt;
  }
  const QRectF source = SourceRect();
  // Pixel centres at whole numbers.
  return QPointF(source.left() + (position.x() - place.left() + 0.5) * source.width() / place.width() - 0.5,
                 source.top() + (position.y() - place.top() + 0.5) * source.height() / place.height() - 0.5);
}

std::optional<float> TGridView::ValueAtNode(std::uint32_t i, std::uint32_t j) const {
  if (!sample_ || sample_->columnStep == 0 || sample_->rowStep == 0 ||
      i % sample_->columnStep != 0 || j % sample_->rowStep != 0) {
    return std::nullopt;
  }
  const std::uint32_t x = i / sample_->columnStep;
  const std::uint32_t y = j / sample_->rowStep;
  if (x >= sample_->width || y >= sample_->height) {
    return std::nullopt;
  }
  return sample_->At(x, y);
}

QString TGridView::ReadOutAt(QPoint position) const {
  const std::optional<QPointF> pixel = PixelAt(position);
  if (!pixel) {
    return {};
  }
  const QString suffix = unit_.isEmpty() ? QString() : QLatin1Char(' ') + unit_;
  const auto value = [&](float z) { return IsMissing(z) ? QStringLiteral("blank") : Number(z) + suffix; };
  if (!stationPixels_.empty()) {
    // The nearest station within a few pixels of the screen.
    const double reach = 6.0 * SourceRect().width() / std::max(1, PictureRect().width());
    std::size_t nearest = stationPixels_.size();
    double best = reach * reach;
    for (std::size_t k = 0; k < stationPixels_.size(); ++k) {
      const QPointF d = stationPixels_[k] - *pixel;
      const double distance = d.x() * d.x() + d.y() * d.y();
      if (distance <= best) {
        best = distance;
        nearest = k;
      }
    }
    if (nearest == stationPixels_.size()) {
      return {};
    }
    const Station& station = stations_[nearest];
    return QStringLiteral("lon %1, lat %2: %3")
        .arg(Number(station.lon), Number(station.lat), Number(station.h) + suffix);
  }
  if (!sample_) {
    return {};
  }
  const std::optional<QPoint> node = NodeAtPixel(FrameOf(*sample_), pixel->x(), pixel->y());
  if (!node) {
    return {};
  }
  const std::uint32_t i = static_cast<std::uint32_t>(node->x()) * sample_->columnStep;
  const std::uint32_t j = static_cast<std::uint32_t>(node->y()) * sample_->rowStep;
  const NodePosition at = NodeAt(sample_->geometry, i, j);
  QString text = QStringLiteral("x %1, y %2: %3")
                     .arg(Number(at.x), Number(at.y),
                          value(sample_->At(static_cast<std::uint32_t>(node->x()),
                                            static_cast<std::uint32_t>(node->y()))));
  if (companion_ != nullptr) {
    if (const std::optional<float> other = companion_->ValueAtNode(i, j)) {
      text += QStringLiteral("; %1 %2").arg(companionName_, value(*other));
    }
  }
  return text;
}

void TGridView::wheelEvent(QWheelEvent* event) {
  const QPoint position = event->position().toPoint();
  const std::optional<QPointF> before = PixelAt(position);
  if (!before || event->angleDelta().y() == 0) {
    return;
  }
  const double factor = std::pow(1.25, event->angleDelta().y() / 120.0);
  const double zoom = std::clamp(zoom_ * factor, 1.0, kMaxZoom);
  // The pixel under the pointer stays under it.
  const QRectF source = SourceRect();
  const double fx = (before->x() + 0.5 - source.left()) / source.width();
  const double fy = (before->y() + 0.5 - source.top()) / source.height();
  const double w = picture_.width() / zoom;
  const double h = picture_.height() / zoom;
  const double left = before->x() + 0.5 - fx * w;
  const double top = before->y() + 0.5 - fy * h;
  zoom_ = zoom;
  centre_ = {std::clamp((left + w / 2.0) / picture_.width(), 0.5 / zoom_, 1.0 - 0.5 / zoom_),
             std::clamp((top + h / 2.0) / picture_.height(), 0.5 / zoom_, 1.0 - 0.5 / zoom_)};
  readOut_ = ReadOutAt(position);
  event->accept();
  update();
}

void TGridView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && zoom_ > 1.0) {
    dragFrom_ = event->position().toPoint();
    setCursor(Qt::ClosedHandCursor);
  }
}

void TGridView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint position = event->position().toPoint();
  if (dragFrom_) {
    const QRect place = PictureRect();
    if (!place.isEmpty()) {
      const QPoint moved = position - *dragFrom_;
      centre_.rx() = std::clamp(centre_.x() - moved.x() / (zoom_ * place.width()), 0.5 / zoom_, 1.0 - 0.5 / zoom_);
      centre_.ry() = std::clamp(centre_.y() - moved.y() / (zoom_ * place.height()), 0.5 / zoom_, 1.0 - 0.5 / zoom_);
    }
    dragFrom_ = position;
  }
  readOut_ = ReadOutAt(position);
  update();
}

void TGridView::mouseReleaseEvent(QMouseEvent* /*event*/) {
  dragFrom_.reset();
  unsetCursor();
}

void TGridView::leaveEvent(QEvent* /*event*/) {
  readOut_.clear();
  update();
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
  const QRectF source = SourceRect();
  painter.setRenderHint(QPainter::SmoothPixmapTransform,
                        place.width() < source.width() || place.height() < source.height());
  painter.drawImage(QRectF(place), picture_, source);
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawRect(place.adjusted(0, 0, -1, -1));

  // The colour bar: the lowest value at the bottom, the highest at the top, with ticks.
  const QRect bar(place.right() + kGap, place.top(), kBarWidth,
                  std::max(1, place.height() - (hasBlanks_ ? 2 * metrics.height() : 0)));
  const auto valueAt = [&](int y) {
    return bar.height() > 1 ? high_ - (high_ - low_) * y / (bar.height() - 1) : (low_ + high_) / 2;
  };
  for (int y = 0; y < bar.height(); ++y) {
    painter.setPen(QColor::fromRgb(ValueColour(valueAt(y), low_, high_)));
    painter.drawLine(bar.left(), bar.top() + y, bar.right(), bar.top() + y);
  }
  painter.setPen(palette().color(QPalette::WindowText));
  const int textLeft = bar.right() + kGap + kTickLength;
  const int textHeight = metrics.height();
  painter.drawText(QRect(textLeft, bar.top(), width() - textLeft, textHeight),
                   Qt::AlignLeft | Qt::AlignTop, highText_);
  painter.drawText(QRect(textLeft, bar.bottom() - textHeight, width() - textLeft, textHeight),
                   Qt::AlignLeft | Qt::AlignBottom, lowText_);
  if (high_ > low_) {
    for (const double tick : TickValues(low_, high_, std::max(2, bar.height() / (2 * textHeight)))) {
      const int y = bar.top() + static_cast<int>(std::lround((high_ - tick) / (high_ - low_) * (bar.height() - 1)));
      painter.drawLine(bar.right() + 1, y, bar.right() + kTickLength, y);
      // Labels between the ends' own, where they do not cover them.
      if (y - textHeight / 2 > bar.top() + textHeight && y + textHeight / 2 < bar.bottom() - textHeight) {
        painter.drawText(QRect(textLeft, y - textHeight / 2, width() - textLeft, textHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, Number(tick));
      }
    }
  }
  if (hasBlanks_) {
    const QRect blank(bar.left(), bar.bottom() + textHeight, kBarWidth, textHeight);
    painter.fillRect(blank, QColor::fromRgb(kBlankColour));
    painter.drawText(QRect(textLeft, blank.top(), width() - textLeft, textHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("blank"));
  }
  // The read-out under the picture, or how to get one.
  const QRect under(0, place.bottom() + kGap, width(), textHeight);
  painter.drawText(under, Qt::AlignLeft | Qt::AlignVCenter,
                   !readOut_.isEmpty() ? readOut_
                   : zoom_ > 1.0       ? QStringLiteral("\u00d7%1: drag to pan, wheel to zoom").arg(Number(zoom_))
                                       : QString());
}

}  // namespace palvick
