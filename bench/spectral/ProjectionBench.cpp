// A grid in degrees onto its local plane and back, in this process: 2048 x 2048 nodes over
// 20° x 20°, at the equator and at 50° (where the plane at the finest spacing holds about
// 1.5 nodes for every node of the grid), for both projections. Items are the degree grid's
// nodes; the plane costs 8 bytes a plane node.
//
//   spectral_projection_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "spectral/projection/Projection.h"

namespace palvick::spectral {
namespace {

constexpr std::size_t kNodes = 2048;

DegreeGrid Grid(double lat0) {
  DegreeGrid grid;
  grid.nlon = grid.nlat = kNodes;
  grid.lon0 = 10.0;
  grid.lat0 = lat0;
  grid.dlon = grid.dlat = 20.0 / static_cast<double>(kNodes - 1);
  return grid;
}

std::vector<double> Relief(const DegreeGrid& grid) {
  std::vector<double> values(grid.Nodes());
  for (std::size_t j = 0; j < grid.nlat; ++j) {
    for (std::size_t i = 0; i < grid.nlon; ++i) {
      values[j * grid.nlon + i] = 3500.0 * std::sin(0.0015 * static_cast<double>(i) + 0.5) *
                                  std::cos(0.004 * static_cast<double>(j));
    }
  }
  return values;
}

LocalProjection Kind(const benchmark::State& state) {
  return state.range(1) == 0 ? LocalProjection::kEquidistant : LocalProjection::kEqualArea;
}

void ToPlane(benchmark::State& state) {
  const DegreeGrid grid = Grid(static_cast<double>(state.range(0)));
  const std::vector<double> values = Relief(grid);
  RecordedMessages messages;
  std::size_t planeNodes = 0;
  for (auto _ : state) {
    const std::optional<ProjectedGrid> projected =
        ProjectToPlane(grid, values, Kind(state), messages);
    if (!projected) {
      state.SkipWithError(messages.texts.empty() ? "failed" : messages.texts[0].c_str());
      return;
    }
    planeNodes = projected->grid.values.size();
    benchmark::DoNotOptimize(projected->grid.values.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * grid.Nodes()));
  state.counters["plane_per_node"] =
      static_cast<double>(planeNodes) / static_cast<double>(grid.Nodes());
}

void BackToDegrees(benchmark::State& state) {
  const DegreeGrid grid = Grid(static_cast<double>(state.range(0)));
  RecordedMessages messages;
  const std::optional<ProjectedGrid> projected =
      ProjectToPlane(grid, Relief(grid), Kind(state), messages);
  if (!projected) {
    state.SkipWithError(messages.texts.empty() ? "failed" : messages.texts[0].c_str());
    return;
  }
  std::vector<double> back(grid.Nodes());
  for (auto _ : state) {
    if (!SampleAtDegreeNodes(projected->grid, projected->plane, back, messages)) {
      state.SkipWithError("failed");
      return;
    }
    benchmark::DoNotOptimize(back.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * grid.Nodes()));
}

// Arguments: the southern latitude, the projection (0 equidistant, 1 equal-area).
// Wall time: the rows are shared out to a thread per core.
BENCHMARK(ToPlane)->ArgsProduct({{-10, 40}, {0, 1}})->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BackToDegrees)
    ->ArgsProduct({{-10, 40}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace palvick::spectral

BENCHMARK_MAIN();
