/*
 * Turns a frame loop's state into one line of English, built afresh on each call with nothing kept
 * between calls. A seek is reported first, then the loop's state picks the paused or stopped
 * wording, and a running loop gives an empty string. The voice bits decide which keys and buttons
 * a sentence may name, so a hint whose controls are all absent is dropped whole, its punctuation
 * with it.
 */
#include "run_messages.h"

#include <vector>

#include "frame/flight_link.h"

namespace {

// "A", "A or B", or empty, of those given.
std::string either(const char* first, bool withFirst, const char* second, bool withSecond)
{
    if (withFirst && withSecond) {
        return std::string(first) + " or " + second;
    }
    return withFirst ? first : withSecond ? second : "";
}

std::string stopped(const FrameLoop& loop, int voice)
{
    const std::string frame = std::to_string(loop.frameNumber());
    const bool restart = (voice & RestartButton) != 0;
    const bool reload = (voice & Reload) != 0;
    // Any reason other than the frame limit is worded as a stop by Esc, so a new StopReason needs
    // its own branch here.
    if (loop.stopReason() == StopReason::FrameLimit) {
        const std::string name = parameterName(&FlightLink::frames);
        const std::string asked = (voice & FromAttributes) != 0
                                      ? "as its " + name + " attribute asks (" + name + "=\"" + frame + "\")."
                                      : "as the link asks (" + name + "=" + frame + ").";
        return "Stopped at frame " + frame + ", " + asked +
               (!restart ? ""
                : reload ? " Restart (or reload the page) to run it again."
                         : " Restart runs it again.");
    }
    return "Stopped by Esc at frame " + frame + "." +
           (!restart ? ""
            : reload ? " Restart (or reload the page) to start again from frame 0."
                     : " Restart starts again from frame 0.");
}

std::string seeking(const FrameLoop& loop, const RunMoment& moment, int voice)
{
    const std::int64_t target = loop.seekTarget();
    const std::int64_t done = loop.frameNumber() - moment.seekFrom;
    const std::int64_t all = target - moment.seekFrom;
    const std::string stoppers = either("Pause", (voice & TimeButtons) != 0, "Esc", (voice & Keys) != 0);
    // Progress counts from where the seek set out, not from frame 0: from 100 to 400, frame 250
    // gives 150 * 100 / 300 = 50%. A span of zero or less reads 100%, which also keeps the
    // division from a zero divisor.
    return "Going to frame " + std::to_string(target) + "\u2026 at frame " + std::to_string(loop.frameNumber()) + " (" +
           std::to_string(all > 0 ? done * 100 / all : 100) + "%)" +
           (stoppers.empty() ? "." : "; " + stoppers + " stops it there.");
}

std::string paused(const RunMoment& moment, int voice)
{
    const bool keys = (voice & Keys) != 0;
    const bool buttons = (voice & TimeButtons) != 0;
    const std::string goOn = either("Space", keys, "Play", buttons);
    // Returns before the step and camera hints, so this message offers only the way to start.
    if (moment.still) {
        return "Paused on the still surface, as this screen asks for reduced motion" +
               (goOn.empty() ? std::string(".") : ": " + goOn + " starts the waves.");
    }
    std::vector<std::string> ways;
    if (!goOn.empty()) {
        ways.push_back(goOn + " goes on");
    }
    const std::string step = either(".", keys, "Step", buttons);
    if (!step.empty()) {
        ways.push_back(step + " makes one frame");
    }
    std::string text = "Paused";
    for (std::size_t i = 0; i < ways.size(); ++i) {
        text += (i == 0 ? ": " : ", ") + ways[i];
    }
    const char* fly = keys                         ? "the keys still fly the camera"
                      : (voice & MoveButtons) != 0 ? "the moves still fly the camera"
                                                   : nullptr;
    if (fly != nullptr) {
        // The first hint after "Paused" takes a colon, whichever it is: MoveButtons alone gives
        // "Paused: the moves still fly the camera."
        text += (ways.empty() ? ": " : "; ") + std::string(fly);
    }
    return text + ".";
}

}  // namespace

std::string runMessage(const FrameLoop& loop, const RunMoment& moment, int voice)
{
    // Must come before the switch, where a Running state would return an empty line in mid-seek.
    if (loop.seeking()) {
        return seeking(loop, moment, voice);
    }
    switch (loop.state()) {
    case LoopState::Running: return {};
    case LoopState::Paused: return paused(moment, voice);
    case LoopState::Stopped: break;
    }
    return stopped(loop, voice);
}
