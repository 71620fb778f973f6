// Two whole processes side by side: each command run in turn with the other (A B A B ...)
// after one warm-up pair, so that both meet the same state of the machine; the wall time
// of every run, the peak resident memory of each, and the ratio A / B taken pair by pair.
// Medians are quoted, with the least and the largest as the spread.
//
//   compare_runs RUNS LABEL_A COMMAND_A LABEL_B COMMAND_B [RESET]
//
// The commands are shell command lines (run as sh -c 'exec ...' when they are one plain
// command, so that the memory measured is the command's own); RESET, when given, runs
// before every run (removing the outputs, so that every run writes a new file).
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Outcome {
  double seconds = 0;
  long peakKiB = 0;
  int status = 0;
};

Outcome RunShell(const std::string& command) {
  const bool plain = command.find_first_of("|;&<>()$`") == std::string::npos;
  std::string line = plain ? "exec " + command : command;
  char shell[] = "/bin/sh";
  char option[] = "-c";
  char* argv[] = {shell, option, line.data(), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  if (::posix_spawn(&child, "/bin/sh", nullptr, nullptr, argv, environ) != 0) {
    return {0, 0, 127};
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {seconds, usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : 128};
}

struct Spread {
  double median, least, most;
};

Spread Of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {median, values.front(), values.back()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && argc != 7) {
    std::fprintf(stderr, "usage: %s RUNS LABEL_A COMMAND_A LABEL_B COMMAND_B [RESET]\n", argv[0]);
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[1]));
  const std::string labels[2] = {argv[2], argv[4]};
  const std::string commands[2] = {argv[3], argv[5]};
  const std::string reset = argc == 7 ? argv[6] : "";
  std::vector<double> seconds[2];
  std::vector<double> peaks[2];
  std::vector<double> ratios;
  int failures = 0;
  for (int pair = -1; pair < runs; ++pair) {
    double pairSeconds[2] = {0, 0};
    for (int which = 0; which < 2; ++which) {
      if (!reset.empty()) {
        (void)RunShell(reset);
      }
      const Outcome outcome = RunShell(commands[which]);
      failures += outcome.status != 0;
      pairSeconds[which] = outcome.seconds;
      if (pair >= 0) {
        seconds[which].push_back(outcome.seconds);
        peaks[which].push_back(static_cast<double>(outcome.peakKiB) / 1024.0);
      }
    }
    if (pair >= 0) {
      ratios.push_back(pairSeconds[0] / pairSeconds[1]);
    }
  }
  if (!reset.empty()) {
    (void)RunShell(reset);
  }
  for (int which = 0; which < 2; ++which) {
    const Spread time = Of(seconds[which]);
    const Spread peak = Of(peaks[which]);
    std::printf("  %-46s %8.3f s [%.3f, %.3f]  peak %7.1f MiB\n", labels[which].c_str(),
                time.median, time.least, time.most, peak.median);
  }
  const Spread ratio = Of(ratios);
  std::printf("  %-46s %8.2f x [%.2f, %.2f] over %d pairs%s\n",
              (labels[0] + " / " + labels[1]).c_str(), ratio.median, ratio.least, ratio.most,
              runs, failures > 0 ? "  (SOME RUNS FAILED)" : "");
  return failures > 0 ? 1 : 0;
}
