/*
 * Turns reports of phases and counts into lines of text, which the caller writes out. Phase opens
 * a phase and makes the next Progress call start a new measurement; later calls compare with that
 * start to get a rate and the time left. In a log, Phase and Finish also return the line that
 * closes the open phase.
 */
#include "app/cli/ProgressLines.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace palvick::cli {

namespace {

double Seconds(ProgressLines::Clock::duration span) {
  return std::chrono::duration<double>(span).count();
}

}  // namespace

std::string ProgressLines::Duration(double seconds) {
  // Rounding up comes before the split, so 59.2 gives "1:00"; a negative time counts as zero.
  const auto whole = static_cast<long long>(std::ceil(std::max(seconds, 0.0)));
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                  whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  }
  return text;
}

std::string ProgressLines::Named(const std::string& text) const {
  return phase_.empty() ? text : phase_ + ": " + text;
}

std::vector<std::string> ProgressLines::Phase(const std::string& name, Clock::time_point now) {
  // Finish must run before phase_ changes, because its line carries the old name.
  std::vector<std::string> lines = log_ ? Finish(now) : std::vector<std::string>();
  phase_ = name;
  phaseOpen_ = true;
  phaseStart_ = now;
  timing_ = false;
  if (log_) {
    lines.push_back(name);
    lastShown_ = now;
  }
  return lines;
}

std::optional<std::string> ProgressLines::Progress(std::uint64_t done, std::uint64_t total,
                                                   Clock::time_point now) {
  if (total == 0) {
    return std::nullopt;
  }
  // The first report of a stream only sets the starting point, as no rate can be known yet.
  if (!timing_ || total != lastTotal_ || done < lastDone_) {
    timing_ = true;
    timingStart_ = now;
    startDone_ = done;
    lastTotal_ = total;
    lastDone_ = done;
    // Only the first stream starts the interval here; later ones keep the last time, so short
    // streams in a row do not hold lines back.
    if (!shownOnce_) {
      lastShown_ = now;
      shownOnce_ = true;
    }
    return std::nullopt;
  }
  lastDone_ = done;
  const auto interval = log_ ? Clock::duration(kLogInterval) : Clock::duration(kTerminalInterval);
  // The terminal's line shows the end of every stream; a log has the phase's end instead.
  const bool end = done >= total;
  if ((now - lastShown_ < interval && !(end && !log_)) || (log_ && end)) {
    return std::nullopt;
  }
  lastShown_ = now;
  const double share = static_cast<double>(done) / static_cast<double>(total);
  char percent[32];
  std::snprintf(percent, sizeof percent, "%.1f%%", 100.0 * share);
  std::string line = Named(percent);
  const double elapsed = Seconds(now - timingStart_);
  // Work done before timing began is left out of the rate. From 100 to 300 of 1000 in 4 s is 50 a
  // second, so 700 remain and "0:14 left" is shown.
  const std::uint64_t counted = done - startDone_;
  if (counted > 0 && elapsed > 0.0) {
    const double rate = static_cast<double>(counted) / elapsed;
    if (!log_) {
      char speed[48];
      std::snprintf(speed, sizeof speed, "  %.2f M%s/s", rate / 1e6, unit_.c_str());
      line += speed;
    }
    line += (log_ ? ", " : "  ") + Duration(static_cast<double>(total - done) / rate) + " left";
  }
  return line;
}

std::vector<std::string> ProgressLines::Finish(Clock::time_point now) {
  if (!log_ || !phaseOpen_) {
    return {};
  }
  // Cleared so that a second call returns no second end line.
  phaseOpen_ = false;
  char took[48];
  std::snprintf(took, sizeof took, "done in %.1f s", Seconds(now - phaseStart_));
  return {Named(took)};
}

}  // namespace palvick::cli
