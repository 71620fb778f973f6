// FFTW's planner and its thread set-up share global state: every plan of the spectral
// module is made under this one lock, after the threads are set up. Internal to the
// module.
#pragma once

#include <mutex>

namespace palvick::spectral {

std::mutex& FftwPlannerLock();
// Sets FFTW's threads up once (every core of the machine); call with the lock held.
void InitFftwThreadsOnce();

}  // namespace palvick::spectral
