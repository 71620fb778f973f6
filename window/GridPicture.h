// The view of a grid's map in the window (the maps themselves are drawn by
// picture/render, without widgets).
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "picture/look/DataLook.h"
#include "picture/render/MapRender.h"

namespace palvick {

// A map of a sample (or of a point list's stations), MapRender's: title above, the
// picture scaled to the grid's proportions with axes and a scale bar, the colour bar on
// its right. Under the pointer, a read-out of the node's x, y and value (and a companion
// view's value at the same place: the result beside the input); the wheel zooms about the
// pointer, a drag pans, Home or a double-click shows the whole again, and linked views
// follow each other's zoom and pan. A right-click offers the reset, enlarging, a window
// of its own, export to PNG or PDF and the read-out's copy.
// A plot of values against the distance along a line, or of a histogram's bars, with
// axes and round ticks.
class TPlotView : public QWidget {
 public:
  TPlotView(QWidget* parent, const QString& title, const QString& xLabel, const QString& yLabel,
            char decimalSeparator);
  // Points of a line; a point without y breaks it (a blank node).
  void SetLine(std::vector<QPointF> points);
  // Bars of equal width from low to high.
  void SetBars(double low, double high, std::vector<std::uint64_t> counts);
  const std::vector<QPointF>& Line() const { return line_; }
  const std::vector<std::uint64_t>& Bars() const { return bars_; }
  QSize sizeHint() const override { return {720, 420}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString title_;
  QString xLabel_;
  QString yLabel_;
  char separator_;
  std::vector<QPointF> line_;
  std::vector<std::uint64_t> bars_;
  double barsLow_ = 0.0;
  double barsHigh_ = 0.0;
};

class TGridView : public QWidget {
 public:
  explicit TGridView(QWidget* parent);

  // Shows sample pictured over its own range as heights; unit follows the numbers of the
  // range.
  void Show(const QString& title, const GridSample& sample, const QString& unit,
            char decimalSeparator);
  // Shows sample in the colours of scale.
  void Show(const QString& title, const GridSample& sample, const ColourScale& scale,
            const QString& unit, char decimalSeparator);
  // Shows stations as dots coloured by height, north up, in their own extent.
  void ShowStations(const QString& title, const std::vector<Station>& stations,
                    const ValueRange& heights, const QString& unit, char decimalSeparator);
  // Shows text in place of a picture.
  void ShowText(const QString& text);
  // The view whose value at the same node the read-out adds, under name ("result").
  void SetCompanion(const TGridView* companion, const QString& name);
  // Views whose zoom and pan follow this one's, place for place in the grid's
  // coordinates (the input and the result, which may be a region of it).
  void LinkView(TGridView* other);
  // Shows the whole picture again, in the linked views too.
  void ResetView();
  // Called when the user asks for the view to fill the window or give the room back.
  std::function<void()> onEnlarge;

  const QImage& Picture() const { return map_.picture; }
  const MapPicture& Map() const { return map_; }
  const QString& Title() const { return map_.title; }
  const QString& LowText() const { return lowText_; }
  const QString& HighText() const { return highText_; }
  const QString& ReadOut() const { return readOut_; }
  double Zoom() const { return zoom_; }
  // The part of the picture shown, as QPainter::drawImage takes it.
  QRectF SourceRect() const;
  // Where the picture lies in the widget.
  QRect PictureRect() const;
  // Writes the map of the part shown, at size, to fileName: PDF for a name ending in
  // .pdf, otherwise an image by its extension (PNG). False when it cannot be written.
  bool ExportMap(const QString& fileName, QSize size) const;
  // A window of its own with this view's map and read-out.
  TGridView* Detach() const;
  // Asks for a file name and a size, and exports the map there.
  void ExportWithDialog();
  // A window of its own with the profile of the grid shown from one place to another (the
  // grid's coordinates); a Shift+drag on the picture draws the line. Null without a grid.
  TPlotView* ShowProfile(QPointF from, QPointF to);
  // A window of its own with the histogram of the grid shown. Null without a grid.
  TPlotView* ShowHistogram();

  // What the read-out says with the pointer at position (the widget's coordinates);
  // empty outside the grid or on no station.
  QString ReadOutAt(QPoint position) const;
  // The value of node (i, j) of the grid shown, when it shows that grid's sample.
  std::optional<float> ValueAtNode(std::uint32_t i, std::uint32_t j) const;
  // The value of the node of the sample at x, y of the grid's coordinates (within a
  // hundredth of a spacing); none elsewhere.
  std::optional<float> ValueAt(double x, double y) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  // The picture's pixel under a widget position; none outside the picture.
  std::optional<QPointF> PixelAt(QPoint position) const;
  QString Number(double value) const;
  // A value of this view's grid with its unit, or "blank".
  QString ReadValue(float z) const;
  void ClearView();
  // Zoom and centre set, clamped to the picture, and passed on to the linked views.
  void SetView(double zoom, QPointF centre, bool passOn);

  MapPicture map_;
  QString text_;
  QString lowText_;
  QString highText_;
  QString unit_;
  std::optional<GridSample> sample_;
  std::vector<Station> stations_;
  std::vector<QPointF> stationPixels_;
  const TGridView* companion_ = nullptr;
  QString companionName_;
  std::vector<TGridView*> linked_;
  QString readOut_;
  double zoom_ = 1.0;
  QPointF centre_{0.5, 0.5};  // of the part shown, as shares of the picture
  std::optional<QPoint> dragFrom_;
  // A profile's line being drawn, in the grid's coordinates.
  std::optional<QPointF> profileFrom_;
  QPointF profileTo_;
};

}  // namespace palvick
