// Pictures of grid samples: a colour ramp over the value range, shaded by the light of a
// low sun from the north-west, blank nodes transparent, north up; and the view that shows
// such a picture with its colour bar and range.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "window/look/DataLook.h"

namespace palvick {

// The ramp from the lowest value (0) to the highest (1); t outside is clamped.
QRgb RampColour(double t);

// The colour of value in a picture over low to high: where the range holds both sea and
// land, a bathymetry ramp from low to 0 m and a land ramp from 0 m to high, so the
// coast is where the colours change; otherwise RampColour over the range.
QRgb ValueColour(double value, double low, double high);

// Blank nodes: a neutral grey no ramp holds, named under the colour bar.
inline constexpr QRgb kBlankColour = 0xff8c8c8cu;

// Round values for the colour bar's ticks from low to high: multiples of 1, 2 or 5 times a
// power of ten, about count of them (0 among them when the range holds it).
std::vector<double> TickValues(double low, double high, int count);

// Brightness of a flat node: the shading leaves the ramp's colour as it is there, lifts
// slopes that face the light and darkens those turned away.
inline constexpr double kSunAzimuthDegrees = 315.0;
inline constexpr double kSunAltitudeDegrees = 45.0;

// One pixel per node of the sample (sample.width x sample.height), the southmost row at
// the bottom; values take ValueColour. Missing nodes are kBlankColour.
QImage ShadedPicture(const GridSample& sample, double low, double high);

// The picture of a rotated grid turned north-up: the grid inside its bounding box, the
// corners outside it transparent. A grid without rotation keeps its picture.
QImage NorthUpPicture(const QImage& picture, const GridSample& sample);

// A picture of a sample (or of a point list's stations) with its colour bar: title above,
// the picture scaled to the grid's proportions, the bar with ticks on its right and the
// blanks' colour under it. Under the pointer, a read-out of the node's x, y and value
// (and a companion view's value at the same node: the result beside the input); the
// wheel zooms about the pointer and a drag pans.
class TGridView : public QWidget {
 public:
  explicit TGridView(QWidget* parent);

  // Shows sample pictured over its own range; unit follows the numbers of the range.
  void Show(const QString& title, const GridSample& sample, const QString& unit,
            char decimalSeparator);
  // Shows stations as dots coloured by height, north up, in their own extent.
  void ShowStations(const QString& title, const std::vector<Station>& stations,
                    const ValueRange& heights, const QString& unit, char decimalSeparator);
  // Shows text in place of a picture.
  void ShowText(const QString& text);
  // The view whose value at the same node the read-out adds, under name ("result").
  void SetCompanion(const TGridView* companion, const QString& name);

  const QImage& Picture() const { return picture_; }
  const QString& Title() const { return title_; }
  const QString& LowText() const { return lowText_; }
  const QString& HighText() const { return highText_; }
  const QString& ReadOut() const { return readOut_; }
  double Zoom() const { return zoom_; }

  // What the read-out says with the pointer at position (the widget's coordinates);
  // empty outside the grid or on no station.
  QString ReadOutAt(QPoint position) const;
  // The value of node (i, j) of the grid shown, when it shows that grid's sample.
  std::optional<float> ValueAtNode(std::uint32_t i, std::uint32_t j) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QRect PictureRect() const;
  // The part of the picture shown at the zoom and centre.
  QRectF SourceRect() const;
  // The picture's pixel under a widget position; none outside the picture.
  std::optional<QPointF> PixelAt(QPoint position) const;
  void ResetView();
  QString Number(double value) const;

  QString title_;
  QString text_;
  QImage picture_;
  double aspect_ = 1.0;  // width over height of the grid's extent
  QString lowText_;
  QString highText_;
  double low_ = 0.0;
  double high_ = 0.0;
  bool hasBlanks_ = false;
  QString unit_;
  char separator_ = '.';
  std::optional<GridSample> sample_;
  std::vector<Station> stations_;
  std::vector<QPointF> stationPixels_;
  const TGridView* companion_ = nullptr;
  QString companionName_;
  QString readOut_;
  double zoom_ = 1.0;
  QPointF centre_{0.5, 0.5};  // of the part shown, as shares of the picture
  std::optional<QPoint> dragFrom_;
};

// value written with the given decimal separator, to about six significant digits,
// without an exponent for the magnitudes of heights and coordinates.
QString NumberText(double value, char decimalSeparator);

}  // namespace palvick
