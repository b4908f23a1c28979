#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame/key_script.h"
#include "viewer/keyboard.h"

// The keys a flight has handled, each with the frame it came after, kept so
// that a link can replay the flight: the link's own script as the loop
// handles it, and the keys pressed on the page that did something.
class FlightRecord {
public:
    // A new flight, from frame 0.
    void clear() { keys_.clear(); }

    // A key the loop handled after frame (FrameLoop::listen).
    void handled(std::int64_t frame, unsigned char key, KeyEffect effect, bool scripted);

    // Every key kept, in the order handled.
    const std::vector<ScriptedKey>& keys() const { return keys_; }

private:
    std::vector<ScriptedKey> keys_;
};

// keys as key script text that parseKeyScript reads back into the same keys:
// one FRAME:KEYS entry per frame, with \e, \, and \\ for Esc, a comma and a
// backslash; empty for no keys. Every key must be one a script can hold as
// itself: printable ASCII or Esc (FlightRecord keeps no others).
std::string keyScriptText(const std::vector<ScriptedKey>& keys);
