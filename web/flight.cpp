#include "flight.h"

#include "viewer/keyboard.h"

namespace {

// The key table acts on lower-case letters and Esc only, so a record that
// keeps printable ASCII and Esc replays everything that moved the camera or
// stopped the water, and holds only keys a link carries byte for byte (a
// byte past ASCII would come back from the link as its UTF-8 pair).
bool kept(unsigned char key) { return key == EscKey || (key >= ' ' && key <= '~'); }

}  // namespace

void FlightRecord::handled(std::int64_t frame, unsigned char key, KeyEffect effect, bool scripted)
{
    // The link's keys go on as they were written; of those pressed here,
    // only the ones that moved the camera or stopped the water.
    if (kept(key) && (scripted || effect != KeyEffect::Ignored)) {
        keys_.push_back({frame, key});
    }
}

std::string keyScriptText(const std::vector<ScriptedKey>& keys)
{
    std::string text;
    for (std::size_t k = 0; k < keys.size(); ++k) {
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
