#include "platform/Signals.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace palvick {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Only lock-free atomics and fixed storage: the handlers read these at any moment.
enum SlotState : int { kFree = 0, kFilling = 1, kRegistered = 2 };

struct NameSlot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};

constexpr int kSlots = 16;
NameSlot g_names[kSlots];

std::atomic<int> g_stopSignal{0};

static_assert(std::atomic<int>::is_always_lock_free);

void RemoveRegisteredNames() {
  for (NameSlot& slot : g_names) {
    if (slot.state.load(std::memory_order_acquire) == kRegistered) {
      ::unlink(slot.path);
    }
  }
}

extern "C" void OnStopSignal(int signal) {
  int expected = 0;
  if (g_stopSignal.compare_exchange_strong(expected, signal)) {
    // The run is asked to stop at its next block; should it not get there, the alarm
    // ends it.
    ::alarm(kStopGraceSeconds);
    return;
  }
  RemoveRegisteredNames();
  ::_exit(128 + signal);
}

extern "C" void OnGraceOver(int) {
  RemoveRegisteredNames();
  ::_exit(128 + g_stopSignal.load());
}

void Install(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  // Interrupted calls go on: the run notices the request between its blocks, and code
  // that does not expect EINTR is not disturbed.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int stop : kStopSignals) {
    sigaddset(&action.sa_mask, stop);
  }
  sigaddset(&action.sa_mask, SIGALRM);
  ::sigaction(signal, &action, nullptr);
}

}  // namespace

void IgnoreFileSizeSignal() { ::signal(SIGXFSZ, SIG_IGN); }

void InstallStopHandlers() {
  Install(SIGALRM, OnGraceOver);
  for (const int signal : kStopSignals) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
      continue;
    }
    Install(signal, OnStopSignal);
  }
}

int StopSignalReceived() { return g_stopSignal.load(std::memory_order_relaxed); }

int RegisterTemporaryName(const std::string& path) {
  if (path.empty() || path.size() >= PATH_MAX) {
    return -1;
  }
  for (int k = 0; k < kSlots; ++k) {
    int expected = kFree;
    if (g_names[k].state.compare_exchange_strong(expected, kFilling)) {
      std::memcpy(g_names[k].path, path.c_str(), path.size() + 1);
      g_names[k].state.store(kRegistered, std::memory_order_release);
      return k;
    }
  }
  return -1;
}

void ForgetTemporaryName(int slot) {
  if (slot >= 0 && slot < kSlots) {
    g_names[slot].state.store(kFree, std::memory_order_release);
  }
}

}  // namespace palvick
