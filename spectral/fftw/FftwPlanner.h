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
#include <thread>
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
  // batch: std::runtime_error), in at most mostPieces pieces (0: as many as the CPUs). With
  // the planner lock held.
  template <typename Make>
  void Plan(std::size_t items, std::size_t length, Make make, std::size_t mostPieces = 0) {
    ClearLocked();
    constexpr std::size_t kValuesPerThread = std::size_t{1} << 15;
    const std::size_t byWork = std::max<std::size_t>(1, items * length / kValuesPerThread);
    const std::size_t cpus = mostPieces == 0 ? TransformThreads() : mostPieces;
    const std::size_t pieces = std::max<std::size_t>(1, std::min({cpus, items, byWork}));
    for (std::size_t p = 0; p < pieces; ++p) {
      const std::size_t first = items * p / pieces;
      const std::size_t last = items * (p + 1) / pieces;
      const fftw_plan plan = make(first, last - first);
      if (plan == nullptr) {
        ClearLocked();
        Fail();
      }
      plans_.push_back(plan);
      firsts_.push_back(first);
    }
  }
  bool Planned() const { return !plans_.empty(); }
  std::size_t Pieces() const { return plans_.size(); }
  // Runs every piece on the arrays it was planned on: the first on the calling thread, the
  // others on threads of their own.
  void Execute() const {
    Execute([](fftw_plan plan, std::size_t) { fftw_execute(plan); });
  }
  // run(plan, first item) for every piece, as Execute: for FFTW's new-array execute on
  // arrays of the same layout and alignment as those planned on. Pieces of a batch may run
  // for several arrays at once (the plans are only read).
  template <typename Run>
  void Execute(Run run) const {
    if (plans_.size() == 1) {
      run(plans_.front(), firsts_.front());
      return;
    }
    std::vector<std::thread> others;
    others.reserve(plans_.size() - 1);
    for (std::size_t p = 1; p < plans_.size(); ++p) {
      others.emplace_back([&run, plan = plans_[p], first = firsts_[p]] { run(plan, first); });
    }
    run(plans_.front(), firsts_.front());
    for (std::thread& other : others) {
      other.join();
    }
  }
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
    firsts_.clear();
  }
  [[noreturn]] static void Fail();
  std::vector<fftw_plan> plans_;
  std::vector<std::size_t> firsts_;  // the first item of each piece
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
