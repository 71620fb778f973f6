/*
 * Decides whether a regional run's node values and transforms stay in memory or go to scratch
 * files. Both decisions start from the same budget, either the user's size less the GDAL cache's
 * part or half the available memory, with UINT64_MAX standing for no limit. NodeRoom::Prepare
 * comes first and settles where node values live; Make then hands out stores there, and
 * RoomForTransforms takes what those stores hold off the budget before it places the transforms.
 */
#include "runs/regional/MemoryBudget.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "formats/GdalModule.h"
#include "platform/MemoryStatus.h"
#include "platform/files/OutputRoom.h"

namespace palvick {

namespace {

// Three significant figures, in MB or GB.
std::string Size(std::uint64_t bytes) {
  char text[32];
  const double value = static_cast<double>(bytes);
  // Units are decimal, unlike the binary limits in GdalCacheShare: 64 MiB prints as "67.1 MB".
  std::snprintf(text, sizeof text, value < 1e9 ? "%.3g MB" : "%.3g GB",
                value < 1e9 ? value / 1e6 : value / 1e9);
  return text;
}

constexpr std::uint64_t kNodeValueBytes = sizeof(double);

// Opens scratch beside the request's output (or in TMPDIR) once its folder has bytes
// free. False after a message.
bool OpenScratch(ScratchFile& scratch, const RunRequest& request, std::uint64_t bytes,
                 IMessages& messages) {
  if (!scratch.Open(request.outName)) {
    messages.ShowMessage("No scratch file can be made beside " + request.outName + " or in TMPDIR");
    return false;
  }
  // The check follows Open because only then is it settled which folder the file is in.
  return CheckScratchRoom(scratch.Folder(), bytes, messages);
}

// Where a scratch file is, for a note.
std::string FolderOf(const ScratchFile& scratch) {
  return scratch.Folder().empty() ? std::string(".") : scratch.Folder();
}

}  // namespace

std::uint64_t MemoryBudget(const ModelSettings& model) {
  if (model.memoryBytes != 0) {
    // The share is at most half of memoryBytes, so the subtraction cannot wrap: 1024 MiB less 64
    // MiB leaves 960 MiB.
    return std::max<std::uint64_t>(model.memoryBytes - GdalCacheShare(model.memoryBytes), 1);
  }
  // Unknown available memory: no budget of our own, the allocation tells.
  const std::uint64_t available = AvailablePhysicalMemory();
  return available != 0 ? available / 2 : UINT64_MAX;
}

std::uint64_t GdalCacheShare(std::uint64_t budget) {
  constexpr std::uint64_t kLeast = std::uint64_t{1} << 20;
  constexpr std::uint64_t kMost = std::uint64_t{64} << 20;
  // The half matters only for tiny budgets, where the 1 MiB floor would take too much: 1 MiB gives
  // 512 KiB, 80 MiB gives 10 MiB, 1024 MiB gives 64 MiB.
  return std::min(budget / 2, std::clamp(budget / 8, kLeast, kMost));
}

void LimitGdalCacheFor(const ModelRequest& request) {
  const std::optional<std::uint64_t> budget =
      request.memory.empty() ? std::nullopt : ParseMemorySize(request.memory);
  LimitGdalCache(budget ? GdalCacheShare(*budget) : 0);
}

bool NodeRoom::Prepare(const GridGeometry& geometry, std::size_t arrays, bool inMemory,
                       const RunRequest& request, const ModelSettings& model, IMessages& messages) {
  nodes_ = geometry.Nodes();
  arrays_ = arrays;
  const std::uint64_t budget = MemoryBudget(model);
  // A million nodes in 3 arrays take 24,000,000 bytes. The product is widened to 64 bits before it
  // is multiplied.
  const std::uint64_t values = std::uint64_t{nodes_} * arrays_ * kNodeValueBytes;
  // The transforms need at least a spectrum of the grid's own size (more with margins).
  const std::uint64_t transforms = spectral::InMemoryBytes(geometry.ncol, geometry.nrow, false);
  if (inMemory || budget == UINT64_MAX || values + transforms <= budget) {
    return true;
  }
  if (!OpenScratch(scratch_, request, values, messages)) {
    return false;
  }
  inScratch_ = true;
  messages.ShowNote("Grid values out of core: " + Size(values) +
                    " of them and the transforms exceed a budget of " + Size(budget) + "; " +
                    Size(values) + " of scratch space in " + FolderOf(scratch_));
  return true;
}

spectral::NodeStore NodeRoom::Make() {
  if (!inScratch_) {
    return spectral::NodeStore(std::vector<double>(nodes_));
  }
  // Another store would lie past the bytes whose free space Prepare checked. Stores in memory are
  // not counted.
  if (made_ >= arrays_) {
    throw std::logic_error("more node stores than the room was prepared for");
  }
  // Stores lie end to end: with a million nodes they start at bytes 0, 8,000,000 and 16,000,000.
  const std::uint64_t offset = std::uint64_t{nodes_} * kNodeValueBytes * made_++;
  return spectral::NodeStore::InScratch(nodes_, scratch_.Descriptor(), offset);
}

std::uint64_t NodeRoom::HeldBytes() const {
  // Counts every array Prepare was told of, even those Make has not handed out yet.
  return inScratch_ ? 0 : std::uint64_t{nodes_} * arrays_ * kNodeValueBytes;
}

std::optional<spectral::TransformRoom> RoomForTransforms(
    std::size_t nx, std::size_t ny, bool accumulator, const std::string& what,
    const RunRequest& request, const ModelSettings& model, const NodeRoom& nodes,
    ScratchFile& scratch, IMessages& messages) {
  spectral::TransformRoom room;
  // Nodes forced into memory can exceed the budget: 3 GB held against 2 GB leaves 1 byte, which
  // sends the transforms to scratch.
  const std::uint64_t budget = MemoryBudget(model);
  // What the nodes hold in memory is not the transforms' (at least a byte is).
  room.memoryBytes = budget == UINT64_MAX
                         ? budget
                         : std::max<std::uint64_t>(budget - std::min(budget, nodes.HeldBytes()), 1);
  const std::uint64_t arrays = spectral::InMemoryBytes(nx, ny, accumulator);
  const std::string size = std::to_string(nx) + " x " + std::to_string(ny);
  const std::string budgetText = room.memoryBytes == UINT64_MAX
                                     ? std::string("no budget")
                                     : "a budget of " + Size(room.memoryBytes);
  // With no budget this holds for any size, so scratch is never opened.
  if (arrays <= room.memoryBytes) {
    messages.ShowNote(what + " in memory: transforms of " + size + " nodes, " + Size(arrays) +
                      " of " + budgetText);
    return room;
  }
  const std::uint64_t scratchBytes = spectral::ScratchBytes(nx, ny, accumulator);
  if (!OpenScratch(scratch, request, scratchBytes, messages)) {
    return std::nullopt;
  }
  // The room carries only the descriptor; the ScratchFile stays with the caller, who keeps it
  // while the transforms run.
  room.scratchDescriptor = scratch.Descriptor();
  messages.ShowNote(what + " out of core: transforms of " + size + " nodes need " + Size(arrays) +
                    ", over " + budgetText + "; " + Size(scratchBytes) + " of scratch space in " +
                    FolderOf(scratch));
  return room;
}

}  // namespace palvick
