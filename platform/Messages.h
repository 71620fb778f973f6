// How the core tells the user something, and learns that the user wants it to stop.
//
// The core never shows anything itself: readers and runs call ShowMessage with the
// system's fixed texts, and the front end decides how a message looks (a modal box in
// the window, a line on stderr from the command line, a recorded text in the tests).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace palvick {

class IMessages {
 public:
  virtual ~IMessages() = default;

  // One message of the system, shown modally: the call returns when the user has seen it.
  virtual void ShowMessage(const std::string& text) = 0;

  // Work done so far out of total (bytes or nodes) in a long run. Front ends that show
  // no progress ignore it; it is called often, so it must be cheap.
  virtual void ReportProgress(std::uint64_t done, std::uint64_t total) {
    (void)done;
    (void)total;
  }

  // Asked by long runs between bands: true when the user wants the run to stop. A run
  // that stops this way ends without a message, removes its unfinished output and leaves
  // an earlier file of that name as it was. It is asked often, so it must be cheap.
  virtual bool CancelRequested() { return false; }
};

// Keeps every message in order; for the tests and the fuzzers.
class RecordedMessages : public IMessages {
 public:
  void ShowMessage(const std::string& text) override { texts.push_back(text); }
  std::vector<std::string> texts;
};

}  // namespace palvick
