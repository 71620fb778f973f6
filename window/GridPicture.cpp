/*
 * Shows a grid sample or a set of stations as a map that can be zoomed, panned, read, profiled and
 * exported, and draws the line and bar plots opened from it. Show, ShowStations and ShowText
 * replace the content together with its legend texts and go back to the whole picture. The view is
 * kept as zoom_ and centre_, the latter in fractions of the picture; SourceRect turns them into
 * picture pixels for painting, export and pointer positions alike. User zooming and panning go
 * through SetView, which clamps the view and passes it to linked views.
 */
#include "window/GridPicture.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPen>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <utility>

#include "formats/GridDescription.h"

namespace palvick {

namespace {

// At this zoom the view spans 1/64 of the picture's width and height.
constexpr double kMaxZoom = 64.0;
constexpr int kMargin = 2;
// The size an export proposes, in pixels.
constexpr int kExportWidth = 1600;
constexpr int kExportHeight = 1200;

}  // namespace

TGridView::TGridView(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // Without tracking, move events would come only with a button held, and the read-out would not
  // follow the pointer.
  setMouseTracking(true);
}

QString TGridView::Number(double value) const { return NumberText(value, map_.separator); }

// For new content: sets the fields directly, so linked views keep their place, and leaves the
// repaint to the caller. ResetView is the user's way back to the whole and does pass the view on.
void TGridView::ClearView() {
  zoom_ = 1.0;
  centre_ = {0.5, 0.5};
  readOut_.clear();
  dragFrom_.reset();
}

void TGridView::ResetView() {
  SetView(1.0, {0.5, 0.5}, true);
  readOut_.clear();
  update();
}

// The link works one way: this view moves the other. For both to follow each other, each must be
// linked to the other. Null, the view itself and a repeated link are ignored.
void TGridView::LinkView(TGridView* other) {
  if (other != nullptr && other != this &&
      std::find(linked_.begin(), linked_.end(), other) == linked_.end()) {
    linked_.push_back(other);
  }
}

void TGridView::SetView(double zoom, QPointF centre, bool passOn) {
  zoom_ = std::clamp(zoom, 1.0, kMaxZoom);
  // Keeps the visible part inside the picture: at zoom 4 it spans a quarter, so the centre stays
  // between 0.125 and 0.875. At zoom 1 the only centre left is 0.5.
  centre_ = {std::clamp(centre.x(), 0.5 / zoom_, 1.0 - 0.5 / zoom_),
             std::clamp(centre.y(), 0.5 / zoom_, 1.0 - 0.5 / zoom_)};
  update();
  if (!passOn || map_.Empty()) {
    return;
  }
  // The linked views show the same place at the same ground width.
  const QRectF source = SourceRect();
  const QPointF middle = MapCoordinates(map_, source.center());
  const double groundWidth = source.width() * map_.xStep;
  for (TGridView* other : linked_) {
    if (other->map_.Empty()) {
      continue;
    }
    const MapPicture& theirs = other->map_;
    const double theirWidth = theirs.picture.width() * theirs.xStep;
    // If this view shows 100 units of ground and the other map is 400 wide, the other gets zoom 4.
    // A map narrower than the ground shown gets less than 1, which SetView raises to 1.
    const double theirZoom = groundWidth > 0.0 ? theirWidth / groundWidth : 1.0;
    const QPointF at = MapPosition(theirs, middle);
    // Passed with false, or two views linked to each other would call back and forth without end.
    other->SetView(theirZoom, {at.x() / theirs.picture.width(), at.y() / theirs.picture.height()}, false);
  }
}

void TGridView::Show(const QString& title, const GridSample& sample, const QString& unit,
                     char decimalSeparator) {
  // Colours the sample over its own range; an empty sample gets the range 0 to 0.
  ColourScale scale;
  scale.low = sample.heights.Empty() ? 0.0 : sample.heights.low;
  scale.high = sample.heights.Empty() ? 0.0 : sample.heights.high;
  Show(title, sample, scale, unit, decimalSeparator);
}

void TGridView::Show(const QString& title, const GridSample& sample, const ColourScale& scale,
                     const QString& unit, char decimalSeparator) {
  text_.clear();
  unit_ = unit;
  // Set before the texts below are made, since Number reads its separator from map_.
  map_ = MapOfSample(title, sample, scale, unit, decimalSeparator);
  const QString suffix = unit.isEmpty() ? QString() : QLatin1Char(' ') + unit;
  // The texts tell the sample's own extremes, which can differ from the ends of a scale given by
  // the caller.
  lowText_ = sample.heights.Empty() ? QString() : Number(sample.heights.low) + suffix;
  highText_ = sample.heights.Empty() ? QString() : Number(sample.heights.high) + suffix;
  sample_ = sample;
  stations_.clear();
  stationPixels_.clear();
  ClearView();
  update();
}

void TGridView::ShowStations(const QString& title, const std::vector<Station>& stations,
                             const ValueRange& heights, const QString& unit,
                             char decimalSeparator) {
  text_.clear();
  unit_ = unit;
  sample_.reset();
  map_ = MapPicture{};
  map_.title = title;
  map_.unit = unit;
  map_.separator = decimalSeparator;
  map_.scale.low = heights.Empty() ? 0.0 : heights.low;
  map_.scale.high = heights.Empty() ? 0.0 : heights.high;
  map_.geographic = true;
  ValueRange lon;
  ValueRange lat;
  for (const Station& station : stations) {
    // A position that is not finite must not enter the ranges, which set the size and steps of the
    // whole picture.
    if (std::isfinite(station.lon) && std::isfinite(station.lat)) {
      lon.Add(station.lon);
      lat.Add(station.lat);
    }
  }
  // The floor of 1e-9 keeps the divisions below defined when the stations share one longitude or
  // one latitude.
  const double across = lon.Empty() ? 1.0 : std::max(lon.high - lon.low, 1e-9);
  const double up = lat.Empty() ? 1.0 : std::max(lat.high - lat.low, 1e-9);
  map_.aspect = std::clamp(across / up, 0.05, 20.0);
  // A picture of its own resolution, the dots a few pixels wide at any zoom of the view.
  constexpr int kSide = 800;
  constexpr int kDotMargin = 6;
  // The longer side gets kSide pixels: 10 degrees across and 5 up give aspect 2 and 800 x 400, or
  // 812 x 412 with the margins.
  const QSize size = map_.aspect >= 1.0
                         ? QSize(kSide, std::max(1, static_cast<int>(kSide / map_.aspect)))
                         : QSize(std::max(1, static_cast<int>(kSide * map_.aspect)), kSide);
  map_.picture = QImage(size + QSize(2 * kDotMargin, 2 * kDotMargin), QImage::Format_ARGB32);
  map_.picture.fill(Qt::transparent);
  // Pixel centres of the stations' corners lie kDotMargin in from the picture's edges.
  map_.xStep = across / std::max(1, size.width() - 1);
  map_.yStep = up / std::max(1, size.height() - 1);
  map_.left = (lon.Empty() ? 0.0 : lon.low) - kDotMargin * map_.xStep;
  map_.top = (lat.Empty() ? 0.0 : lat.high) + kDotMargin * map_.yStep;
  stations_ = stations;
  stationPixels_.clear();
  QPainter painter(&map_.picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 0.8));
  for (const Station& station : stations) {
    // Latitude is measured down from the highest, because picture rows grow downwards.
    const QPointF at(kDotMargin + (lon.Empty() ? 0.5 : (station.lon - lon.low) / across) * (size.width() - 1),
                     kDotMargin + (lat.Empty() ? 0.5 : (lat.high - station.lat) / up) * (size.height() - 1));
    // One entry for each station in the same order, so that ReadOutAt can use one index for both
    // vectors.
    stationPixels_.push_back(at);
    painter.setBrush(QColor::fromRgb(ValueColour(station.h, map_.scale.low, map_.scale.high)));
    painter.drawEllipse(at, 4.5, 4.5);
  }
  painter.end();
  const QString suffix = unit.isEmpty() ? QString() : QLatin1Char(' ') + unit;
  lowText_ = heights.Empty() ? QString() : Number(map_.scale.low) + suffix;
  highText_ = heights.Empty() ? QString() : Number(map_.scale.high) + suffix;
  ClearView();
  update();
}

