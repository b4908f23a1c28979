#include "run_capture.h"

#include <functional>
#include <new>
#include <system_error>
#include <utility>

#include "atomic_file.h"
#include "capture_run.h"
#include "make_output.h"
#include "memory_budget.h"
#include "output_target.h"

namespace {

CaptureResult failed(CaptureEnd end, std::string error)
{
    CaptureResult result;
    result.end = end;
    result.error = std::move(error);
    return result;
}

CaptureResult capture(const CaptureSettings& settings, const Flight& flight, const CaptureHooks& hooks)
{
    const OutputSettings& output = settings.output;
    beginRun();
    std::string error;
    if (!canWrite(output, error)) {
        return failed(CaptureEnd::NoGraphics, error);
    }
    if (!fitsInMemory(output, memoryAvailable(), error) || !fitsInAddressSpace(output, addressSpaceLimit(), error)) {
        return failed(CaptureEnd::BadSettings, error);
    }
    OutputTarget target;
    const std::function<void()> waiting = hooks.waiting ? hooks.waiting : std::function<void()>([] {});
    if (!target.prepare(output, settings.frames, waiting, error)) {
        return failed(CaptureEnd::BadSettings, error);
    }

    CaptureRun run(settings.look);
    bool badInput = false;
    if (!run.open(output, makeOutput(output), error, badInput)) {
        return failed(badInput ? CaptureEnd::BadSettings : CaptureEnd::NoGraphics, error);
    }
    CaptureRun::Hooks runHooks;
    runHooks.wanted = [&](std::int64_t frame) { return frameWanted(settings, frame); };
    bool stopAsked = false;
    runHooks.stopRequested = [&] {
        stopAsked = hooks.stopRequested && hooks.stopRequested();
        return stopAsked;
    };
    runHooks.frameDone = hooks.frameDone;
    const bool done = run.run(settings.frames, flight, runHooks, error);
    CaptureResult result;
    result.lastFrame = run.lastFrame();
    result.written = run.written();
    result.stageTimes = run.stageTimes();
    // A folder made for the frames stays once it holds them; else it goes
    // with the target.
    if (done && run.written() > 0) {
        target.keep();
    }
    target.release();
    if (!done) {
        // A write that failed because the run was stopped is the stop.
        result.end = stopAsked || commitsStopped() ? CaptureEnd::Stopped : CaptureEnd::BadSettings;
        result.error = error;
        return result;
    }
    if (run.written() == 0) {
        result.end = CaptureEnd::NothingWritten;
        result.error = "Esc in the key script ended the capture before anything was written";
        return result;
    }
    // A still or a video completed the run with its one file; frames
    // complete it now, unless a stop came first.
    if (!completeRun()) {
        result.end = CaptureEnd::Stopped;
        result.error = "stopped";
    }
    return result;
}

}  // namespace

bool frameWanted(const CaptureSettings& settings, std::int64_t frame)
{
    if (frame < settings.from) {
        return false;
    }
    if (settings.every > 0) {
        return frame % settings.every == 0;
    }
    return settings.output.kind != OutputKind::Still || frame == settings.frames;
}

CaptureResult runCapture(const CaptureSettings& settings, const Flight& flight, const CaptureHooks& hooks)
{
    // What the estimate before the first frame did not foresee ends the run
    // with one line, never an abort.
    try {
        return capture(settings, flight, hooks);
    } catch (const std::bad_alloc&) {
        return failed(CaptureEnd::BadSettings, "out of memory (" + settings.output.names.size + " " +
                                                   std::to_string(settings.output.width) + "x" +
                                                   std::to_string(settings.output.height) + ")");
    } catch (const std::system_error& failure) {
        return failed(CaptureEnd::BadSettings, std::string("could not start a thread: ") + failure.code().message());
    }
}
