/*
 * Serves runs of nodes from one of two backings, chosen by the descriptor: negative means memory,
 * otherwise a scratch file. Read and Write check the range first and then copy or do file I/O at a
 * byte offset.
 */
#include "spectral/NodeStore.h"

#include <algorithm>
#include <stdexcept>

#include "platform/files/ScratchIo.h"

namespace palvick::spectral {

// The pointers are taken from owned_, which is declared first and so already holds the values.
NodeStore::NodeStore(std::vector<double> values)
    : owned_(std::move(values)),
      memory_(owned_.data()),
      writable_(owned_.data()),
      size_(owned_.size()) {}

NodeStore NodeStore::View(std::span<double> values) {
  NodeStore store;
  store.memory_ = values.data();
  store.writable_ = values.data();
  store.size_ = values.size();
  return store;
}

// writable_ stays null, which is what makes Write refuse.
NodeStore NodeStore::ReadOnlyView(std::span<const double> values) {
  NodeStore store;
  store.memory_ = values.data();
  store.size_ = values.size();
  return store;
}

NodeStore NodeStore::InScratch(std::size_t nodes, int descriptor, std::uint64_t offset) {
  if (descriptor < 0) {
    throw std::invalid_argument("a node store in scratch needs a scratch file");
  }
  NodeStore store;
  store.size_ = nodes;
  store.descriptor_ = descriptor;
  store.offset_ = offset;
  return store;
}

void NodeStore::CheckRange(std::size_t first, std::size_t count) const {
  // Written as a subtraction because first + count could wrap around.
  if (first > size_ || count > size_ - first) {
    throw std::out_of_range("nodes beyond the store");
  }
}

void NodeStore::Read(std::size_t first, std::span<double> to) const {
  CheckRange(first, to.size());
  if (InMemory()) {
    std::copy_n(memory_ + first, to.size(), to.data());
    return;
  }
  // Offsets are in bytes: node 10 lies 80 bytes after offset_.
  ReadScratch(descriptor_, to.data(), to.size_bytes(), offset_ + first * sizeof(double));
}

void NodeStore::Write(std::size_t first, std::span<const double> from) {
  CheckRange(first, from.size());
  if (InMemory()) {
    if (writable_ == nullptr) {
      throw std::logic_error("writing a read-only node store");
    }
    std::copy_n(from.data(), from.size(), writable_ + first);
    return;
  }
  WriteScratch(descriptor_, from.data(), from.size_bytes(), offset_ + first * sizeof(double));
}

std::vector<double> NodeStore::TakeValues() && {
  // An empty store in memory has nothing to read; views and scratch stores go on to the copy
  // below.
  if (!owned_.empty() || (InMemory() && size_ == 0)) {
    std::vector<double> values = std::move(owned_);
    *this = NodeStore();
    return values;
  }
  std::vector<double> values(size_);
  Read(0, values);
  return values;
}

}  // namespace palvick::spectral
