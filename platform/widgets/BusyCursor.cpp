#include "platform/widgets/BusyCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace palvick {

// The application's override cursor stack remembers the cursor before, nested scopes
// included.
TBusyCursor::TBusyCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

TBusyCursor::~TBusyCursor() { QGuiApplication::restoreOverrideCursor(); }

}  // namespace palvick