void TGridView::ShowText(const QString& text) {
  // The separator is carried over the emptied map, so that Number keeps its format.
  const char separator = map_.separator;
  map_ = MapPicture{};
  map_.separator = separator;
  text_ = text;
  lowText_.clear();
  highText_.clear();
  sample_.reset();
  stations_.clear();
  stationPixels_.clear();
  ClearView();
  update();
}

// The companion's value is added to the read-out for the same map coordinates, so the two grids
// need not share their nodes. A null companion turns this off.
void TGridView::SetCompanion(const TGridView* companion, const QString& name) {
  companion_ = companion;
  companionName_ = name;
}

QSize TGridView::sizeHint() const { return {420, 320}; }

QSize TGridView::minimumSizeHint() const {
  const QFontMetrics metrics(font());
  return {metrics.horizontalAdvance(QStringLiteral("-000000 m")) * 2 + 80, 6 * metrics.height() + 40};
}

// Must lay the map out with the same arguments as paintEvent; otherwise the pointer would be
// matched to the wrong pixel.
QRect TGridView::PictureRect() const {
  const QFontMetrics metrics(font());
  return LayOutMap(map_, rect().adjusted(kMargin, 0, -kMargin, 0), metrics, 1).picture;
}

// The visible part in picture pixels, measured from the picture's edges. A picture 400 wide at
// zoom 4 with its centre at 0.5 gives left 150 and width 100.
QRectF TGridView::SourceRect() const {
  const double w = map_.picture.width() / zoom_;
  const double h = map_.picture.height() / zoom_;
  return {centre_.x() * map_.picture.width() - w / 2.0, centre_.y() * map_.picture.height() - h / 2.0, w, h};
}

