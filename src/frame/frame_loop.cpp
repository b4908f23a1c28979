#include "frame/frame_loop.h"

#include <utility>

#include "viewer/camera.h"
#include "viewer/keyboard.h"
#include "water/clock.h"
#include "water/drop.h"
#include "water/surface.h"

void FrameLoop::start(std::int64_t lastFrame, Flight flight, DrawCall drawStill)
{
    // A seek under way goes unfinished: the start draws its own picture.
    seekTarget_ = -1;
    seekDraw_ = DrawCall();
    lastFrame_ = lastFrame;
    script_ = std::move(flight);
    keys_ = KeyCursor(script_.keys);
    drops_ = DropCursor(script_.drops);
    snapshots_.clear();
    furthest_ = 0;
    speedCount_ = 0;
    restart();
    state_ = LoopState::Running;
    reason_ = StopReason::None;
    drawStill(0);
    // Keys of frame 0 come before the first step, as in a window where they
    // are typed before the first idle call.
    handleFlightKeys();
}

// Frame 0 again, its keys not yet handled.
void FrameLoop::restart()
{
    buildSurface();
    resetSimulation();
    placeCamera();
    frame_ = 0;
    keys_.rewind(0);
    drops_.rewind(0);
}

void FrameLoop::frame(DrawCall draw)
{
    if (running() && !seeking()) {
        advance(draw);
    }
}

// One frame, whatever the state: the step, the picture of the new frame,
// then its keys. The frame number moves before the draw, so that the draw
// is told the frame it shows.
void FrameLoop::advance(DrawCall draw)
{
    ScriptedDrop d{};
    while (drops_.next(frame_, d)) {
        applyDrop(d.column, d.row);
    }
    advanceSimulation();
    ++stepped_;
    ++frame_;
    if (frame_ > furthest_) {
        furthest_ = frame_;
    }
    if (timeline_) {
        snapshots_.offer(frame_);
    }
    draw(frame_);
    // Keys arrive between idle calls, as in the window.
    handleFlightKeys();
    if (state_ != LoopState::Stopped && lastFrame_ > 0 && frame_ >= lastFrame_) {
        stopAt(StopReason::FrameLimit);
    }
}

int FrameLoop::framesForTick()
{
    speedCount_ += speedNumerator_;
    const int frames = speedCount_ / speedDenominator_;
    speedCount_ %= speedDenominator_;
    return frames;
}

int FrameLoop::tick(DrawCall draw)
{
    if (!running() || seeking()) {
        return 0;
    }
    const int frames = framesForTick();
    int made = 0;
    while (made < frames && running()) {
        ++made;
        // The tick's picture is its last frame's, or the one the run stops at.
        advance(made == frames || nextFrameIsLast() ? draw : DrawCall());
    }
    return made;
}

void FrameLoop::setSpeed(int numerator, int denominator)
{
    if (numerator >= 1 && numerator <= 64 && denominator >= 1 && denominator <= 64) {
        speedNumerator_ = numerator;
        speedDenominator_ = denominator;
        speedCount_ = 0;
    }
}

void FrameLoop::pause()
{
    endSeek();
    if (state_ == LoopState::Running) {
        state_ = LoopState::Paused;
    }
}

void FrameLoop::resume()
{
    endSeek();
    if (state_ == LoopState::Paused) {
        state_ = LoopState::Running;
        speedCount_ = 0;
    }
}

void FrameLoop::step(DrawCall draw)
{
    endSeek();
    if (state_ == LoopState::Paused) {
        advance(draw);
    }
}

std::int64_t FrameLoop::seek(std::int64_t target, DrawCall draw)
{
    const std::int64_t landing = beginSeek(target, draw);
    seekOn(landing);
    return frame_;
}

