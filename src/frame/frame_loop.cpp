#include "frame/frame_loop.h"

#include <utility>

#include "viewer/camera.h"
#include "water/clock.h"
#include "water/surface.h"

void FrameLoop::start(std::int64_t lastFrame, std::vector<ScriptedKey> script, void (*drawStill)())
{
    buildSurface();
    resetSimulation();
    placeCamera();
    state_ = LoopState::Running;
    frame_ = 0;
    lastFrame_ = lastFrame;
    script_ = KeyCursor(std::move(script));
    if (drawStill != nullptr) {
        drawStill();
    }
    // Keys of frame 0 come before the first step, as in a window where they
    // are typed before the first idle call.
    scriptedKeys();
}

void FrameLoop::frame(void (*draw)())
{
    if (!running()) {
        return;
    }
    advanceSimulation();
    if (draw != nullptr) {
        draw();
    }
    ++frame_;
    // Keys arrive between idle calls, as in the window.
    scriptedKeys();
    if (running() && lastFrame_ > 0 && frame_ >= lastFrame_) {
        state_ = LoopState::FrameLimit;
    }
}

KeyEffect FrameLoop::press(unsigned char key) { return handle(key, false); }

KeyEffect FrameLoop::handle(unsigned char key, bool scripted)
{
    if (!running()) {
        return KeyEffect::Ignored;
    }
    const KeyEffect effect = pressKey(key);
    if (effect == KeyEffect::Quit) {
        state_ = LoopState::Escaped;
    }
    if (listener_ != nullptr) {
        listener_(frame_, key, effect, scripted);
    }
    return effect;
}

void FrameLoop::stopBySignal()
{
    if (running()) {
        state_ = LoopState::Signalled;
    }
}

bool FrameLoop::nextFrameIsLast() const
{
    const std::int64_t next = frame_ + 1;
    return (lastFrame_ > 0 && next >= lastFrame_) || script_.holds(next, EscKey);
}

void FrameLoop::scriptedKeys()
{
    unsigned char key = 0;
    while (running() && script_.next(frame_, key)) {
        handle(key, true);
    }
}