// Turns a widget position into a picture pixel, or nothing outside the picture. With 100 picture
// pixels shown on 200 screen pixels, the first two screen columns give -0.25 and 0.25, both
// nearest to pixel 0.
std::optional<QPointF> TGridView::PixelAt(QPoint position) const {
  const QRect place = PictureRect();
  if (map_.Empty() || place.isEmpty() || !place.contains(position)) {
    return std::nullopt;
  }
  const QRectF source = SourceRect();
  // Pixel centres at whole numbers.
  return QPointF(source.left() + (position.x() - place.left() + 0.5) * source.width() / place.width() - 0.5,
                 source.top() + (position.y() - place.top() + 0.5) * source.height() / place.height() - 0.5);
}

std::optional<float> TGridView::ValueAtNode(std::uint32_t i, std::uint32_t j) const {
  // Takes node indices of the full grid, of which the sample holds one in every columnStep and
  // rowStep. With a step of 4, node 8 is sample column 2, while node 9 has no value here. The zero
  // tests come first because % by zero is undefined.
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

// Takes map coordinates, unlike ValueAtNode, and gives nothing while no sample is held.
std::optional<float> TGridView::ValueAt(double x, double y) const {
  return sample_ ? SampleValueAt(*sample_, x, y) : std::nullopt;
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
      // With <=, the later of two equally near stations wins, which is also the one drawn on top.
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
  const std::optional<QPoint> node = SampleNodeAtPixel(*sample_, pixel->x(), pixel->y());
  if (!node) {
    return {};
  }
  // From the sample's index back to the grid's: sample column 3 with a step of 4 is node 12. The
  // position is then that of a real node, not of the pointer.
  const std::uint32_t i = static_cast<std::uint32_t>(node->x()) * sample_->columnStep;
  const std::uint32_t j = static_cast<std::uint32_t>(node->y()) * sample_->rowStep;
  const NodePosition at = NodeAt(sample_->geometry, i, j);
  QString text = QStringLiteral("x %1, y %2: %3")
                     .arg(Number(at.x), Number(at.y),
                          value(sample_->At(static_cast<std::uint32_t>(node->x()),
                                            static_cast<std::uint32_t>(node->y()))));
  if (companion_ != nullptr) {
    if (const std::optional<float> other = companion_->ValueAt(at.x, at.y)) {
      // The companion formats its own value, as its unit and separator may differ from those used
      // here.
      text += QStringLiteral("; %1 %2").arg(companionName_, companion_->ReadValue(*other));
    }
  }
  return text;
}

QString TGridView::ReadValue(float z) const {
  return IsMissing(z) ? QStringLiteral("blank") : Number(z) + (unit_.isEmpty() ? QString() : QLatin1Char(' ') + unit_);
}

void TGridView::wheelEvent(QWheelEvent* event) {
  const QPoint position = event->position().toPoint();
  const std::optional<QPointF> before = PixelAt(position);
  if (!before || event->angleDelta().y() == 0) {
    return;
  }
  // A wheel notch is 120 units and zooms by 1.25; a finer device that sends 30 gets the fourth
  // root of that, about 1.06.
  const double factor = std::pow(1.25, event->angleDelta().y() / 120.0);
  // Clamped here as well as in SetView, because the new centre is worked out from this zoom. At
  // the limit an unclamped one would shift the picture without zooming it.
  const double zoom = std::clamp(zoom_ * factor, 1.0, kMaxZoom);
  // The pixel under the pointer stays under it.
  const QRectF source = SourceRect();
  // The pointer's place as a fraction of the visible part; the 0.5 goes from pixel centres to edge
  // coordinates. In a picture 400 wide, edge position 100 at zoom 1 gives 0.25; at zoom 1.25 the
  // part is 320 wide and starts at 100 - 80 = 20.
  const double fx = (before->x() + 0.5 - source.left()) / source.width();
  const double fy = (before->y() + 0.5 - source.top()) / source.height();
  const double w = map_.picture.width() / zoom;
  const double h = map_.picture.height() / zoom;
  const double left = before->x() + 0.5 - fx * w;
  const double top = before->y() + 0.5 - fy * h;
  SetView(zoom, {(left + w / 2.0) / map_.picture.width(), (top + h / 2.0) / map_.picture.height()}, true);
  // Read again after the change: near a border SetView may clamp the centre, which puts another
  // pixel under the pointer.
  readOut_ = ReadOutAt(position);
  event->accept();
}

void TGridView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier) && sample_) {
    if (const std::optional<QPointF> pixel = PixelAt(event->position().toPoint())) {
      // Kept in map coordinates, so the start stays on its place on the ground if the view changes
      // during the drag. MapCoordinates is given edge coordinates, as in SetView, hence the 0.5.
      profileFrom_ = MapCoordinates(map_, *pixel + QPointF(0.5, 0.5));
      profileTo_ = *profileFrom_;
    }
    return;
  }
  // At zoom 1 the whole picture is visible and there is nothing to pan.
  if (event->button() == Qt::LeftButton && zoom_ > 1.0) {
    dragFrom_ = event->position().toPoint();
    setCursor(Qt::ClosedHandCursor);
  } else if (event->button() == Qt::MiddleButton) {
    ResetView();
  }
}

