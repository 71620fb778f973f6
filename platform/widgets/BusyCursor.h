// The busy cursor for the length of a scope: the hourglass over every window of the
// application from construction, and the cursor shown before back on every way out.
#pragma once

namespace palvick {

class TBusyCursor {
 public:
  TBusyCursor();
  ~TBusyCursor();
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

}  // namespace palvick
