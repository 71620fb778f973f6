#include "app/cli/ProgressLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace palvick::cli {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// A log: a line as a phase begins, the share and the time left at most every few seconds
// (from the rate since the phase began), the phase's time as it ends.
TEST(ProgressLines, LogNamesThePhaseAndTheTimeLeft) {
  ProgressLines log(true, " nodes");
  const ProgressLines::Clock::time_point t0{};
  EXPECT_EQ(log.Phase("Flexure", t0), Lines{"Flexure"});
  EXPECT_EQ(log.Progress(0, 100, t0), std::nullopt);
  EXPECT_EQ(log.Progress(10, 100, t0 + 1s), std::nullopt);  // within the interval
  EXPECT_EQ(log.Progress(50, 100, t0 + 6s), "Flexure: 50.0%, 0:06 left");
  EXPECT_EQ(log.Progress(60, 100, t0 + 7s), std::nullopt);
  EXPECT_EQ(log.Progress(100, 100, t0 + 20s), std::nullopt);  // the end says it
  EXPECT_EQ(log.Phase("Series term 2 of 4", t0 + 20s),
            (Lines{"Flexure: done in 20.0 s", "Series term 2 of 4"}));
  // A new count (a new total) is timed from its own start.
  EXPECT_EQ(log.Progress(0, 1000, t0 + 20s), std::nullopt);
  EXPECT_EQ(log.Progress(250, 1000, t0 + 30s), "Series term 2 of 4: 25.0%, 0:30 left");
  EXPECT_EQ(log.Finish(t0 + 31s), Lines{"Series term 2 of 4: done in 11.0 s"});
  EXPECT_EQ(log.Finish(t0 + 32s), Lines{});
}

// A terminal's line: the share, the rate and the time left, every fifth of a second, and
// always at the end.
TEST(ProgressLines, TerminalLineWithRateAndTimeLeft) {
  ProgressLines terminal(false, " nodes");
  const ProgressLines::Clock::time_point t0{};
  EXPECT_EQ(terminal.Phase("Writing", t0), Lines{});
  EXPECT_EQ(terminal.Progress(0, 4'000'000, t0), std::nullopt);
  EXPECT_EQ(terminal.Progress(1'000'000, 4'000'000, t0 + 100ms), std::nullopt);
  EXPECT_EQ(terminal.Progress(2'000'000, 4'000'000, t0 + 1s),
            "Writing: 50.0%  2.00 M nodes/s  0:01 left");
  EXPECT_EQ(terminal.Progress(4'000'000, 4'000'000, t0 + 1100ms),
            "Writing: 100.0%  3.64 M nodes/s  0:00 left");
  EXPECT_EQ(terminal.Finish(t0 + 2s), Lines{});
}

TEST(ProgressLines, Durations) {
  EXPECT_EQ(ProgressLines::Duration(0.0), "0:00");
  EXPECT_EQ(ProgressLines::Duration(6.2), "0:07");
  EXPECT_EQ(ProgressLines::Duration(3723.0), "1:02:03");
}

}  // namespace
}  // namespace palvick::cli