void TGridView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    ResetView();
  }
}

void TGridView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Home) {
    ResetView();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TGridView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint position = event->position().toPoint();
  if (profileFrom_) {
    // Outside the picture the profile's end stays at the last point found inside.
    if (const std::optional<QPointF> pixel = PixelAt(position)) {
      profileTo_ = MapCoordinates(map_, *pixel + QPointF(0.5, 0.5));
    }
  } else if (dragFrom_) {
    const QRect place = PictureRect();
    if (!place.isEmpty()) {
      const QPoint moved = position - *dragFrom_;
      // The movement becomes a fraction of the picture: 40 pixels on a picture area 400 wide at
      // zoom 2 move the centre by 0.05, against the pointer's direction.
      SetView(zoom_, {centre_.x() - moved.x() / (zoom_ * place.width()),
                      centre_.y() - moved.y() / (zoom_ * place.height())}, true);
    }
    // Each event moves the view by its own step only. After a drag past the border, moving back
    // therefore pans at once instead of first using up the overshoot.
    dragFrom_ = position;
  }
  readOut_ = ReadOutAt(position);
  update();
}

void TGridView::mouseReleaseEvent(QMouseEvent* /*event*/) {
  dragFrom_.reset();
  unsetCursor();
  if (profileFrom_) {
    const QPointF from = *profileFrom_;
    profileFrom_.reset();
    update();
    // A Shift+click without movement has no length and opens no window.
    if (from != profileTo_) {
      ShowProfile(from, profileTo_);
    }
  }
}

