// --memory holds: a regional run's peak stays within its budget plus the program's own
// size whatever the grid, GDAL's caches, the writers' blocks and the transforms' threads
// included. The figure is the child's largest resident set as the kernel counts it
// (wait4's ru_maxrss), never a time.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/Cli.h"
#include "tests/support/GridFiles.h"
#include "tests/support/TestFiles.h"

namespace palvick::testing {
namespace {

constexpr long kBudgetKib = 16 * 1024;
// Beyond the budget and the program's size on a grid of a few nodes: allocator slack and
// the pages a larger run touches once (measured: 1 to 5 MiB).
constexpr long kAllowanceKib = 8 * 1024;

// Hills and a deep basin on 100 m nodes, as the field's test grids have them.
Surfer6Grid Hills(int nx, int ny) {
  Surfer6Grid grid;
  grid.nx = static_cast<std::int16_t>(nx);
  grid.ny = static_cast<std::int16_t>(ny);
  grid.xlo = 500000.0;
  grid.xhi = 500000.0 + (nx - 1) * 100.0;
  grid.ylo = 5000000.0;
  grid.yhi = 5000000.0 + (ny - 1) * 100.0;
  grid.zlo = -2300.0;
  grid.zhi = 1800.0;
  grid.values.reserve(static_cast<std::size_t>(nx) * ny);
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) {
      grid.values.push_back(static_cast<float>(1000.0 + 800.0 * std::sin(i / 7.0) * std::cos(j / 5.0) -
                                               (i > nx * 0.7 ? 2500.0 : 0.0)));
    }
  }
  return grid;
}

TEST(MemoryBudgetCli, FlexureOutOfCorePeaksWithinTheBudgetAtEveryGridSize) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's shadow and quarantine are no figure of the program's";
#endif
  TempDir dir;
  WriteSurfer6Grid(dir.File("tiny.grd"), Hills(40, 30));
  const struct {
    const char* name;
    int nx;
    int ny;
  } sizes[] = {{"small.grd", 1500, 1000}, {"large.grd", 3001, 2003}};
  for (const auto& size : sizes) {
    WriteSurfer6Grid(dir.File(size.name), Hills(size.nx, size.ny));
  }
  const struct {
    const char* format;
    const char* out;
  } outputs[] = {{"surfer6", "out.grd"}, {"geotiff", "out.tif"}, {"netcdf", "out.nc"}};
  for (const auto& [format, out] : outputs) {
    SCOPED_TRACE(format);
    const auto run = [&](const char* grid, bool budget) {
      std::vector<std::string> args = {"--grid", grid, "--model", "flexure", "--te", "10",
                                       "--format", format, "--out", out, "--quiet"};
      if (budget) {
        args.insert(args.end(), {"--memory", "16M"});
      }
      ProcessOptions options = InFolder(dir.Path());
      options.timeoutSeconds = 120;
      const ProcessResult result = RunCli(args, options);
      EXPECT_EQ(result.exitStatus, 0) << grid << ": " << result.err;
      return result.peakResidentKib;
    };
    // The program's own size: the same run on a grid of a few nodes, in memory.
    const long own = run("tiny.grd", false);
    for (const auto& size : sizes) {
      const long peak = run(size.name, true);
      EXPECT_LE(peak, own + kBudgetKib + kAllowanceKib)
          << size.nx << " x " << size.ny << ": " << peak / 1024 << " MiB, the program alone "
          << own / 1024 << " MiB";
    }
  }
}

}  // namespace
}  // namespace palvick::testing
