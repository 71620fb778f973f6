// Room for a run's output: its size compared with the free space of the target's file
// system before the run writes, so that a run that cannot fit is refused at once rather
// than failing when the disk fills, perhaps hours later.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Messages.h"

namespace palvick {

// Bytes an unprivileged writer may still add to the file system holding path; no value
// when it cannot be told.
using FreeSpaceProbe = std::optional<std::uint64_t> (*)(const std::string& path);

// True when the file system of outName has room for bytes (or the room cannot be told:
// a stream, a folder that does not exist, which the opening of the output then reports).
// Otherwise tells "Not enough free space for <outName>: <N> MB needed, <M> MB free" and
// returns false.
[[nodiscard]] bool CheckOutputRoom(const std::string& outName, std::uint64_t bytes,
                                   IMessages& messages);

// The same for a scratch file of bytes in folder: "Not enough free space for the scratch
// file in <folder>: ...".
[[nodiscard]] bool CheckScratchRoom(const std::string& folder, std::uint64_t bytes,
                                    IMessages& messages);

// Replaces the statvfs of the target's file system (nullptr restores it) and returns the
// previous probe; for tests, which need exact figures.
FreeSpaceProbe SetFreeSpaceProbe(FreeSpaceProbe probe);

class ScopedFreeSpaceProbe {
 public:
  explicit ScopedFreeSpaceProbe(FreeSpaceProbe probe) : previous_(SetFreeSpaceProbe(probe)) {}
  ~ScopedFreeSpaceProbe() { SetFreeSpaceProbe(previous_); }
  ScopedFreeSpaceProbe(const ScopedFreeSpaceProbe&) = delete;
  ScopedFreeSpaceProbe& operator=(const ScopedFreeSpaceProbe&) = delete;

 private:
  FreeSpaceProbe previous_;
};

}  // namespace palvick
