/*
 * Runs one calculation on its own thread and hands the outcome to the thread of the context
 * object. Start copies the request into Run, which reports progress through atomics and the phase
 * name under a mutex while its texts gather in a Messages object. After the calculation Run reads
 * the output back for a summary, then posts a queued call to the context. That call joins the
 * thread before it calls finished_, so joinable() tells "busy" until the outcome is delivered.
 * Start and the destructor test joinable() without a lock and belong on the context's thread.
 */
#include "window/CalcThread.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "runs/ModelRun.h"
#include "picture/look/GridOpen.h"
#include "platform/Exceptions.h"

namespace palvick {

// Lives on Run's stack, and Run moves its vectors into the outcome once RunCalc has returned or
// thrown. What the window polls during the run goes to thread_ instead.
class TCalcThread::Messages : public IMessages {
 public:
  explicit Messages(TCalcThread& thread) : thread_(thread) {}

  void ShowMessage(const std::string& text) override { texts.push_back(text); }
  // The window shows a cause after its message: "Error by opening file x: is a directory".
  void ShowCause(const std::string& text) override {
    // A cause that comes before the first message has nothing to be attached to and is dropped.
    if (!texts.empty()) {
      texts.back().append(": ").append(text);
    }
  }

  void ReportProgress(std::uint64_t done, std::uint64_t total) override {
    if (thread_.onProgress) {
      thread_.onProgress(done, total);
    }
    // total_ is stored first, so a reader that sees the new done_ and then loads total_ gets a
    // total at least as recent.
    thread_.total_ = total;
    thread_.done_ = done;
  }

  bool CancelRequested() override { return thread_.cancel_; }

  void ShowNote(const std::string& text) override { notes.push_back(text); }
  void ShowResult(const std::string& text) override { results.push_back(text); }

  void ReportPhase(const std::string& phase) override {
    const std::lock_guard<std::mutex> lock(thread_.phaseMutex_);
    thread_.phase_ = phase;
  }

  std::vector<std::string> texts;
  std::vector<std::string> notes;
  std::vector<std::string> results;

 private:
  TCalcThread& thread_;
};

std::size_t TableQuantityCount(const RunRequest& request) {
  return request.model.IsPlainAiry() ? 2 : TableQuantities(request).size();
}

// Returns a copy made under the lock, because the run's thread may replace the string meanwhile.
std::string TCalcThread::Phase() const {
  const std::lock_guard<std::mutex> lock(phaseMutex_);
  return phase_;
}

TCalcThread::TCalcThread(QObject* context, std::function<void(RunOutcome)> finished)
    : context_(context), finished_(std::move(finished)) {}

TCalcThread::~TCalcThread() {
  // Set before the join, so that a run that polls the flag ends early. alive_ is reset only after
  // the join, since Run copies it on its own thread.
  cancel_ = true;
  if (thread_.joinable()) {
    thread_.join();
  }
  // A hand-over posted but not yet delivered must not reach this object.
  alive_.reset();
}

void TCalcThread::Start(const RunRequest& request, const TFormatSettings& settings,
                        std::shared_ptr<const GridSample> heights) {
  // Also true when a run has ended but its outcome is not delivered yet; the new request is then
  // ignored.
  if (thread_.joinable()) {
    return;
  }
  // The state is reset before the thread exists, as the new run may touch it at once.
  cancel_ = false;
  done_ = 0;
  total_ = 0;
  doneAtCancel_ = 0;
  summarising_ = false;
  {
    const std::lock_guard<std::mutex> lock(phaseMutex_);
    phase_.clear();
  }
  thread_ = std::thread(&TCalcThread::Run, this, request, settings, std::move(heights));
}

void TCalcThread::Run(RunRequest request, TFormatSettings settings,
                      std::shared_ptr<const GridSample> heights) {
  auto outcome = std::make_shared<RunOutcome>();
  Messages messages(*this);
  // An exception that left a thread's function would end the program, so each kind becomes an
  // error text; an unknown one gives an empty text that still counts as an error.
  try {
    outcome->completed = RunCalc(request, messages, settings);
  } catch (const Exception& error) {
    outcome->error = error.Message();
  } catch (const std::exception& error) {
    outcome->error = error.what();
  } catch (...) {
    outcome->error = std::string();
  }
  outcome->messages = std::move(messages.texts);
  outcome->notes = std::move(messages.notes);
  outcome->results = std::move(messages.results);
  outcome->cancelTooLate = outcome->completed && cancel_;
  // A stop counts as cancelled only when nothing else explains it: with the flag set and one
  // message told, the run is reported as ended by that message.
  outcome->cancelled =
      !outcome->completed && cancel_ && !outcome->error && outcome->messages.empty();

  if (outcome->completed) {
    summarising_ = true;
    // The same flag also cuts the read-back short. completed and cancelTooLate are settled by now,
    // so a cancel here changes neither.
    const StopRequested stop = [this] { return cancel_.load(); };
    try {
      const bool table =
          request.inputType == InputType::kPoints || request.outputType == OutputType::kTable;
      // The written values as they are stored, whatever their unit.
      const GridOpenOptions asStored{1, std::string(), false};
      if (table && request.estimate.on) {
        // The coherence curve of an estimate is no table of nodes: nothing to picture.
      } else if (table) {
        if (heights != nullptr && request.inputType == InputType::kGrid && request.model.IsPlainAiry()) {
          outcome->summary = SummariseTable(request.outName, TableQuantityCount(request), stop);
          outcome->result =
              ResultSample(*heights, ReadRunSettings(request, settings), request.depthType);
        } else if (heights != nullptr && request.inputType == InputType::kGrid) {
          // A model's table holds every quantity: the one a result grid would hold is
          // pictured, at the input's nodes the table names.
          const std::vector<Quantity> quantities = TableQuantities(request);
          const Quantity shown = ChosenQuantity(request.model, request.depthType);
          TablePicture picture{*heights, 0};
          const auto at = std::find(quantities.begin(), quantities.end(), shown);
          // The picture's column is the index in the table's quantities: the third one gives 2. A
          // quantity the table lacks falls back to column 0.
          picture.column = at != quantities.end() ? static_cast<std::size_t>(at - quantities.begin()) : 0;
          outcome->summary = SummariseTable(request.outName, quantities.size(), stop, &picture);
          if (outcome->summary) {
            outcome->result = std::move(picture.sample);
            outcome->resultQuantity = quantities.empty() ? shown : quantities[picture.column];
          }
        } else {
          outcome->summary = SummariseTable(request.outName, TableQuantityCount(request), stop);
        }
      } else if (const std::unique_ptr<IGridSource> written =
                     OpenGridForLook(request.outName, nullptr, asStored)) {
        outcome->summary = SummariseGrid(*written, stop);
        if (const std::unique_ptr<IGridSource> again = OpenGridForLook(request.outName, nullptr, asStored)) {
          outcome->result = SampleGrid(*again, kSampleSide, stop);
        }
      }
    } catch (...) {
      // The run itself went well; a summary that cannot be read is only left out.
    }
  }

  std::weak_ptr<int> alive = alive_;
  QMetaObject::invokeMethod(
      context_,
      [this, alive, outcome] {
        // Tested before any member is touched, since this may be gone when the call is delivered.
        if (alive.expired()) {
          return;
        }
        if (thread_.joinable()) {
          // Joined before finished_ is called, so that the callback can already start the next
          // run.
          thread_.join();
        }
        finished_(std::move(*outcome));
      },
      Qt::QueuedConnection);
}

}  // namespace palvick
