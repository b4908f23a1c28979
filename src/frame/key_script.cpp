/*
 * Turns key script text into a frame-ordered list of key presses, checks that list against the end
 * of a run, and writes it back as text. Parsing sorts the keys by frame, and the later steps lean
 * on that order: the check for a closing Esc looks at the last key alone, and the cursor's search
 * stops at the first later frame. Problems come back as text, with an empty string for none.
 */
#include "frame/key_script.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "frame/run_limits.h"

std::string parseKeyScript(const std::string& text, std::vector<ScriptedKey>& keys)
{
    if (text.empty()) {
        return "key script has no keys";
    }
    // Filled apart from keys, so a script refused halfway leaves the caller's list as it was.
    std::vector<ScriptedKey> parsed;
    std::size_t i = 0;
    for (int entry = 1;; ++entry) {
        // Reached only after a comma, since empty text was refused above: "0:w," ends here on its
        // second entry.
        if (i == text.size()) {
            return "key script ends in a comma";
        }
        if (text[i] == ',') {
            return "entry " + std::to_string(entry) + " of key script is empty";
        }
        // The first colon ends the frame number and later ones are keys: "5:a:b" presses a, : and
        // b after frame 5. An entry without its own colon borrows the next one's, so "5,6:a" is
        // refused for the frame number "5,6".
        const std::size_t colon = text.find(':', i);
        if (colon == std::string::npos) {
            return "missing ':' in key script entry '" + text.substr(i) + "'";
        }
        const std::string frameText = text.substr(i, colon - i);
        std::int64_t frame = 0;
        // parsePositive takes no zero, so frame 0 is let in by its exact text.
        if (frameText != "0" && !parsePositive(frameText, frame)) {
            return "bad frame number '" + frameText + "' in key script";
        }
        std::size_t j = colon + 1;
        std::size_t count = 0;
        while (j < text.size() && text[j] != ',') {
            unsigned char key = static_cast<unsigned char>(text[j]);
            if (key == '\\') {
                if (j + 1 >= text.size()) {
                    return "key script ends in a lone backslash";
                }
                // Stepping past the backslash here keeps an escaped comma from ending the entry in
                // the loop's test.
                const char escaped = text[++j];
                if (escaped == 'e') {
                    key = EscKey;
                } else if (escaped == ',' || escaped == '\\') {
                    key = static_cast<unsigned char>(escaped);
                } else {
                    return std::string("unknown escape '\\") + escaped + "' in key script";
                }
            }
            parsed.push_back({frame, key});
            ++count;
            ++j;
        }
        if (count == 0) {
            return "no keys after '" + frameText + ":' in key script";
        }
        if (j == text.size()) {
            break;
        }
        i = j + 1;
    }
    // Handled in frame order; the keys of one frame in the order written.
    std::stable_sort(parsed.begin(), parsed.end(),
                     [](const ScriptedKey& a, const ScriptedKey& b) { return a.frame < b.frame; });
    keys = std::move(parsed);
    return {};
}

std::string keysPastLastFrame(const std::vector<ScriptedKey>& keys, std::int64_t lastFrame, const std::string& ends)
{
    // Only the last key counts: with lastFrame 9, "9:w\e" ends by Esc and "9:\ew" does not.
    const bool endsByEsc = !keys.empty() && keys.back().frame == lastFrame && keys.back().key == EscKey;
    for (const ScriptedKey& k : keys) {
        if (flightEndHolds(k.frame, lastFrame, endsByEsc)) {
            continue;
        }
        if (k.frame > lastFrame) {
            return "key script presses keys after frame " + std::to_string(k.frame) + ", but " + ends + " at frame " +
                   std::to_string(lastFrame);
        }
        return "key script presses keys at frame " + std::to_string(k.frame) + ", the last: " + ends +
               " there, before they move anything (end them with \\e to stop there)";
    }
    return {};
}

std::string upperCaseNote(const std::vector<ScriptedKey>& keys, const std::string& name)
{
    const auto upper = [](const ScriptedKey& k) { return k.key >= 'A' && k.key <= 'Z'; };
    const auto first = std::find_if(keys.begin(), keys.end(), upper);
    if (first == keys.end()) {
        return {};
    }
    // first + 1 is in range, as the case of no upper-case letter has returned.
    const auto more = std::count_if(first + 1, keys.end(), upper);
    const char key = static_cast<char>(first->key);
    const char lower = static_cast<char>(key - 'A' + 'a');
    return name + " presses " + key + " after frame " + std::to_string(first->frame) +
           (more == 0 ? ", which does nothing"
                      : " and " + std::to_string(more) + " more upper-case letter" + (more == 1 ? "" : "s") +
                            ", which do nothing") +
           ": only lower-case letters act (" + lower + ", not " + key + ")";
}

bool KeyCursor::next(std::int64_t frame, unsigned char& key)
{
    ScriptedKey k{};
    if (!next(frame, k)) {
        return false;
    }
    key = k.key;
    return true;
}

bool KeyCursor::holds(std::int64_t frame, unsigned char key) const
{
    // Starts at the first key not yet handled and moves nothing on; keys left from earlier frames
    // are passed over.
    for (std::size_t k = next_; k < entries_.size() && entries_[k].frame <= frame; ++k) {
        if (entries_[k].frame == frame && entries_[k].key == key) {
            return true;
        }
    }
    return false;
}

std::string keyScriptText(const std::vector<ScriptedKey>& keys)
{
    std::string text;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        // Keys w and Esc at frame 0 and a comma at frame 5 give "0:w\e,5:\,": a new entry opens
        // only where the frame changes.
        if (k == 0 || keys[k].frame != keys[k - 1].frame) {
            text += (k == 0 ? "" : ",") + std::to_string(keys[k].frame) + ":";
        }
        switch (keys[k].key) {
        case EscKey: text += "\\e"; break;
        case ',': text += "\\,"; break;
        case '\\': text += "\\\\"; break;
        default: text += static_cast<char>(keys[k].key);
        }
    }
    return text;
}
