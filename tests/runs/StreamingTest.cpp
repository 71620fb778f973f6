// The streamed runs on a source held in memory: bands of any size give the same files,
// the error that ends a run is that of the first failing node row by row and comes
// before the output is opened, a cancel leaves nothing, data cut short are told once,
// a coded source gives what its heights give, and the free space is checked first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "FakeGridSource.h"
#include "GridRunFixtures.h"
#include "models/local/AiryModel.h"
#include "runs/GridRun.h"
#include "platform/files/OutputRoom.h"
#include "formats/GridWindow.h"
#include "formats/TGridImport.h"
#include "platform/MemoryStatus.h"
#include "platform/Exceptions.h"
#include "tests/support/HeightsOnlySource.h"

namespace palvick {
namespace {

using namespace testing;

const AirySettings kStartSettings = ReadAirySettings("-30000", "2.67", "0.34", kFullStop);

// Messages that ask the run to stop once it has reported progress a number of times.
class CancellingLog : public EventLog {
 public:
  explicit CancellingLog(std::size_t afterReports) : afterReports_(afterReports) {}
  bool CancelRequested() override { return progress.size() >= afterReports_; }

 private:
  std::size_t afterReports_;
};

struct StreamedRun {
  bool done = false;
  std::vector<std::string> texts;
  std::vector<std::uint64_t> progress;
  std::string output;  // the file written, "" when none
  std::vector<FakeGridSource::Read> reads;
};

StreamedRun RunOn(const GridSpec& grid, RunRequest request, const GridRunTuning& tuning = {},
                const std::function<void(FakeGridSource&)>& prepare = {}) {
  TempDir dir;
  request.inputType = InputType::kGrid;
  if (request.outName.empty()) {
    request.outName = dir.File("out");
  }
  EventLog log;
  FakeGridSource source(grid, log);
  if (prepare) {
    prepare(source);
  }
  StreamedRun run;
  run.done = RunGridSource(source, request, log, kFullStop, tuning);
  run.texts = log.texts;
  run.progress = log.progress;
  run.output = ReadFile(request.outName);
  run.reads = source.reads;
  return run;
}

RunRequest Output(int outputType, int depthType = 1) {
  RunRequest request;
  request.outputType = outputType == 0 ? OutputType::kTable : OutputType::kGrid;
  request.depthType = depthType == 0 ? DepthType::kDepth : DepthType::kRoot;
  return request;
}

// Relief with a few blank nodes.
GridSpec ReliefWithBlanks(std::uint32_t ncol, std::uint32_t nrow) {
  GridSpec grid = Relief(ncol, nrow);
  for (std::size_t k = 3; k < grid.values.size(); k += 11) {
    grid.values[k] = kBlankValue;
  }
  return grid;
}

// Bands of one node, parts of a row, a row, several rows and the whole grid; formatting
// on this thread and on two, in blocks of one node and more: every split gives the same
// file, and no read asks for more than a band (or a block of the source's rows).
TEST(Streaming, BandsOfAnySizeGiveTheSameFiles) {
  const GridSpec grid = ReliefWithBlanks(7, 5);
  const std::string table = ExpectedNodeTable(grid, kStartSettings);
  const std::string resultGrid = RunOn(grid, Output(1)).output;
  ASSERT_GT(resultGrid.size(), 512u);
  const struct {
    std::size_t bandBytes;
    std::uint32_t blockRows;
    std::uint32_t threads;
    std::size_t blockNodes;
  } cases[] = {
      {4, 1, 0, 1},        {4, 1, 2, 1},       {12, 1, 2, 2},   {28, 1, 2, 3},
      {28 * 2, 1, 2, 5},   {28 * 3, 1, 0, 16}, {28 * 3, 2, 2, 7}, {4, 4, 2, 4},
      {1 << 20, 1, 2, 16384},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("band of " + std::to_string(c.bandBytes) + " bytes, source blocks of " +
                 std::to_string(c.blockRows) + " rows, " + std::to_string(c.threads) +
                 " threads, blocks of " + std::to_string(c.blockNodes) + " nodes");
    const GridRunTuning tuning{c.bandBytes, c.threads, c.blockNodes};
    const auto blocks = [&](FakeGridSource& source) { source.blockRows = c.blockRows; };
    for (const int outputType : {0, 1}) {
      const StreamedRun run = RunOn(grid, Output(outputType), tuning, blocks);
      EXPECT_TRUE(run.done);
      EXPECT_TRUE(run.texts.empty());
      EXPECT_TRUE(run.output == (outputType == 0 ? table : resultGrid));
      const std::uint64_t total = grid.values.size() * (outputType == 0 ? 1 : 2);
      ASSERT_FALSE(run.progress.empty());
      EXPECT_EQ(run.progress.back(), total);
      EXPECT_TRUE(std::is_sorted(run.progress.begin(), run.progress.end()));
      const std::size_t bandNodes = std::max<std::size_t>(c.bandBytes / 4, 1);
      for (const FakeGridSource::Read& read : run.reads) {
        const std::size_t nodes = std::size_t{read.rows} * read.cols;
        // A result grid's writer takes whole rows; a source's block is taken whole.
        EXPECT_LE(nodes, std::max<std::size_t>({bandNodes, outputType != 0 ? grid.ncol : 1,
                                                 std::size_t{c.blockRows} * grid.ncol}));
      }
    }
  }
}

// A rotated grid: each node's position comes from its own indices through the rotation.
TEST(Streaming, RotatedGridPositionsNodeByNode) {
  const GridSpec grid = Relief(3, 2);
  const StreamedRun run = RunOn(grid, Output(0), {}, [](FakeGridSource& source) {
    source.MutableGeometry().rotation = 30.0;
  });
  GridGeometry geometry;
  geometry.ncol = 3;
  geometry.nrow = 2;
  geometry.xmin = grid.xmin;
  geometry.ymin = grid.ymin;
  geometry.dx = grid.dx;
  geometry.dy = grid.dy;
  geometry.rotation = 30.0;
  std::string table = kNodeHeader;
  for (std::uint32_t j = 0; j < 2; ++j) {
    for (std::uint32_t i = 0; i < 3; ++i) {
      const NodePosition at = NodeAt(geometry, i, j);
      const AiryResult result = ComputeAiry(grid.At(i, j), kStartSettings);
      table += ReferenceNodeLine(at.x, at.y, grid.At(i, j), result.airyDepth, result.airyRoot);
    }
  }
  EXPECT_EQ(run.output, table);
}

// The error that ends a run: the reading's first (it came first when a grid was read
// whole), then that of the first node row by row that cannot be computed; never a file.
// Row by row, node (1, 0) (height 0 with a contrast of 0: an invalid operation) comes
// before node (0, 1) (a division by zero), though a column comes first in memory.
TEST(Streaming, ErrorOfTheFirstFailingNodeRowByRow) {
  // 4 x 3; node 0 blank, node 1 height 0, the others 100.
  GridSpec grid{4, 3, 0.0, 0.0, 1.0, 1.0, std::vector<float>(12, 100.0f)};
  grid.values[0] = kBlankValue;
  grid.values[1] = 0.0f;
  enum Failure { kInvalid, kZeroDivide, kOverflow, kConvert };
  const struct {
    const char* name;
    int outputType;
    const char* delrho;
    const char* depth;
    std::optional<std::size_t> throwAt;  // an error of the reading at this node
    const char* outName;                 // "" a writable file
    Failure failure;
  } cases[] = {
      {"table, contrast 0", 0, "0", "-30000", {}, "", kInvalid},
      {"grid, contrast 0", 1, "0", "-30000", {}, "", kInvalid},
      {"grid, contrast 0, output cannot be opened", 1, "0", "-30000", {}, "missing/out", kInvalid},
      {"grid, result beyond single precision", 1, "0.34", "-1e300", {}, "", kOverflow},
      {"table, reading fails in the last band", 0, "0", "-30000", 11, "", kOverflow},
      {"grid, reading fails in the last band", 1, "0", "-30000", 11, "", kOverflow},
      {"grid, reading fails, setting not a number", 1, "abc", "-30000", 7, "", kOverflow},
      {"table, reading fails, setting not a number", 0, "abc", "-30000", 7, "", kOverflow},
      {"table, reading fails, output cannot be opened", 0, "0", "-30000", 7, "missing/out",
       kOverflow},
      {"grid, setting not a number", 1, "abc", "-30000", {}, "", kConvert},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir.File("out"), "earlier result");
    RunRequest request = Output(c.outputType, 0);
    request.delrhoText = c.delrho;
    request.depthText = c.depth;
    request.outName = dir.File(*c.outName == '\0' ? "out" : c.outName);
    // Bands of one row, so that the failing nodes lie in other bands than the first.
    const GridRunTuning tuning{16, 2, 1};
    const auto prepare = [&](FakeGridSource& source) { source.throwAt = c.throwAt; };
    const auto run = [&] { (void)RunOn(grid, request, tuning, prepare); };
    switch (c.failure) {
      case kInvalid:
        EXPECT_THROW(run(), EInvalidOp);
        break;
      case kZeroDivide:
        EXPECT_THROW(run(), EZeroDivide);
        break;
      case kOverflow:
        EXPECT_THROW(run(), EOverflow);
        break;
      case kConvert:
        EXPECT_THROW(run(), EConvertError);
        break;
    }
    EXPECT_EQ(ReadFile(dir.File("out")), "earlier result");
    EXPECT_EQ(dir.Listing(), "out\n");
  }
}

// A cancel between bands: no message, no file, an earlier file as it was; in the node
// table and in either pass of a result grid.
TEST(Streaming, CancelBetweenBandsLeavesTheEarlierFile) {
  const GridSpec grid = Relief(6, 8);
  for (const int outputType : {0, 1}) {
    for (const std::size_t afterReports : {0u, 1u, 4u, 9u, 15u}) {
      SCOPED_TRACE("output type " + std::to_string(outputType) + ", cancel after " +
                   std::to_string(afterReports) + " reports");
      TempDir dir;
      WriteFile(dir.File("out"), "earlier result");
      RunRequest request = Output(outputType);
      request.inputType = InputType::kGrid;
      request.outName = dir.File("out");
      CancellingLog log(afterReports);
      FakeGridSource source(grid, log);
      // Bands of one row; text blocks of one node.
      EXPECT_FALSE(RunGridSource(source, request, log, kFullStop, GridRunTuning{24, 2, 1}));
      EXPECT_TRUE(log.texts.empty());
      EXPECT_EQ(ReadFile(dir.File("out")), "earlier result");
      EXPECT_EQ(dir.Listing(), "out\n");
    }
  }
}

// Data that end inside a band: told once, in either pass, the nodes before the end as
// read and every one after blank.
TEST(Streaming, DataCutShortInsideABand) {
  const GridSpec grid = Relief(5, 6);
  static constexpr std::size_t kEnd = 13;  // row 2, column 3
  GridSpec blankAfter = grid;
  std::fill(blankAfter.values.begin() + kEnd, blankAfter.values.end(), kBlankValue);
  for (const int outputType : {0, 1}) {
    SCOPED_TRACE("output type " + std::to_string(outputType));
    const GridRunTuning threeRows{60, 2, 4};
    const StreamedRun cut = RunOn(grid, Output(outputType), threeRows,
                                [](FakeGridSource& source) { source.shortFrom = kEnd; });
    EXPECT_TRUE(cut.done);
    EXPECT_EQ(cut.texts, std::vector<std::string>{"Error by reading grid"});
    EXPECT_TRUE(cut.output == RunOn(blankAfter, Output(outputType)).output);
  }
}

// Data cut short and an output that cannot be opened: the reading's message first.
TEST(Streaming, ReadingToldBeforeTheOutputFails) {
  const GridSpec grid = Relief(5, 6);
  for (const int outputType : {0, 1}) {
    RunRequest request = Output(outputType);
    request.outName = "/nonexistent-folder/out";
    const StreamedRun run = RunOn(grid, request, GridRunTuning{20, 2, 4},
                                [](FakeGridSource& source) { source.shortFrom = 22; });
    EXPECT_FALSE(run.done);
    EXPECT_EQ(run.texts, (std::vector<std::string>{"Error by reading grid",
                                                   "Error by opening file " + request.outName}));
  }
}

// A source of codes gives what its heights give, with the same blanks, extremes and
// errors; a code that never occurs cannot end a run.
TEST(Streaming, CodesGiveWhatTheirHeightsGive) {
  // 6 x 4 codes over 10 heights: 0 blank, 9 beyond reading, the others land and sea.
  std::vector<float> heights(65536, std::numeric_limits<float>::quiet_NaN());
  const float used[] = {kBlankValue, -4000.0f, -12.5f, 0.0f, 0.25f, 1000.0f, 3000.0f, 8848.0f};
  for (std::size_t code = 0; code < std::size(used); ++code) {
    heights[code] = used[code];
  }
  heights[FakeGridSource::kBlankCode] = kBlankValue;
  GridSpec grid{6, 4, 10.0, -5.0, 0.5, 0.5, {}};
  std::vector<std::uint16_t> codes;
  for (std::uint16_t k = 0; k < 24; ++k) {
    codes.push_back(static_cast<std::uint16_t>((k * 5 + 1) % std::size(used)));
    grid.values.push_back(heights[codes.back()]);
  }
  const auto coded = [&](std::optional<std::size_t> unreadableAt) {
    return [&, unreadableAt](FakeGridSource& source) {
      source.codes = codes;
      if (unreadableAt) {
        source.codes[*unreadableAt] = 9;  // a NaN height: reading it throws
      }
      source.codeHeights = heights;
    };
  };
  for (const int depthType : {0, 1}) {
    const GridRunTuning twoRows{48, 2, 3};
    const StreamedRun byHeights = RunOn(grid, Output(1, depthType), twoRows);
    const StreamedRun byCodes = RunOn(grid, Output(1, depthType), twoRows, coded({}));
    EXPECT_TRUE(byCodes.done);
    EXPECT_TRUE(byCodes.output == byHeights.output);
    EXPECT_EQ(byCodes.progress, byHeights.progress);
  }
  // Errors: with a contrast of 0 node 0 (-4000 m) fails first, unless a code further on
  // cannot be read, which comes first as when the grid was read whole.
  RunRequest zeroContrast = Output(1);
  zeroContrast.delrhoText = "0";
  EXPECT_THROW((void)RunOn(grid, zeroContrast, {}, coded({})), EZeroDivide);
  EXPECT_THROW((void)RunOn(grid, zeroContrast, {}, coded(20)), EOverflow);
}

// Too little free space: refused before anything is read or written, with both figures.
TEST(Streaming, RefusedWithoutRoom) {
  static std::uint64_t free = 0;
  const ScopedFreeSpaceProbe probe([](const std::string&) -> std::optional<std::uint64_t> {
    return free;
  });
  const GridSpec grid = Relief(100, 50);  // a table of at least 345 kB, a grid of 10512 B
  const struct {
    int outputType;
    std::uint64_t free;
    const char* figures;  // "" the run completes
  } cases[] = {
      {0, 344000, "1 MB needed, 0 MB free"},
      {0, 2'000'000, ""},
      {1, 10'511, "1 MB needed, 0 MB free"},
      {1, 10'512, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.outputType) + " with " + std::to_string(c.free) + " bytes");
    free = c.free;
    TempDir dir;
    RunRequest request = Output(c.outputType);
    request.outName = dir.File("out");
    const StreamedRun run = RunOn(grid, request);
    if (*c.figures == '\0') {
      EXPECT_TRUE(run.done);
      continue;
    }
    EXPECT_FALSE(run.done);
    EXPECT_EQ(run.texts, std::vector<std::string>{"Not enough free space for " + request.outName +
                                                  ": " + c.figures});
    EXPECT_TRUE(run.reads.empty());
    EXPECT_EQ(dir.Listing(), "");
  }
}

// The nodes of grid from column firstCol and row firstRow on, as a grid of their own.
GridSpec Window(const GridSpec& grid, std::uint32_t firstCol, std::uint32_t ncol,
                std::uint32_t firstRow, std::uint32_t nrow) {
  GridSpec window{ncol, nrow, grid.xmin + firstCol * grid.dx, grid.ymin + firstRow * grid.dy,
                  grid.dx, grid.dy, {}};
  for (std::uint32_t j = firstRow; j < firstRow + nrow; ++j) {
    for (std::uint32_t i = firstCol; i < firstCol + ncol; ++i) {
      window.values.push_back(grid.At(i, j));
    }
  }
  return window;
}

// A file opened as a run opens it, then run with tuning.
StreamedRun RunFile(const std::string& name, const GridRegion& region, RunRequest request,
                    const GridRunTuning& tuning) {
  EventLog log;
  const std::unique_ptr<IGridSource> source = OpenGridRegion(name, region, log);
  EXPECT_NE(source, nullptr) << name;
  StreamedRun run;
  if (source != nullptr) {
    run.done = RunGridSource(*source, request, log, kFullStop, tuning);
  }
  run.texts = log.texts;
  run.output = ReadFile(request.outName);
  return run;
}

// Files of every encoding (Geosoft columns included), whole and by region, in bands of a
// node, a row and three rows: the node table is the reference table of the nodes read,
// the result grid that of the usual bands.
TEST(StreamedFiles, EncodingsRegionsAndBands) {
  const GridSpec grid = ReliefWithBlanks(9, 7);  // x from -20 by 0.125, y from 35.5 by 0.25
  const struct {
    const char* name;
    GridRegion region;
    GridSpec nodes;
  } regions[] = {
      {"whole grid", {}, grid},
      {"region with a border", {-19.6, -19.3, 36.0, 36.6, 1}, Window(grid, 2, 6, 1, 6)},
  };
  for (const Encoding encoding :
       {Encoding::kSurfer6, Encoding::kGeosoftRows, Encoding::kGeosoftColumns}) {
    TempDir dir;
    const std::string in = dir.File("in.grd");
    WriteInputGrid(in, grid, encoding);
    for (const auto& r : regions) {
      const std::string table = ExpectedNodeTable(r.nodes, kStartSettings);
      RunRequest request = Output(1);
      request.outName = dir.File("reference.grd");
      const std::string resultGrid = RunFile(in, r.region, request, {}).output;
      for (const std::size_t bandBytes : {std::size_t{4}, std::size_t{4} * r.nodes.ncol,
                                          std::size_t{12} * r.nodes.ncol}) {
        SCOPED_TRACE(std::string(EncodingName(encoding)) + ", " + r.name + ", bands of " +
                     std::to_string(bandBytes) + " bytes");
        for (const int outputType : {0, 1}) {
          request = Output(outputType);
          request.outName = dir.File("out");
          const StreamedRun run = RunFile(in, r.region, request, GridRunTuning{bandBytes, 2, 5});
          EXPECT_TRUE(run.done);
          EXPECT_TRUE(run.texts.empty());
          EXPECT_TRUE(run.output == (outputType == 0 ? table : resultGrid));
        }
      }
    }
  }
}

// A file cut short inside a band: told once, though a result grid reads it twice; the
// nodes up to the last whole row (vector) as read and every one after blank.
TEST(StreamedFiles, CutShortInsideABand) {
  const GridSpec grid = Relief(6, 8);
  const struct {
    Encoding encoding;
    std::uint64_t size;  // bytes kept
    GridSpec kept;       // what the run must show
  } cases[] = {
      // Rows 0 to 3 whole and half of row 4: row 4 is missing, in the second band.
      {Encoding::kSurfer6, 56 + 4 * 6 * 4 + 12, Window(grid, 0, 6, 0, 4)},
      {Encoding::kGeosoftRows, 512 + 2 * 6 * 4 + 6, Window(grid, 0, 6, 0, 4)},
      // Columns 0 to 2 whole: every row has its first three nodes only.
      {Encoding::kGeosoftColumns, 512 + 2 * 8 * 3 + 5, Window(grid, 0, 3, 0, 8)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(EncodingName(c.encoding));
    TempDir dir;
    const std::string in = dir.File("in.grd");
    WriteInputGrid(in, grid, c.encoding);
    TruncateFile(in, c.size);
    GridSpec expected = grid;
    for (std::uint32_t j = 0; j < grid.nrow; ++j) {
      for (std::uint32_t i = 0; i < grid.ncol; ++i) {
        const bool kept = i < c.kept.ncol && j < c.kept.nrow;
        expected.values[std::size_t{j} * grid.ncol + i] = kept ? grid.At(i, j) : kBlankValue;
      }
    }
    WriteInputGrid(dir.File("expected.grd"), expected, Encoding::kSurfer6);
    for (const int outputType : {0, 1}) {
      RunRequest request = Output(outputType);
      request.outName = dir.File("reference");
      const std::string reference = RunFile(dir.File("expected.grd"), {}, request, {}).output;
      request.outName = dir.File("out");
      const StreamedRun run = RunFile(in, {}, request, GridRunTuning{4 * 6 * 3, 2, 4});
      EXPECT_TRUE(run.done);
      EXPECT_EQ(run.texts, std::vector<std::string>{"Error by reading grid"});
      EXPECT_TRUE(run.output == reference);
    }
  }
}

// A grid whose values the holder would not admit to memory (a small figure of available
// memory stands for a large grid) is streamed all the same, to the same files.
TEST(StreamedFiles, GridLargerThanTheAdmissionRule) {
  const GridSpec grid = Relief(40, 30);
  TempDir dir;
  const std::string in = dir.File("in.grd");
  WriteInputGrid(in, grid, Encoding::kGeosoftColumns);
  std::string files[2][2];  // [memory small][output type]
  for (const bool small : {false, true}) {
    const ScopedMemoryProbe probe(small ? +[]() -> std::uint64_t { return 100u << 20; }
                                        : +[]() -> std::uint64_t { return 8ull << 30; });
    RecordedMessages quiet;
    TGridImport holder(quiet);
    ASSERT_TRUE(holder.ReadGrid(in, 0, 0, 0, 0, 0));
    ASSERT_EQ(holder.loaded, small ? 0 : 1);
    for (const int outputType : {0, 1}) {
      EventLog log;
      const std::string out = dir.File("out" + std::to_string(small) + std::to_string(outputType));
      ASSERT_TRUE(RunGridCalc(GridRequest(in, out, outputType), log));
      EXPECT_EQ(log.texts, std::vector<std::string>{kFinalMessage});
      files[small][outputType] = ReadFile(out);
    }
  }
  EXPECT_EQ(files[1][0], ExpectedNodeTable(grid, kStartSettings));
  EXPECT_TRUE(files[1][1] == files[0][1]);
}

// 2-byte Geosoft grids, by rows and by columns, whole, by region and cut short, and with
// a scale that puts some heights beyond single precision: computed once per code, they
// give the file, the messages and the error that computing every node gives.
TEST(StreamedFiles, GeosoftCodesGiveWhatHeightsGive) {
  const GridSpec grid = ReliefWithBlanks(9, 7);
  const struct {
    const char* name;
    GridRegion region;
    std::uint64_t keep;  // bytes of the file kept, 0 all
    double zmult;        // 0 the fixture's 4
    const char* delrho;
  } cases[] = {
      {"whole", {}, 0, 0, "0.34"},
      {"region", {-19.6, -19.3, 36.0, 36.6, 1}, 0, 0, "0.34"},
      {"cut short", {}, 512 + 2 * 9 * 4 + 3, 0, "0.34"},
      {"heights beyond single precision", {}, 0, 1e-36, "0.34"},
      {"contrast 0", {}, 0, 0, "0"},
      {"contrast 0 and heights beyond single precision", {}, 0, 1e-36, "0"},
  };
  for (const Encoding encoding : {Encoding::kGeosoftRows, Encoding::kGeosoftColumns}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(EncodingName(encoding)) + ", " + c.name);
      TempDir dir;
      const std::string in = dir.File("in.grd");
      WriteInputGrid(in, grid, encoding);
      if (c.zmult != 0) {
        std::vector<std::uint8_t> bytes = ReadBytes(in);
        StoreLE<double>(bytes, 68, c.zmult);
        WriteBytes(in, bytes);
      }
      if (c.keep != 0) {
        TruncateFile(in, c.keep);
      }
      std::string outcome[2];  // messages, error and file; by codes, by heights
      for (const bool codes : {true, false}) {
        EventLog log;
        std::unique_ptr<IGridSource> source = OpenGridRegion(in, c.region, log);
        ASSERT_NE(source, nullptr);
        ASSERT_TRUE(source->HasCodes());
        if (!codes) {
          source = std::make_unique<HeightsOnlySource>(std::move(source));
        }
        RunRequest request = Output(1);
        request.delrhoText = c.delrho;
        request.outName = dir.File("out");
        std::string& text = outcome[codes ? 0 : 1];
        try {
          text += RunGridSource(*source, request, log, kFullStop, GridRunTuning{4 * 9 * 2, 2, 4})
                      ? "done"
                      : "not done";
        } catch (const Exception& error) {
          text += error.Message();
        }
        for (const std::string& message : log.texts) {
          text += "|" + message;
        }
        text += "|" + ReadFile(request.outName);
        std::remove(request.outName.c_str());
      }
      EXPECT_TRUE(outcome[0] == outcome[1]) << outcome[0].substr(0, 120) << "\n"
                                            << outcome[1].substr(0, 120);
    }
  }
}

}  // namespace
}  // namespace palvick
