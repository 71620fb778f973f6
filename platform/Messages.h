// How the core tells the user something, and learns that the user wants it to stop.
//
// The core never shows anything itself: readers and runs call ShowMessage with the
// system's fixed texts, and the front end decides how a message looks (a modal box in
// the window, a line on stderr from the command line, a recorded text in the tests).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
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

  // A remark on a run that is not a failure (a setting taken as assumed, the accuracy of
  // an approximation): shown beside the run's outcome. Front ends may ignore it.
  virtual void ShowNote(const std::string& text) { (void)text; }

  // Why the message just shown came to be, as the system said it ("permission denied"):
  // a front end shows it with that message, on a line of its own. The message stays the
  // system's fixed text; front ends may ignore the cause.
  virtual void ShowCause(const std::string& text) { (void)text; }

  // The step a long run goes on to ("Reading", "Flexure", "Series term 2 of 4",
  // "Writing"), for front ends that name it beside the progress; the progress reported
  // after it may start again from 0. Front ends may ignore it.
  virtual void ReportPhase(const std::string& phase) { (void)phase; }

  // What a run found when its finding is a line rather than a file (the estimate of Te):
  // the command line prints it on standard output; elsewhere it is shown as a note.
  virtual void ShowResult(const std::string& text) { ShowNote(text); }
};

// f(), with an operator's refusal of its settings (std::invalid_argument) and a failure of
// its scratch file (std::runtime_error) told as messages; then an empty result.
template <typename F>
auto Telling(IMessages& messages, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const std::invalid_argument& error) {
    messages.ShowMessage(error.what());
  } catch (const std::runtime_error& error) {
    messages.ShowMessage(error.what());
  }
  return {};
}

// Passes everything on: a holder whose life a step controls (a grid source keeps the
// messages it was opened with) in front of the run's messages; and the base of those that
// tell one thing their own way.
class ForwardedMessages : public IMessages {
 public:
  explicit ForwardedMessages(IMessages& messages) : messages_(messages) {}
  void ShowMessage(const std::string& text) override { messages_.ShowMessage(text); }
  void ReportProgress(std::uint64_t done, std::uint64_t total) override {
    messages_.ReportProgress(done, total);
  }
  bool CancelRequested() override { return messages_.CancelRequested(); }
  void ShowNote(const std::string& text) override { messages_.ShowNote(text); }
  void ShowCause(const std::string& text) override { messages_.ShowCause(text); }
  void ReportPhase(const std::string& phase) override { messages_.ReportPhase(phase); }
  void ShowResult(const std::string& text) override { messages_.ShowResult(text); }

 protected:
  IMessages& Outer() const { return messages_; }

 private:
  IMessages& messages_;
};

// The progress of one of several steps, told as a share of the whole; everything else
// passes on.
class StepMessages final : public ForwardedMessages {
 public:
  StepMessages(IMessages& outer, std::size_t step, std::size_t steps)
      : ForwardedMessages(outer), step_(step), steps_(steps) {}
  void ReportProgress(std::uint64_t done, std::uint64_t total) override {
    constexpr std::uint64_t kScale = 1000;
    const std::uint64_t within = total == 0 ? 0 : std::min(done, total) * kScale / total;
    Outer().ReportProgress(step_ * kScale + within, steps_ * kScale);
  }

 private:
  std::size_t step_;
  std::size_t steps_;
};

// Keeps every message in order; for the tests and the fuzzers.
class RecordedMessages : public IMessages {
 public:
  void ShowMessage(const std::string& text) override { texts.push_back(text); }
  void ShowNote(const std::string& text) override { notes.push_back(text); }
  void ShowCause(const std::string& text) override { causes.push_back(text); }
  void ReportPhase(const std::string& phase) override { phases.push_back(phase); }
  std::vector<std::string> texts;
  std::vector<std::string> notes;
  std::vector<std::string> causes;
  std::vector<std::string> phases;
};

}  // namespace palvick
