#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame/drop_script.h"
#include "frame/flight_link.h"
#include "frame/key_script.h"

// The page's link: its address, or its element's attributes, whose frames=,
// size=, keys=, drops= and look= are read (frame/flight_link.h) by the capture
// tool's rules, with the values named as the link names them. Outside
// web/main.cpp so that it builds natively too, for the fuzzer.
struct PageLink {
    std::int64_t frames = 0;  // 0: the water runs on, and keys and drops may come at any frame
    bool sized = false;       // size= is given: the drawing buffer is width x height
    int width = 600;
    int height = 600;
    std::vector<ScriptedKey> keys;
    std::vector<ScriptedDrop> drops;
    Look look = Look::Plain;  // the look it starts in
    // What the page says of the link without refusing it: parameters it
    // ignored, keys that do nothing. One line each.
    std::vector<std::string> notes;
};

// Reads the link's text into link. Returns the problem in one line, or an
// empty string; link is then complete.
std::string readPageLink(const std::string& text, PageLink& link);

// The same for a link's parameters already apart; attributes: they are an
// element's attributes, which its notes name so ("its keys attribute"
// rather than "keys=").
std::string readPageLink(const FlightLink& values, PageLink& link, bool attributes = false);
