// The busy cursor for the length of a scope: the hourglass (or another shape) over every
// window of the application from construction, and the cursor shown before back on every
// way out.
#pragma once

#include <Qt>

namespace palvick {

class TBusyCursor {
 public:
  explicit TBusyCursor(Qt::CursorShape shape = Qt::WaitCursor);
  ~TBusyCursor();
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

}  // namespace palvick
