#include "platform/widgets/BusyCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace palvick {

// The application's override cursor stack remembers the cursor before, nested scopes
// included.
TBusyCursor::TBusyCursor(Qt::CursorShape shape) {
  QGuiApplication::setOverrideCursor(QCursor(shape));
}

TBusyCursor::~TBusyCursor() { QGuiApplication::restoreOverrideCursor(); }

}  // namespace palvick