std::int64_t FrameLoop::beginSeek(std::int64_t target, DrawCall draw)
{
    // Another seek under way is given up where it is, undrawn: this one
    // draws where it lands.
    seekTarget_ = -1;
    seekDraw_ = DrawCall();
    if (target < 0) {
        target = 0;
    }
    if (lastFrame_ > 0 && target > lastFrame_) {
        target = lastFrame_;
    }
    // A flight that Esc ended has no frames after it.
    for (const ScriptedKey& k : keys_.keys()) {
        if (k.key == EscKey && k.frame < target) {
            target = k.frame;
            break;
        }
    }
    if (state_ == LoopState::Stopped && reason_ == StopReason::Signalled) {
        return frame_;
    }
    // Forward steps on from here, or from a snapshot between here and there;
    // back starts from the nearest snapshot.
    const bool snapshotAhead = timeline_ && snapshots_.latestAtOrBefore(target) > frame_;
    if (target < frame_ || state_ == LoopState::Stopped || snapshotAhead) {
        const bool playing = state_ == LoopState::Running;
        restart();
        if (timeline_) {
            frame_ = snapshots_.restoreAtOrBefore(target);
            keys_.rewind(frame_);
            drops_.rewind(frame_);
        }
        state_ = playing ? LoopState::Running : LoopState::Paused;
        reason_ = StopReason::None;
        handleFlightKeys();
    }
    seekTarget_ = target;
    seekDraw_ = draw;
    seekOn(0);
    return target;
}

bool FrameLoop::seekOn(std::int64_t frames)
{
    for (std::int64_t made = 0; seeking() && made < frames && frame_ < seekTarget_ && state_ != LoopState::Stopped;
         ++made) {
        advance(DrawCall());
    }
    if (seeking() && frame_ < seekTarget_ && state_ != LoopState::Stopped) {
        return false;
    }
    endSeek();
    return true;
}

void FrameLoop::endSeek()
{
    if (seeking()) {
        const DrawCall draw = seekDraw_;
        seekTarget_ = -1;
        seekDraw_ = DrawCall();
        draw(frame_);
    }
}

KeyEffect FrameLoop::press(unsigned char key)
{
    if (state_ == LoopState::Stopped) {
        return KeyEffect::Ignored;
    }
    // A key that does nothing changes nothing, a seek under way included;
    // one that acts comes at the frame a seek has reached, which it ends.
    const KeyEffect effect = handle(key);
    if (effect != KeyEffect::Ignored) {
        if (timeline_) {
            forgetFuture();
            keys_.handled(frame_, key);
        }
        endSeek();
    }
    return effect;
}

bool FrameLoop::drop(int column, int row)
{
    const bool interior = column >= 1 && column <= GridSize - 2 && row >= 1 && row <= GridSize - 2;
    endSeek();
    if (state_ == LoopState::Stopped || !interior) {
        return false;
    }
    if (timeline_) {
        forgetFuture();
    }
    // Kept whether or not the run is a timeline: the drop waits in the
    // flight for the next step.
    drops_.add({frame_, column, row});
    return true;
}

// Something done at a frame the run had gone past (after a seek back): the
// flight from here on is what happens now.
void FrameLoop::forgetFuture()
{
    if (frame_ < furthest_) {
        keys_.dropAfter(frame_);
        drops_.dropAfter(frame_);
        snapshots_.dropAfter(frame_);
        furthest_ = frame_;
    }
}

KeyEffect FrameLoop::handle(unsigned char key)
{
    if (key == EscKey) {
        stopAt(StopReason::Escaped);
        return KeyEffect::Quit;
    }
    return pressKey(key) ? KeyEffect::Moved : KeyEffect::Ignored;
}

void FrameLoop::stop(StopReason reason)
{
    endSeek();
    if (state_ != LoopState::Stopped && reason != StopReason::None) {
        stopAt(reason);
    }
}

void FrameLoop::stopAt(StopReason reason)
{
    state_ = LoopState::Stopped;
    reason_ = reason;
}

bool FrameLoop::nextFrameIsLast() const
{
    const std::int64_t next = frame_ + 1;
    return (lastFrame_ > 0 && next >= lastFrame_) || keys_.holds(next, EscKey);
}

// The flight's keys for the frame just made, in order, until one stops the
// run.
void FrameLoop::handleFlightKeys()
{
    unsigned char key = 0;
    while (state_ != LoopState::Stopped && keys_.next(frame_, key)) {
        handle(key);
    }
}
