#include "window/CalcThread.h"

#include <exception>
#include <utility>

#include "window/look/GridOpen.h"
#include "platform/Exceptions.h"

namespace palvick {

class TCalcThread::Messages : public IMessages {
 public:
  explicit Messages(TCalcThread& thread) : thread_(thread) {}

  void ShowMessage(const std::string& text) override { texts.push_back(text); }
  // The window shows a cause after its message: "Error by opening file x: is a directory".
  void ShowCause(const std::string& text) override {
    if (!texts.empty()) {
      texts.back().append(": ").append(text);
    }
  }

  void ReportProgress(std::uint64_t done, std::uint64_t total) override {
    if (thread_.onProgress) {
      thread_.onProgress(done, total);
    }
    thread_.total_ = total;
    thread_.done_ = done;
  }

  bool CancelRequested() override { return thread_.cancel_; }

  std::vector<std::string> texts;

 private:
  TCalcThread& thread_;
};

TCalcThread::TCalcThread(QObject* context, std::function<void(RunOutcome)> finished)
    : context_(context), finished_(std::move(finished)) {}

TCalcThread::~TCalcThread() {
  cancel_ = true;
  if (thread_.joinable()) {
    thread_.join();
  }
  // A hand-over posted but not yet delivered must not reach this object.
  alive_.reset();
}

void TCalcThread::Start(const RunRequest& request, const TFormatSettings& settings,
                        std::shared_ptr<const GridSample> heights) {
  if (thread_.joinable()) {
    return;
  }
  cancel_ = false;
  done_ = 0;
  total_ = 0;
  doneAtCancel_ = 0;
  summarising_ = false;
  thread_ = std::thread(&TCalcThread::Run, this, request, settings, std::move(heights));
}

void TCalcThread::Run(RunRequest request, TFormatSettings settings,
                      std::shared_ptr<const GridSample> heights) {
  auto outcome = std::make_shared<RunOutcome>();
  Messages messages(*this);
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
  outcome->cancelled =
      !outcome->completed && cancel_ && !outcome->error && outcome->messages.empty();

  if (outcome->completed) {
    summarising_ = true;
    const StopRequested stop = [this] { return cancel_.load(); };
    try {
      const bool table =
          request.inputType == InputType::kPoints || request.outputType == OutputType::kTable;
      if (table) {
        outcome->summary = SummariseTable(request.outName, stop);
      } else if (const std::unique_ptr<IGridSource> written = OpenGridForLook(request.outName)) {
        outcome->summary = SummariseGrid(*written, stop);
      }
      if (heights != nullptr && request.inputType == InputType::kGrid) {
        outcome->result =
            ResultSample(*heights, ReadRunSettings(request, settings), request.depthType);
      }
    } catch (...) {
      // The run itself went well; a summary that cannot be read is only left out.
    }
  }

  std::weak_ptr<int> alive = alive_;
  QMetaObject::invokeMethod(
      context_,
      [this, alive, outcome] {
        if (alive.expired()) {
          return;
        }
        if (thread_.joinable()) {
          thread_.join();
        }
        finished_(std::move(*outcome));
      },
      Qt::QueuedConnection);
}

}  // namespace palvick
