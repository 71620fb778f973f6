// palvick-cli: the window's runs from the command line.
//
// Fills the window's run request from the options and runs the same core. The system's
// messages go to stderr one a line, as the window would show them but for leading line
// ends; errors leaving the run are printed with their platform message. SIGINT, SIGTERM,
// SIGHUP and SIGQUIT stop the run (platform/Signals.h): its output goes, an earlier file
// stays, and the status is 128 + the signal's number.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "runs/Calc.h"
#include "app/cli/CliOptions.h"
#include "app/cli/ProgressLines.h"
#include "formats/GridDescription.h"
#include "formats/GridDetection.h"
#include "picture/png/ResultPicture.h"
#include "platform/files/ModuleLoader.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "platform/Signals.h"

#ifndef PALVICK_VERSION
#define PALVICK_VERSION "unknown"
#endif

namespace palvick::cli {

namespace {

enum ExitStatus { kCompleted = 0, kFailed = 1, kUsage = 2 };

// The messages one a line on stderr; notes too unless --quiet; the progress as one line
// rewritten in place on a terminal, or (--progress) as lines of a log, with the phases'
// names; --verbose tells every phase and its time.
class StderrMessages : public IMessages {
 public:
  struct Settings {
    bool quiet = false;
    bool verbose = false;
    bool terminal = false;  // stderr is one: progress rewritten in place
    bool log = false;       // --progress: progress as lines of a log
    std::string unit;       // what progress counts
    std::string finalText;  // the run's final message, which --quiet leaves out
  };

  explicit StderrMessages(Settings settings)
      : settings_(std::move(settings)) {
    if (settings_.log || settings_.verbose) {
      lines_.emplace(true, settings_.unit);
    } else if (settings_.terminal) {
      lines_.emplace(false, settings_.unit);
    }
  }
  ~StderrMessages() override { EndProgress(); }

  void ShowMessage(const std::string& text) override {
    const bool final = text == settings_.finalText;
    if (!final) {
      ++otherMessages_;
    }
    if (final) {
      EndProgress();
      if (settings_.quiet) {
        return;
      }
    }
    Print(text);
  }

  // A note is no failure: the run that told one still completes cleanly.
  void ShowNote(const std::string& text) override {
    if (!settings_.quiet) {
      Print(text);
    }
  }

  void ReportPhase(const std::string& phase) override {
    if (lines_) {
      for (const std::string& line : lines_->Phase(phase, ProgressLines::Clock::now())) {
        Print(line);
      }
    }
  }

  // The cause of the message before it, on a line of its own: "permission denied".
  void ShowCause(const std::string& text) override { Print(text); }

  // A run's finding as a line (the estimate of Te) is its output: standard output.
  void ShowResult(const std::string& text) override {
    ClearProgress();
    std::fprintf(stdout, "%s\n", text.c_str());
    std::fflush(stdout);
  }

  void ReportProgress(std::uint64_t done, std::uint64_t total) override {
    // --verbose alone tells the phases, not the progress within them.
    if (!lines_ || (settings_.verbose && !settings_.log)) {
      return;
    }
    const std::optional<std::string> line =
        lines_->Progress(done, total, ProgressLines::Clock::now());
    if (!line) {
      return;
    }
    if (settings_.log || settings_.verbose) {
      Print(*line);
      return;
    }
    std::fprintf(stderr, "\r%s\033[K", line->c_str());
    std::fflush(stderr);
    progressShown_ = true;
  }

  bool CancelRequested() override { return StopSignalReceived() != 0; }

  int OtherMessages() const { return otherMessages_; }

 private:
  void Print(const std::string& text) {
    ClearProgress();
    const std::size_t start = text.find_first_not_of("\r\n");
    const std::string_view line =
        start == std::string::npos ? std::string_view() : std::string_view(text).substr(start);
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  }

  void ClearProgress() {
    if (progressShown_) {
      std::fputs("\r\033[K", stderr);
      progressShown_ = false;
    }
  }

  // The last phase's end, in a log; the terminal's line cleared.
  void EndProgress() {
    if (lines_) {
      for (const std::string& line : lines_->Finish(ProgressLines::Clock::now())) {
        Print(line);
      }
    }
    ClearProgress();
  }

