// The cores this process may run on.
#pragma once

#include <string>

namespace korvane::tool {

// The CPUs of this process's affinity mask where the system tells it (a
// taskset or a container's cpuset leaves fewer than the machine has), else
// the machine's, and no more than a CPU time quota of its control group
// allows (a container limited to 2 CPUs on a machine of 64 gets the time of
// 2, and more threads only wait their turn); at least 1. Read once. Threads
// that wait spinning beyond these take the cores from the threads that work.
unsigned usable_cores();

// The CPUs a CPU time quota allows the process in the control group named by
// self_cgroup (the text of /proc/self/cgroup), with the control group
// file systems mounted under root (/sys/fs/cgroup): the quota over the
// period, rounded up, of its group or the nearest group above it that sets
// one (cgroup v2 cpu.max, v1 cpu.cfs_quota_us and cpu.cfs_period_us), the
// smallest where several do; 0 where none does.
unsigned cgroup_cpu_limit(const std::string &root, const std::string &self_cgroup);

}  // namespace korvane::tool
