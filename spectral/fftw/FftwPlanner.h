// FFTW's planner and its thread set-up share global state: every plan of the spectral
// module is made under this one lock, after the threads are set up; and the arrays FFTW
// aligns. Internal to the module.
#pragma once

#include <fftw3.h>

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <new>

namespace palvick::spectral {

std::mutex& FftwPlannerLock();
// Sets FFTW's threads up once (every core of the machine); call with the lock held.
void InitFftwThreadsOnce();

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
