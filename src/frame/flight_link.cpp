/*
 * Carries a flight between link text, raw parameter strings and typed run values. Reading goes in
 * two stages: readFlightLink splits the text and decodes it into a FlightLink, judging only names,
 * repeats and NULs, and readFlightValues then parses the strings by each parameter's own rules.
 * The other way, flightLinkTo builds a FlightLink from a flight and flightLinkFragment escapes it
 * into text. Both readers work on a local copy and assign it at the end, so a refused link leaves
 * the caller's object as it was.
 */
#include "frame/flight_link.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "frame/nearest_name.h"
#include "frame/run_limits.h"

namespace {

// The value of a hex digit in either case, or -1 for any other character. The cast is needed
// because tolower is undefined for a negative char other than EOF.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const int lower = std::tolower(static_cast<unsigned char>(c));
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// Decodes in one pass and never looks at its own output again: %2B gives a plus, not a space, and
// %2541 gives %41.
std::string decoded(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so a % in one of the last two places stands for
        // itself.
        const int high = text[i] == '%' && i + 2 < text.size() ? hexDigit(text[i + 1]) : -1;
        const int low = high >= 0 ? hexDigit(text[i + 2]) : -1;
        if (low >= 0) {
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

// An ignored parameter as a note can show it: on one line, escaped where a
// link would escape it, and cut short past a few dozen characters.
std::string shownPart(const std::string& text)
{
    // Counts bytes of the input, not of the note: if every byte is escaped, the result is still at
    // most 40 * 3 + 3 = 123 characters.
    constexpr std::size_t Longest = 40;
    std::string shown;
    for (std::size_t i = 0; i < text.size() && i < Longest; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte <= ' ' || byte >= 0x7f || byte == '%') {
            constexpr const char* Hex = "0123456789ABCDEF";
            shown += '%';
            shown += Hex[byte / 16];
            shown += Hex[byte % 16];
        } else {
            shown += static_cast<char>(byte);
        }
    }
    return text.size() > Longest ? shown + "..." : shown;
}

// The known name a mistyped one most likely meant.
const char* nearestName(const std::string& name)
{
    std::vector<const char*> names;
    for (const FlightParameter& known : FlightParameters) {
        names.push_back(known.name);
    }
    // The leading :: is needed, since the bare name would find this function, which hides the
    // shared one.
    return ::nearestName(name, names);
}

std::string readPart(const std::string& part, FlightLink& link)
{
    std::size_t start = 0;
    while (start <= part.size()) {
        std::size_t end = part.find('&', start);
        if (end == std::string::npos) {
            end = part.size();
        }
        const std::string entry = part.substr(start, end - start);
        // After the last entry this is part.size() + 1, which ends the loop; an empty part takes
        // one round and gives nothing.
        start = end + 1;
        if (entry.empty()) {
            continue;
        }
        const std::size_t equals = entry.find('=');
        // Split first and decoded after, so an escaped & or = stays inside its name or value. With
        // no = at all, substr takes the whole entry as the name and the value is empty.
        const std::string name = decoded(entry.substr(0, equals));
        const std::string value = equals == std::string::npos ? std::string() : decoded(entry.substr(equals + 1));
        // This test must come before give, which uses the result of find without checking it for
        // nullptr.
        if (link.find(name) == nullptr) {
            std::string note =
                "ignored " + shownPart(name) + (equals == std::string::npos ? "" : "=" + shownPart(value));
            if (const char* meant = nearestName(name)) {
                note += std::string(": did you mean ") + meant + "?";
            }
            link.ignored.push_back(note);
            continue;
        }
        std::string problem = link.give(name, value);
        if (!problem.empty()) {
            return problem;
        }
    }
    return {};
}

}  // namespace

std::string readFlightLink(const std::string& text, FlightLink& link)
{
    FlightLink read;
    const std::size_t hash = text.find('#');
    // Looked for only before the #, so a ? inside the fragment does not start a query.
    const std::size_t question = text.substr(0, hash).find('?');
    std::string query, fragment;
    if (hash != std::string::npos) {
        fragment = text.substr(hash + 1);
    }
    if (question != std::string::npos) {
        // In p?size=800x600#frames=9 the ? is at 1 and the # at 14, so the query is the 12
        // characters between them.
        query = text.substr(question + 1, hash == std::string::npos ? std::string::npos : hash - question - 1);
    } else if (hash == std::string::npos && text.find('=') != std::string::npos &&
               text.find('/') == std::string::npos) {
        // The parameters alone: frames=600&keys=...
        query = text;
    }
    // Both parts fill the same object, so a parameter in the query and again in the fragment is
    // refused as given twice.
    for (const std::string* part : {&query, &fragment}) {
        std::string problem = readPart(*part, read);
        if (!problem.empty()) {
            return problem;
        }
    }
    link = std::move(read);
    return {};
}

FlightLink::Value* FlightLink::find(const std::string& name)
{
    for (const FlightParameter& parameter : FlightParameters) {
        if (name == parameter.name) {
            return &(this->*parameter.value);
        }
    }
    return nullptr;
}

std::string FlightLink::give(const std::string& name, std::string value)
{
    Value& slot = *find(name);
    // The flag marks a repeat, not the text: an empty keys= followed by keys=a is refused too.
    if (slot.given) {
        return name + " is given more than once";
    }
    // A C caller would see the value end there; nothing after it would be
    // read, or refused.
    if (value.find('\0') != std::string::npos) {
        return name + " holds a NUL character (%00), which no value may";
    }
    slot = {true, std::move(value)};
    return {};
}

std::string flightLinkFragment(const FlightLink& link)
{
    std::string fragment;
    for (const FlightParameter& parameter : FlightParameters) {
        const FlightLink::Value& value = link.*(parameter.value);
        if (!value.given) {
            continue;
        }
        fragment += (fragment.empty() ? "#" : "&") + std::string(parameter.name) + "=";
        for (const char c : value.text) {
            const auto byte = static_cast<unsigned char>(c);
            const bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
            // strchr also finds the end of its own list, so NUL has to be ruled out first. A plus
            // is not in the list and becomes %2B, because decoded would read a bare one as a
            // space.
            if (alphanumeric || (c != '\0' && std::strchr("-_.!~*'():,", c) != nullptr)) {
                fragment += c;
            } else {
                constexpr const char* Hex = "0123456789ABCDEF";
                fragment += '%';
                fragment += Hex[byte / 16];
                fragment += Hex[byte % 16];
            }
        }
    }
    return fragment;
}

std::string readFlightValues(const FlightLink& link, FlightValues& values)
{
    // Starting from the caller's values is what lets a parameter that is not given keep its
    // present value.
    FlightValues read = values;
    if (link.frames.given && !parsePositive(link.frames.text, read.frames)) {
        return wholeNumberProblem(parameterName(&FlightLink::frames), link.frames.text);
    }
    if (link.size.given && !parseSize(link.size.text, read.width, read.height)) {
        return sizeProblem(parameterName(&FlightLink::size), link.size.text);
    }
    if (link.keys.given) {
        std::string problem = parseKeyScript(link.keys.text, read.keys);
        if (!problem.empty()) {
            return problem;
        }
    }
    if (link.drops.given) {
        std::string problem = parseDropScript(link.drops.text, read.drops);
        if (!problem.empty()) {
            return problem;
        }
    }
    if (link.look.given) {
        std::string problem = parseLook(parameterName(&FlightLink::look), link.look.text, read.look);
        if (!problem.empty()) {
            return problem;
        }
    }
    values = std::move(read);
    return {};
}

FlightLink flightLinkTo(std::int64_t shown, bool escaped, const std::string& size, const std::vector<ScriptedKey>& keys,
                        const std::vector<ScriptedDrop>& drops, Look look)
{
    // A link to frame 0 has no frames=: it runs on, and what came at frame 0
    // comes before its first step.
    const bool runsOn = shown == 0;
    // The key table acts on lower-case letters and Esc only, so printable
    // ASCII and Esc hold everything that moved the camera or stopped the
    // water (a byte past ASCII would come back from the link as its UTF-8
    // pair).
    const auto linkable = [](unsigned char key) { return key == EscKey || (key >= ' ' && key <= '~'); };
    std::vector<ScriptedKey> held;
    for (const ScriptedKey& k : keys) {
        // With shown at 30, a key at 29 is held and one at 30 only when escaped is set; without it
        // the stopping Esc itself would be lost from the link.
        if (linkable(k.key) && flightEndHolds(k.frame, shown, escaped || runsOn)) {
            held.push_back(k);
        }
    }
    std::vector<ScriptedDrop> fallen;
    for (const ScriptedDrop& d : drops) {
        // escaped plays no part here: a drop at the frame shown waits for a step that the stopped
        // flight never makes, so it is held only when the link runs on.
        if (flightEndHolds(d.frame, shown, runsOn)) {
            fallen.push_back(d);
        }
    }
    FlightLink link;
    link.frames = {!runsOn, runsOn ? std::string() : std::to_string(shown)};
    link.size = {!size.empty(), size};
    const std::string keyText = keyScriptText(held);
    link.keys = {!keyText.empty(), keyText};
    const std::string dropText = dropScriptText(fallen);
    // No drops must mean no drops=, since parseDropScript refuses empty text and the link would
    // not read back.
    link.drops = {!dropText.empty(), dropText};
    link.look = {look != Look::Plain, look != Look::Plain ? lookName(look) : ""};
    return link;
}
