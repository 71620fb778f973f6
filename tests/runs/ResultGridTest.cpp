// The result grid: scaling, header, rows, blank nodes, equal results, write failures,
// and the written file read back by our own reader.
#include "formats/geosoft/ScaledGridWriter.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "GridRunFixtures.h"
#include "models/local/AiryModel.h"
#include "runs/Calc.h"
#include "formats/TGridImport.h"

namespace palvick {
namespace {

using namespace testing;

const AirySettings kStartSettings = ReadAirySettings("-30000", "2.67", "0.34", kFullStop);

// Runs grid to a result grid with the start settings and returns the file as written.
WrittenGrid RunToResultGrid(const TempDir& dir, const GridSpec& grid, Encoding encoding,
                            int depthType, RunRequest request = {}) {
  WriteInputGrid(dir.File("in.grd"), grid, encoding);
  const RunRequest defaults = GridRequest(dir.File("in.grd"), dir.File("out.grd"), 1, depthType);
  request.inputType = defaults.inputType;
  request.gridName = defaults.gridName;
  request.outName = defaults.outName;
  request.outputType = defaults.outputType;
  request.depthType = defaults.depthType;
  EventLog log;
  EXPECT_TRUE(RunGridCalc(request, log));
  EXPECT_EQ(log.texts, std::vector<std::string>{kFinalMessage});
  return ReadWrittenGrid(dir.File("out.grd"));
}

TEST(ResultGrid, ElementsTruncateTowardZero) {
  const ResultScaling scaling = ScaleResults(-1000.0, 3000.0, true);
  EXPECT_EQ(scaling.ZBASE, 1000.0);
  EXPECT_EQ(scaling.ZMULT, 16.25);
  const struct {
    float value;
    std::int16_t element;
  } cases[] = {
      {-1000.0f, -32500}, {0.0f, -16250},  {1.5f, -16225},  // -16225.625
      {3000.0f, 32500},   {1000.0f, 0},    {999.99f, 0},    // -0.16 goes to 0, not to -1
      {1000.1f, 1},       {-999.9f, -32498},                // -32498.375
      {std::numeric_limits<float>::quiet_NaN(), -32767},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ScaledElement(c.value, scaling), c.element);
  }
  const ResultScaling none = ScaleResults(0.0, 0.0, false);
  EXPECT_EQ(none.ZBASE, 0.0);
  EXPECT_EQ(none.ZMULT, 1.0);
  const ResultScaling single = ScaleResults(-7.5, -7.5, true);
  EXPECT_EQ(single.ZBASE, -7.5);
  EXPECT_EQ(single.ZMULT, 1.0);
}

// Results -1000, 0, 1.5 and 3000 (airyDepth = 3000 - h with rho = delrho).
TEST(ResultGrid, ResultsFromMinus1000To3000) {
  TempDir dir;
  RunRequest request;
  request.depthText = "3000";
  request.rhoText = "1";
  request.delrhoText = "1";
  const GridSpec grid{2, 2, 0.0, 0.0, 1.0, 1.0, {4000.0f, 3000.0f, 2998.5f, 0.0f}};
  const WrittenGrid out = RunToResultGrid(dir, grid, Encoding::kSurfer6, 0, request);
  EXPECT_EQ(out.ZBASE, 1000.0);
  EXPECT_EQ(out.ZMULT, 16.25);
  EXPECT_EQ(out.IZMIN, -32500);
  EXPECT_EQ(out.IZMAX, 32500);
  EXPECT_EQ(out.elements, (std::vector<std::int16_t>{-32500, -16250, -16225, 32500}));
}

TEST(ResultGrid, HeaderAndLengthOfAFourByThreeGrid) {
  TempDir dir;
  // The highest node is the last of row 0, the lowest the first of row 2.
  const GridSpec grid{4, 3, -12.5, 40.25, 0.5, 0.25,
                      {100, 200, 300, 3000, 0, -100, -200, -300, -4000, -500, -600, -700}};
  const WrittenGrid out = RunToResultGrid(dir, grid, Encoding::kSurfer6, 1);
  EXPECT_EQ(out.size, 536u);
  EXPECT_EQ(out.ES, 2);
  EXPECT_EQ(out.SF, 1);
  EXPECT_EQ(out.NE, 4);
  EXPECT_EQ(out.NV, 3);
  EXPECT_EQ(out.KX, 1);
  EXPECT_EQ(out.DE, 0.5);
  EXPECT_EQ(out.DV, 0.25);
  EXPECT_EQ(out.X0, -12.5);
  EXPECT_EQ(out.Y0, 40.25);
  EXPECT_EQ(out.ROT, 0.0);
  EXPECT_EQ(out.NVPTS, 12);
  EXPECT_NEAR(out.IZMIN, -32500, 1);
  EXPECT_NEAR(out.IZMAX, 32500, 1);
  EXPECT_EQ(out.PROJ | out.UNITX | out.UNITY | out.UNITZ, 0);
  EXPECT_EQ(out.IZMED | out.IZMEA | out.PRCS, 0);
  EXPECT_EQ(out.ZVAR, 0.0);
  EXPECT_TRUE(out.textAreasZero);
  const double zmax = static_cast<float>(ComputeAiry(3000, kStartSettings).airyRoot);
  const double zmin = static_cast<float>(ComputeAiry(-4000, kStartSettings).airyRoot);
  EXPECT_EQ(out.ZBASE, (zmax + zmin) * 0.5);
  EXPECT_EQ(out.ZMULT, 65000.0 / (zmax - zmin));
  // The first row written is the row at ymin.
  EXPECT_NEAR(out.At(3, 0), 32500, 1);
  EXPECT_NEAR(out.At(0, 2), -32500, 1);
}

// The chosen quantity, node for node, read back by our own reader within one unit.
TEST(ResultGrid, ReadsBackNodeForNode) {
  for (const Encoding encoding :
       {Encoding::kSurfer6, Encoding::kGeosoftRows, Encoding::kGeosoftColumns}) {
    for (const int depthType : {0, 1}) {
      SCOPED_TRACE(std::string(EncodingName(encoding)) + ", depth type " +
                   std::to_string(depthType));
      TempDir dir;
      const GridSpec grid = Relief(7, 5);
      const WrittenGrid out = RunToResultGrid(dir, grid, encoding, depthType);
      const auto expected = [&](std::uint32_t i, std::uint32_t j) {
        const AiryResult result = ComputeAiry(grid.At(i, j), kStartSettings);
        return depthType == 0 ? result.airyDepth : result.airyRoot;
      };
      double low = 1e300;
      double high = -1e300;
      for (std::uint32_t j = 0; j < grid.nrow; ++j) {
        for (std::uint32_t i = 0; i < grid.ncol; ++i) {
          low = std::min(low, expected(i, j));
          high = std::max(high, expected(i, j));
        }
      }
      const double unit = (high - low) / 65000.0;

      RecordedMessages messages;
      TGridImport back(messages);
      ASSERT_TRUE(back.ReadGrid(dir.File("out.grd"), 0, 0, 0, 0, 0));
      ASSERT_EQ(back.loaded, 1);
      EXPECT_TRUE(messages.texts.empty());
      EXPECT_EQ(back.ncol, grid.ncol);
      EXPECT_EQ(back.nrow, grid.nrow);
      EXPECT_EQ(back.xmin, grid.xmin);
      EXPECT_EQ(back.ymin, grid.ymin);
      EXPECT_EQ(back.dx, grid.dx);
      EXPECT_EQ(back.dy, grid.dy);
      EXPECT_EQ(back.nblank, 0);
      for (std::uint32_t j = 0; j < grid.nrow; ++j) {
        for (std::uint32_t i = 0; i < grid.ncol; ++i) {
          const double want = expected(i, j);
          // One unit of truncation, and the rounding to single precision on the way.
          EXPECT_NEAR(back.z[i][j], want, unit + std::fabs(want) * 2.5e-7)
              << "node " << i << ", " << j;
        }
      }
      EXPECT_NEAR(out.IZMIN, -32500, 1);
      EXPECT_NEAR(out.IZMAX, 32500, 1);
    }
  }
}

// Every node is computed before the file is opened; an empty name then cannot be
// opened, and nothing is written.
TEST(ResultGrid, EmptyOutputNameAfterEveryNode) {
  TempDir dir;
  const GridSpec grid = Relief(6, 4);
  WriteInputGrid(dir.File("in.grd"), grid, Encoding::kSurfer6);
  EventLog log;
  EXPECT_FALSE(RunGridCalc(GridRequest(dir.File("in.grd"), "", 1), log));
  // Progress rises through the first pass over every node, and only then is the file
  // opened; both passes count.
  ASSERT_GE(log.events.size(), 2u);
  EXPECT_EQ(log.events[log.events.size() - 2], "progress:24/48");
  EXPECT_EQ(log.events.back(), "message:Error by opening file ");
  EXPECT_TRUE(std::is_sorted(log.progress.begin(), log.progress.end()));
  EXPECT_EQ(log.texts.size(), 1u);
  EXPECT_EQ(dir.Listing(), "in.grd\n");
}

// Blank nodes, and nodes whose value is not a number, are written blank and leave the
// scaling to the other results; with the start settings a blank node no longer ends the
// run with an overflow.
TEST(ResultGrid, BlankNodesStayBlank) {
  TempDir dir;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const GridSpec grid{3, 2, 0.0, 0.0, 1.0, 1.0, {kBlankValue, 1000.0f, nan, -4000.0f, 3e38f, 0.0f}};
  const WrittenGrid out = RunToResultGrid(dir, grid, Encoding::kSurfer6, 1);
  const double zmax = static_cast<float>(ComputeAiry(1000, kStartSettings).airyRoot);
  const double zmin = static_cast<float>(ComputeAiry(-4000, kStartSettings).airyRoot);
  EXPECT_EQ(out.ZBASE, (zmax + zmin) * 0.5);
  EXPECT_EQ(out.ZMULT, 65000.0 / (zmax - zmin));
  EXPECT_EQ(out.NVPTS, 3);
  // The extremes scale to the ends of the range, give or take the rounding of ZBASE and
  // ZMULT before the truncation.
  EXPECT_NEAR(out.IZMIN, -32500, 1);
  EXPECT_NEAR(out.IZMAX, 32500, 1);
  ASSERT_EQ(out.elements.size(), 6u);
  EXPECT_EQ(out.At(0, 0), -32767);
  EXPECT_EQ(out.At(1, 0), out.IZMAX);
  EXPECT_EQ(out.At(2, 0), -32767);
  EXPECT_EQ(out.At(0, 1), out.IZMIN);
  EXPECT_EQ(out.At(1, 1), -32767);
  EXPECT_EQ(out.At(2, 1), static_cast<std::int16_t>((0.0 - out.ZBASE) * out.ZMULT));

  RecordedMessages messages;
  TGridImport back(messages);
  ASSERT_TRUE(back.ReadGrid(dir.File("out.grd"), 0, 0, 0, 0, 0));
  EXPECT_EQ(back.nblank, 3);
  EXPECT_EQ(back.z[0][0], kBlankValue);
  EXPECT_EQ(back.z[2][0], kBlankValue);
  EXPECT_EQ(back.z[1][1], kBlankValue);
}

// Equal results give ZBASE the value and ZMULT 1, so that the grid reads back exactly;
// with no result at all every element is blank.
TEST(ResultGrid, EqualResultsAndNoResults) {
  constexpr int kNone = -1;
  constexpr int kAll = -2;
  const struct {
    const char* name;
    Encoding encoding;
    std::uint32_t ncol;
    std::uint32_t nrow;
    float height;      // of every node that is not blank
    int blank;         // index of the blank node, kNone or kAll
    std::int32_t nvpts;
  } cases[] = {
      {"one node", Encoding::kGeosoftRows, 1, 1, 1000.0f, kNone, 1},
      {"flat grid", Encoding::kSurfer6, 3, 2, 250.5f, kNone, 6},
      {"flat grid with a blank", Encoding::kSurfer6, 3, 2, -8.25f, 2, 5},
      {"every node blank", Encoding::kGeosoftColumns, 3, 2, 0.0f, kAll, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GridSpec grid{c.ncol, c.nrow, 3.0, 4.0, 1.0, 1.0, {}};
    grid.values.assign(std::size_t{c.ncol} * c.nrow, c.blank == kAll ? kBlankValue : c.height);
    if (c.blank >= 0) {
      grid.values[static_cast<std::size_t>(c.blank)] = kBlankValue;
    }
    const float result =
        c.nvpts == 0 ? 0.0f : static_cast<float>(ComputeAiry(c.height, kStartSettings).airyRoot);
    TempDir dir;
    const WrittenGrid out = RunToResultGrid(dir, grid, c.encoding, 1);
    EXPECT_EQ(out.ZBASE, result);
    EXPECT_EQ(out.ZMULT, 1.0);
    EXPECT_EQ(out.NVPTS, c.nvpts);
    EXPECT_EQ(out.IZMIN, 0);
    EXPECT_EQ(out.IZMAX, 0);
    ASSERT_EQ(out.elements.size(), grid.values.size());
    RecordedMessages messages;
    TGridImport back(messages);
    ASSERT_TRUE(back.ReadGrid(dir.File("out.grd"), 0, 0, 0, 0, 0));
    for (std::uint32_t j = 0; j < grid.nrow; ++j) {
      for (std::uint32_t i = 0; i < grid.ncol; ++i) {
        const bool blank = grid.At(i, j) == kBlankValue;
        EXPECT_EQ(out.At(i, j), blank ? -32767 : 0);
        EXPECT_EQ(back.z[i][j], blank ? kBlankValue : result);
      }
    }
  }
}

// Results that are all zeros take the sign of the first one column by column, the order
// in which the extremes have always been taken, whatever order the rows are read in.
TEST(ResultGrid, ZerosOfBothSignsTakeTheFirstByColumns) {
  for (const bool negativeFirst : {true, false}) {
    SCOPED_TRACE(negativeFirst ? "-0 first by columns" : "+0 first by columns");
    const float first = negativeFirst ? -0.0f : 0.0f;
    // Node (0, 0) is blank; (0, 1) comes first column by column, (1, 0) row by row.
    const GridSpec grid{2, 2, 0.0, 0.0, 1.0, 1.0, {kBlankValue, -first, first, -first}};
    TempDir dir;
    const WrittenGrid out = RunToResultGrid(dir, grid, Encoding::kSurfer6, 1);
    EXPECT_EQ(std::signbit(out.ZBASE), negativeFirst);
    EXPECT_EQ(out.ZBASE, 0.0);
    EXPECT_EQ(out.ZMULT, 1.0);
  }
}

#if defined(__SANITIZE_ADDRESS__)
#define PALVICK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PALVICK_ADDRESS_SANITIZER 1
#endif
#endif

// A figure of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when absent.
[[maybe_unused]] long StatusKiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) {
      return std::stol(line.substr(field.size() + 1));
    }
  }
  return -1;
}

