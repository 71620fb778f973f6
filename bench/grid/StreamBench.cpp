// The streamed grid runs in this process, on a grid held in memory and an output on a
// memory file system, so that neither the input's reading nor the disk is measured: the
// node table with formatting on this thread or on two, and the result grid from heights
// or from 16-bit codes, for a few band sizes.
//
//   grid_stream_bench [--benchmark_filter=...]   (output folder: $PALVICK_BENCH_OUT or /dev/shm)
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runs/GridRun.h"
#include "formats/GridValues.h"

namespace palvick {
namespace {

const TFormatSettings kFullStop{'.'};

// A grid of relief in half metres, as heights and as the codes of a 2-byte grid.
class MemorySource final : public IGridSource {
 public:
  MemorySource(std::uint32_t ncol, std::uint32_t nrow, bool coded) : coded_(coded) {
    geometry_.ncol = ncol;
    geometry_.nrow = nrow;
    geometry_.xmin = -180.0;
    geometry_.ymin = -90.0;
    geometry_.dx = 360.0 / ncol;
    geometry_.dy = 180.0 / nrow;
    codes_.resize(std::size_t{ncol} * nrow);
    for (std::uint32_t j = 0; j < nrow; ++j) {
      for (std::uint32_t i = 0; i < ncol; ++i) {
        const double h = 3500.0 * std::sin(i * 0.0015 + 0.5) * std::cos(j * 0.004) +
                         1800.0 * std::sin(i * 0.01 + j * 0.003) - 1500.0;
        codes_[std::size_t{j} * ncol + i] = static_cast<std::uint16_t>(
            static_cast<std::int16_t>(std::lround(h * 2.0)));
      }
    }
  }
  const GridGeometry& Geometry() const override { return geometry_; }
  BandRead ReadRows(std::uint32_t firstRow, std::uint32_t rows, ColumnSpan columns,
                    std::span<float> band, BandStatistics*) override {
    std::size_t k = 0;
    ForEach(firstRow, rows, columns, [&](std::size_t node) { band[k++] = CodeHeight(codes_[node]); });
    return BandRead::kComplete;
  }
  bool HasCodes() const override { return coded_; }
  BandRead ReadCodes(std::uint32_t firstRow, std::uint32_t rows, ColumnSpan columns,
                     std::span<std::uint16_t> band) override {
    std::size_t k = 0;
    ForEach(firstRow, rows, columns, [&](std::size_t node) { band[k++] = codes_[node]; });
    return BandRead::kComplete;
  }
  float CodeHeight(std::uint16_t code) const override {
    return static_cast<float>(static_cast<std::int16_t>(code) / 2.0);
  }

 private:
  template <typename Visit>
  void ForEach(std::uint32_t firstRow, std::uint32_t rows, ColumnSpan columns, Visit visit) {
    const std::uint32_t count = columns.count == 0 ? geometry_.ncol : columns.count;
    for (std::uint32_t j = firstRow; j < firstRow + rows; ++j) {
      const std::size_t row = std::size_t{j} * geometry_.ncol;
      for (std::uint32_t i = columns.first; i < columns.first + count; ++i) {
        visit(row + i);
      }
    }
  }

  bool coded_;
  GridGeometry geometry_;
  std::vector<std::uint16_t> codes_;
};

std::string OutputName(const char* name) {
  const char* folder = std::getenv("PALVICK_BENCH_OUT");
  return std::string(folder != nullptr ? folder : "/dev/shm") + "/palvick-stream-bench-" + name;
}

void Measure(benchmark::State& state, MemorySource& source, RunRequest request,
             const GridRunTuning& tuning) {
  RecordedMessages messages;
  for (auto _ : state) {
    if (!RunGridSource(source, request, messages, kFullStop, tuning)) {
      state.SkipWithError("run failed");
      break;
    }
  }
  std::remove(request.outName.c_str());
  const auto nodes = static_cast<double>(source.Geometry().Nodes());
  state.counters["nodes/s"] =
      benchmark::Counter(nodes, benchmark::Counter::kIsIterationInvariantRate);
}

// Node table of 2160 x 1080 nodes; argument: formatting threads (0: the run's own; a
// run takes one for each other CPU it may use).
void NodeTable(benchmark::State& state) {
  MemorySource source(2160, 1080, false);
  RunRequest request;
  request.outputType = OutputType::kTable;
  request.outName = OutputName("table.dat");
  GridRunTuning tuning;
  tuning.tableThreads = static_cast<std::uint32_t>(state.range(0));
  Measure(state, source, request, tuning);
}
BENCHMARK(NodeTable)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(14)->Unit(benchmark::kMillisecond)->UseRealTime();

// Result grid of 4320 x 2160 nodes; arguments: from codes (1) or heights (0), band KiB.
void ResultGrid(benchmark::State& state) {
  MemorySource source(4320, 2160, state.range(0) == 1);
  RunRequest request;
  request.outputType = OutputType::kGrid;
  request.outName = OutputName("grid.grd");
  GridRunTuning tuning;
  tuning.bandBytes = static_cast<std::size_t>(state.range(1)) << 10;
  Measure(state, source, request, tuning);
}
BENCHMARK(ResultGrid)
    ->ArgsProduct({{0, 1}, {256, 2048, 8192}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace palvick

BENCHMARK_MAIN();
