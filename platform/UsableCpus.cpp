/*
 * Combines the limits it can read on how many CPUs the process may use. UsableCpus starts from the
 * affinity mask and lowers that count to what CgroupCpus finds. CgroupCpus goes through the lines
 * of /proc/self/cgroup, reads the quota files they lead to and hands their text to CpusOfQuota,
 * keeping the tightest answer. A quota file that is absent or unreadable counts as no limit.
 */
#include "platform/UsableCpus.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace palvick {

namespace {

// A file that cannot be opened gives an empty string, which CpusOfQuota turns into no limit.
std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The quota of this process's cgroup, v2 (the unified hierarchy, its own group and every
// group above it) or v1 (the cpu controller's group).
std::optional<unsigned> CgroupCpus() {
  std::ifstream groups("/proc/self/cgroup");
  std::string line;
  std::optional<unsigned> cpus;
  const auto tighten = [&](std::optional<unsigned> limit) {
    if (limit) {
      cpus = cpus ? std::min(*cpus, *limit) : *limit;
    }
  };
  while (std::getline(groups, line)) {
    // hierarchy-id:controllers:path
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) {
      continue;
    }
    const std::string controllers = line.substr(first + 1, second - first - 1);
    std::string path = line.substr(second + 1);
    if (controllers.empty()) {
      // v2: the group and its ancestors; a bounded walk, one step per path component.
      for (int depth = 0; depth < 64; ++depth) {
        tighten(CpusOfQuota(FirstLine("/sys/fs/cgroup" + path + "/cpu.max")));
        if (path.empty() || path == "/") {
          break;
        }
        // /a/b becomes /a and then the empty path, which reads the file at the root and ends the
        // loop.
        path = path.substr(0, path.find_last_of('/'));
      }
    } else if (("," + controllers + ",").find(",cpu,") != std::string::npos) {
      // The controller may be mounted under either name; the first root that has both files
      // decides.
      for (const std::string root : {"/sys/fs/cgroup/cpu,cpuacct", "/sys/fs/cgroup/cpu"}) {
        const std::string quota = FirstLine(root + path + "/cpu.cfs_quota_us");
        const std::string period = FirstLine(root + path + "/cpu.cfs_period_us");
        if (!quota.empty() && !period.empty()) {
          tighten(CpusOfQuota(quota + " " + period));
          break;
        }
      }
    }
  }
  return cpus;
}

}  // namespace

std::optional<unsigned> CpusOfQuota(std::string_view quota) {
  std::istringstream in{std::string(quota)};
  std::string limit;
  double period = 0.0;
  if (!(in >> limit >> period) || limit == "max" || !(period > 0.0)) {
    return std::nullopt;
  }
  double allowed = 0.0;
  const auto [end, error] = std::from_chars(limit.data(), limit.data() + limit.size(), allowed);
  if (error != std::errc() || end != limit.data() + limit.size() || !(allowed > 0.0)) {
    return std::nullopt;  // v1's -1, or nonsense: no quota
  }
  // 150000 over 100000 is 1.5 and gives 2, 50000 over 100000 gives 1; the clamp also keeps the
  // cast within the range of unsigned.
  return static_cast<unsigned>(std::clamp(std::ceil(allowed / period), 1.0, 65536.0));
}

unsigned UsableCpus() {
  unsigned cpus = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    cpus = static_cast<unsigned>(CPU_COUNT(&set));
  }
  // The mask call fails when the kernel's mask is larger than cpu_set_t; the hardware count,
  // itself 0 when unknown, then stands in.
  if (cpus == 0) {
    cpus = std::max(1U, std::thread::hardware_concurrency());
  }
  if (const std::optional<unsigned> quota = CgroupCpus()) {
    cpus = std::min(cpus, *quota);
  }
  return std::max(1U, cpus);
}

}  // namespace palvick
