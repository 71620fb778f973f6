// Pictures of grids drawn without widgets, so that the window, its export and a headless
// program draw them alike: a colour ramp over the value range (relief, sequential, or
// diverging about a centre), shaded by the light of a low sun from the north-west, blank
// nodes grey, north up; and a map of such a picture with its title, axes in the grid's
// coordinates, a scale bar and the colour bar with its ticks, painted on any QPainter or
// rendered into a QImage.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>
#include <optional>
#include <vector>

#include "picture/look/DataLook.h"

namespace palvick {

// The ramp from the lowest value (0) to the highest (1); t outside is clamped.
QRgb RampColour(double t);

// How values take colours.
enum class RampKind {
  kRelief,      // heights: the sea's blues below 0 m, the land's colours above
  kSequential,  // any quantity from its lowest to its highest value
  kDiverging,   // departures from a centre: blues below it, white at it, reds above
};

struct ColourScale {
  RampKind kind = RampKind::kRelief;
  double low = 0.0;
  double high = 0.0;
  double centre = 0.0;  // kDiverging: the value pictured white
};

QRgb ScaleColour(double value, const ColourScale& scale);

// The colour of a height in a picture over low to high: where the range holds both sea
// and land, a bathymetry ramp from low to 0 m and a land ramp from 0 m to high, so the
// coast is where the colours change; land alone takes the land's colours, sea alone the
// sea's.
QRgb ValueColour(double value, double low, double high);

// Blank nodes: a neutral grey no ramp holds, named under the colour bar.
inline constexpr QRgb kBlankColour = 0xff8c8c8cu;

// Round values from low to high: multiples of 1, 2 or 5 times a power of ten, about
// count of them (0 among them when the range holds it).
std::vector<double> TickValues(double low, double high, int count);

// Brightness of a flat node: the shading leaves the ramp's colour as it is there, lifts
// slopes that face the light and darkens those turned away.
inline constexpr double kSunAzimuthDegrees = 315.0;
inline constexpr double kSunAltitudeDegrees = 45.0;

// One pixel per node of the sample (sample.width x sample.height), the southmost row at
// the bottom; values take the scale's colours. Missing nodes are kBlankColour.
QImage ShadedPicture(const GridSample& sample, const ColourScale& scale);
// Heights over low to high (the relief ramp).
QImage ShadedPicture(const GridSample& sample, double low, double high);

// The picture of a rotated grid turned north-up: the grid inside its bounding box, the
// corners outside it transparent. A grid without rotation keeps its picture.
QImage NorthUpPicture(const QImage& picture, const GridSample& sample);

// The sample node pictured at pixel (px, py) of the north-up picture (pixel centres at
// whole numbers); none outside the grid.
std::optional<QPoint> SampleNodeAtPixel(const GridSample& sample, double px, double py);

// value written with the given decimal separator, to about six significant digits,
// without an exponent for the magnitudes of heights and coordinates.
QString NumberText(double value, char decimalSeparator);

// A picture with what a map needs around it. Pixel (px, py) of the picture (its centre)
// lies at x = left + px * xStep, y = top - py * yStep in the grid's coordinates.
struct MapPicture {
  QString title;
  QImage picture;  // north up
  ColourScale scale;
  QString unit;    // of the values ("m", "mGal", "g/cm³")
  bool hasBlanks = false;
  double left = 0.0;
  double top = 0.0;
  double xStep = 1.0;
  double yStep = 1.0;
  double aspect = 1.0;      // width over height of the extent pictured
  bool geographic = false;  // x and y are degrees of longitude and latitude
  QString xyUnit;           // of x and y, as the file names it
  char separator = '.';

  bool Empty() const { return picture.isNull(); }
  // The whole picture, as QPainter::drawImage takes a source rectangle.
  QRectF Whole() const { return QRectF(0.0, 0.0, picture.width(), picture.height()); }
};

// The map of a grid sample: its picture north up over the scale, placed in the grid's
// coordinates; the range and unit for the bar's end labels come from the scale.
MapPicture MapOfSample(const QString& title, const GridSample& sample, const ColourScale& scale,
                       const QString& unit, char decimalSeparator);

// Where the parts of a map go in an area.
struct MapLayout {
  QRect title;
  QRect picture;  // the grid, of the map's aspect
  QRect bar;      // the colour bar
  QRect blank;    // the blanks' swatch; empty without blanks
  int labelsLeft = 0;  // where the bar's labels start
};

// The layout of map in area with the font's metrics; readOutRows lines are kept free
// under the x axis (the window's read-out).
MapLayout LayOutMap(const MapPicture& map, const QRect& area, const QFontMetrics& metrics,
                    int readOutRows);

// The colours a map is drawn with besides its picture.
struct MapInk {
  QColor text = Qt::black;
  QColor frame = QColor(0x80, 0x80, 0x80);
};

// Paints map in layout: source is the part of the picture shown (the view's zoom), the
// axes label the coordinates of that part and the scale bar measures it.
void PaintMap(QPainter& painter, const MapPicture& map, const MapLayout& layout,
              const QRectF& source, const MapInk& ink);

// The map on a white image of size, its picture's part source (the whole when empty).
QImage RenderMap(const MapPicture& map, QSize size, const QRectF& source = {},
                 const QFont& font = QFont());

// The x and y of the grid at a position of the picture (pixel edges at whole numbers).
QPointF MapCoordinates(const MapPicture& map, QPointF picturePosition);
// The picture position of coordinates x and y (the inverse of MapCoordinates).
QPointF MapPosition(const MapPicture& map, QPointF coordinates);

// A length on the ground for the scale bar: about target units of the grid long, round
// (1, 2 or 5 times a power of ten of metres or kilometres), and its label.
struct ScaleBarLength {
  double metres = 0.0;
  QString label;
};
ScaleBarLength RoundScaleLength(double metres, char decimalSeparator);

}  // namespace palvick
