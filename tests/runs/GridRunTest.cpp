// The grid run up to its output: loading, the order of the nodes, the node table, and
// the ways a run ends before it computes anything.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "GridRunFixtures.h"
#include "models/local/AiryModel.h"
#include "runs/Calc.h"
#include "formats/GridDetection.h"
#include "platform/Exceptions.h"

namespace palvick {
namespace {

using namespace testing;

const AirySettings kStartSettings = ReadAirySettings("-30000", "2.67", "0.34", kFullStop);

// Three columns, two rows; node (0, 0) is the example of the result tables.
GridSpec ThreeByTwo() {
  return GridSpec{3, 2, 17.25, -3.5, 0.25, 0.25, {1000.0f, 0.0f, -4000.0f, 250.5f, -1.25f, 8000.0f}};
}

std::string ExpectedTable(const GridSpec& grid) { return ExpectedNodeTable(grid, kStartSettings); }

TEST(NodeTable, NodesRowByRowFromTheSmallestY) {
  for (const Encoding encoding :
       {Encoding::kSurfer6, Encoding::kGeosoftRows, Encoding::kGeosoftColumns}) {
    SCOPED_TRACE(EncodingName(encoding));
    TempDir dir;
    const GridSpec grid = ThreeByTwo();
    WriteInputGrid(dir.File("in.grd"), grid, encoding);
    EventLog log;
    ASSERT_TRUE(RunGridCalc(GridRequest(dir.File("in.grd"), dir.File("out.dat"), 0), log));
    EXPECT_EQ(log.texts, std::vector<std::string>{kFinalMessage});
    const std::string table = ReadFile(dir.File("out.dat"));
    EXPECT_EQ(table, ExpectedTable(grid));
    // The first line is the worked example of the tables, byte for byte.
    EXPECT_EQ(table.substr(sizeof kNodeHeader - 1, 69),
              "   17.250000    -3.500000      1000.000    -37852.941      7852.941\r\n");
    ASSERT_FALSE(log.progress.empty());
    EXPECT_EQ(log.progress.back(), 6u);
    EXPECT_EQ(dir.Listing(), "in.grd\nout.dat\n");
  }
}

TEST(NodeTable, OneNodeGivesOneLine) {
  TempDir dir;
  const GridSpec grid{1, 1, 5.0, 7.0, 1.0, 1.0, {-4000.0f}};
  WriteInputGrid(dir.File("in.grd"), grid, Encoding::kGeosoftRows);
  EventLog log;
  ASSERT_TRUE(RunGridCalc(GridRequest(dir.File("in.grd"), dir.File("out.dat"), 0), log));
  EXPECT_EQ(ReadFile(dir.File("out.dat")),
            std::string(kNodeHeader) +
                "    5.000000     7.000000     -4000.000    -10670.588    -19329.412\r\n");
}

// A blank node is not computed, whatever the settings (here a contrast of 0, which would
// end the run at any node that is computed): all three value columns show the
// single-precision blank value in full, whatever height marked the node blank.
TEST(NodeTable, BlankNodesAreNotComputed) {
  TempDir dir;
  const float aboveBlank = 3e38f;
  const float infinite = std::numeric_limits<float>::infinity();
  const GridSpec grid{2, 2, 0.0, 0.0, 1.0, 1.0, {kBlankValue, aboveBlank, infinite, kBlankValue}};
  WriteInputGrid(dir.File("in.grd"), grid, Encoding::kSurfer6);
  RunRequest request = GridRequest(dir.File("in.grd"), dir.File("out.dat"), 0);
  request.delrhoText = "0";
  EventLog log;
  ASSERT_TRUE(RunGridCalc(request, log));
  const std::string blank = " 170141000918782798866653488190622531584.000";
  const std::string values = blank + blank + blank + "\r\n";
  const std::string table = std::string(kNodeHeader) +
      "    0.000000     0.000000" + values +
      "    1.000000     0.000000" + values +
      "    0.000000     1.000000" + values +
      "    1.000000     1.000000" + values;
  EXPECT_EQ(ReadFile(dir.File("out.dat")), table);
}

TEST(NodeTable, NodeValueThatIsNotANumber) {
  TempDir dir;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const GridSpec grid{2, 2, 0.0, 0.0, 1.0, 1.0, {nan, 1000.0f, 0.0f, -4000.0f}};
  WriteInputGrid(dir.File("in.grd"), grid, Encoding::kSurfer6);
  EventLog log;
  ASSERT_TRUE(RunGridCalc(GridRequest(dir.File("in.grd"), dir.File("out.dat"), 0), log));
  const std::string table = ReadFile(dir.File("out.dat"));
  EXPECT_EQ(table.substr(sizeof kNodeHeader - 1, 69),
            "    0.000000     0.000000          +NAN          +NAN          +NAN\r\n");
}

// Runs that end before the first node: what is shown, and that nothing was computed,
// written or kept. The settings are not numbers, so a run that read them would throw.
TEST(GridRun, EndsBeforeAnyNode) {
  enum class Input { kText, kMissing, kGrid };
  const std::string unknown = kUnknownGridFormat;
  struct Case {
    const char* name;
    Input input;
    int outputType;
    const char* outName;  // in the scratch folder; "" stays empty
    bool earlier;         // an earlier file of that name exists
    std::vector<std::string> texts;  // "<out>" and "<in>" stand for the full names
  };
  const Case cases[] = {
      {"unknown grid format, table", Input::kText, 0, "out.dat", true,
       {unknown, "Error by opening file <in>"}},
      {"unknown grid format, grid", Input::kText, 1, "out.grd", true,
       {unknown, "Error by opening file <in>"}},
      {"missing grid, table", Input::kMissing, 0, "out.dat", true,
       {"Error by opening file <in>"}},
      {"missing grid, grid", Input::kMissing, 1, "out.grd", true,
       {"Error by opening file <in>"}},
      {"table output in a missing folder", Input::kGrid, 0, "missing/out.dat", false,
       {"Error by opening file <out>"}},
      {"table output with an empty name", Input::kGrid, 0, "", false,
       {"Error by opening file "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string in = dir.File("in.grd");
    const std::string out = *c.outName == '\0' ? std::string() : dir.File(c.outName);
    switch (c.input) {
      case Input::kText:
        WriteFile(in, "lon lat h\n1 2 3\n");
        break;
      case Input::kMissing:
        break;
      case Input::kGrid:
        WriteInputGrid(in, ThreeByTwo(), Encoding::kSurfer6);
        break;
    }
    if (c.earlier) {
      WriteFile(out, "earlier result");
    }
    std::vector<std::string> texts;
    for (std::string text : c.texts) {
      if (const auto at = text.find("<in>"); at != std::string::npos) {
        text.replace(at, 4, in);
      }
      if (const auto at = text.find("<out>"); at != std::string::npos) {
        text.replace(at, 5, out);
      }
      texts.push_back(text);
    }
    RunRequest request = GridRequest(in, out, c.outputType);
    request.depthText = "abc";
    EventLog log;
    EXPECT_FALSE(RunGridCalc(request, log));
    EXPECT_EQ(log.texts, texts);
    EXPECT_TRUE(log.progress.empty());
    const std::string input = c.input == Input::kMissing ? "" : "in.grd\n";
    if (c.earlier) {
      EXPECT_EQ(ReadFile(out), "earlier result");
      EXPECT_EQ(dir.Listing(), input + c.outName + "\n");
    } else {
      EXPECT_EQ(dir.Listing(), input);
    }
  }
}

// Errors raised while the run computes leave it through the closing step: the grid
// holder and the result matrix are gone, and an earlier output is kept as it was.
TEST(GridRun, ErrorsLeaveNothingBehind) {
  const float b = kBlankValue;
  struct Case {
    const char* name;
    int outputType;
    std::array<float, 4> heights;  // row 0, then row 1
    const char* depthText;
    const char* delrhoText;
    const char* message;
  };
  const Case cases[] = {
      {"setting not a number, table", 0, {1000, 1, 2, 3}, "-3O000", "0.34",
       "'-3O000' is not a valid floating point value"},
      {"setting not a number, grid", 1, {1000, 1, 2, 3}, "-3O000", "0.34",
       "'-3O000' is not a valid floating point value"},
      {"contrast of 0, table", 0, {1000, 1, 2, 3}, "-30000", "0",
       "Floating point division by zero"},
      {"contrast of 0 at height 0, grid", 1, {0, 1, 2, 3}, "-30000", "0",
       "Invalid floating point operation"},
      // The first node computed is the second of row 0, not the first of row 1.
      {"contrast of 0, first node blank, table", 0, {b, 0, 5, 7}, "-30000", "0",
       "Invalid floating point operation"},
      {"contrast of 0, first node blank, grid", 1, {b, 0, 5, 7}, "-30000", "0",
       "Invalid floating point operation"},
      {"contrast of 0, first node blank, grid, other way", 1, {b, 5, 0, 7}, "-30000", "0",
       "Floating point division by zero"},
      {"result beyond single precision, grid", 1, {1e38f, 1, 2, 3}, "-30000", "0.34",
       "Floating point overflow"},
      {"result beyond single precision after a blank, grid", 1, {b, 1, 1e38f, 3}, "-30000",
       "0.34", "Floating point overflow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    GridSpec grid{2, 2, 0, 0, 1, 1, {}};
    grid.values.assign(c.heights.begin(), c.heights.end());
    WriteInputGrid(dir.File("in.grd"), grid, Encoding::kSurfer6);
    WriteFile(dir.File("out"), "earlier result");
    RunRequest request = GridRequest(dir.File("in.grd"), dir.File("out"), c.outputType);
    request.depthText = c.depthText;
    request.delrhoText = c.delrhoText;
    EventLog log;
    try {
      RunGridCalc(request, log);
      ADD_FAILURE() << "the run ended normally";
    } catch (const Exception& error) {
      EXPECT_EQ(error.Message(), c.message);
    }
    EXPECT_TRUE(log.texts.empty());
    EXPECT_EQ(ReadFile(dir.File("out")), "earlier result");
    EXPECT_EQ(dir.Listing(), "in.grd\nout\n");
  }
}

// A result beyond single precision only matters where it is stored in single precision:
// the node table writes it in full.
TEST(NodeTable, ResultBeyondSinglePrecisionIsWrittenInFull) {
  TempDir dir;
  const GridSpec grid{2, 2, 0, 0, 1, 1, {1e38f, 1, 2, 3}};
  WriteInputGrid(dir.File("in.grd"), grid, Encoding::kSurfer6);
  EventLog log;
  ASSERT_TRUE(RunGridCalc(GridRequest(dir.File("in.grd"), dir.File("out.dat"), 0), log));
  EXPECT_EQ(ReadFile(dir.File("out.dat")), ExpectedTable(grid));
}

TEST(NodeTable, WriteFailureIsReported) {
  TempDir dir;
  WriteInputGrid(dir.File("in.grd"), ThreeByTwo(), Encoding::kSurfer6);
  WriteFile(dir.File("out.dat"), "earlier result");
  const int status = InChildWithFileSizeLimit(200, [&] {
    EventLog log;
    const bool done = RunGridCalc(GridRequest(dir.File("in.grd"), dir.File("out.dat"), 0), log);
    const bool reported =
        log.texts == std::vector<std::string>{"Error by writing file " + dir.File("out.dat")};
    return !done && reported ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(dir.File("out.dat")), "earlier result");
  EXPECT_EQ(dir.Listing(), "in.grd\nout.dat\n");
}

}  // namespace
}  // namespace palvick
