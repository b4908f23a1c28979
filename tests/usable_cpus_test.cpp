// Thread pools follow the CPUs the process may use: its affinity mask and
// its control group's quota, not the machine's count.
#include "usable_cpus.h"

#include <gtest/gtest.h>
#include <sched.h>

namespace {

TEST(UsableCpus, QuotaTextAsWholeCpus)
{
    const struct {
        const char* text;
        unsigned cpus;
    } cases[] = {
        {"max 100000", 0},    {"-1 100000", 0},     {"", 0},
        {"100000 100000", 1}, {"150000 100000", 2}, {"200000 100000", 2},
        {"200001 100000", 3}, {"1000 100000", 1},   {"50000 25000", 2},
        {"0 100000", 0},      {"100000 0", 0},      {"garbage", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cpusOfQuota(c.text), c.cpus) << '"' << c.text << '"';
    }
}

// The mask is the process's own, so the test narrows it and puts it back.
TEST(UsableCpus, FollowTheAffinityMask)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    const int allowed = CPU_COUNT(&all);
    EXPECT_LE(usableCpus(), static_cast<unsigned>(allowed));

    for (int wanted = 1; wanted <= 2 && wanted <= allowed; ++wanted) {
        cpu_set_t some;
        CPU_ZERO(&some);
        for (int cpu = 0, taken = 0; taken < wanted; ++cpu) {
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &some);
                ++taken;
            }
        }
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        EXPECT_EQ(usableCpus(), static_cast<unsigned>(wanted));
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

}  // namespace
