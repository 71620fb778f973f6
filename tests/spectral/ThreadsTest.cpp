// The transforms' threads: as many as the process may use (its affinity, as taskset sets
// it, and its cgroup's quota), and the threaded in-place transforms equal to the
// single-threaded ones.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/UsableCpus.h"
#include "spectral/Fft2d.h"
#include "spectral/fftw/FftwPlanner.h"

namespace palvick::spectral {
namespace {

// The first count CPUs of the calling thread's mask, and the mask to restore.
bool NarrowAffinity(int count, cpu_set_t& before) {
  CPU_ZERO(&before);
  if (sched_getaffinity(0, sizeof before, &before) != 0 || CPU_COUNT(&before) < count) {
    return false;
  }
  cpu_set_t narrow;
  CPU_ZERO(&narrow);
  int taken = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
    if (CPU_ISSET(cpu, &before)) {
      CPU_SET(cpu, &narrow);
      ++taken;
    }
  }
  return sched_setaffinity(0, sizeof narrow, &narrow) == 0;
}

TEST(TransformThreads, FollowTheAffinityMask) {
  const unsigned all = TransformThreads();
  EXPECT_GE(all, 1U);
  for (const int count : {1, 2}) {
    cpu_set_t before;
    if (!NarrowAffinity(count, before)) {
      GTEST_SKIP() << "fewer than " << count << " CPUs";
    }
    const unsigned narrowed = TransformThreads();
    // A large transform is cut into no more pieces than the CPUs.
    InPlaceGrid grid(1024, 1024);
    for (std::size_t j = 0; j < grid.Ny(); ++j) {
      std::fill(grid.Row(j), grid.Row(j) + grid.RowStride(), 0.0);
    }
    RealFft2d fft(1024, 1024);
    fft.Forward(grid);
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(narrowed, std::min<unsigned>(count, all)) << count << " CPUs";
  }
}

// The count as a child run under taskset reads it: the parent's test below starts it.
TEST(TransformThreads, ReportForTheParent) {
  const char* report = std::getenv("PALVICK_THREADS_REPORT");
  if (report == nullptr) {
    GTEST_SKIP() << "run by TransformThreads.ReadBackUnderTaskset";
  }
  std::ofstream(report) << TransformThreads() << "\n";
}

TEST(TransformThreads, ReadBackUnderTaskset) {
  if (!std::filesystem::exists("/usr/bin/taskset")) {
    GTEST_SKIP() << "no taskset";
  }
  cpu_set_t mask;
  CPU_ZERO(&mask);
  ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
  int first = -1;
  int second = -1;
  for (int cpu = 0; cpu < CPU_SETSIZE && second < 0; ++cpu) {
    if (CPU_ISSET(cpu, &mask)) {
      (first < 0 ? first : second) = cpu;
    }
  }
  if (second < 0) {
    GTEST_SKIP() << "one CPU";
  }
  const std::string report =
      (std::filesystem::temp_directory_path() / ("threads-" + std::to_string(getpid()))).string();
  const std::string command = "PALVICK_THREADS_REPORT=" + report + " /usr/bin/taskset -c " +
                              std::to_string(first) + "," + std::to_string(second) + " " +
                              std::filesystem::read_symlink("/proc/self/exe").string() +
                              " --gtest_filter=TransformThreads.ReportForTheParent > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  unsigned told = 0;
  std::ifstream(report) >> told;
  std::filesystem::remove(report);
  EXPECT_EQ(told, std::min(2U, TransformThreads()));
}

TEST(TransformThreads, CgroupQuotas) {
  struct Case {
    const char* text;
    int cpus;  // -1: no quota
  };
  const Case cases[] = {{"max 100000", -1}, {"150000 100000", 2}, {"100000 100000", 1},
                        {"50000 100000", 1}, {"-1 100000", -1}, {"", -1}, {"x 100000", -1},
                        {"400000 0", -1}};
  for (const Case& c : cases) {
    const std::optional<unsigned> cpus = CpusOfQuota(c.text);
    if (c.cpus < 0) {
      EXPECT_FALSE(cpus) << c.text;
    } else {
      EXPECT_EQ(cpus, static_cast<unsigned>(c.cpus)) << c.text;
    }
  }
}

// Grids large enough to be cut into pieces, at sizes FFTW's own threads handled badly
// among them: the in-place transforms on threads equal the out-of-place one on one.
TEST(ThreadedTransforms, EqualTheSingleThreadedOnes) {
  for (const auto& [nx, ny] : {std::pair<std::size_t, std::size_t>{540, 486}, {512, 384}, {97, 1201}}) {
    std::vector<double> values(nx * ny);
    for (std::size_t k = 0; k < values.size(); ++k) {
      values[k] = std::sin(0.37 * static_cast<double>(k % nx)) + 0.01 * static_cast<double>(k % 13);
    }
    RealFft2d fft(nx, ny);
    std::vector<std::complex<double>> expected(fft.SpectrumSize());
    fft.Forward(values, expected);
    InPlaceGrid grid(nx, ny);
    for (std::size_t j = 0; j < ny; ++j) {
      std::copy_n(values.data() + j * nx, nx, grid.Row(j));
    }
    fft.Forward(grid);
    const std::span<std::complex<double>> spectrum = grid.Spectrum();
    double worst = 0.0;
    for (std::size_t k = 0; k < expected.size(); ++k) {
      worst = std::max(worst, std::abs(spectrum[k] - expected[k]));
    }
    EXPECT_LT(worst, 1e-8) << nx << " x " << ny;
    fft.Inverse(grid);
    double back = 0.0;
    for (std::size_t j = 0; j < ny; ++j) {
      for (std::size_t i = 0; i < nx; ++i) {
        back = std::max(back, std::abs(grid.At(i, j) - values[j * nx + i]));
      }
    }
    EXPECT_LT(back, 1e-12) << nx << " x " << ny;
  }
}

}  // namespace
}  // namespace palvick::spectral
