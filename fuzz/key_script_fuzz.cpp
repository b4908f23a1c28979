// The key script of --keys and keys=: the whole input is the script's text.
// What it accepts is in the order the frame loop handles it, reads back the
// same when written out again, and is what KeyCursor hands out frame by
// frame; what it refuses, it says why in one line.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "frame/key_script.h"
#include "fuzz_support.h"
#include "viewer/keyboard.h"

namespace {

bool same(const std::vector<ScriptedKey>& a, const std::vector<ScriptedKey>& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (a[k].frame != b[k].frame || a[k].key != b[k].key) {
            return false;
        }
    }
    return true;
}

// The keys as a script of their own, one entry a key, with the escapes the
// script defines.
std::string written(const std::vector<ScriptedKey>& keys)
{
    std::string text;
    for (const ScriptedKey& k : keys) {
        if (!text.empty()) {
            text += ',';
        }
        text += std::to_string(k.frame) + ':';
        if (k.key == EscKey) {
            text += "\\e";
        } else {
            if (k.key == ',' || k.key == '\\') {
                text += '\\';
            }
            text += static_cast<char>(k.key);
        }
    }
    return text;
}

// The keys as KeyCursor hands them out, asked frame by frame in ascending
// order as the frame loop asks.
std::vector<ScriptedKey> walked(const std::vector<ScriptedKey>& keys)
{
    KeyCursor cursor(keys);
    std::vector<ScriptedKey> out;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (k > 0 && keys[k].frame == keys[k - 1].frame) {
            continue;  // this frame's keys were all taken with its first
        }
        const std::int64_t frame = keys[k].frame;
        require(cursor.holds(frame, keys[k].key), "KeyCursor does not hold a frame's first key");
        unsigned char key = 0;
        while (cursor.next(frame, key)) {
            out.push_back({frame, key});
        }
        require(!cursor.holds(frame, keys[k].key), "KeyCursor holds a key it handed out");
    }
    unsigned char key = 0;
    require(!cursor.next(std::numeric_limits<std::int64_t>::max(), key), "KeyCursor has keys past the script");
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<ScriptedKey> keys;
    const std::string problem = parseKeyScript(text, keys);
    if (!problem.empty()) {
        requireOneLine(problem, text);
        return 0;
    }
    require(!keys.empty(), "a script with no keys");
    requireKeysInOrder(keys, 0);
    require(same(walked(keys), keys), "KeyCursor hands out other keys than the script's");

    std::vector<ScriptedKey> again;
    const std::string rewritten = written(keys);
    require(parseKeyScript(rewritten, again).empty() && same(again, keys), "the keys written out read back otherwise",
            rewritten);

    // keysPastLastFrame draws its line just past the last key, or at it
    // when the script ends with Esc there.
    const std::int64_t last = keys.back().frame;
    const std::string atLast = keysPastLastFrame(keys, last, "the run ends");
    require(atLast.empty() == (keys.back().key == EscKey), "keys at the last frame judged otherwise than by their Esc");
    if (!atLast.empty()) {
        requireOneLine(atLast, text);
    }
    if (last > std::numeric_limits<std::int64_t>::min()) {
        const std::string before = keysPastLastFrame(keys, last - 1, "the run ends");
        require(!before.empty(), "no key after the frame before the last key's");
        requireOneLine(before, text);
    }
    if (last < std::numeric_limits<std::int64_t>::max()) {
        require(keysPastLastFrame(keys, last + 1, "the run ends").empty(), "a key after the last key's frame");
    }
    return 0;
}
