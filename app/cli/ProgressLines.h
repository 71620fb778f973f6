// The progress of a run as the command line shows it: the phase's name, the share done and
// the time left, either as one line rewritten in place on a terminal or as lines of a log
// (--progress), one every few seconds, a line when a phase begins and when it ends.
//
// Time is given, not read, so that what is shown follows from the calls alone.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace palvick::cli {

class ProgressLines {
 public:
  using Clock = std::chrono::steady_clock;

  // How often a log line or the terminal's line is written at most.
  static constexpr std::chrono::seconds kLogInterval{5};
  static constexpr std::chrono::milliseconds kTerminalInterval{200};

  // log: lines for a log, otherwise the terminal's line. unit: what progress counts
  // (" nodes", "B").
  ProgressLines(bool log, std::string unit) : log_(log), unit_(std::move(unit)) {}

  // The lines to write as a new phase begins (the end of the last one in a log).
  std::vector<std::string> Phase(const std::string& name, Clock::time_point now);
  // The line to write for this progress, if any is due.
  std::optional<std::string> Progress(std::uint64_t done, std::uint64_t total,
                                      Clock::time_point now);
  // The lines to write as the run ends (the last phase's end in a log).
  std::vector<std::string> Finish(Clock::time_point now);

  // "0:07", "1:02:03": whole seconds, rounded up.
  static std::string Duration(double seconds);

 private:
  std::string Named(const std::string& text) const;

  bool log_;
  std::string unit_;
  std::string phase_;
  bool phaseOpen_ = false;
  Clock::time_point phaseStart_{};
  // The progress stream being timed: it starts again with a phase, or when its total
  // changes or its count goes back.
  bool timing_ = false;
  Clock::time_point timingStart_{};
  std::uint64_t startDone_ = 0;
  std::uint64_t lastDone_ = 0;
  std::uint64_t lastTotal_ = 0;
  Clock::time_point lastShown_{};
  bool shownOnce_ = false;
};

}  // namespace palvick::cli
