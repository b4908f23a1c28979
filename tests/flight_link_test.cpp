// A flight's link: which parameters it gives from its query and its
// fragment, decoded as a browser decodes them; what it ignores, with the
// name a typo most likely meant; what it refuses; the fragment the page
// shares, written as it is read back, and what the link to a frame of a
// flight holds. And the note on a key script's upper-case letters, which
// the page and the capture tool give.
#include "frame/flight_link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/key_script.h"

namespace {

// The values given, as NAME=TEXT pairs in a fixed order, then the notes.
std::string given(const FlightLink& link)
{
    std::string shown;
    const std::pair<const char*, const FlightLink::Value*> values[] = {
        {"frames", &link.frames}, {"size", &link.size}, {"keys", &link.keys}, {"drops", &link.drops}};
    for (const auto& [name, value] : values) {
        if (value->given) {
            shown += std::string(shown.empty() ? "" : " ") + name + "[" + value->text + "]";
        }
    }
    for (const std::string& note : link.ignored) {
        shown += " (" + note + ")";
    }
    return shown;
}

TEST(FlightLink, ReadsTheQueryAndTheFragmentAsABrowserDecodesThem)
{
    struct Case {
        std::string text;
        std::string given;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8000/#frames=600&size=1280x720&keys=200:www,300:aa",
         "frames[600] size[1280x720] keys[200:www,300:aa]"},
        // As pages shared it before: in the query, ':' and ',' escaped.
        {"http://127.0.0.1:8000/?frames=600&size=1280x720&keys=200%3Awww%2C300%3Aaa",
         "frames[600] size[1280x720] keys[200:www,300:aa]"},
        {"https://example.org/water/?utm_source=chat#frames=3&drops=0:75x75",
         "frames[3] drops[0:75x75] (ignored utm_source=chat)"},
        {"frames=5&keys=1:w", "frames[5] keys[1:w]"},
        {"http://127.0.0.1:8000/", ""},
        {"example.org", ""},
        {"#", ""},
        {"?#", ""},
        {"#&&frames=1&&", "frames[1]"},
        {"#frames", "frames[]"},
        // + is a space; an escape needs two hex digits, or stands for itself.
        {"#keys=1:a+b%2B%26%5Ce", "keys[1:a b+&\\e]"},
        {"#keys=1:%zz%4", "keys[1:%zz%4]"},
        {"#keys=1:%%41", "keys[1:%A]"},
        // A name is decoded too; a '#' inside the fragment is the fragment's.
        {"#%6Beys=1:w", "keys[1:w]"},
        {"#keys=1:w#x", "keys[1:w#x]"},
        {"?frames=1?x=2", "frames[1?x=2]"},
    };
    for (const Case& c : cases) {
        FlightLink link;
        EXPECT_EQ(readFlightLink(c.text, link), "") << c.text;
        EXPECT_EQ(given(link), c.given) << c.text;
    }
}

// Unknown parameters are ignored, each with a note that shows it on one
// line and names the parameter a typo most likely meant.
TEST(FlightLink, IgnoredParametersAreNamedWithTheNearestKnownName)
{
    struct Case {
        std::string text;
        std::string note;
    };
    const Case cases[] = {
        {"?frame=600", "ignored frame=600: did you mean frames?"},
        {"#Frames=1", "ignored Frames=1: did you mean frames?"},
        {"#fraems=1", "ignored fraems=1: did you mean frames?"},
        {"#szie=2x2", "ignored szie=2x2: did you mean size?"},
        {"#key=1:w", "ignored key=1:w: did you mean keys?"},
        {"#drop=1:2x2", "ignored drop=1:2x2: did you mean drops?"},
        {"#s=1", "ignored s=1"},
        {"#fps=30", "ignored fps=30"},
        {"#fbclid=IwAR0", "ignored fbclid=IwAR0"},
        {"#x", "ignored x"},
        {"#x=a%0Ab%00c%25", "ignored x=a%0Ab%00c%25"},
        {"#x=" + std::string(50, 'y'), "ignored x=" + std::string(40, 'y') + "..."},
    };
    for (const Case& c : cases) {
        FlightLink link;
        EXPECT_EQ(readFlightLink(c.text, link), "") << c.text;
        EXPECT_EQ(link.ignored, std::vector<std::string>{c.note}) << c.text;
    }
}

// A refusal names the parameter, and leaves the link as it was.
TEST(FlightLink, RepeatsAndNulsAreRefused)
{
    struct Case {
        std::string text;
        std::string problem;
    };
    const Case cases[] = {
        {"?frames=5&frames=10", "frames is given more than once"},
        {"?frames=5#frames=5", "frames is given more than once"},
        {"#size=1x1&keys=1:w&size=2x2", "size is given more than once"},
        {"#frames=12%0034", "frames holds a NUL character (%00), which no value may"},
        {"#keys=10:a%00%5Cq", "keys holds a NUL character (%00), which no value may"},
        {std::string("#keys=10:a\0\\q", 13), "keys holds a NUL character (%00), which no value may"},
        {"#drops=%00", "drops holds a NUL character (%00), which no value may"},
    };
    for (const Case& c : cases) {
        FlightLink link;
        link.frames = {true, "kept"};
        EXPECT_EQ(readFlightLink(c.text, link), c.problem) << c.text;
        EXPECT_EQ(given(link), "frames[kept]") << c.text;
    }
}

