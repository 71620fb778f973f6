// Pictures of grid samples: a colour ramp over the value range, shaded by the light of a
// low sun from the north-west, blank nodes transparent, north up; and the view that shows
// such a picture with its colour bar and range.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include "airyroot/window/DataLook.h"

namespace palvick {

// The ramp from the lowest value (0) to the highest (1); t outside is clamped.
QRgb RampColour(double t);

// Brightness of a flat node: the shading leaves the ramp's colour as it is there, lifts
// slopes that face the light and darkens those turned away.
inline constexpr double kSunAzimuthDegrees = 315.0;
inline constexpr double kSunAltitudeDegrees = 45.0;

// One pixel per node of the sample (sample.width x sample.height), the southmost row at
// the bottom; values from low to high run along the ramp. Missing nodes are transparent.
QImage ShadedPicture(const GridSample& sample, double low, double high);

// The picture of a rotated grid turned north-up: the grid inside its bounding box, the
// corners outside it transparent. A grid without rotation keeps its picture.
QImage NorthUpPicture(const QImage& picture, const GridSample& sample);

// A picture of a sample with its colour bar: title above, the picture scaled to the
// grid's proportions, the bar on its right with the range's ends written beside it.
class TGridView : public QWidget {
 public:
  explicit TGridView(QWidget* parent);

  // Shows sample pictured over its own range; unit follows the numbers of the range.
  void Show(const QString& title, const GridSample& sample, const QString& unit,
            char decimalSeparator);
  // Shows text in place of a picture.
  void ShowText(const QString& text);

  const QImage& Picture() const { return picture_; }
  const QString& Title() const { return title_; }
  const QString& LowText() const { return lowText_; }
  const QString& HighText() const { return highText_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect PictureRect() const;

  QString title_;
  QString text_;
  QImage picture_;
  double aspect_ = 1.0;  // width over height of the grid's extent
  QString lowText_;
  QString highText_;
};

// value written with the given decimal separator, to about six significant digits,
// without an exponent for the magnitudes of heights and coordinates.
QString NumberText(double value, char decimalSeparator);

}  // namespace palvick
