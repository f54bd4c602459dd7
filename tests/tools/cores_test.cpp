// The CPUs a control group's CPU time quota allows, read from the control
// group files as a container has them (cgroup v2 and v1).
#include "tools/common/cores.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace korvane::tool {
namespace {

// Builds a small tree of control group files for each case in a temporary folder, gives
// cgroup_cpu_limit that folder as its root together with the case's text for /proc/self/cgroup,
// and checks the CPU count it returns. The cases come from one table, in which 0 is the answer
// when no usable quota is found. A separate test holds usable_cores to the bounds of the machine
// it runs on.
struct Case {
    const char *name;
    const char *self;                                          // /proc/self/cgroup
    std::vector<std::pair<const char *, const char *>> files;  // under the root
    unsigned cpus;
};

const std::vector<Case> &cases() {
    // Quota divided by period gives the CPUs, rounded up: 150000 / 100000 = 1.5 becomes 2, and
    // 50000 / 100000 becomes 1. In the nearest-group case box/job has no quota, so box's 3 counts
    // and not the root's smaller 1. With v1 and v2 both present, 8 and 6 give 6.
    static const std::vector<Case> c = {
        {"v2_quota_of_two", "0::/box\n", {{"box/cpu.max", "200000 100000\n"}}, 2},
        {"v2_rounded_up", "0::/box\n", {{"box/cpu.max", "150000 100000\n"}}, 2},
        {"v2_the_nearest_group_above",
         "0::/box/job\n",
         {{"box/job/cpu.max", "max 100000\n"}, {"box/cpu.max", "300000 100000\n"}, {"cpu.max", "100000 100000"}},
         3},
        {"v2_no_quota", "0::/box\n", {{"box/cpu.max", "max 100000\n"}}, 0},
        {"v2_in_a_namespace_at_its_root", "0::/\n", {{"cpu.max", "400000 100000\n"}}, 4},
        {"v1_cpu_cpuacct",
         "4:memory:/x\n3:cpu,cpuacct:/box\n",
         {{"cpu,cpuacct/box/cpu.cfs_quota_us", "50000\n"}, {"cpu,cpuacct/box/cpu.cfs_period_us", "100000\n"}},
         1},
        {"v1_unlimited",
         "3:cpu:/box\n",
         {{"cpu/box/cpu.cfs_quota_us", "-1\n"}, {"cpu/box/cpu.cfs_period_us", "100000\n"}},
         0},
        {"v1_and_v2_the_smaller",
         "3:cpu:/\n0::/\n",
         {{"cpu/cpu.cfs_quota_us", "800000"}, {"cpu/cpu.cfs_period_us", "100000"}, {"cpu.max", "600000 100000"}},
         6},
        {"not_cpu_controllers",
         "3:cpuacct:/box\n5:cpuset:/box\n",
         {{"cpuacct/box/cpu.cfs_quota_us", "100000"}, {"cpuacct/box/cpu.cfs_period_us", "100000"}},
         0},
        {"garbage", "0::/box\nnonsense\n::\n", {{"box/cpu.max", "lots 100000\n"}, {"cpu.max", "100000 0\n"}}, 0},
        {"a_path_out_of_the_mount", "0::/../../etc\n", {{"cpu.max", "100000 100000"}}, 0},
        {"none", "", {}, 0},
    };
    return c;
}

class CgroupCpuLimit : public ::testing::TestWithParam<Case> {};

TEST_P(CgroupCpuLimit, ReadsTheQuota) {
    const Case &c = GetParam();
    const std::string root = ::testing::TempDir() + "korvane-cgroup-" + c.name;
    // Files left by an interrupted run could add a quota the case doesn't have.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    for (const auto &[path, text] : c.files) {
        const std::filesystem::path file = std::filesystem::path(root) / path;
        std::filesystem::create_directories(file.parent_path());
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the limit is read.
        std::ofstream(file) << text;
    }
    EXPECT_EQ(cgroup_cpu_limit(root, c.self), c.cpus);
    std::filesystem::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(Cases, CgroupCpuLimit, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

TEST(UsableCores, AtLeastOneAndNoMoreThanTheMachine) {
    EXPECT_GE(usable_cores(), 1u);
    // hardware_concurrency may return 0 when the count is unknown; the 1 keeps this bound in line
    // with the one above.
    EXPECT_LE(usable_cores(), std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace
}  // namespace korvane::tool
