// The correction's run on reliefs and levels the series cannot vouch for: each ends at
// once with a message and no result (a failed run: status 1 on the command line), where
// it used to search for a transform size without end or report a diverged sum as
// success. The island the linear filter cannot reach is summed by the default method in
// slices, and the note says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "GridRunFixtures.h"
#include "models/regional/IsostaticGravity.h"
#include "platform/Exceptions.h"
#include "runs/Calc.h"
#include "tests/support/TestFiles.h"

namespace palvick {
namespace {

using namespace testing;

class NotedLog final : public IMessages {
 public:
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void ShowNote(const std::string& text) override { notes.push_back(text); }
  bool Noted(const std::string& part) const {
    return std::any_of(notes.begin(), notes.end(),
                       [&](const std::string& n) { return n.find(part) != std::string::npos; });
  }
  std::vector<std::string> messages;
  std::vector<std::string> notes;
};

// An island of 4 km over 5 km of sea, 1 km nodes.
GridSpec Island(std::uint32_t n) {
  GridSpec grid;
  grid.ncol = grid.nrow = n;
  grid.dx = grid.dy = 1000.0;
  for (std::uint32_t j = 0; j < n; ++j) {
    for (std::uint32_t i = 0; i < n; ++i) {
      const double r = std::hypot(i - n / 2.0, j - n / 2.0) * 1000.0;
      grid.values.push_back(static_cast<float>(-5000.0 + 9000.0 * std::max(0.0, 1.0 - r / 15000.0)));
    }
  }
  return grid;
}

TEST(CorrectionRefusal, LevelsAndReliefsNoExpansionCarriesEndAtOnce) {
  struct Case {
    const char* name;
    GridSpec grid;
    const char* observationHeight;
    int terms;
    const char* tolerance;
    const char* told;  // a part of the message
  };
  GridSpec spike;
  spike.ncol = spike.nrow = 50;
  spike.dx = spike.dy = 1000.0;
  spike.values.assign(2500, 100.0F);
  spike.values[1234] = 1e20F;
  const Case cases[] = {
      {"observation level below the masses", Island(40), "-100000", 4, "", "inside or below the masses"},
      {"observation level inside the masses", Island(40), "-31000", 4, "", "inside or below the masses"},
      {"one node of 1e20 m", spike, "", 4, "", "no expansion carries it"},
      {"the linear filter on an island", Island(40), "", 1, "", "cannot reach 0.01 mGal"},
      {"a tolerance of nothing", Island(40), "", 4, "0", "tolerance must be a positive number"},
      // The chosen terms go up to 16 a slice: a tolerance far below any rounding is beyond
      // 96 slices even so.
      {"chosen terms and a tolerance of 1e-30", Island(40), "", regional::kChosenSeriesTerms,
       "1e-30", "more than 96 slices of up to 16 terms would be needed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteInputGrid(dir.File("h.grd"), c.grid, Encoding::kSurfer6);
    RunRequest request = GridRequest(dir.File("h.grd"), dir.File("out.grd"), 1);
    request.gridFormat = GridFormat::kSurfer6;
    request.model.quantity = Quantity::kCorrection;
    request.model.observationHeightText = c.observationHeight;
    request.model.terms = c.terms;
    request.model.toleranceText = c.tolerance;
    NotedLog log;
    // A setting that is not a number ends the run by an exception the entry points tell.
    try {
      EXPECT_FALSE(RunGridCalc(request, log));
    } catch (const Exception& error) {
      log.ShowMessage(error.what());
    }
    ASSERT_FALSE(log.messages.empty());
    EXPECT_NE(log.messages.front().find(c.told), std::string::npos) << log.messages.front();
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.grd")));
  }
}

TEST(CorrectionRefusal, TheDefaultMethodSlicesTheIslandAndSaysSo) {
  TempDir dir;
  WriteInputGrid(dir.File("h.grd"), Island(40), Encoding::kSurfer6);
  RunRequest request = GridRequest(dir.File("h.grd"), dir.File("out.grd"), 1);
  request.gridFormat = GridFormat::kSurfer6;
  request.model.quantity = Quantity::kCorrection;
  NotedLog log;
  ASSERT_TRUE(RunGridCalc(request, log)) << (log.messages.empty() ? "" : log.messages.front());
  EXPECT_TRUE(log.Noted(" terms (chosen; one expansion about the means cannot carry this relief)"));
  EXPECT_TRUE(log.Noted("within the tolerance of 0.01 mGal"));
  // Terms given are kept, each slice of them.
  request.model.terms = 4;
  NotedLog given;
  ASSERT_TRUE(RunGridCalc(request, given)) << (given.messages.empty() ? "" : given.messages.front());
  EXPECT_TRUE(given.Noted(" slices of 4 terms (one expansion about the means cannot carry this relief)"));
}

}  // namespace
}  // namespace palvick
