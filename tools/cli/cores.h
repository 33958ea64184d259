// How many threads a run may keep busy.
#ifndef DUOSTAT_CLI_CORES_H
#define DUOSTAT_CLI_CORES_H

namespace duostat_cli {

// The number of processors that this process may run on: its affinity
// mask (sched_getaffinity on Linux, GetProcessAffinityMask on Windows),
// else what std::thread::hardware_concurrency says; at least 1.
int AvailableCores();

}  // namespace duostat_cli

#endif
