// What a regional run tells besides its result: flexure's trusted interior, and a warning
// when the grid has none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "GridRunFixtures.h"
#include "runs/Calc.h"
#include "tests/support/TestFiles.h"

namespace palvick {
namespace {

using namespace testing;

// Runs flexure on a grid too small for an interior and on one just large enough, then searches the
// run's notes for the expected text. NoteLog keeps notes apart from messages, so text sent as a
// message cannot satisfy the check.
class NoteLog final : public IMessages {
 public:
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void ShowNote(const std::string& text) override { notes.push_back(text); }
  // Substring search, first match wins; an empty result means no note matched.
  std::string Noted(const std::string& part) const {
    for (const std::string& note : notes) {
      if (note.find(part) != std::string::npos) {
        return note;
      }
    }
    return {};
  }
  std::vector<std::string> messages;
  std::vector<std::string> notes;
};

TEST(RegionalNotes, FlexureTellsItsTrustedInterior) {
  // Leaving 222 nodes each side, 480 x 460 keeps 36 x 16 = 576 of 220800 nodes, 0.261 %; 120 x 80
  // is narrower than 444 both ways.
  struct Case {
    std::uint32_t ncol, nrow;
    const char* told;
  };
  // Te 10 km: 6 flexural lengths are 221.8 km (222 nodes of 1 km each side).
  const Case cases[] = {
      {120, 80, "Warning: no node of the grid lies 6 flexural lengths (221.8 km) from its edges"},
      {480, 460, "Flexure's trusted interior, 6 flexural lengths (221.8 km) from the edges: 36 x 16 "
                 "nodes, 0.261 % of the grid"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    GridSpec grid;
    grid.ncol = c.ncol;
    grid.nrow = c.nrow;
    grid.dx = grid.dy = 1000.0;
    for (std::uint32_t k = 0; k < c.ncol * c.nrow; ++k) {
      // k % ncol is the column, so heights vary along x only, between 100 and 900.
      grid.values.push_back(static_cast<float>(500.0 + 400.0 * std::sin(0.05 * (k % c.ncol))));
    }
    WriteInputGrid(dir.File("h.grd"), grid, Encoding::kSurfer6);
    RunRequest request = GridRequest(dir.File("h.grd"), dir.File("out.grd"), 1);
    request.gridFormat = GridFormat::kSurfer6;
    request.delrhoText = "0.34";
    request.model.kind = ModelKind::kFlexure;
    request.flexure.te = "10";
    NoteLog log;
    // A failed run ends the test here; front() needs the guard because messages may be empty.
    ASSERT_TRUE(RunGridCalc(request, log)) << (log.messages.empty() ? "" : log.messages.front());
    EXPECT_FALSE(log.Noted(c.told).empty()) << c.told;
  }
}

}  // namespace
}  // namespace palvick
