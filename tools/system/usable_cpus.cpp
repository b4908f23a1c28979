#include "usable_cpus.h"

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "cgroups.h"

namespace {

unsigned affinityCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return 0;
    }
    return static_cast<unsigned>(CPU_COUNT(&set));
}

// The quota of the group this process is in, from the first controller
// layout that has one: cgroup v2's unified tree, then v1's cpu controller.
unsigned quotaCpus()
{
    for (const Cgroup& group : ownCgroups()) {
        unsigned cpus = 0;
        if (group.controllers.empty()) {
            // The unified tree alone, or beside v1's controllers.
            for (const char* mount : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"}) {
                cpus = std::max(cpus, cpusOfQuota(firstLine(mount + group.path + "/cpu.max").c_str()));
            }
        } else if (group.has("cpu")) {
            for (const char* mount : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"}) {
                const std::string dir = mount + group.path;
                const std::string both =
                    firstLine(dir + "/cpu.cfs_quota_us") + " " + firstLine(dir + "/cpu.cfs_period_us");
                cpus = std::max(cpus, cpusOfQuota(both.c_str()));
            }
        }
        if (cpus > 0) {
            return cpus;
        }
    }
    return 0;
}

}  // namespace

unsigned cpusOfQuota(const char* text)
{
    long long quota = 0;
    long long period = 0;
    if (std::sscanf(text, "%lld %lld", &quota, &period) != 2 || quota <= 0 || period <= 0) {
        return 0;  // "max ...", "-1 ...", or nothing there
    }
    return static_cast<unsigned>(std::max<long long>(1, (quota + period - 1) / period));
}

unsigned usableCpus()
{
    unsigned cpus = affinityCpus();
    const unsigned quota = quotaCpus();
    if (quota > 0 && (cpus == 0 || quota < cpus)) {
        cpus = quota;
    }
    return std::max(1u, cpus);
}
