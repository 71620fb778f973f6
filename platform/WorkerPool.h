// Threads kept for the life of an object that runs many short parallel steps (the bands of
// a grid written, the blocks of an out-of-core pass): starting and ending threads for each
// step would cost more than the step.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace palvick {

class WorkerPool {
 public:
  // threads in all, the caller of Run one of them (at least 1).
  explicit WorkerPool(unsigned threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  unsigned Threads() const { return static_cast<unsigned>(helpers_.size()) + 1; }

  // task(t) on thread t for t = 1 .. workers - 1 and task(0) on the caller (workers at most
  // Threads(); 0 is all of them); returns once every one has returned. task must not throw.
  void Run(const std::function<void(unsigned thread)>& task, unsigned workers = 0);

 private:
  void Serve(unsigned thread);

  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable done_;
  const std::function<void(unsigned)>* task_ = nullptr;
  unsigned workers_ = 0;
  unsigned pending_ = 0;
  std::uint64_t generation_ = 0;
  bool stop_ = false;
  std::vector<std::thread> helpers_;
};

}  // namespace palvick
