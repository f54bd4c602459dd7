/*
 * Works out how many CPUs this process may really use, which can be fewer than the machine has.
 * usable_cores() starts from the hardware count, replaces it with the affinity mask where that can
 * be read, and lowers it to the cgroup quota found by cgroup_cpu_limit(). The helpers below read
 * v1 and v2 quota files and walk up the group tree. Throughout, 0 means no limit known, so an
 * unreadable file never lowers the count.
 */
#include "tools/common/cores.h"

#include <sched.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace korvane::tool {

namespace {

// Quota and period in microseconds: the CPUs they make, rounded up; 0 for
// no quota (v2 "max", v1 -1) or numbers that make no sense.
unsigned quota_cpus(long long quota, long long period) {
    if (quota <= 0 || period <= 0) return 0;
    // Rounds up: a quota of 150000 in a period of 100000 gives 249999 / 100000, so 2 CPUs.
    const long long cpus = (quota + period - 1) / period;
    return cpus > 4096 ? 0u : static_cast<unsigned>(cpus);
}

bool read_text(const std::string &path, std::string &text) {
    std::ifstream in(path);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

// A whole number, else 0 ("max" and anything else that is not one).
long long number(std::istream &in) {
    long long n = 0;
    return in >> n ? n : 0;
}

// v2: "<quota|max> <period>".
unsigned v2_limit(const std::string &dir) {
    std::string text;
    if (!read_text(dir + "/cpu.max", text)) return 0;
    std::istringstream in(text);
    // Read into a variable first because both numbers come from one stream and the order in which
    // arguments are evaluated is not fixed. After "max" the stream has failed, so the period reads
    // as 0 too.
    const long long quota = number(in);
    return quota_cpus(quota, number(in));
}

unsigned v1_limit(const std::string &dir) {
    std::string q, p;
    if (!read_text(dir + "/cpu.cfs_quota_us", q) || !read_text(dir + "/cpu.cfs_period_us", p)) return 0;
    std::istringstream quota(q), period(p);
    return quota_cpus(number(quota), number(period));
}

// The group at path and those above it, nearest first, under mount.
std::vector<std::string> groups_up(const std::string &mount, std::string path) {
    std::vector<std::string> dirs;
    if (path.find("..") != std::string::npos) return dirs;  // a path that leaves the mount
    while (!path.empty() && path.back() == '/') path.pop_back();
    // "/a/b" gives mount/a/b, mount/a and mount itself; "/" has become empty above and gives the
    // mount alone.
    for (;;) {
        dirs.push_back(mount + path);
        if (path.empty()) break;
        const size_t slash = path.rfind('/');
        path = slash == std::string::npos ? std::string() : path.substr(0, slash);
    }
    return dirs;
}

// Takes 0 as no limit, not as the smallest: 0 and 4 give 4, where a plain minimum would give 0.
unsigned smaller(unsigned a, unsigned b) { return a == 0 ? b : b == 0 ? a : std::min(a, b); }

}  // namespace

unsigned cgroup_cpu_limit(const std::string &root, const std::string &self_cgroup) {
    unsigned limit = 0;
    std::istringstream lines(self_cgroup);
    for (std::string line; std::getline(lines, line);) {
        // hierarchy-ID:controllers:path
        const size_t a = line.find(':');
        // Passes npos on when there is no first colon, as npos + 1 would wrap to 0 and search from
        // the start.
        const size_t b = a == std::string::npos ? a : line.find(':', a + 1);
        if (b == std::string::npos) continue;
        const std::string controllers = line.substr(a + 1, b - a - 1);
        const std::string path = line.substr(b + 1);
        if (controllers.empty()) {
            // v2: the nearest group that sets a quota limits this one.
            for (const std::string &dir : groups_up(root, path)) {
                const unsigned cpus = v2_limit(dir);
                if (cpus != 0) {
                    limit = smaller(limit, cpus);
                    break;
                }
            }
            continue;
        }
        std::istringstream names(controllers);
        bool cpu = false;
        for (std::string name; std::getline(names, name, ',');) cpu = cpu || name == "cpu";
        if (!cpu) continue;
        // The v1 controller may be mounted under any of these names; one that is absent yields 0
        // throughout. The break leaves only the walk up one mount.
        for (const char *mount : {"/cpu", "/cpu,cpuacct", "/cpuacct,cpu"})
            for (const std::string &dir : groups_up(root + mount, path)) {
                const unsigned cpus = v1_limit(dir);
                if (cpus != 0) {
                    limit = smaller(limit, cpus);
                    break;
                }
            }
    }
    return limit;
}

unsigned usable_cores() {
    // Worked out once, at the first call; a later change of affinity or quota is not seen.
    static const unsigned cores = [] {
        // hardware_concurrency() may return 0 when it cannot tell, hence at least 1.
        unsigned n = std::max(1u, std::thread::hardware_concurrency());
#ifdef __linux__
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
            n = static_cast<unsigned>(CPU_COUNT(&set));
        std::string self;
        if (read_text("/proc/self/cgroup", self)) {
            const unsigned limit = cgroup_cpu_limit("/sys/fs/cgroup", self);
            if (limit != 0) n = std::min(n, limit);
        }
#endif
        return n;
    }();
    return cores;
}

}  // namespace korvane::tool
