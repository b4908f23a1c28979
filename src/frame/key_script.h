#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame/flight_cursor.h"

// A key script: key presses tied to frames, as the capture tool's --keys and
// the page's keys= give them. The text is FRAME:KEYS entries separated by
// commas; after frame FRAME is drawn (0: before the first step) each key of
// KEYS is handled in turn. In KEYS, \e is Esc, \, a comma and \\ a
// backslash; every other character stands for its own code.

// The key that ends a run: the window exits, the capture tool finishes its
// file, the page stops the water. The frame loop's, not the key table's.
constexpr unsigned char EscKey = 27;

// A key press scripted for after the frame drawn by idle call `frame`.
struct ScriptedKey {
    std::int64_t frame;
    unsigned char key;
};

// Parses text into keys, in the order they are handled (frame order; the keys
// of one frame in the order written). Returns the problem in one line that
// names no option, or an empty string.
std::string parseKeyScript(const std::string& text, std::vector<ScriptedKey>& keys);

// The problem when a key comes at or after lastFrame, where the run ends,
// or an empty string; ends is the caller's clause for that end ("the
// capture ends"), as in "key script presses keys after frame 12, but the
// capture ends at frame 9" and "... at frame 9, the last: the capture ends
// there, ...". Keys handled after the last frame move nothing anyone sees,
// so they are refused at it too, but for keys there that end with Esc: a
// flight stopped by Esc on the frame it ends, as a shared link replays one.
std::string keysPastLastFrame(const std::vector<ScriptedKey>& keys, std::int64_t lastFrame, const std::string& ends);

// A note when keys hold upper-case letters, which the key table leaves
// alone as the window does (a caps lock, a script typed with shift): the
// first, the frame it comes after and how many more, as "NAME presses W
// after frame 5, which does nothing: ..."; an empty string when there are
// none. name is the caller's for the script ("keys", "--keys").
std::string upperCaseNote(const std::vector<ScriptedKey>& keys, const std::string& name);

// keys as key script text that parseKeyScript reads back into the same keys:
// one FRAME:KEYS entry per frame, with \e, \, and \\ for Esc, a comma and a
// backslash; empty for no keys. Every key must be one a script can hold as
// itself: printable ASCII or Esc.
std::string keyScriptText(const std::vector<ScriptedKey>& keys);

// A flight's keys frame by frame (FlightCursor), with the key-only calls.
class KeyCursor : public FlightCursor<ScriptedKey> {
public:
    explicit KeyCursor(std::vector<ScriptedKey> keys = {}) : FlightCursor(std::move(keys)) {}

    using FlightCursor::next;
    // The next key to be handled after frame, or false when frame has no
    // more; frames in ascending order.
    bool next(std::int64_t frame, unsigned char& key);
    // Whether a key of frame, not yet handled, is key.
    bool holds(std::int64_t frame, unsigned char key) const;
    // A key handled just now, after frame, that the script did not hold.
    void handled(std::int64_t frame, unsigned char key) { FlightCursor::handled({frame, key}); }
    const std::vector<ScriptedKey>& keys() const { return entries(); }
};
