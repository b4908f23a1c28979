#pragma once

// The number of CPUs this process may run on: the CPUs in its affinity mask
// (taskset, a cpuset group), lowered to its control group's CPU quota where
// one is set (a container's --cpus), and at least 1. Thread pools are sized
// from this, not from the machine's count, which a cpuset or quota hides.
unsigned usableCpus();

// The quota in a cgroup file's own format as whole CPUs, rounded up: v2's
// cpu.max ("max 100000" or "150000 100000"), or v1's cpu.cfs_quota_us and
// cpu.cfs_period_us read into one line ("-1 100000", "150000 100000").
// 0 when the text sets no limit or cannot be read.
unsigned cpusOfQuota(const char* text);
