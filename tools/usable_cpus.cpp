/*
 * Takes the smaller of two limits: the CPUs the affinity mask allows, and the whole CPUs the
 * control group's quota comes to. Each source reports 0 when it has no answer, and usableCpus
 * settles those zeros last. The quota side walks /proc/self/cgroup, turns each group path into
 * file names under the usual mount points, and hands their text to cpusOfQuota.
 */
#include "usable_cpus.h"

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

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

// A missing or unreadable file gives an empty string, which cpusOfQuota takes as no limit, so
// callers can try paths that may not exist.
std::string firstLine(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// The quota of the group this process is in, from the first controller
// layout that has one: cgroup v2's unified tree, then v1's cpu controller.
unsigned quotaCpus()
{
    std::ifstream groups("/proc/self/cgroup");
    std::string line;
    while (std::getline(groups, line)) {
        // hierarchy-id:controllers:path
        const std::size_t first = line.find(':');
        // Without a first colon, first + 1 wraps to 0 and this searches from the start; the test
        // below rejects the line either way.
        const std::size_t second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) {
            continue;
        }
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        unsigned cpus = 0;
        if (controllers.empty()) {
            // The unified tree alone, or beside v1's controllers.
            for (const char* mount : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"}) {
                cpus = std::max(cpus, cpusOfQuota(firstLine(mount + path + "/cpu.max").c_str()));
            }
        } else {
            std::stringstream names(controllers);
            std::string name;
            while (std::getline(names, name, ',')) {
                if (name == "cpu") {
                    for (const char* mount : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"}) {
                        const std::string dir = mount + path;
                        const std::string both =
                            firstLine(dir + "/cpu.cfs_quota_us") + " " + firstLine(dir + "/cpu.cfs_period_us");
                        cpus = std::max(cpus, cpusOfQuota(both.c_str()));
                    }
                }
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
    // Adding period - 1 rounds up: "150000 100000" gives 249999 / 100000 = 2.
    return static_cast<unsigned>(std::max<long long>(1, (quota + period - 1) / period));
}

unsigned usableCpus()
{
    unsigned cpus = affinityCpus();
    const unsigned quota = quotaCpus();
    // An unread mask (0) yields to the quota. A mask of 8 with quota 2 gives 2; with quota 0 it
    // stays 8.
    if (quota > 0 && (cpus == 0 || quota < cpus)) {
        cpus = quota;
    }
    return std::max(1u, cpus);
}
