// libtidewell-frame-timer.so, loaded with LD_PRELOAD into tidewell or
// tidewell-plain, times every frame drawn by an idle call: from the start of
// the idle callback to the frame's first glClear (the wave step) and from
// there to the return of glutSwapBuffers (the drawing). It skips the first
// TIDEWELL_WARMUP_FRAMES frames (default 50), then after TIDEWELL_TIMED_FRAMES
// more (default 500) prints one line to stderr,
//
//   frame-timer: frames N step-median-us S step-mean-us S draw-median-us D draw-mean-us D
//
// and ends the program with status 0.
#include <GL/gl.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Callback = void (*)();

Callback idleCallback = nullptr;
bool inIdle = false;
bool cleared = false;
Clock::time_point idleStart, firstClear;
std::vector<double> stepTimes, drawTimes;  // microseconds
long warmUp = 50, timed = 500, seen = 0;

template <class Function>
Function realFunction(const char* name)
{
    void* f = dlsym(RTLD_NEXT, name);
    if (f == nullptr) {
        std::fprintf(stderr, "frame-timer: %s not found\n", name);
        std::_Exit(1);
    }
    return reinterpret_cast<Function>(f);
}

long setting(const char* name, long fallback)
{
    const char* text = std::getenv(name);
    return text != nullptr && std::atol(text) > 0 ? std::atol(text) : fallback;
}

double microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double mean(const std::vector<double>& v)
{
    return std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

void report()
{
    std::fprintf(stderr,
                 "frame-timer: frames %zu step-median-us %.1f step-mean-us %.1f draw-median-us %.1f "
                 "draw-mean-us %.1f\n",
                 stepTimes.size(), median(stepTimes), mean(stepTimes), median(drawTimes), mean(drawTimes));
    std::exit(0);
}

void timedIdle()
{
    inIdle = true;
    cleared = false;
    idleStart = Clock::now();
    idleCallback();
    inIdle = false;
}

}  // namespace

extern "C" void glutIdleFunc(Callback callback)
{
    static const auto real = realFunction<void (*)(Callback)>("glutIdleFunc");
    warmUp = setting("TIDEWELL_WARMUP_FRAMES", warmUp);
    timed = setting("TIDEWELL_TIMED_FRAMES", timed);
    idleCallback = callback;
    real(callback != nullptr ? timedIdle : nullptr);
}

extern "C" void glClear(GLbitfield mask)
{
    static const auto real = realFunction<void (*)(GLbitfield)>("glClear");
    if (inIdle && !cleared) {
        cleared = true;
        firstClear = Clock::now();
    }
    real(mask);
}

extern "C" void glutSwapBuffers()
{
    static const auto real = realFunction<Callback>("glutSwapBuffers");
    real();
    if (!inIdle || !cleared) {
        return;  // a repaint outside the idle calls
    }
    const Clock::time_point done = Clock::now();
    if (++seen > warmUp) {
        stepTimes.push_back(microseconds(firstClear - idleStart));
        drawTimes.push_back(microseconds(done - firstClear));
        if (static_cast<long>(stepTimes.size()) >= timed) {
            report();
        }
    }
}
