#pragma once

// What the fuzz targets share: the input cut into strings, and invariants
// that stop the run when they break, so that libFuzzer keeps the input.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame/drop_script.h"
#include "frame/key_script.h"
#include "viewer/keyboard.h"
#include "water/surface.h"

// The input's bytes cut at each NUL, as the strings a C caller could pass;
// no input, no strings.
inline std::vector<std::string> splitOnNul(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> parts;
    if (size == 0) {
        return parts;
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\0', start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            return parts;
        }
        start = end + 1;
    }
}

[[noreturn]] inline void broken(const char* what, const std::string& detail = {})
{
    std::fprintf(stderr, "invariant broken: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    std::abort();
}

inline void require(bool holds, const char* what, const std::string& detail = {})
{
    if (!holds) {
        broken(what, detail);
    }
}

inline bool isControl(char c)
{
    const auto code = static_cast<unsigned char>(c);
    return code < 0x20 || code == 0x7f;
}

// A refusal says why in one non-empty line. The messages quote the text
// they refuse as it was given, and the programs escape it where they print
// it (tidewell-capture) or show it as text (the page); so a control
// character may be there only if the input held it. Any other is a line
// break of the message's own.
inline void requireOneLine(const std::string& message, const std::string& input)
{
    require(!message.empty(), "a refusal with no message");
    for (const char c : message) {
        if (isControl(c) && input.find(c) == std::string::npos) {
            broken("a message of more than one line", message);
        }
    }
}

// text and the bytes its %XX escapes stand for: a link's messages quote its
// values decoded, so they may hold a control character that the link
// itself only held escaped.
inline std::string withEscapedBytes(const std::string& text)
{
    const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    std::string bytes = text;
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        if (text[i] == '%' && hex(text[i + 1]) && hex(text[i + 2])) {
            bytes += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        }
    }
    return bytes;
}

// Keys in the order they are handled: by frame, never before frame 0, and
// with a last frame (0: none) before it, or at it when they end with Esc
// there.
inline void requireKeysInOrder(const std::vector<ScriptedKey>& keys, std::int64_t lastFrame)
{
    // At the last frame only keys that end with Esc there.
    const bool endsByEsc = !keys.empty() && keys.back().frame == lastFrame && keys.back().key == EscKey;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        require(keys[k].frame >= 0, "a key before frame 0", std::to_string(keys[k].frame));
        require(k == 0 || keys[k - 1].frame <= keys[k].frame, "keys out of frame order");
        require(lastFrame == 0 || keys[k].frame < lastFrame || (keys[k].frame == lastFrame && endsByEsc),
                "a key after the last frame, or at it with no Esc to end",
                std::to_string(keys[k].frame) + " of " + std::to_string(lastFrame));
    }
}

// Drops in the order they fall: by frame, never before frame 0, each on an
// interior point, and with a last frame (0: none) all before it.
inline void requireDropsInOrder(const std::vector<ScriptedDrop>& drops, std::int64_t lastFrame)
{
    for (std::size_t k = 0; k < drops.size(); ++k) {
        const ScriptedDrop& d = drops[k];
        require(d.frame >= 0, "a drop before frame 0", std::to_string(d.frame));
        require(k == 0 || drops[k - 1].frame <= d.frame, "drops out of frame order");
        require(lastFrame == 0 || d.frame < lastFrame, "a drop at or after the last frame",
                std::to_string(d.frame) + " of " + std::to_string(lastFrame));
        require(d.column >= 1 && d.column <= GridSize - 2 && d.row >= 1 && d.row <= GridSize - 2,
                "a drop off the interior", std::to_string(d.column) + "x" + std::to_string(d.row));
    }
}
