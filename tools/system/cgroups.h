#pragma once

// The control groups this process is in, as /proc/self/cgroup lists them:
// one per hierarchy, with its controllers ("cpu,cpuacct"; empty for v2's
// unified tree) and the group's path inside the hierarchy's mount.

#include <string>
#include <vector>

struct Cgroup {
    std::vector<std::string> controllers;
    std::string path;
    bool has(const std::string& controller) const;
};
std::vector<Cgroup> ownCgroups();

// The first line of a file; empty when there is none.
std::string firstLine(const std::string& path);