// The fragment escapes what encodeURIComponent escapes but ':' and ',', in
// the list's order whatever order the values were given in, and reads back
// as the same values.
TEST(FlightLink, TheFragmentReadsBackAsWritten)
{
    struct Case {
        std::string link;
        std::string fragment;
    };
    const Case cases[] = {
        {"", ""},
        {"#keys=1:w%5C%5C&frames=3", "#frames=3&keys=1:w%5C%5C"},
        {"?drops=0:75x75,9:2x3&size=320x240&frames=90&keys=0:ww,5:a%5C%2C,20:xx",
         "#frames=90&size=320x240&keys=0:ww,5:a%5C,,20:xx&drops=0:75x75,9:2x3"},
        // Every byte a browser escapes, as it escapes it; a space is %20.
        {"#keys=0:-_.!~*'()%20%23%25%26%2B%3D%3F%2F%5C%7F%C3%A9",
         "#keys=0:-_.!~*'()%20%23%25%26%2B%3D%3F%2F%5C%7F%C3%A9"},
        {"#frames=&size", "#frames=&size="},
    };
    for (const Case& c : cases) {
        FlightLink link;
        ASSERT_EQ(readFlightLink(c.link, link), "") << c.link;
        const std::string fragment = flightLinkFragment(link);
        EXPECT_EQ(fragment, c.fragment) << c.link;
        FlightLink again;
        ASSERT_EQ(readFlightLink(fragment, again), "") << fragment;
        EXPECT_EQ(given(again), given(link)) << fragment;
    }
}

// The link to frame `shown` holds what came before it, and at it only keys
// that stop the flight there with Esc; a link to frame 0 has no frames= and
// runs on, so what came at frame 0 is in it. Keys a script cannot hold as
// themselves are left out.
TEST(FlightLink, TheLinkToAFrameHoldsWhatCameBeforeIt)
{
    const std::vector<ScriptedKey> keys = {{0, 'w'}, {4, 'a'}, {4, 0xe9}, {5, 'd'}, {5, EscKey}, {7, 'x'}};
    const std::vector<ScriptedDrop> drops = {{0, 75, 75}, {4, 10, 20}, {5, 30, 40}, {7, 2, 3}};
    struct Case {
        std::int64_t shown;
        bool escaped;
        std::string size;
        Look look;
        std::string fragment;
    };
    const Case cases[] = {
        {0, false, "", Look::Plain, "#keys=0:w&drops=0:75x75"},
        {4, false, "", Look::Plain, "#frames=4&keys=0:w&drops=0:75x75"},
        {5, false, "64x48", Look::Plain, "#frames=5&size=64x48&keys=0:w,4:a&drops=0:75x75,4:10x20"},
        {5, true, "", Look::Plain, "#frames=5&keys=0:w,4:a,5:d%5Ce&drops=0:75x75,4:10x20"},
        {6, false, "", Look::Plain, "#frames=6&keys=0:w,4:a,5:d%5Ce&drops=0:75x75,4:10x20,5:30x40"},
        {4, false, "", Look::Pool, "#frames=4&keys=0:w&drops=0:75x75&look=pool"},
    };
    for (const Case& c : cases) {
        const FlightLink link = flightLinkTo(c.shown, c.escaped, c.size, keys, drops, c.look);
        EXPECT_EQ(flightLinkFragment(link), c.fragment) << c.shown;
        // And it reads back to the same look.
        FlightValues values;
        ASSERT_EQ(readFlightValues(link, values), "") << c.fragment;
        EXPECT_EQ(values.look, c.look) << c.fragment;
    }
}

TEST(KeyScript, UpperCaseLettersGetANote)
{
    struct Case {
        std::string script;
        std::string note;
    };
    const Case cases[] = {
        {"5:w,9:a", ""},
        {"0:\\,\\e12[", ""},
        {"200:W", "--keys presses W after frame 200, which does nothing: only lower-case letters act (w, not W)"},
        {"3:aZ,1:wQ",
         "--keys presses Q after frame 1 and 1 more upper-case letter, which do nothing: only "
         "lower-case letters act (q, not Q)"},
        {"1:AB,2:C",
         "--keys presses A after frame 1 and 2 more upper-case letters, which do nothing: only "
         "lower-case letters act (a, not A)"},
    };
    for (const Case& c : cases) {
        std::vector<ScriptedKey> keys;
        ASSERT_EQ(parseKeyScript(c.script, keys), "") << c.script;
        EXPECT_EQ(upperCaseNote(keys, "--keys"), c.note) << c.script;
    }
}

}  // namespace
