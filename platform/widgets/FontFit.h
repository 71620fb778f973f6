// Fitting a form's font to its fixed control sizes.
//
// The controls of a form have fixed sizes made for one font; with another family the
// captions may not fit. FitFont sets the largest pixel size, from the given font's down to
// smallest, at which every caption fits its control, and smallest when none does.
#pragma once

#include <QFont>
#include <QStringList>

class QWidget;

namespace palvick {

int FitFont(QWidget* form, QFont font, int smallest);

// The captions of labels, buttons, radio buttons and group boxes within form that do not
// fit their controls in the current font, each as "objectName: caption".
QStringList ClippedCaptions(const QWidget* form);

}  // namespace palvick
