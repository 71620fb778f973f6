// The host's memory status, as the memory admission of grid values needs it.
#pragma once

#include <cstdint>

namespace palvick {

using MemoryProbe = std::uint64_t (*)();

// Available physical memory in bytes (MemAvailable of /proc/meminfo; 0 when it cannot
// be read), or what a probe installed with SetMemoryProbe answers.
std::uint64_t AvailablePhysicalMemory();

// Replaces the source of AvailablePhysicalMemory (nullptr restores /proc/meminfo) and
// returns the previous probe. For tests and fuzzers, which need exact figures.
MemoryProbe SetMemoryProbe(MemoryProbe probe);

// Installs a probe for the lifetime of the object.
class ScopedMemoryProbe {
 public:
  explicit ScopedMemoryProbe(MemoryProbe probe) : previous_(SetMemoryProbe(probe)) {}
  ~ScopedMemoryProbe() { SetMemoryProbe(previous_); }
  ScopedMemoryProbe(const ScopedMemoryProbe&) = delete;
  ScopedMemoryProbe& operator=(const ScopedMemoryProbe&) = delete;

 private:
  MemoryProbe previous_;
};

}  // namespace palvick
