// The cores this process may run on.
#pragma once

namespace korvane::tool {

// The CPUs of this process's affinity mask where the system tells it (a
// taskset or a container's cpuset leaves fewer than the machine has), else
// the machine's; at least 1. Threads that wait spinning beyond these take
// the cores from the threads that work.
unsigned usable_cores();

}  // namespace korvane::tool