namespace {

// The profile and histogram windows take this many points and bins.
constexpr std::size_t kProfilePoints = 400;
constexpr std::size_t kHistogramBins = 40;

}  // namespace

// Opens a window of its own, without a parent, that deletes itself when closed; the returned
// pointer holds only until then. Null without a sample.
TPlotView* TGridView::ShowProfile(QPointF from, QPointF to) {
  if (!sample_) {
    return nullptr;
  }
  // All values go into one arg call, which replaces the markers in a single pass, so a title that
  // itself contains %2 is left as it is.
  auto* plot = new TPlotView(nullptr, QStringLiteral("Profile of %1 from %2, %3 to %4, %5")
                                          .arg(map_.title, Number(from.x()), Number(from.y()), Number(to.x()),
                                               Number(to.y())),
                             QStringLiteral("distance") + (map_.xyUnit.isEmpty() ? QString() : QStringLiteral(" [") + map_.xyUnit + QLatin1Char(']')),
                             unit_, map_.separator);
  std::vector<QPointF> line;
  for (const ProfilePoint& point : ProfileAlong(*sample_, from.x(), from.y(), to.x(), to.y(), kProfilePoints)) {
    // A point without a value becomes NaN, at which the plot interrupts its line.
    line.emplace_back(point.distance, point.value ? *point.value : std::nan(""));
  }
  plot->SetLine(std::move(line));
  plot->setAttribute(Qt::WA_DeleteOnClose);
  plot->setWindowTitle(QStringLiteral("Palvick - Profile"));
  plot->show();
  return plot;
}

TPlotView* TGridView::ShowHistogram() {
  if (!sample_ || sample_->heights.Empty()) {
    return nullptr;
  }
  auto* plot = new TPlotView(nullptr, QStringLiteral("Histogram of %1").arg(map_.title), unit_,
                             QStringLiteral("nodes"), map_.separator);
  // The counts are of the sample's nodes, which can be fewer than the grid's. The bins span the
  // sample's own range.
  plot->SetBars(sample_->heights.low, sample_->heights.high,
                HistogramOf(*sample_, sample_->heights.low, sample_->heights.high, kHistogramBins));
  plot->setAttribute(Qt::WA_DeleteOnClose);
  plot->setWindowTitle(QStringLiteral("Palvick - Histogram"));
  plot->show();
  return plot;
}

TPlotView::TPlotView(QWidget* parent, const QString& title, const QString& xLabel, const QString& yLabel,
                     char decimalSeparator)
    : QWidget(parent), title_(title), xLabel_(xLabel), yLabel_(yLabel), separator_(decimalSeparator) {}

void TPlotView::SetLine(std::vector<QPointF> points) {
  line_ = std::move(points);
  // Line and bars exclude each other: paintEvent prefers bars, so old ones would hide the new
  // line.
  bars_.clear();
  update();
}

void TPlotView::SetBars(double low, double high, std::vector<std::uint64_t> counts) {
  bars_ = std::move(counts);
  barsLow_ = low;
  barsHigh_ = high;
  line_.clear();
  update();
}

