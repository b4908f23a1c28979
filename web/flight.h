#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame/key_script.h"

// The keys a flight has handled, each with the frame it came after, kept so
// that a link can replay the flight: the link's own script as the loop
// handles it, and the keys pressed on the page between frames.
class FlightRecord {
public:
    // A new flight that the loop runs with script (the link's keys= or none).
    void start(const std::vector<ScriptedKey>& script);

    // After the loop's start (frame 0) and after each of its frames: the
    // script's keys that the loop handled after frame.
    void scripted(std::int64_t frame);

    // A key pressed on the page and handled after frame.
    void pressed(std::int64_t frame, unsigned char key);

    // Every key kept, in the order handled.
    const std::vector<ScriptedKey>& keys() const { return keys_; }

private:
    KeyCursor script_;
    std::vector<ScriptedKey> keys_;
};

// keys as key script text that parseKeyScript reads back into the same keys:
// one FRAME:KEYS entry per frame, with \e, \, and \\ for Esc, a comma and a
// backslash; empty for no keys. Every key must be one a script can hold as
// itself: printable ASCII or Esc (FlightRecord keeps no others).
std::string keyScriptText(const std::vector<ScriptedKey>& keys);
