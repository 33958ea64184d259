// How many threads the engine's default runs use: the processors this
// process may run on, read once. Each part is its own function so that the
// tests can check it on inputs of their own.
#ifndef DUOSTAT_ENGINE_PROCESSORS_H
#define DUOSTAT_ENGINE_PROCESSORS_H

#include <cstdint>
#include <string>

namespace duostat_engine {

// The processors in this process's affinity mask (sched_getaffinity on
// Linux, GetProcessAffinityMask on Windows), else what the C++ runtime
// reports; at least 1. Asks the kernel on every call.
std::int32_t AffinityProcessors();

// The processors that a cgroup CPU quota allows, rounded up: `quota` and
// `period` in microseconds as cgroup v2's cpu.max ("max 100000" or
// "200000 100000") or v1's cpu.cfs_quota_us and cpu.cfs_period_us give
// them. 0 for no limit (a quota of "max", -1, or text that is not a quota).
std::int32_t QuotaProcessors(const std::string& quota, const std::string& period);

// The smallest quota of the cgroups this process belongs to (cgroup v2:
// its group and every group above it; v1: the cpu controller's group and
// the controller's root), read from /proc/self/cgroup and /sys/fs/cgroup;
// 0 where there is none or the files cannot be read (and on Windows).
std::int32_t CgroupProcessors();

// The value of DUOSTAT_THREADS when it is a whole number from 1 on (digits
// only, optionally surrounded by spaces), else 0 (unset, empty, 0,
// negative or not a number: no cap). Values beyond INT32_MAX cap nothing.
std::int32_t ThreadCap(const char* text);

// What the engine's runs with threads = 0 use: the affinity mask's
// processors, no more than the cgroup quota allows, no more than
// DUOSTAT_THREADS; at least 1. Read on the first call and kept for the
// life of the process (the pool is started with that many threads).
std::int32_t CoreCount();

}  // namespace duostat_engine

#endif  // DUOSTAT_ENGINE_PROCESSORS_H
