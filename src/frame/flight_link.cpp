#include "frame/flight_link.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <utility>
#include <vector>

#include "frame/nearest_name.h"

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const int lower = std::tolower(static_cast<unsigned char>(c));
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

std::string decoded(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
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

struct Known {
    const char* name;
    FlightLink::Value FlightLink::*value;
};
constexpr Known KnownNames[] = {
    {"frames", &FlightLink::frames},
    {"size", &FlightLink::size},
    {"keys", &FlightLink::keys},
    {"drops", &FlightLink::drops},
};

// The known name a mistyped one most likely meant.
const char* nearestName(const std::string& name)
{
    std::vector<const char*> names;
    for (const Known& known : KnownNames) {
        names.push_back(known.name);
    }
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
        start = end + 1;
        if (entry.empty()) {
            continue;
        }
        const std::size_t equals = entry.find('=');
        const std::string name = decoded(entry.substr(0, equals));
        const std::string value = equals == std::string::npos ? std::string() : decoded(entry.substr(equals + 1));
        const auto known =
            std::find_if(std::begin(KnownNames), std::end(KnownNames), [&](const Known& k) { return name == k.name; });
        if (known == std::end(KnownNames)) {
            std::string note =
                "ignored " + shownPart(name) + (equals == std::string::npos ? "" : "=" + shownPart(value));
            if (const char* meant = nearestName(name)) {
                note += std::string(": did you mean ") + meant + "?";
            }
            link.ignored.push_back(note);
            continue;
        }
        FlightLink::Value& slot = link.*(known->value);
        if (slot.given) {
            return name + " is given more than once";
        }
        // A C caller would see the value end there; nothing after it would
        // be read, or refused.
        if (value.find('\0') != std::string::npos) {
            return name + " holds a NUL character (%00), which no value may";
        }
        slot = {true, value};
    }
    return {};
}

}  // namespace

std::string readFlightLink(const std::string& text, FlightLink& link)
{
    FlightLink read;
    const std::size_t hash = text.find('#');
    const std::size_t question = text.substr(0, hash).find('?');
    std::string query, fragment;
    if (hash != std::string::npos) {
        fragment = text.substr(hash + 1);
    }
    if (question != std::string::npos) {
        query = text.substr(question + 1, hash == std::string::npos ? std::string::npos : hash - question - 1);
    } else if (hash == std::string::npos && text.find('=') != std::string::npos &&
               text.find('/') == std::string::npos) {
        // The parameters alone: frames=600&keys=...
        query = text;
    }
    for (const std::string* part : {&query, &fragment}) {
        std::string problem = readPart(*part, read);
        if (!problem.empty()) {
            return problem;
        }
    }
    link = std::move(read);
    return {};
}