// A run holds bands, never the grid: the resident memory a grid-to-grid run adds while it
// runs stays far below its grid's 36 MB of values.
TEST(ResultGrid, RunsInMemoryThatDoesNotGrowWithTheGrid) {
#ifdef PALVICK_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer's own memory would be counted";
#else
  TempDir dir;
  const GridSpec grid = Relief(3000, 3000);
  WriteInputGrid(dir.File("in.grd"), grid, Encoding::kSurfer6);
  const RunRequest request = GridRequest(dir.File("in.grd"), dir.File("out.grd"), 1);
  const int status = InChild([&] {
    // Free memory kept by the allocator would hide a large allocation; the peak counts
    // from here.
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = StatusKiB("VmRSS");
    EventLog log;
    if (!RunGridCalc(request, log)) {
      return 1;
    }
    const long added = StatusKiB("VmHWM") - before;
    return before > 0 && added < 16 * 1024 ? 0 : 3;
  });
  EXPECT_EQ(status, 0);
#endif
}

// A row that does not reach the file is named by its index; the file is not put in
// place, and an earlier file of that name is kept as it was.
TEST(ResultGrid, WriteFailureNamesTheRow) {
  const GridSpec grid = Relief(5, 4);  // rows of 10 bytes after the 512-byte header
  const struct {
    rlim_t limit;
    const char* message;
  } cases[] = {
      {100, "\nError by writing airy grid. Row 0"},
      {512 + 2 * 10 + 4, "\nError by writing airy grid. Row 2"},
      {512 + 3 * 10, "\nError by writing airy grid. Row 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    TempDir dir;
    WriteInputGrid(dir.File("in.grd"), grid, Encoding::kSurfer6);
    WriteFile(dir.File("out.grd"), "earlier result");
    const int status = InChildWithFileSizeLimit(c.limit, [&] {
      EventLog log;
      const bool done = RunGridCalc(GridRequest(dir.File("in.grd"), dir.File("out.grd"), 1), log);
      return !done && log.texts == std::vector<std::string>{c.message} ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(dir.File("out.grd")), "earlier result");
    EXPECT_EQ(dir.Listing(), "in.grd\nout.grd\n");
  }
}

}  // namespace
}  // namespace palvick
