#pragma once

#include <string>
#include <vector>

// A flight's link, as the page shares it and the capture tool's --link takes
// it: an address whose query (after '?') and fragment (after '#') hold
// NAME=VALUE parameters separated by '&', or those parameters alone. Both
// parts count, so a link of either form (the flight in the query, as older
// pages shared it, or in the fragment) opens the same flight. Names and
// values are percent-decoded byte for byte and '+' stands for a space, as a
// browser's URLSearchParams reads them; a '%' not followed by two hex digits
// stands for itself. The page and the capture tool read a link through this
// one reader, so that a link means the same to both.

struct FlightLink {
    // A parameter's value as the link gives it, decoded; any byte but NUL.
    struct Value {
        bool given = false;
        std::string text;
    };
    Value frames, size, keys, drops;
    // One note for each parameter the link gives that is none of the four,
    // such as "ignored frame=600: did you mean frames?": platforms add their
    // own (tracking ones), so these never stop a flight.
    std::vector<std::string> ignored;
};

// Reads text into link. Returns the problem in one line (a parameter given
// twice, a NUL in a value), or an empty string; link is then complete.
std::string readFlightLink(const std::string& text, FlightLink& link);
