// Captions cut off by the controls that show them: a check that a form, at its size and
// in its font, shows every caption whole.
#pragma once

#include <QStringList>

class QWidget;

namespace palvick {

// The captions of the shown labels, buttons, radio buttons and group boxes within form
// that do not fit their controls in the current font, each as "objectName: caption".
// Labels that wrap their text are not counted.
QStringList ClippedCaptions(const QWidget* form);

}  // namespace palvick
