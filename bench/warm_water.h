#pragma once

#include "frame/frame_loop.h"

// Waves everywhere, sources still on: the step's usual working state, the
// same for the native benchmarks and the WebAssembly ones. Also places the
// camera, as the frame loop's start does.
constexpr int WarmUpFrames = 300;

inline void warmWater()
{
    FrameLoop loop;
    loop.start();
    for (int i = 0; i < WarmUpFrames; ++i) {
        loop.frame();
    }
}
