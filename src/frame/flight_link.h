#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame/drop_script.h"
#include "frame/key_script.h"
#include "frame/look.h"

// A flight's link, as the page shares it and the capture tool's --link takes
// it: an address whose query (after '?') and fragment (after '#') hold
// NAME=VALUE parameters separated by '&', or those parameters alone. Both
// parts count, so a link of either form (the flight in the query, as older
// pages shared it, or in the fragment) opens the same flight. Names and
// values are percent-decoded byte for byte and '+' stands for a space, as a
// browser's URLSearchParams reads them; a '%' not followed by two hex digits
// stands for itself. The page and the capture tool read a link through this
// one reader, and the page writes its shared link through the writer beside
// it, so that a link means the same to both and reads back as written.

// The link's parameters, in the order a link writes them: the one list of
// their names. Each is a FlightLink member, read, written and handed to the
// page's element (its attributes: web/calls.cmake reads this line, which
// stays one line) by that name, so a new parameter is one more entry here;
// what it does to a run is then readFlightValues' and flightLinkTo's.
#define TIDEWELL_FLIGHT_PARAMETERS(X) X(frames) X(size) X(keys) X(drops) X(look)

struct FlightLink {
    // A parameter's value as the link gives it, decoded; any byte but NUL.
    struct Value {
        bool given = false;
        std::string text;
    };
#define TIDEWELL_FLIGHT_VALUE(name) Value name;
    TIDEWELL_FLIGHT_PARAMETERS(TIDEWELL_FLIGHT_VALUE)
#undef TIDEWELL_FLIGHT_VALUE
    // One note for each parameter the link gives that is none of the list,
    // such as "ignored frame=600: did you mean frames?": platforms add their
    // own (tracking ones), so these never stop a flight.
    std::vector<std::string> ignored;

    // The value of the parameter called name, or nullptr for none such.
    Value* find(const std::string& name);
    // Gives the parameter called name (one of the list) its value. Returns
    // the problem in one line (given twice, a NUL in it), or an empty
    // string. For a caller that has the values themselves, not a link's
    // text: the page's element, whose attributes they are.
    std::string give(const std::string& name, std::string value);
};

// A parameter's name and its place in FlightLink, in the order of the list.
struct FlightParameter {
    const char* name;
    FlightLink::Value FlightLink::*value;
};
#define TIDEWELL_FLIGHT_ENTRY(name) FlightParameter{#name, &FlightLink::name},
inline constexpr FlightParameter FlightParameters[] = {TIDEWELL_FLIGHT_PARAMETERS(TIDEWELL_FLIGHT_ENTRY)};
#undef TIDEWELL_FLIGHT_ENTRY

// The name of the parameter whose value is member, as messages name it.
constexpr const char* parameterName(FlightLink::Value FlightLink::*member)
{
    for (const FlightParameter& parameter : FlightParameters) {
        if (parameter.value == member) {
            return parameter.name;
        }
    }
    return "";
}

// Reads text into link. Returns the problem in one line (a parameter given
// twice, a NUL in a value), or an empty string; link is then complete.
std::string readFlightLink(const std::string& text, FlightLink& link);

// link's fragment: '#' and NAME=VALUE for each parameter given, in the
// list's order, joined by '&'; an empty string when none is. A value is
// escaped as a browser's encodeURIComponent escapes it, but for ':' and ',',
// kept as they are so that key and drop scripts read as written (neither a
// query nor a fragment needs them escaped). No server sees a fragment, so no
// server's limit on an address's length applies, and none logs the flight.
std::string flightLinkFragment(const FlightLink& link);

// A link's flight as a run takes it: each parameter given, read by the rules
// that every front end shares (src/frame/run_limits.h, the key and drop
// scripts), the others left as they are.
struct FlightValues {
    std::int64_t frames = 0;  // frames=; 0 when it is not given
    int width = 600;          // size=, WIDTHxHEIGHT
    int height = 600;
    std::vector<ScriptedKey> keys;
    std::vector<ScriptedDrop> drops;
    Look look = Look::Plain;  // look=, plain or pool
};

// Reads the values link gives into values. Returns the problem in one line,
// naming the parameter as the link does (frames, not --frames), or an empty
// string; values is then complete. Keys and drops past the last frame are
// the caller's to refuse, which knows where its run ends (keysPastLastFrame,
// dropsPastLastFrame).
std::string readFlightValues(const FlightLink& link, FlightValues& values);

// The link that replays a flight to the frame shown: frames= that frame (none
// at frame 0, where there is none to stop at, and a flight Esc stopped there
// ends by the Esc in its keys alone), size= when given (WIDTHxHEIGHT), and
// the flight's keys and drops that such a link holds (flightEndHolds, past
// the frame shown none, and only the keys a script can hold), and look=pool
// for the pool look (the plain one is every link's without it). escaped: Esc
// stopped the flight at that frame.
FlightLink flightLinkTo(std::int64_t shown, bool escaped, const std::string& size, const std::vector<ScriptedKey>& keys,
                        const std::vector<ScriptedDrop>& drops, Look look);
