#include "platform/widgets/FontFit.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

#include "platform/widgets/RadioGroup.h"

namespace palvick {

namespace {

// The text as drawn: an ampersand marks the shortcut letter and takes no room.
QString Drawn(QString caption) {
  caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  caption.remove(QLatin1Char('&'));
  caption.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return caption;
}

// Width and height the caption of a control needs in its current font and style.
QSize Needed(const QWidget* control, const QString& caption) {
  const QFontMetrics metrics(control->font());
  const QSize text(metrics.horizontalAdvance(Drawn(caption)), metrics.height());
  const QStyle* style = control->style();
  if (const auto* radio = qobject_cast<const QRadioButton*>(control)) {
    const int indicator = style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, radio);
    const int spacing = style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, radio);
    return {indicator + spacing + text.width(), text.height()};
  }
  if (const auto* button = qobject_cast<const QPushButton*>(control)) {
    const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    return {text.width() + 2 * frame, text.height()};
  }
  if (dynamic_cast<const TRadioGroup*>(control) != nullptr) {
    // The caption is inset from the frame's corner and padded on both sides.
    return {text.width() + 2 * metrics.averageCharWidth(), text.height()};
  }
  return text;
}

}  // namespace

QStringList ClippedCaptions(const QWidget* form) {
  QStringList clipped;
  for (const QWidget* control : form->findChildren<const QWidget*>()) {
    if (!control->isVisibleTo(form)) {
      continue;
    }
    QString caption;
    if (const auto* label = qobject_cast<const QLabel*>(control)) {
      if (label->wordWrap()) {
        continue;
      }
      caption = label->text();
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
      caption = button->text();
    } else if (const auto* group = dynamic_cast<const TRadioGroup*>(control)) {
      caption = group->Caption();
    }
    if (caption.isEmpty()) {
      continue;
    }
    const QSize needed = Needed(control, caption);
    if (needed.width() > control->width() || needed.height() > control->height()) {
      // Radio buttons are named after their group.
      const QString name = control->objectName().isEmpty() && control->parentWidget() != nullptr
                               ? control->parentWidget()->objectName()
                               : control->objectName();
      clipped << name + QStringLiteral(": ") + caption;
    }
  }
  return clipped;
}

}  // namespace palvick
