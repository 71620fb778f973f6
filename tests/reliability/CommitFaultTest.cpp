// The faults of a run's last steps, reached on purpose in a child process rather than by
// the luck of timing: a stop signal that arrives while the result is synced (a hook holds
// the run there), and a GeoTIFF too wide for the memory its tiles would take (a grid the
// reader takes, and memory made small).
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/MemoryStatus.h"
#include "platform/Signals.h"
#include "platform/files/OutputFile.h"
#include "runs/Calc.h"
#include "tests/support/GridFiles.h"
#include "tests/support/Process.h"
#include "tests/support/TestFiles.h"

namespace palvick::testing {
namespace {

constexpr const char* kEarlier = "an earlier result that must survive\n";

// The messages of a run, kept for the test; a stop signal asks the run to stop, as on the
// command line.
class Told final : public IMessages {
 public:
  void ShowMessage(const std::string& text) override { texts.push_back(text); }
  bool CancelRequested() override { return StopSignalReceived() != 0; }
  std::vector<std::string> texts;
};

// A Surfer 6 grid of ncol x nrow smooth heights.
void WriteHeights(const std::string& path, int ncol, int nrow) {
  Surfer6Grid grid;
  grid.nx = static_cast<std::int16_t>(ncol);
  grid.ny = static_cast<std::int16_t>(nrow);
  grid.xhi = (ncol - 1) * 100.0;
  grid.yhi = (nrow - 1) * 100.0;
  for (int j = 0; j < nrow; ++j) {
    for (int i = 0; i < ncol; ++i) {
      grid.values.push_back(static_cast<float>(1000.0 * std::sin(i * 0.2) * std::cos(j * 0.3)));
    }
  }
  grid.zlo = -1000;
  grid.zhi = 1000;
  WriteSurfer6Grid(path, grid);
}

RunRequest GridRun(const std::string& grid, const std::string& out, OutputType outputType,
                   GridFormat format) {
  RunRequest request;
  request.inputType = InputType::kGrid;
  request.gridName = grid;
  request.outName = out;
  request.outputType = outputType;
  request.gridFormat = format;
  return request;
}

// A stop signal during the final sync, in every kind of output: the run stops at the
// rename, the earlier file stays as it was and nothing is left beside it.
TEST(CommitFaults, StopSignalDuringTheSyncKeepsTheEarlierFile) {
  TempDir dir;
  WriteHeights(dir.File("h.grd"), 60, 40);
  struct Case {
    const char* what;
    OutputType outputType;
    GridFormat format;
  };
  const Case cases[] = {
      {"node table", OutputType::kTable, GridFormat::kGeosoft16},
      {"Surfer 6 grid", OutputType::kGrid, GridFormat::kSurfer6},
      {"GeoTIFF", OutputType::kGrid, GridFormat::kGeoTiff},
      {"netCDF", OutputType::kGrid, GridFormat::kNetCdf},
  };
  for (const bool anonymous : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (anonymous ? ", anonymous output" : ", named output"));
      const std::string out = dir.File("out.dat");
      WriteFile(out, kEarlier);
      const int status = InChild([&] {
        if (!anonymous && !RefuseAnonymousFiles()) {
          return 9;
        }
        InstallStopHandlers();
        (void)SetAfterSyncHookForTests([] { ::raise(SIGTERM); });
        Told told;
        const bool done = RunCalc(GridRun(dir.File("h.grd"), out, c.outputType, c.format), told,
                                  TFormatSettings{'.'});
        if (done) {
          return 1;  // the signal went unseen
        }
        return StopSignalReceived() == SIGTERM && told.texts.empty() ? 0 : 2;
      });
      if (status == 9) {
        continue;
      }
      EXPECT_EQ(status, 0);
      EXPECT_EQ(ReadFile(out), kEarlier);
      EXPECT_EQ(dir.Listing(), "h.grd\nout.dat\n");
    }
  }
}

// A GeoTIFF of a wide grid: three rows of tiles held while they fill (48 MiB for 16384
// columns) would take more than half the memory, so it is written in strips (12 MiB for
// three blocks of strips); with still less memory the strips do not fit either, and the
// run is refused before anything is written, the strips' need named.
TEST(CommitFaults, WideGeoTiffIsWrittenInStripsOrRefused) {
  TempDir dir;
  WriteHeights(dir.File("wide.grd"), 16384, 4);
  struct Case {
    std::uint64_t memory;
    std::string refusal;  // empty: written
  };
  const Case cases[] = {
      {std::uint64_t{40} << 20, ""},
      {std::uint64_t{8} << 20,
       "A GeoTIFF cannot be made: writing 16384 columns needs 12 MB of memory, 8 MB are "
       "available"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.memory);
    const std::string out = dir.File("wide.tif");
    WriteFile(out, kEarlier);
    static std::uint64_t memory = 0;
    memory = c.memory;
    const int status = InChild([&] {
      const ScopedMemoryProbe small([] { return memory; });
      Told told;
      const bool done = RunCalc(GridRun(dir.File("wide.grd"), out, OutputType::kGrid, GridFormat::kGeoTiff),
                                told, TFormatSettings{'.'});
      if (c.refusal.empty()) {
        return done ? 0 : 1;
      }
      if (!told.texts.empty() && told.texts.back() != c.refusal) {
        std::fprintf(stderr, "told: %s\n", told.texts.back().c_str());
      }
      return !done && told.texts.size() == 1 && told.texts[0] == c.refusal ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(out) == kEarlier, !c.refusal.empty());
    EXPECT_EQ(dir.Listing(), "wide.grd\nwide.tif\n");
  }
}

}  // namespace
}  // namespace palvick::testing
