// What the grid input tests share: a fixed memory figure and bit-exact float checks.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <utility>

#include "formats/GridDetection.h"
#include "platform/MemoryStatus.h"

namespace palvick::testing {

// Makes AvailablePhysicalMemory answer `bytes` while the object lives; objects may nest.
class FakeMemory {
 public:
  explicit FakeMemory(std::uint64_t bytes)
      : previous_(std::exchange(available_, bytes)), probe_(&Probe) {}
  ~FakeMemory() { available_ = previous_; }
  FakeMemory(const FakeMemory&) = delete;
  FakeMemory& operator=(const FakeMemory&) = delete;

 private:
  static std::uint64_t Probe() { return available_; }
  static inline std::uint64_t available_ = 0;
  std::uint64_t previous_;
  ScopedMemoryProbe probe_;
};

// Enough for any grid of the tests, whatever the machine has free.
inline constexpr std::uint64_t kPlentyOfMemory = std::uint64_t{1} << 34;

inline std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }

inline const std::string kUnknownFormat = kUnknownGridFormat;

// The three layouts of the two original formats, which the same grid must read alike in.
enum class Layout { kSurfer6, kGeosoftRows, kGeosoftColumns };
inline constexpr Layout kLayouts[] = {Layout::kSurfer6, Layout::kGeosoftRows,
                                      Layout::kGeosoftColumns};

inline const char* LayoutName(Layout layout) {
  switch (layout) {
    case Layout::kSurfer6:
      return "Surfer 6";
    case Layout::kGeosoftRows:
      return "Geosoft rows";
    case Layout::kGeosoftColumns:
      return "Geosoft columns";
  }
  return "";
}

}  // namespace palvick::testing
