// The in-place 2-D transform at the padded sizes the regional runs meet (4096 x 4096 grids:
// 4320 for flexure's margin, 4704 and 4860 for the correction's), forward and back, on the
// threads the process may use. Run under taskset to see the count followed; the sizes where
// FFTW's own threaded plans broke (4860 on 15 threads, 4320 on 14) are among them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>

#include "spectral/Fft2d.h"
#include "spectral/fftw/FftwPlanner.h"

namespace {

using namespace palvick::spectral;

void InPlaceForwardAndBack(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  InPlaceGrid grid(n, n);
  for (std::size_t j = 0; j < n; ++j) {
    std::fill(grid.Row(j), grid.Row(j) + grid.RowStride(), 1.0);
  }
  const RealFft2d fft(n, n);
  fft.Forward(grid);  // the plans, made once
  fft.InverseUnscaled(grid);
  for (auto _ : state) {
    fft.Forward(grid);
    fft.InverseUnscaled(grid);
    benchmark::DoNotOptimize(grid.Row(0));
  }
  state.counters["threads"] = TransformThreads();
}

}  // namespace

BENCHMARK(InPlaceForwardAndBack)
    ->Arg(4096)
    ->Arg(4320)
    ->Arg(4704)
    ->Arg(4860)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
