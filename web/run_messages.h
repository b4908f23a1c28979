#pragma once

#include <cstdint>
#include <string>

#include "frame/frame_loop.h"

// The one line that says what the water is doing, for whoever watches it:
// Tidewell's page, or a <tidewell-water> on another page. Each message is
// true of the moment it is given and names only what its reader has: the
// link or the attributes the flight came from, and the controls and keys
// that reach the water. GL-free, so that its words are tested natively.

// What the reader of the messages was given and can use, as bits (the
// element hands them over as one number).
enum VoiceBits : int {
    FromAttributes = 1,  // the flight came from an element's attributes, not a link
    Reload = 2,          // the link is the page's own address: a reload starts it again
    Keys = 4,            // the keyboard reaches the water (Space, ., Esc, the camera's keys)
    TimeButtons = 8,     // Pause or Play, and Step
    MoveButtons = 16,    // the camera's moves
    RestartButton = 32,  // Restart
};
// Tidewell's page: its address as the link, every control and the keys.
constexpr int PageVoice = Reload | Keys | TimeButtons | MoveButtons | RestartButton;

// What the run is doing, besides the loop's own state.
struct RunMoment {
    bool still = false;         // paused on frame 0 for reduced motion, no frame made since
    std::int64_t seekFrom = 0;  // the frame the seek under way set out from
};

// Empty while the water runs.
std::string runMessage(const FrameLoop& loop, const RunMoment& moment, int voice);
