// How many CPUs this process may run on at once: the CPUs of its affinity mask
// (sched_getaffinity, which taskset and container runtimes set) and, below that, its cgroup's
// CPU quota (cpu.max, or cpu.cfs_quota_us over cpu.cfs_period_us), rounded up; never the
// machine's count alone. The workers of every parallel pass are sized by it.
#pragma once

#include <optional>
#include <string_view>

namespace palvick {

// At least 1. Read afresh at each call: the affinity of the calling thread is the one
// counted (a thread inherits its creator's).
unsigned UsableCpus();

// The CPUs a cgroup quota text allows: "max 100000" none (nullopt), "150000 100000" 2.
// For v1, quota and period as two numbers in the same form ("-1 100000": none).
std::optional<unsigned> CpusOfQuota(std::string_view quota);

}  // namespace palvick
