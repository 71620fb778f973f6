// The built palvick-cli run as a child process (its path comes from CMake as PALVICK_CLI),
// and the same request run in this process, for comparing the two.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "runs/Calc.h"
#include "tests/support/Process.h"

namespace palvick::testing {

inline constexpr const char* kFinalLine = "Airy depth are calculated and saved\n";

// Starts the command line, to signal it while it runs (FinishProcess collects it).
inline StartedProcess StartCli(std::vector<std::string> args, ProcessOptions options = {}) {
  args.insert(args.begin(), PALVICK_CLI);
  // The C locale unless a test asks for another: numbers then use the full stop.
  options.environment.try_emplace("LC_ALL", "C");
  return StartProcess(args, options);
}

inline ProcessResult RunCli(std::vector<std::string> args, ProcessOptions options = {}) {
  return FinishProcess(StartCli(std::move(args), std::move(options)));
}

inline ProcessOptions InFolder(const std::string& folder) {
  ProcessOptions options;
  options.workingFolder = folder;
  return options;
}

inline ProcessOptions WithLocale(const std::string& locale) {
  ProcessOptions options;
  options.environment["LC_ALL"] = locale;
  return options;
}

// The core's own run of a request; the messages it showed.
inline std::vector<std::string> RunCore(const RunRequest& request,
                                        char decimalSeparator = '.') {
  RecordedMessages messages;
  RunCalc(request, messages, TFormatSettings{decimalSeparator});
  return messages.texts;
}

}  // namespace palvick::testing