void TPlotView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Base));
  const QFontMetrics metrics(font());
  const int line = metrics.height();
  painter.setPen(palette().color(QPalette::Text));
  painter.drawText(QRect(8, 4, width() - 16, line), Qt::AlignLeft | Qt::AlignVCenter, title_);
  // The ranges of x and y.
  double x0 = 0.0, x1 = 1.0, y0 = 0.0, y1 = 1.0;
  ValueRange ys;
  if (!bars_.empty()) {
    x0 = barsLow_;
    // A range of no width is widened by 1, since sx divides by it; y gets the same treatment
    // below.
    x1 = barsHigh_ > barsLow_ ? barsHigh_ : barsLow_ + 1.0;
    for (const std::uint64_t count : bars_) {
      ys.Add(static_cast<double>(count));
    }
    // Bars stand on zero, so zero must be in the range even when each bin has a count.
    ys.Add(0.0);
  } else if (!line_.empty()) {
    // The ends are taken from the first and last point, so the points must come in order of
    // growing x.
    x0 = line_.front().x();
    x1 = line_.back().x() > x0 ? line_.back().x() : x0 + 1.0;
    for (const QPointF& point : line_) {
      if (std::isfinite(point.y())) {
        ys.Add(point.y());
      }
    }
  }
  // Without a finite value the axis keeps 0 to 1. A constant profile of 250 gets 250 to 251.
  if (!ys.Empty()) {
    y0 = ys.low;
    y1 = ys.high > ys.low ? ys.high : ys.low + 1.0;
  }
  // The left margin fits the wider of the two end values, so the labels stay clear of the axis.
  const int left = 12 + std::max(metrics.horizontalAdvance(NumberText(y0, separator_)),
                                 metrics.horizontalAdvance(NumberText(y1, separator_))) + 8;
  const QRect plot(QPoint(left, 8 + 2 * line), QPoint(width() - 16, height() - 12 - 2 * line));
  if (plot.width() < 20 || plot.height() < 20) {
    return;
  }
  const auto sx = [&](double x) { return plot.left() + (x - x0) / (x1 - x0) * plot.width(); };
  // Widget rows grow downwards, so y is subtracted from the bottom: with bottom 300, height 200
  // and a range of 0 to 50, the value 25 lands at 200.
  const auto sy = [&](double y) { return plot.bottom() - (y - y0) / (y1 - y0) * plot.height(); };
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawRect(plot);
  painter.setPen(palette().color(QPalette::Text));
  for (const double x : TickValues(x0, x1, std::max(2, plot.width() / 90))) {
    const int at = static_cast<int>(std::lround(sx(x)));
    painter.drawLine(at, plot.bottom(), at, plot.bottom() + 4);
    painter.drawText(QRect(at - 60, plot.bottom() + 4, 120, line), Qt::AlignCenter, NumberText(x, separator_));
  }
  for (const double y : TickValues(y0, y1, std::max(2, plot.height() / (2 * line)))) {
    const int at = static_cast<int>(std::lround(sy(y)));
    painter.drawLine(plot.left() - 4, at, plot.left(), at);
    painter.drawText(QRect(0, at - line / 2, plot.left() - 6, line), Qt::AlignRight | Qt::AlignVCenter,
                     NumberText(y, separator_));
  }
  painter.drawText(QRect(plot.left(), plot.bottom() + 4 + line, plot.width(), line), Qt::AlignCenter, xLabel_);
  painter.drawText(QRect(8, 4 + line, width() - 16, line), Qt::AlignLeft | Qt::AlignVCenter, yLabel_);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!bars_.empty()) {
    // The width of a bin in units of x, hiding the widget's width() within this block: a range of
    // 80 in 40 bins gives 2, so bar k starts at x0 + 2k.
    const double width = (x1 - x0) / static_cast<double>(bars_.size());
    for (std::size_t k = 0; k < bars_.size(); ++k) {
      const QRectF bar(QPointF(sx(x0 + k * width), sy(static_cast<double>(bars_[k]))),
                       QPointF(sx(x0 + (k + 1) * width), sy(0.0)));
      painter.fillRect(bar.adjusted(0.5, 0, -0.5, 0), QColor(0x2b, 0x7b, 0xba));
    }
    return;
  }
  painter.setPen(QPen(QColor(0xb2, 0x18, 0x2b), 1.5));
  QPainterPath path;
  // False at the start and after a gap, so the next finite point begins a new piece: 1, 2, NaN, 4,
  // 5 gives two lines and none across the gap.
  bool drawing = false;
  for (const QPointF& point : line_) {
    if (!std::isfinite(point.y())) {
      drawing = false;
      continue;
    }
    const QPointF at(sx(point.x()), sy(point.y()));
    if (drawing) {
      path.lineTo(at);
    } else {
      path.moveTo(at);
      drawing = true;
    }
  }
  painter.drawPath(path);
}

