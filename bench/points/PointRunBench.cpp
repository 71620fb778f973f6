// The whole point run through the core, side by side with the same run writing its table
// with fprintf, on one data file; and the peak memory of the run on files of different
// lengths, each measured in a fresh process.
//
//   points_bench compare DATA OUTFOLDER
//   points_bench nodes COUNT FOLDER   (node lines alone: WriteNodeLine against fprintf)
//   points_bench memory DATA...       (peak resident memory of one run per file)
//   points_bench run DATA OUT         (one run through the core; used by memory)
//   points_bench fprintf DATA OUT     (one run of the fprintf writer, for whole-process pairs)
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "models/local/AiryModel.h"
#include "runs/Calc.h"
#include "platform/files/OutputFile.h"
#include "formats/text/PointList.h"
#include "formats/text/ResultTables.h"
#include "bench/support/Measure.h"
#include "platform/Exceptions.h"

namespace palvick {
namespace {

using bench::Measure;
using bench::Usage;

const TFormatSettings kFullStop{'.'};

RunRequest PointRequest(const std::string& data, const std::string& out) {
  RunRequest request;
  request.inputType = InputType::kPoints;
  request.dataName = data;
  request.outName = out;
  return request;
}

bool CoreRun(const std::string& data, const std::string& out) {
  RecordedMessages messages;
  return RunCalc(PointRequest(data, out), messages, kFullStop);
}

// The straightforward way: a C stream read line by line, the same parser and model, and
// the table written with fprintf.
bool FprintfRun(const std::string& data, const std::string& out) {
  std::FILE* in = std::fopen(data.c_str(), "rb");
  std::FILE* table = std::fopen(out.c_str(), "wb");
  if (in == nullptr || table == nullptr) {
    return false;
  }
  const AirySettings airy = ReadAirySettings("-30000", "2.67", "0.34", kFullStop);
  std::fprintf(table,
               " Lambda[deg]     Phi[deg]      Point    Height[m] Airy_depth[m] "
               "Airy_depth[m.a.s]\r\n");
  char* line = nullptr;
  std::size_t capacity = 0;
  ssize_t length = 0;
  std::string normalised;
  while ((length = ::getline(&line, &capacity, in)) >= 0) {
    std::string_view text(line, static_cast<std::size_t>(length));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
      text.remove_suffix(1);
    }
    NormaliseDataLine(text, kFullStop, normalised);
    const std::optional<PointRecord> point = ParseDataLine(normalised, kFullStop);
    if (point) {
      const AiryResult result = ComputeAiry(point->h, airy);
      std::fprintf(table, "%12.6lf %12.6lf %10s %13.3lf %13.3lf %13.3lf\r\n", point->lon,
                   point->lat, point->pointId, point->h, result.airyDepth, result.airyRoot);
    }
  }
  std::free(line);
  std::fclose(in);
  return std::fclose(table) == 0;
}

std::size_t CountLines(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::size_t lines = 0;
  std::string line;
  while (std::getline(in, line)) {
    ++lines;
  }
  return lines;
}

// The two runs of a side-by-side measurement, their throughputs and their ratio, and
// whether they wrote the same table; the tables are then removed.
int ReportComparison(const char* coreName, const Usage& core, const std::string& coreOut,
                     const char* referenceName, const Usage& reference,
                     const std::string& referenceOut, std::size_t lines) {
  const auto report = [lines](const char* name, const Usage& usage) {
    std::printf("  %-30s %6.3f s wall %5.2f M lines/s | %6.3f s cpu %5.2f M lines/s\n", name,
                usage.wall, static_cast<double>(lines) / usage.wall / 1e6, usage.cpu,
                static_cast<double>(lines) / usage.cpu / 1e6);
  };
  report(coreName, core);
  report(referenceName, reference);
  std::printf("  ratio core / fprintf:          %6.2f x wall                  | %6.2f x cpu\n",
              reference.wall / core.wall, reference.cpu / core.cpu);
  const bool same = bench::SameFiles(coreOut, referenceOut);
  std::printf("  tables identical:              %s\n", same ? "yes" : "NO");
  std::remove(coreOut.c_str());
  std::remove(referenceOut.c_str());
  return same ? 0 : 1;
}

int Compare(const std::string& data, const std::string& folder) {
  const std::size_t lines = CountLines(data);
  const std::string coreOut = folder + "/core_airy_depth.dat";
  const std::string referenceOut = folder + "/fprintf_airy_depth.dat";
  constexpr int kRepetitions = 5;
  // Interleaved, so that both see the same state of the machine.
  Usage core;
  Usage reference;
  for (int i = 0; i < kRepetitions; ++i) {
    Measure([&] { return CoreRun(data, coreOut); }, core);
    Measure([&] { return FprintfRun(data, referenceOut); }, reference);
  }
  std::printf("point run, %zu lines, output in %s, best of %d runs each\n", lines,
              folder.c_str(), kRepetitions);
  return ReportComparison("core run (RunCalc to a file)", core, coreOut,
                          "fprintf table writer", reference, referenceOut, lines);
}

// Node lines alone, as a grid run writes them: the table writer against fprintf, on a
// grid of nodes with float heights, both to files in folder.
int Nodes(std::size_t count, const std::string& folder) {
  const AirySettings airy = ReadAirySettings("-30000", "2.67", "0.34", kFullStop);
  const std::size_t columns = 3000;
  const auto height = [](std::size_t i) {
    const double wave = std::sin(static_cast<double>(i) * 1e-3);
    return static_cast<double>(static_cast<float>(wave * 6000.0));
  };
  const std::string coreOut = folder + "/nodes_core.dat";
  const std::string referenceOut = folder + "/nodes_fprintf.dat";
  Usage core;
  Usage reference;
  for (int repetition = 0; repetition < 3; ++repetition) {
    Measure(
        [&] {
          OutputFile file;
          if (!file.Open(coreOut)) {
            return false;
          }
          TableOutput table(file);
          WriteNodeHeader(table, GridGeometry{});
          for (std::size_t i = 0; i < count; ++i) {
            const double h = height(i);
            const AiryResult result = ComputeAiry(h, airy);
            WriteNodeLine(table, 10.0 + static_cast<double>(i % columns) * 0.0083333333,
                          45.0 + static_cast<double>(i / columns) * 0.0083333333, h,
                          result.airyDepth, result.airyRoot);
          }
          return table.Flush() && file.Commit();
        },
        core);
    Measure(
        [&] {
          std::FILE* table = std::fopen(referenceOut.c_str(), "wb");
          if (table == nullptr) {
            return false;
          }
          std::fprintf(table, " Lambda[deg]     Phi[deg]    Height[m] Airy_depth[m] "
                              "Airy_depth[m.a.s]\r\n");
          for (std::size_t i = 0; i < count; ++i) {
            const double h = height(i);
            const AiryResult result = ComputeAiry(h, airy);
            std::fprintf(table, "%12.6lf %12.6lf %13.3lf %13.3lf %13.3lf\r\n",
                         10.0 + static_cast<double>(i % columns) * 0.0083333333,
                         45.0 + static_cast<double>(i / columns) * 0.0083333333, h,
                         result.airyDepth, result.airyRoot);
          }
          return std::fclose(table) == 0;
        },
        reference);
  }
  std::printf("node table, %zu lines, output in %s, best of 3 runs each\n", count, folder.c_str());
  return ReportComparison("WriteNodeLine to a file", core, coreOut, "fprintf", reference,
                          referenceOut, count);
}

int Memory(int argc, char** argv) {
  std::printf("peak resident memory of one point run (fresh process each)\n");
  for (int i = 2; i < argc; ++i) {
    const std::string data = argv[i];
    const std::string out = data + "_airy_depth.dat";
    const bench::ChildRun run = bench::RunSelf({"run", data, out});
    std::remove(out.c_str());
    std::printf("  %10zu lines: %8ld KiB%s\n", CountLines(data), run.peakKiB,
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
    if (mode == "nodes" && argc == 4) {
      return palvick::Nodes(std::strtoul(argv[2], nullptr, 10), argv[3]);
    }
    if (mode == "memory" && argc >= 3) {
      return palvick::Memory(argc, argv);
    }
    if (mode == "run" && argc == 4) {
      return palvick::CoreRun(argv[2], argv[3]) ? 0 : 1;
    }
    if (mode == "fprintf" && argc == 4) {
      return palvick::FprintfRun(argv[2], argv[3]) ? 0 : 1;
    }
  } catch (const palvick::Exception& error) {
    std::fprintf(stderr, "%s\n", error.Message().c_str());
    return 1;
  }
  std::fprintf(stderr,
               "usage: %s compare DATA FOLDER | nodes COUNT FOLDER | memory DATA... | "
               "run DATA OUT | fprintf DATA OUT\n", argv[0]);
  return 2;
}
