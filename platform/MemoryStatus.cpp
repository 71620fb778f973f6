/*
 * Answers how much physical memory is available, from a replaceable probe or else from
 * /proc/meminfo, which is read afresh on each call.
 */
#include "platform/MemoryStatus.h"

#include <fstream>
#include <sstream>
#include <string>

namespace palvick {

namespace {

std::uint64_t ReadMemAvailable() {
  std::ifstream meminfo("/proc/meminfo");
  std::string line;
  while (std::getline(meminfo, line)) {
    if (line.rfind("MemAvailable:", 0) == 0) {
      // 13 is the length of "MemAvailable:"; the figure after it is in kibibytes, so 2048 gives
      // 2097152 bytes.
      std::istringstream fields(line.substr(13));
      std::uint64_t kibibytes = 0;
      fields >> kibibytes;
      return kibibytes * 1024;
    }
  }
  return 0;
}

MemoryProbe g_probe = nullptr;

}  // namespace

std::uint64_t AvailablePhysicalMemory() { return g_probe != nullptr ? g_probe() : ReadMemAvailable(); }

MemoryProbe SetMemoryProbe(MemoryProbe probe) {
  const MemoryProbe previous = g_probe;
  g_probe = probe;
  return previous;
}

}  // namespace palvick