void TGridView::leaveEvent(QEvent* /*event*/) {
  // Otherwise the last value would stay at the foot after the pointer has left.
  readOut_.clear();
  update();
}

// Exports the part now visible, not the whole picture. The suffix pdf, in any case, selects a
// vector page; another name is left to save. False means that there was no map, an empty size or a
// failed write.
bool TGridView::ExportMap(const QString& fileName, QSize size) const {
  if (map_.Empty() || size.isEmpty()) {
    return false;
  }
  if (QFileInfo(fileName).suffix().compare(QStringLiteral("pdf"), Qt::CaseInsensitive) == 0) {
    QPdfWriter pdf(fileName);
    pdf.setResolution(96);
    pdf.setPageSize(QPageSize(QSizeF(size), QPageSize::Point));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setTitle(map_.title);
    QPainter painter;
    if (!painter.begin(&pdf)) {
      return false;
    }
    // Measured from the writer, not from size: the page is given in points of 1/72 inch, so 1600
    // of them at 96 dots per inch come to about 2133 units.
    const QRect area(QPoint(0, 0), QSize(pdf.width(), pdf.height()));
    // Uses the default ink instead of the widget's palette that paintEvent passes, so the window's
    // theme does not colour the page.
    PaintMap(painter, map_, LayOutMap(map_, area.adjusted(6, 6, -6, -6), QFontMetrics(painter.font()), 0),
             SourceRect(), MapInk{});
    return painter.end();
  }
  return RenderMap(map_, size, SourceRect(), font()).save(fileName);
}

void TGridView::ExportWithDialog() {
  const QString fileName = QFileDialog::getSaveFileName(
      this, QStringLiteral("Export the picture"), QString(),
      QStringLiteral("PNG image (*.png);;PDF document (*.pdf)"));
  if (fileName.isEmpty()) {
    return;
  }
  bool ok = false;
  const QString size = QInputDialog::getText(this, QStringLiteral("Palvick"),
                                             QStringLiteral("Size in pixels (width x height)"),
                                             QLineEdit::Normal,
                                             QStringLiteral("%1 x %2").arg(kExportWidth).arg(kExportHeight), &ok);
  if (!ok) {
    return;
  }
  // Accepts "1600x1200", "1600 x 1200" and "1600 1200". Other forms give a part count other than 2
  // or a toInt of 0, and the range test below refuses both. replace works on a copy, because the
  // warning quotes the text as typed.
  const QStringList parts = QString(size).replace(QLatin1Char('x'), QLatin1Char(' ')).simplified().split(QLatin1Char(' '));
  const int width = parts.size() == 2 ? parts[0].toInt() : 0;
  const int height = parts.size() == 2 ? parts[1].toInt() : 0;
  if (width < 100 || height < 100 || width > 20000 || height > 20000) {
    QMessageBox::warning(this, QStringLiteral("Palvick"),
                         QStringLiteral("Size: '%1' is not two whole numbers from 100 to 20000").arg(size));
    return;
  }
  if (!ExportMap(fileName, QSize(width, height))) {
    QMessageBox::warning(this, QStringLiteral("Palvick"), QStringLiteral("Error by writing file %1").arg(fileName));
  }
}

