#pragma once

// Time spent in one stage of a capture, summed over the threads that run
// it, for --stats.

#include <atomic>
#include <chrono>
#include <cstdint>

class StageTime {
public:
    void add(std::chrono::steady_clock::duration time)
    {
        nanoseconds_ += std::chrono::duration_cast<std::chrono::nanoseconds>(time).count();
    }
    double seconds() const { return static_cast<double>(nanoseconds_.load()) / 1e9; }

private:
    std::atomic<std::int64_t> nanoseconds_{0};
};

// Adds the time from its making to its end to a stage.
class Timed {
public:
    explicit Timed(StageTime& stage) : stage_(stage) {}
    Timed(const Timed&) = delete;
    Timed& operator=(const Timed&) = delete;
    ~Timed() { stage_.add(std::chrono::steady_clock::now() - start_); }

private:
    StageTime& stage_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};
