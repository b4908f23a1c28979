/*
 * Splits each line of /proc/self/cgroup into controllers and path, and reads the one-line files
 * that quotaCpus then looks up under that path.
 */
#include "cgroups.h"

#include <algorithm>
#include <fstream>
#include <sstream>

bool Cgroup::has(const std::string& controller) const
{
    return std::find(controllers.begin(), controllers.end(), controller) != controllers.end();
}

std::vector<Cgroup> ownCgroups()
{
    std::vector<Cgroup> groups;
    std::ifstream file("/proc/self/cgroup");
    std::string line;
    while (std::getline(file, line)) {
        // hierarchy-id:controllers:path
        const std::size_t first = line.find(':');
        const std::size_t second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) {
            continue;
        }
        Cgroup group;
        // "4:cpu,cpuacct:/a" gives two names; "0::/a" gives none, and quotaCpus takes that empty
        // list for the unified tree.
        std::stringstream names(line.substr(first + 1, second - first - 1));
        std::string name;
        while (std::getline(names, name, ',')) {
            group.controllers.push_back(name);
        }
        // Only the first two colons separate fields, so a path may contain more.
        group.path = line.substr(second + 1);
        groups.push_back(std::move(group));
    }
    return groups;
}

std::string firstLine(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    // If the open failed, this leaves line empty, which cpusOfQuota turns into 0.
    std::getline(file, line);
    return line;
}