// The new window gets copies of the content and goes its own way: links, companion and onEnlarge
// are not carried over. The fields are set directly because Show would reset the zoom and centre.
// It deletes itself when closed.
TGridView* TGridView::Detach() const {
  auto* view = new TGridView(nullptr);
  view->setAttribute(Qt::WA_DeleteOnClose);
  view->setWindowTitle(QStringLiteral("Palvick - ") + map_.title);
  view->map_ = map_;
  view->text_ = text_;
  view->lowText_ = lowText_;
  view->highText_ = highText_;
  view->unit_ = unit_;
  view->sample_ = sample_;
  view->stations_ = stations_;
  view->stationPixels_ = stationPixels_;
  view->zoom_ = zoom_;
  view->centre_ = centre_;
  view->resize(900, 700);
  view->show();
  return view;
}

void TGridView::contextMenuEvent(QContextMenuEvent* event) {
  if (map_.Empty()) {
    return;
  }
  QMenu menu(this);
  menu.addAction(QStringLiteral("Show the &whole (Home)"), this, [this] { ResetView(); });
  if (onEnlarge) {
    menu.addAction(QStringLiteral("&Enlarge or restore"), this, [this] { onEnlarge(); });
  }
  menu.addAction(QStringLiteral("Open in a &window"), this, [this] { Detach(); });
  menu.addAction(QStringLiteral("E&xport as PNG or PDF..."), this, [this] { ExportWithDialog(); });
  if (sample_) {
    menu.addAction(QStringLiteral("&Histogram"), this, [this] { ShowHistogram(); });
    QAction* profile = menu.addAction(QStringLiteral("Profile: Shift+drag along a line on the picture"));
    // Serves only as a hint to the gesture, so it cannot be chosen.
    profile->setEnabled(false);
  }
  // Taken before the menu opens and captured by value, so the copy is of the place clicked and not
  // of where the pointer went afterwards.
  const QString readOut = ReadOutAt(event->pos());
  QAction* copy = menu.addAction(QStringLiteral("&Copy the read-out"), this,
                                 [readOut] { QApplication::clipboard()->setText(readOut); });
  copy->setEnabled(!readOut.isEmpty());
  menu.exec(event->globalPos());
}

void TGridView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const QFontMetrics metrics(font());
  if (map_.Empty()) {
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, text_);
    return;
  }
  const MapLayout layout = LayOutMap(map_, rect().adjusted(kMargin, 0, -kMargin, 0), metrics, 1);
  PaintMap(painter, map_, layout, SourceRect(),
           MapInk{palette().color(QPalette::WindowText), palette().color(QPalette::Mid)});
  if (profileFrom_ && !layout.picture.isEmpty()) {
    // The profile's line as it is drawn.
    const QRectF source = SourceRect();
    // The reverse of PixelAt, in edge coordinates: from the map to the picture, then to the widget
    // through the visible part.
    const auto screen = [&](QPointF coordinates) {
      const QPointF at = MapPosition(map_, coordinates);
      return QPointF(layout.picture.left() + (at.x() - source.left()) / source.width() * layout.picture.width(),
                     layout.picture.top() + (at.y() - source.top()) / source.height() * layout.picture.height());
    };
    // A white line over a wider black one stays visible on light and dark colours alike.
    painter.setPen(QPen(Qt::black, 2));
    painter.drawLine(screen(*profileFrom_), screen(profileTo_));
    painter.setPen(QPen(Qt::white, 1));
    painter.drawLine(screen(*profileFrom_), screen(profileTo_));
  }
  // The read-out at the foot, or how to get one.
  const QRect under(kMargin, height() - metrics.height(), width() - 2 * kMargin, metrics.height());
  painter.setPen(palette().color(QPalette::WindowText));
  // The read-out takes precedence; the hint appears only when zoomed in with nothing to read.
  painter.drawText(under, Qt::AlignLeft | Qt::AlignVCenter,
                   !readOut_.isEmpty() ? readOut_
                   : zoom_ > 1.0       ? QStringLiteral("\u00d7%1: drag to pan, wheel to zoom, Home or double-click for the whole, Shift+drag for a profile").arg(Number(zoom_))
                                       : QString());
}

}  // namespace palvick
