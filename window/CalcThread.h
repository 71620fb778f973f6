// A Calc run on a thread of its own, so that the window repaints, moves and takes the
// user's Cancel while it runs.
//
// The run reports progress and is asked for a cancel request through its IMessages;
// both go through atomics the window reads when it likes. Its messages are kept and
// handed over with the outcome when the run has ended, on the thread of the context
// object given (the window's). After a run that completed, the thread also reads what
// was written back, for the summary the window shows with the final message.
#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "runs/Calc.h"
#include "picture/look/DataLook.h"

namespace palvick {

struct RunOutcome {
  bool completed = false;  // every point or node written and the final message told
  bool cancelled = false;  // ended on the user's request
  std::vector<std::string> messages;  // the run's messages in order, the final one included
  std::optional<std::string> error;   // the message of an error that ended the run
  std::vector<std::string> notes;     // the run's remarks (accuracy, projection, blanks)
  std::vector<std::string> results;   // the estimate of Te's line ("Te 20.0 km ± 0.4 km, ...")
  std::optional<ResultSummary> summary;  // what the output holds, read back
  // What the run wrote, for its picture: a sample of the result grid read back from the
  // file; for a table of the plain Airy model, the input's sample computed as the run
  // computed it.
  std::optional<GridSample> result;
  // The quantity a model's table is pictured in (the column shown); none for a result
  // grid, which holds the request's.
  std::optional<Quantity> resultQuantity;
  // True when the cancel came after the output was in place: the run completed.
  bool cancelTooLate = false;
};

// The result columns of a table the request writes (the plain Airy model's two depths).
std::size_t TableQuantityCount(const RunRequest& request);

class TCalcThread {
 public:
  // finished runs on context's thread after each run.
  TCalcThread(QObject* context, std::function<void(RunOutcome)> finished);
  // Cancels a run still going and waits for its end.
  ~TCalcThread();
  TCalcThread(const TCalcThread&) = delete;
  TCalcThread& operator=(const TCalcThread&) = delete;

  // Starts a run of request; heights, when given, is a sample of the input grid, computed into the result's
  // picture after a run that completed.
  void Start(const RunRequest& request, const TFormatSettings& settings,
             std::shared_ptr<const GridSample> heights);
  void Cancel() {
    doneAtCancel_ = done_.load();
    cancel_ = true;
  }
  bool Running() const { return thread_.joinable(); }
  bool CancelRequested() const { return cancel_; }

  // Progress so far as the run reported it: work done of total (bytes or nodes).
  std::uint64_t Done() const { return done_; }
  std::uint64_t Total() const { return total_; }
  // Work reported done after the cancel request (what the run did before it stopped).
  std::uint64_t DoneAfterCancel() const {
    return cancel_ && done_ > doneAtCancel_ ? done_ - doneAtCancel_ : 0;
  }
  // The step the run goes on with ("Reading", "Flexure", "Series term 2 of 4"); empty
  // before the run names one.
  std::string Phase() const;
  // True once the run has completed and its output is being read back.
  bool Summarising() const { return summarising_; }

  // Called on the run's thread at each progress report, before it is recorded. For the
  // tests, which hold a run at a known point this way.
  std::function<void(std::uint64_t done, std::uint64_t total)> onProgress;

 private:
  class Messages;

  void Run(RunRequest request, TFormatSettings settings,
           std::shared_ptr<const GridSample> heights);

  QObject* context_;
  std::function<void(RunOutcome)> finished_;
  std::thread thread_;
  std::atomic<bool> cancel_{false};
  std::atomic<std::uint64_t> done_{0};
  std::atomic<std::uint64_t> total_{0};
  std::atomic<std::uint64_t> doneAtCancel_{0};
  std::atomic<bool> summarising_{false};
  mutable std::mutex phaseMutex_;
  std::string phase_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace palvick