  Settings settings_;
  std::optional<ProgressLines> lines_;
  int otherMessages_ = 0;
  bool progressShown_ = false;
};

// The command line as a shell takes it back, for the history of the results: each word
// that holds more than letters, digits and a few marks in single quotes.
std::string CommandLineOf(std::span<const std::string_view> args) {
  std::string line = "palvick-cli";
  for (const std::string_view arg : args) {
    const bool plain = !arg.empty() && arg.find_first_not_of(
                                           "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                           "0123456789_-+=.,/:@%") == std::string_view::npos;
    line += ' ';
    if (plain) {
      line += arg;
      continue;
    }
    line += '\'';
    for (const char c : arg) {
      line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    line += '\'';
  }
  return line;
}

// --info: the grid as detected, and its values after a full pass; status 1 after a message.
// A file of several grids, none named, is described by the list of its grids.
int DescribeGridFile(const std::string& fileName, const GridOpenOptions& options,
                     StderrMessages& messages) {
  if (options.variable.empty()) {
    if (const std::vector<std::string> names = GridNamesInFile(fileName); names.size() > 1) {
      const std::string text = DescribeGridNames(fileName, names);
      std::fwrite(text.data(), 1, text.size(), stdout);
      return kCompleted;
    }
  }
  const std::unique_ptr<IGridSource> source = OpenGridSource(fileName, messages, options);
  if (source == nullptr) {
    return kFailed;
  }
  BandStatistics statistics;
  const BandRead read = ScanGrid(*source, statistics);
  const std::string text =
      DescribeGrid(options.variable.empty() ? fileName : fileName + "?" + options.variable,
                   source->Geometry(), statistics);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return read == BandRead::kComplete && messages.OtherMessages() == 0 ? kCompleted : kFailed;
}

// --png: the written result drawn as the window draws it, by the picture library, which
// is loaded only here so that a run without a picture never loads Qt.
bool WritePicture(const RunRequest& request, StderrMessages& messages) {
  const ResultPictures* pictures = LoadResultPictures();
  if (pictures == nullptr) {
    messages.ShowMessage("The picture " + request.pictureName +
                         " cannot be drawn: this build has no picture library (" +
                         ModuleLoadError() + ")");
    return false;
  }
  std::string failure;
  if (!pictures->write(request, failure)) {
    messages.ShowMessage("The picture " + request.pictureName + " is not written: " + failure);
    return false;
  }
  return true;
}

int Run(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const TFormatSettings settings = TFormatSettings::FromEnvironment();
  const ParsedOptions parsed = ParseCliOptions(args, settings);
  if (!parsed.Ok()) {
    // The reason, what was refused when the reason does not show it, and the hint.
    std::string told = "palvick-cli: " + parsed.error;
    if (!parsed.word.empty() && parsed.error.find(parsed.word) == std::string::npos) {
      told += " (given: " + parsed.word + ")";
    }
    std::fprintf(stderr, "%s\n%s\n", told.c_str(), parsed.hint.c_str());
    return kUsage;
  }
  const CliOptions& options = parsed.options;
  if (options.help) {
    std::fwrite(UsageText().data(), 1, UsageText().size(), stdout);
    return kCompleted;
  }
  if (options.version) {
    std::puts("palvick-cli " PALVICK_VERSION);
    return kCompleted;
  }

  const bool pointInput = options.request.inputType == InputType::kPoints;
  StderrMessages messages(StderrMessages::Settings{options.quiet, options.verbose,
                                                   ::isatty(STDERR_FILENO) == 1, options.progress,
                                                   pointInput ? "B" : " nodes",
                                                   FinalMessage(options.request)});
  InstallStopHandlers();
  try {
    if (!options.info.empty()) {
      return DescribeGridFile(
          options.info, GridOpenOptions{options.request.band, options.request.variable},
          messages);
    }
    RunRequest request = options.request;
    request.commandLine = CommandLineOf(args);
    bool completed = RunCalc(request, messages, settings);
    if (completed && !request.pictureName.empty()) {
      completed = WritePicture(request, messages);
    }
    // A run that got to its end despite a late signal has put its output in place and
    // says so; one that stopped tells the signal.
    if (!completed && StopSignalReceived() != 0) {
      return 128 + StopSignalReceived();
    }
    return completed && messages.OtherMessages() == 0 ? kCompleted : kFailed;
  } catch (const Exception& error) {
    messages.ShowMessage(error.Message());
  } catch (const std::bad_alloc&) {
    messages.ShowMessage("Out of memory");
  }
  return kFailed;
}

}  // namespace

}  // namespace palvick::cli

int main(int argc, char** argv) {
  palvick::IgnoreFileSizeSignal();
  try {
    return palvick::cli::Run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}
