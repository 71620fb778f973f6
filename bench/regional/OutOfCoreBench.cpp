// One regional run on an n x n load at 1 km, in memory or out of core within a memory
// budget, in a process of its own: flexure (Te 10 km, rho 2.8, delrho 0.5) or the
// isostatic correction of the Airy root of the load by Parker's series (its terms chosen,
// or 4 terms a slice with series4; the default margin), as a run does it: the load in a node store (in memory, or in scratch
// out of core), the result written over it. Tells the wall time, the peak memory of the
// process (in memory: the load, 8 bytes a node, and the transforms; out of core: the
// transforms' buffers within the budget) and the bytes read from and written to the
// scratch files, per node of the load; the time includes making the load into its store.
//
//   regional_outofcore_bench flexure|series|series4 SIZE memory|outofcore BUDGET_MIB SCRATCH_BESIDE
#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files/OutputFile.h"
#include "bench/support/Measure.h"
#include "models/regional/Flexure.h"
#include "models/regional/IsostaticGravity.h"
#include "platform/Messages.h"

namespace {

using palvick::spectral::NodeStore;

constexpr double kSpacing = 1000.0;

// Hills and basins of tens to hundreds of kilometres, made row by row into store, each
// value passed through f.
template <typename F>
void MakeLoad(std::size_t n, NodeStore& store, F f) {
  std::vector<double> row(n);
  for (std::size_t j = 0; j < n; ++j) {
    const double y = static_cast<double>(j) * kSpacing;
    for (std::size_t i = 0; i < n; ++i) {
      const double x = static_cast<double>(i) * kSpacing;
      row[i] = f(900.0 * std::sin(x / 37000.0) * std::cos(y / 23000.0) +
                 500.0 * std::sin((x + 2.0 * y) / 151000.0) + 200.0);
    }
    store.Write(j * n, row);
  }
}

// Bytes this process has read and written through system calls so far.
void ReadAndWritten(std::uint64_t& read, std::uint64_t& written) {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") {
      read = value;
    } else if (key == "wchar:") {
      written = value;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() != 5 || (args[0] != "flexure" && args[0] != "series" && args[0] != "series4")) {
    std::fprintf(stderr, "usage: regional_outofcore_bench flexure|series|series4 SIZE memory|outofcore BUDGET_MIB SCRATCH_BESIDE\n");
    return 2;
  }
  const bool flexure = args[0] == "flexure";
  palvick::regional::SeriesSettings series;
  if (args[0] == "series4") {
    series.terms = 4;
  }
  const auto n = static_cast<std::size_t>(std::atol(args[1].c_str()));
  const bool outOfCore = args[2] == "outofcore";
  const std::uint64_t budget = static_cast<std::uint64_t>(std::atol(args[3].c_str())) << 20;
  palvick::RecordedMessages messages;
  palvick::ScratchFile scratch;
  palvick::ScratchFile values;
  palvick::spectral::TransformRoom room;
  if (outOfCore) {
    if (!scratch.Open(args[4]) || !values.Open(args[4])) {
      std::fprintf(stderr, "no scratch file beside %s\n", args[4].c_str());
      return 1;
    }
    room = {budget, scratch.Descriptor()};
  }
  NodeStore load = outOfCore ? NodeStore::InScratch(n * n, values.Descriptor(), 0)
                             : NodeStore(std::vector<double>(n * n));
  const palvick::spectral::GridShape shape{n, n, kSpacing, kSpacing};
  std::uint64_t read0 = 0;
  std::uint64_t written0 = 0;
  ReadAndWritten(read0, written0);
  const palvick::bench::Usage start = palvick::bench::Now();
  bool done = false;
  if (flexure) {
    MakeLoad(n, load, [](double h) { return h; });
    palvick::regional::FlexureSettings settings;
    settings.te = 10000.0;
    settings.rho = 2.8;
    settings.delrho = 0.5;
    done = palvick::regional::FlexInPlace(load, shape, settings, messages, room);
  } else {
    // The compensation surface of the Airy root, the correction written over it.
    MakeLoad(n, load, [](double h) { return -30000.0 - h * 2.67 / 0.35; });
    const palvick::regional::MassLayer layer =
        palvick::regional::CompensationLayer(load, shape, -30000.0, 0.35);
    done = palvick::regional::LayerGravityInto(layer, palvick::regional::MeansOf(layer), series,
                                               messages, room, load)
               .has_value();
  }
  const double seconds = palvick::bench::Since(start).wall;
  std::uint64_t read1 = 0;
  std::uint64_t written1 = 0;
  ReadAndWritten(read1, written1);
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  const double nodes = static_cast<double>(n) * static_cast<double>(n);
  const double peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  // In memory: above the load the run holds; out of core: above the budget.
  const double heldMiB = outOfCore ? static_cast<double>(budget) / 1048576.0 : 8.0 * nodes / 1048576.0;
  std::printf("%s %zu x %zu %s%s: %.2f s, peak %.0f MiB (%.0f MiB above the %s), scratch %.1f bytes read, %.1f written a node\n",
              flexure ? "flexure" : series.terms == 4 ? "series, 4 terms" : "series, terms chosen", n, n, outOfCore ? "out of core, budget " : "in memory",
              outOfCore ? (args[3] + " MiB").c_str() : "", seconds, peakMiB, peakMiB - heldMiB,
              outOfCore ? "budget" : "load", static_cast<double>(read1 - read0) / nodes,
              static_cast<double>(written1 - written0) / nodes);
  return done ? 0 : 1;
}
