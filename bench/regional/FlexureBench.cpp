// Flexure of a 4096 x 4096 grid at 1 km spacing, Te 10 km (rho 2.8, delrho 0.5, the other
// constants at their defaults): the time of FlexuralRoot in this process, and the peak
// memory of a fresh process that makes the load and flexes it (the root written over the
// load's memory, or beside it), per node of the load.
//
//   regional_flexure_bench [RUNS [SIZE]]     times and peak (default 5 runs, 4096)
//   regional_flexure_bench --write LOAD SIZE writes the load as a netCDF grid (float, metres)
//   regional_flexure_bench --run LOAD ROOT   reads a netCDF load, writes its root (float):
//                                            the whole process bench/regional/run compares
//                                            with gmt grdflexure
#include <gdal_priv.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "bench/regional/SmoothTopography.h"
#include "bench/support/Measure.h"
#include "models/regional/Flexure.h"

namespace {

using palvick::RecordedMessages;
using palvick::regional::FlexuralRoot;
using palvick::regional::FlexureSettings;
using palvick::spectral::PlanarGrid;

constexpr double kSpacing = 1000.0;

FlexureSettings Settings() {
  FlexureSettings s;
  s.te = 10000.0;
  s.rho = 2.8;
  s.delrho = 0.5;
  return s;
}

// The grid as GMT writes its own: nodes on the cell corners' lattice, x and y in metres
// from 0. Rows go to GDAL from the north, the load's last row first.
bool WriteGrid(const std::string& name, const PlanarGrid& grid) {
  GDALAllRegister();
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("netCDF");
  if (driver == nullptr) {
    return false;
  }
  GDALDataset* dataset = driver->Create(name.c_str(), static_cast<int>(grid.nx), static_cast<int>(grid.ny), 1,
                                        GDT_Float32, nullptr);
  if (dataset == nullptr) {
    return false;
  }
  double transform[6] = {-grid.dx / 2, grid.dx, 0.0, (static_cast<double>(grid.ny) - 0.5) * grid.dy, 0.0, -grid.dy};
  dataset->SetGeoTransform(transform);
  // One call for the whole band, from the last row back (a negative line step).
  const int nx = static_cast<int>(grid.nx);
  const int ny = static_cast<int>(grid.ny);
  const bool written =
      dataset->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, nx, ny, const_cast<double*>(&grid.values[(grid.ny - 1) * grid.nx]),
                                          nx, ny, GDT_Float64, sizeof(double),
                                          -static_cast<GSpacing>(sizeof(double) * grid.nx), nullptr) == CE_None;
  GDALClose(dataset);
  return written;
}

bool ReadGrid(const std::string& name, PlanarGrid& grid) {
  GDALAllRegister();
  GDALDataset* dataset = static_cast<GDALDataset*>(GDALOpen(name.c_str(), GA_ReadOnly));
  if (dataset == nullptr) {
    return false;
  }
  double transform[6];
  dataset->GetGeoTransform(transform);
  grid = PlanarGrid(static_cast<std::size_t>(dataset->GetRasterXSize()),
                    static_cast<std::size_t>(dataset->GetRasterYSize()), transform[1], std::abs(transform[5]));
  const int nx = static_cast<int>(grid.nx);
  const int ny = static_cast<int>(grid.ny);
  const bool read = dataset->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, nx, ny, &grid.values[(grid.ny - 1) * grid.nx],
                                                        nx, ny, GDT_Float64, sizeof(double),
                                                        -static_cast<GSpacing>(sizeof(double) * grid.nx),
                                                        nullptr) == CE_None;
  GDALClose(dataset);
  return read;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  RecordedMessages messages;
  if (args.size() == 3 && args[0] == "--write") {
    const auto n = static_cast<std::size_t>(std::atol(args[2].c_str()));
    return WriteGrid(args[1], palvick::bench::SmoothTopography(n, kSpacing, 4096)) ? 0 : 1;
  }
  if (args.size() == 3 && args[0] == "--run") {
    // The grid is read and written whole: GDAL's block cache would only hold a copy.
    GDALSetCacheMax64(std::int64_t{8} << 20);
    PlanarGrid load;
    if (!ReadGrid(args[1], load)) {
      std::fprintf(stderr, "cannot read %s\n", args[1].c_str());
      return 1;
    }
    const PlanarGrid root = FlexuralRoot(std::move(load), Settings(), messages);
    return WriteGrid(args[2], root) ? 0 : 1;
  }
  if (args.size() == 3 && args[0] == "--peak") {
    const auto n = static_cast<std::size_t>(std::atol(args[1].c_str()));
    PlanarGrid load = palvick::bench::SmoothTopography(n, kSpacing, 4096);
    const PlanarGrid root = args[2] == "over" ? FlexuralRoot(std::move(load), Settings(), messages)
                                              : FlexuralRoot(load, Settings(), messages);
    return root.nx == n ? 0 : 1;
  }
  const int runs = args.empty() ? 5 : std::max(1, std::atoi(args[0].c_str()));
  const auto n = static_cast<std::size_t>(args.size() > 1 ? std::atol(args[1].c_str()) : 4096);
  const double nodes = static_cast<double>(n) * static_cast<double>(n);
  // The peak first: a spawned process's high-water mark starts from its parent's memory
  // at the spawn, so the parent holds no grid yet.
  for (const char* where : {"over", "beside"}) {
    const palvick::bench::ChildRun child = palvick::bench::RunSelf({"--peak", std::to_string(n), where});
    if (!child.succeeded) {
      std::fprintf(stderr, "the peak memory run failed\n");
      return 1;
    }
    std::printf("peak memory of a process making the load and flexing it, the root %s the load: %.1f MiB, "
                "%.1f bytes a node\n",
                where, static_cast<double>(child.peakKiB) / 1024.0, 1024.0 * static_cast<double>(child.peakKiB) / nodes);
  }
  const PlanarGrid load = palvick::bench::SmoothTopography(n, kSpacing, 4096);
  std::vector<double> seconds;
  for (int run = 0; run < runs; ++run) {
    const palvick::bench::Usage start = palvick::bench::Now();
    const PlanarGrid root = FlexuralRoot(load, Settings(), messages);
    seconds.push_back(palvick::bench::Since(start).wall);
  }
  std::sort(seconds.begin(), seconds.end());
  std::printf("flexure %zu x %zu at 1 km, Te 10 km: %.3f s [%.3f, %.3f] over %d runs, %.1f ns a node\n", n, n,
              seconds[seconds.size() / 2], seconds.front(), seconds.back(), runs,
              1e9 * seconds[seconds.size() / 2] / nodes);
  return 0;
}
