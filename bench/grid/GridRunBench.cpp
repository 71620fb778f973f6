// Whole grid runs through the core, side by side with the same run writing its node table
// with fprintf; where the time of a grid-to-grid run goes, phase by phase; and the peak
// memory of one run, each measured in a fresh process.
//
//   grid_bench compare GRID FOLDER     (node table and result grid against fprintf)
//   grid_bench phases GRID FOLDER      (load, compute and store, write: time and faults)
//   grid_bench memory GRID FOLDER      (peak resident memory of one run of each kind)
//   grid_bench run GRID OUT TYPE       (one run through the core, TYPE 0 table, 1 grid)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "airyroot/AiryModel.h"
#include "airyroot/Calc.h"
#include "airyroot/ResultGrid.h"
#include "bench/support/Measure.h"
#include "gridimport/TGridImport.h"
#include "platform/Exceptions.h"

namespace palvick {
namespace {

using bench::Measure;
using bench::Now;
using bench::Since;
using bench::Usage;

const TFormatSettings kFullStop{'.'};

RunRequest GridRequest(const std::string& grid, const std::string& out, int outputType) {
  RunRequest request;
  request.inputType = 1;
  request.gridName = grid;
  request.outName = out;
  request.outputType = outputType;
  request.depthType = 1;
  return request;
}

bool CoreRun(const std::string& grid, const std::string& out, int outputType) {
  CalcMembers members;
  RecordedMessages messages;
  return RunCalc(GridRequest(grid, out, outputType), members, messages, kFullStop);
}

// The straightforward way: the same loading and model, the node table written with fprintf
// to a C stream.
bool FprintfRun(const std::string& grid, const std::string& out) {
  RecordedMessages messages;
  TGridImport input(messages);
  if (!input.ReadGrid(grid, 0, 0, 0, 0, 0) || input.loaded == 0) {
    return false;
  }
  std::FILE* table = std::fopen(out.c_str(), "wb");
  if (table == nullptr) {
    return false;
  }
  const AirySettings airy = ReadAirySettings("-30000", "2.67", "0.34", kFullStop);
  std::fprintf(table,
               " Lambda[deg]     Phi[deg]    Height[m] Airy_depth[m] Airy_depth[m.a.s]\r\n");
  for (std::uint32_t j = 0; j < input.nrow; ++j) {
    const double y = static_cast<double>(j) * input.dy + input.ymin;
    for (std::uint32_t i = 0; i < input.ncol; ++i) {
      const double x = static_cast<double>(i) * input.dx + input.xmin;
      const double h = input.z[i][j];
      const AiryResult result = ComputeAiry(h, airy);
      std::fprintf(table, "%12.6lf %12.6lf %13.3lf %13.3lf %13.3lf\r\n", x, y, h,
                   result.airyDepth, result.airyRoot);
    }
  }
  return std::fclose(table) == 0;
}

void Report(const char* name, const Usage& usage, double nodes) {
  std::printf("  %-34s %7.3f s wall %6.2f M nodes/s | %7.3f s cpu | %7ld minor faults\n", name,
              usage.wall, nodes / usage.wall / 1e6, usage.cpu, usage.minorFaults);
}

double NodeCount(const std::string& grid) {
  RecordedMessages messages;
  TGridImport input(messages);
  if (!input.ReadGrid(grid, 0, 0, 0, 0, 0)) {
    std::exit(1);
  }
  return static_cast<double>(input.ncol) * input.nrow;
}

int Compare(const std::string& grid, const std::string& folder) {
  const double nodes = NodeCount(grid);
  const std::string coreTable = folder + "/core_airy_depth.dat";
  const std::string fprintfTable = folder + "/fprintf_airy_depth.dat";
  const std::string coreGrid = folder + "/core_airy_depth.grd";
  constexpr int kTableRuns = 3;
  constexpr int kGridRuns = 7;
  // Interleaved, so that all see the same state of the machine.
  Usage table;
  Usage reference;
  Usage result;
  for (int i = 0; i < kTableRuns; ++i) {
    Measure([&] { return CoreRun(grid, coreTable, 0); }, table);
    Measure([&] { return FprintfRun(grid, fprintfTable); }, reference);
  }
  for (int i = 0; i < kGridRuns; ++i) {
    Measure([&] { return CoreRun(grid, coreGrid, 1); }, result);
  }
  const bool same = bench::SameFiles(coreTable, fprintfTable);
  std::printf("grid run, %.0f nodes, output in %s; best of %d (tables) and %d (grids)\n", nodes,
              folder.c_str(), kTableRuns, kGridRuns);
  Report("grid to node table (core)", table, nodes);
  Report("grid to node table (fprintf)", reference, nodes);
  Report("grid to result grid (core)", result, nodes);
  std::printf("  node table, core / fprintf:        %6.2f x wall | %6.2f x cpu\n",
              reference.wall / table.wall, reference.cpu / table.cpu);
  std::printf("  tables identical:                  %s\n", same ? "yes" : "NO");
  std::remove(coreTable.c_str());
  std::remove(fprintfTable.c_str());
  std::remove(coreGrid.c_str());
  return same ? 0 : 1;
}

// The grid-to-grid run taken apart: loading, the node loop with its stores, and the write.
int Phases(const std::string& grid, const std::string& folder) {
  const std::string out = folder + "/phases_airy_depth.grd";
  std::printf("grid-to-grid run by phase (one run; faults are 4 KiB pages touched first)\n");
  for (int repetition = 0; repetition < 3; ++repetition) {
    RecordedMessages messages;
    Usage start = Now();
    TGridImport input(messages);
    if (!input.ReadGrid(grid, 0, 0, 0, 0, 0) || input.loaded == 0) {
      return 1;
    }
    const Usage load = Since(start);

    start = Now();
    ColumnMatrix outGrid;
    ResultGrid result(outGrid);
    if (!result.Prepare(input.ncol, input.nrow)) {
      return 1;
    }
    const Usage prepare = Since(start);

    start = Now();
    const AirySettings airy = ReadAirySettings("-30000", "2.67", "0.34", kFullStop);
    // As the run does it: column by column.
    for (std::uint32_t i = 0; i < input.ncol; ++i) {
      for (std::uint32_t j = 0; j < input.nrow; ++j) {
        const float h = input.z[i][j];
        if (IsBlankValue(h)) {
          result.StoreBlank(i, j);
          continue;
        }
        result.Store(i, j, ComputeAiry(h, airy).airyRoot);
      }
    }
    const Usage compute = Since(start);

    start = Now();
    GeosoftDosHeader header;
    if (!result.Write(out, input, header, messages)) {
      return 1;
    }
    const Usage write = Since(start);
    std::remove(out.c_str());
    const double nodes = static_cast<double>(input.ncol) * input.nrow;
    std::printf(" run %d\n", repetition + 1);
    Report("load (ReadGrid)", load, nodes);
    Report("prepare result matrix", prepare, nodes);
    Report("compute and store", compute, nodes);
    Report("write result grid and commit", write, nodes);
  }
  return 0;
}

int Memory(const std::string& grid, const std::string& folder) {
  const double nodes = NodeCount(grid);
  const double limit = 8.5 * nodes + 16.0 * 1024 * 1024;
  std::printf("peak resident memory of one run (fresh process each), %.0f nodes\n", nodes);
  std::printf("  target for grid to grid: 8.5 bytes/node + 16 MiB = %.1f MiB\n",
              limit / 1024 / 1024);
  for (const int type : {1, 0}) {
    const std::string out = folder + (type == 1 ? "/memory.grd" : "/memory.dat");
    const bench::ChildRun run = bench::RunSelf({"run", grid, out, std::to_string(type)});
    std::remove(out.c_str());
    const double bytes = static_cast<double>(run.peakKiB) * 1024;
    std::printf("  %-20s %8.1f MiB = %5.2f bytes/node%s%s\n",
                type == 1 ? "grid to result grid" : "grid to node table", bytes / 1024 / 1024,
                bytes / nodes,
                type == 1 ? (bytes <= limit ? "  (within target)" : "  (ABOVE TARGET)") : "",
                run.succeeded ? "" : "  (run failed)");
  }
  return 0;
}

}  // namespace
}  // namespace palvick

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  try {
    if (mode == "compare" && argc == 4) {
      return palvick::Compare(argv[2], argv[3]);
    }
    if (mode == "phases" && argc == 4) {
      return palvick::Phases(argv[2], argv[3]);
    }
    if (mode == "memory" && argc == 4) {
      return palvick::Memory(argv[2], argv[3]);
    }
    if (mode == "run" && argc == 5) {
      return palvick::CoreRun(argv[2], argv[3], std::atoi(argv[4])) ? 0 : 1;
    }
  } catch (const palvick::Exception& error) {
    std::fprintf(stderr, "%s\n", error.Message().c_str());
    return 1;
  }
  std::fprintf(stderr,
               "usage: %s compare GRID FOLDER | phases GRID FOLDER | memory GRID FOLDER | "
               "run GRID OUT TYPE\n",
               argv[0]);
  return 2;
}
