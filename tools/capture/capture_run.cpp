#include "capture_run.h"

#include <chrono>
#include <cstdio>

#include "pool/pool.h"
#include "render.h"
#include "viewer/camera.h"
#include "water/surface.h"

CaptureRun::~CaptureRun()
{
    // Unfinished: nothing more is written, and nothing partial stays.
    if (output_ != nullptr) {
        output_->abandon();
    }
    reader_.reset();
    output_.reset();
}

bool CaptureRun::open(const OutputSettings& settings, std::unique_ptr<FrameOutput> output, std::string& error,
                      bool& badInput)
{
    badInput = false;
    if (!gl_.createContext(error)) {
        return false;
    }
    const int limit = gl_.maxFramebufferSize();
    if (settings.width > limit || settings.height > limit) {
        badInput = true;
        error = settings.names.size + " " + std::to_string(settings.width) + "x" + std::to_string(settings.height) +
                " is larger than this OpenGL allows (" + std::to_string(limit) + " per side)";
        return false;
    }
    if (!gl_.createFramebuffer(settings.width, settings.height, error)) {
        badInput = true;
        return false;
    }
    if (!gl_.createReaderContext(error)) {
        return false;
    }
    // The frame loop builds the surface before its first frame; the render
    // state points into it, and buildSurface never moves it.
    if (!buildSurface()) {
        badInput = true;
        error = "out of memory while building the water surface";
        return false;
    }
    if (!prepareDrawing(settings, error)) {
        return false;
    }

    badInput = true;
    output_ = std::move(output);
    if (!output_->start(error)) {
        output_.reset();
        return false;
    }
    reader_ = std::make_unique<FrameReader>(gl_, *output_);
    if (!reader_->start(error)) {
        output_->abandon();
        return false;
    }
    return true;
}

// The look's render state, once the surface is built.
bool CaptureRun::prepareDrawing(const OutputSettings& settings, std::string& error)
{
    width_ = settings.width;
    height_ = settings.height;
    if (look_ == Look::Pool) {
        return createPool(error);
    }
    setupRenderState();
    onReshape(settings.width, settings.height);
    return true;
}

bool CaptureRun::run(std::int64_t last, const Flight& flight, const Hooks& hooks, std::string& error)
{
    const auto start = std::chrono::steady_clock::now();
    const bool drawn = drawFrames(last, flight, hooks, error);
    // False when the drawing was cut short too.
    const bool ended = end(drawn, error);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char head[120];
    std::snprintf(head, sizeof head, "%lld frames in %.2f s: drawing %.2f s, ", static_cast<long long>(lastFrame_),
                  seconds, drawing_.seconds());
    stageTimes_ = head + stageTimes_;
    return ended;
}

// Draws only the frames the output takes and hands them to the reader; the
// frames between are stepped, and their keys handled, without a picture.
bool CaptureRun::drawFrames(std::int64_t last, const Flight& flight, const Hooks& hooks, std::string& error)
{
    auto drawPoolFrame = [this](std::int64_t) { drawPool(camera, width_, height_); };
    const DrawCall draw = look_ == Look::Pool ? DrawCall(drawPoolFrame) : drawWith<drawFrame>();
    FrameLoop loop;
    loop.start(last, flight);
    while (loop.running()) {
        if (hooks.stopRequested && hooks.stopRequested()) {
            loop.stop(StopReason::Signalled);
            error = "stopped";
            return false;
        }
        const bool wanted = !hooks.wanted || hooks.wanted(loop.frameNumber() + 1);
        if (wanted && !reader_->beginFrame(error)) {
            return false;
        }
        if (wanted) {
            const Timed timed(drawing_);
            // The framebuffer holds the frame just drawn; the keys after it
            // move only the camera.
            loop.frame(draw);
            reader_->keep(loop.frameNumber());
        } else {
            loop.frame();
        }
        lastFrame_ = loop.frameNumber();
        if (hooks.frameDone) {
            hooks.frameDone(lastFrame_);
        }
    }
    return true;
}

// The run's teardown and commit, in the order capture_run.h gives.
bool CaptureRun::end(bool drawn, std::string& error)
{
    std::string failure;
    // 1. Every kept frame to the output before it is told there are no more.
    if (drawn) {
        drawn = reader_->finish(failure);
    }
    if (!drawn) {
        output_->abandon();
        reader_->stop();
    }
    // 2. The writers joined, then what is whole committed.
    const bool finished = output_->finish(failure);
    stageTimes_ = reader_->stageTimes() + "; " + output_->stageTimes();
    written_ = output_->written();
    // 3. The reader holds the output: it goes first.
    reader_.reset();
    output_.reset();
    if (!finished || !drawn) {
        // An error already said (a stop) comes before the writers'.
        if (error.empty()) {
            error = failure;
        }
        return false;
    }
    return true;
}
