#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame/drop_script.h"
#include "frame/key_script.h"

// The page's link (frames=, size=, keys=) read by the capture tool's rules,
// with the values named as the link names them. A null text is a value the
// link does not give, and leaves its result as the caller set it; frames
// left at 0 means the water runs on, and keys may then come at any frame.
// Returns the problem, or an empty string. Outside web/main.cpp so that it
// builds natively too, for the fuzzer.
std::string readLink(const char* framesText, const char* sizeText, const char* keysText, std::int64_t& frames,
                     int& width, int& height, std::vector<ScriptedKey>& keys);

// The link's drops= (the capture tool's --drops), read once readLink has
// given the frames: a null text leaves drops as the caller set them; with
// frames above 0 every drop must come before it. Returns the problem, or an
// empty string.
std::string readLinkDrops(const char* dropsText, std::int64_t frames, std::vector<ScriptedDrop>& drops);
