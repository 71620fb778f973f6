// FFTW's planner shares global state: every plan of the spectral module is made under this
// one lock; and the arrays FFTW aligns. Internal to the module.
//
// FFTW's own threads are not used: its threaded plans of some sizes are pathological (a
// 4860 x 4860 transform on 15 threads, 4320 x 4320 on 14: 1.1-1.2 s where 14 or 15
// threads take 0.02-0.03 s; the split of the column transforms is what breaks). Each batch
// of one-dimensional transforms is cut instead into contiguous pieces, one single-threaded
// plan a piece, run on threads of our own, as many as the process may use (UsableCpus):
// 0.015-0.02 s at those sizes, never worse than 1.3 times FFTW's best thread count.
#pragma once

#include <fftw3.h>

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <new>
#include <vector>

namespace palvick::spectral {

std::mutex& FftwPlannerLock();

// The threads a transform runs on: the CPUs the process may use.
unsigned TransformThreads();

// A batch of items one-dimensional transforms of length values each, in contiguous pieces
// of items, one plan a piece, each run on its own thread. Small batches stay on one thread
// (a thread is worth it from about 32768 values on).
class ThreadedBatch {
 public:
  ThreadedBatch() = default;
  ~ThreadedBatch() { Clear(); }
  ThreadedBatch(const ThreadedBatch&) = delete;
  ThreadedBatch& operator=(const ThreadedBatch&) = delete;

  // make(first, count) plans items first .. first + count - 1 (a null plan fails the
  // batch: std::runtime_error). With the planner lock held.
  template <typename Make>
  void Plan(std::size_t items, std::size_t length, Make make) {
    ClearLocked();
    constexpr std::size_t kValuesPerThread = std::size_t{1} << 15;
    const std::size_t byWork = std::max<std::size_t>(1, items * length / kValuesPerThread);
    const std::size_t pieces =
        std::max<std::size_t>(1, std::min({static_cast<std::size_t>(TransformThreads()), items, byWork}));
    for (std::size_t p = 0; p < pieces; ++p) {
      const std::size_t first = items * p / pieces;
      const std::size_t last = items * (p + 1) / pieces;
      const fftw_plan plan = make(first, last - first);
      if (plan == nullptr) {
        ClearLocked();
        Fail();
      }
      plans_.push_back(plan);
    }
  }
  bool Planned() const { return !plans_.empty(); }
  std::size_t Pieces() const { return plans_.size(); }
  // Runs every piece: the first on the calling thread, the others on threads of their own.
  void Execute() const;
  void Clear() {
    const std::lock_guard<std::mutex> guard(FftwPlannerLock());
    ClearLocked();
  }

 private:
  void ClearLocked() {
    for (const fftw_plan plan : plans_) {
      fftw_destroy_plan(plan);
    }
    plans_.clear();
  }
  [[noreturn]] static void Fail();
  std::vector<fftw_plan> plans_;
};

// Arrays FFTW aligns for its vector code; plans are made on them and run on any array
// through the new-array interface, which needs the same alignment.
template <typename T>
struct FftwArray {
  explicit FftwArray(std::size_t n)
      : data(static_cast<T*>(fftw_malloc(sizeof(T) * std::max<std::size_t>(n, 1)))) {
    if (data == nullptr) {
      throw std::bad_alloc();
    }
  }
  ~FftwArray() { fftw_free(data); }
  FftwArray(const FftwArray&) = delete;
  FftwArray& operator=(const FftwArray&) = delete;
  T* data;
};

}  // namespace palvick::spectral
