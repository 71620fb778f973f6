// What the benchmark programs share: timing a run in this process (wall and processor
// time, minor page faults), comparing two outputs byte for byte, and the peak memory of
// one run in a fresh process.
#pragma once

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace palvick::bench {

struct Usage {
  double wall = 0;  // seconds
  double cpu = 0;   // user and system seconds of this process
  long minorFaults = 0;
};

inline Usage Now() {
  rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  Usage now;
  now.wall = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
                 .count();
  now.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  now.minorFaults = usage.ru_minflt;
  return now;
}

inline Usage Since(const Usage& start) {
  const Usage now = Now();
  return Usage{now.wall - start.wall, now.cpu - start.cpu, now.minorFaults - start.minorFaults};
}

// Keeps the best wall and processor time seen over the calls, and the faults of the best;
// a run that fails ends the program.
inline void Measure(const std::function<bool()>& run, Usage& best) {
  const Usage start = Now();
  if (!run()) {
    std::fprintf(stderr, "run failed\n");
    std::exit(1);
  }
  const Usage used = Since(start);
  if (best.wall == 0 || used.wall < best.wall) {
    best.wall = used.wall;
    best.minorFaults = used.minorFaults;
  }
  best.cpu = best.cpu == 0 ? used.cpu : std::min(best.cpu, used.cpu);
}

inline bool SameFiles(const std::string& a, const std::string& b) {
  std::ifstream first(a, std::ios::binary);
  std::ifstream second(b, std::ios::binary);
  return std::equal(std::istreambuf_iterator<char>(first), std::istreambuf_iterator<char>(),
                    std::istreambuf_iterator<char>(second), std::istreambuf_iterator<char>());
}

struct ChildRun {
  long peakKiB = 0;  // maximum resident set
  bool succeeded = false;
};

// Runs this program again with args (after its own name) and waits for it.
inline ChildRun RunSelf(const std::vector<std::string>& args) {
  char self[4096];
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) {
    return {};
  }
  self[length] = '\0';
  std::vector<std::string> texts = args;
  std::vector<char*> argv{self};
  for (std::string& text : texts) {
    argv.push_back(text.data());
  }
  argv.push_back(nullptr);
  pid_t child = 0;
  if (::posix_spawn(&child, self, nullptr, nullptr, argv.data(), environ) != 0) {
    return {};
  }
  int status = 0;
  rusage usage {};
  ::wait4(child, &status, 0, &usage);
  return {usage.ru_maxrss, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

}  // namespace palvick::bench
