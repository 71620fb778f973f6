/*
 * Hands one task at a time to sleeping helper threads. Run publishes the task under lock_ and
 * raises generation_; a helper whose number is below workers_ calls the task and then lowers
 * pending_, and Run sleeps on done_ until that count is 0. task_ and the counters hold a single
 * run, so calls of Run must not overlap or nest.
 */
#include "platform/WorkerPool.h"

#include <algorithm>

namespace palvick {

WorkerPool::WorkerPool(unsigned threads) {
  for (unsigned t = 1; t < std::max(threads, 1u); ++t) {
    helpers_.emplace_back([this, t] { Serve(t); });
  }
}

WorkerPool::~WorkerPool() {
  {
    const std::lock_guard<std::mutex> guard(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& helper : helpers_) {
    helper.join();
  }
}

void WorkerPool::Run(const std::function<void(unsigned thread)>& task, unsigned workers) {
  workers = workers == 0 ? Threads() : std::min(workers, Threads());
  if (workers > 1) {
    {
      const std::lock_guard<std::mutex> guard(lock_);
      task_ = &task;
      workers_ = workers;
      pending_ = workers - 1;
      ++generation_;
    }
    wake_.notify_all();
  }
  task(0);
  if (workers > 1) {
    std::unique_lock<std::mutex> guard(lock_);
    done_.wait(guard, [&] { return pending_ == 0; });
    task_ = nullptr;
  }
}

void WorkerPool::Serve(unsigned thread) {
  std::uint64_t seen = 0;
  for (;;) {
    const std::function<void(unsigned)>* task = nullptr;
    {
      std::unique_lock<std::mutex> guard(lock_);
      // seen keeps a helper from serving one run twice, and a notification sent before this wait
      // is not lost.
      wake_.wait(guard, [&] { return stop_ || generation_ != seen; });
      if (stop_) {
        return;
      }
      seen = generation_;
      if (thread >= workers_) {
        continue;  // not one of this run's
      }
      task = task_;
    }
    (*task)(thread);
    const std::lock_guard<std::mutex> guard(lock_);
    if (--pending_ == 0) {
      done_.notify_one();
    }
  }
}

}  // namespace palvick
