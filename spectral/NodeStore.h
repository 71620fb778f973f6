// The values of a grid's nodes in double precision, row after row: in memory, or in a
// scratch file when a regional run's loads and results do not fit its memory budget beside
// its transforms. The regional operators read and write them a row (or a run of nodes) at
// a time and never know which of the two they have.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace palvick::spectral {

class NodeStore {
 public:
  NodeStore() = default;
  // Owns values, in memory.
  explicit NodeStore(std::vector<double> values);
  // Values in memory owned elsewhere, which must outlive the store; a read-only view
  // refuses writes (std::logic_error).
  static NodeStore View(std::span<double> values);
  static NodeStore ReadOnlyView(std::span<const double> values);
  // nodes values in the scratch file descriptor from byte offset on, unset until written.
  static NodeStore InScratch(std::size_t nodes, int descriptor, std::uint64_t offset);

  NodeStore(NodeStore&&) noexcept = default;
  NodeStore& operator=(NodeStore&&) noexcept = default;
  NodeStore(const NodeStore&) = delete;
  NodeStore& operator=(const NodeStore&) = delete;

  std::size_t Size() const { return size_; }
  bool InMemory() const { return descriptor_ < 0; }

  // The values of nodes first .. first + to.size() - 1. Out of the store's range:
  // std::out_of_range; a scratch file that cannot be read or written: std::runtime_error.
  void Read(std::size_t first, std::span<double> to) const;
  void Write(std::size_t first, std::span<const double> from);

  // f(j, row) for every row of rowLength nodes in order, row pointing at rowLength
  // values valid for the call: straight into memory, or read from scratch a few rows at a
  // time.
  template <typename F>
  void ForEachRow(std::size_t rowLength, F&& f) const {
    const std::size_t rows = rowLength == 0 ? 0 : size_ / rowLength;
    if (InMemory()) {
      for (std::size_t j = 0; j < rows; ++j) {
        f(j, memory_ + j * rowLength);
      }
      return;
    }
    const std::size_t band = std::max<std::size_t>(1, kScratchBandNodes / rowLength);
    std::vector<double> buffer(std::min(band, rows) * rowLength);
    for (std::size_t j0 = 0; j0 < rows; j0 += band) {
      const std::size_t count = std::min(band, rows - j0);
      Read(j0 * rowLength, {buffer.data(), count * rowLength});
      for (std::size_t r = 0; r < count; ++r) {
        f(j0 + r, buffer.data() + r * rowLength);
      }
    }
  }

  // The values in a vector of their own: moved out when owned, copied or read otherwise.
  std::vector<double> TakeValues() &&;

 private:
  // Rows read from scratch at once by ForEachRow: 1 MiB of doubles.
  static constexpr std::size_t kScratchBandNodes = std::size_t{1} << 17;

  void CheckRange(std::size_t first, std::size_t count) const;

  std::vector<double> owned_;
  const double* memory_ = nullptr;
  double* writable_ = nullptr;
  std::size_t size_ = 0;
  int descriptor_ = -1;
  std::uint64_t offset_ = 0;
};

}  // namespace palvick::spectral
