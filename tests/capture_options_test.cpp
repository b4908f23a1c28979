/*
 * Runs command lines through parseCaptureOptions and checks the CaptureOptions it fills, the
 * warnings it leaves there and the text of its errors. Each test goes through the helper parse(),
 * which makes an argc/argv pair out of a list of strings. The larger tests are tables: a row holds
 * arguments and what they must give, and a loop parses each row into a CaptureOptions of its own.
 * Accepted limits and refused values sit in separate tests, so moving a limit usually means
 * changing a row in both. Many expectations are exact message texts, so rewording an error, a
 * warning or the usage shows up here too.
 */
#include "capture_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Takes the list by value because it adds to it. The result and both out parameters are the
// parser's own: nothing is reset here, so a test that passes the same options twice also checks
// that the second command line replaces what the first one left.
bool parse(std::vector<std::string> args, CaptureOptions& options, std::string& error)
{
    // The program name fills argv[0], so an empty list still arrives as argc 1. It has to go in
    // before any pointer is taken: inserting moves the strings, and a short string keeps its
    // characters inside the object that moves.
    args.insert(args.begin(), "tidewell-capture");
    std::vector<const char*> argv;
    argv.reserve(args.size());
    // By reference, since c_str() of a copy made for each turn would dangle as soon as that turn
    // ends.
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    // No null pointer follows the last argument, so argc is the one bound the parser has. The
    // strings and argv die on return while the tests go on reading options, so any text the parser
    // keeps must be a copy.
    return parseCaptureOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}

TEST(CaptureOptions, FullCommandLine)
{
    CaptureOptions o;
    std::string error;
    ASSERT_TRUE(parse(
        {"--frames", "600", "--size", "1200x600", "--keys", "70:a,60:ww,0:\\e\\,\\\\", "--every", "3", "--out", "dir"},
        o, error))
        << error;
    EXPECT_EQ(o.frames, 600);
    EXPECT_EQ(o.output.width, 1200);
    EXPECT_EQ(o.output.height, 600);
    EXPECT_EQ(o.every, 3);
    EXPECT_EQ(o.output.path, "dir");
    // Sorted by frame; the keys of one frame in the order written.
    const std::vector<std::pair<long, int>> expected = {{0, 27}, {0, ','}, {0, '\\'}, {60, 'w'}, {60, 'w'}, {70, 'a'}};
    // One entry per key press, not per frame: 70:a gives one, 60:ww two and the escaped entry
    // three, six in all. The size is asserted first because the loop indexes o.keys by the
    // expected count and would run past the end of a shorter list.
    ASSERT_EQ(o.keys.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(o.keys[i].frame, expected[i].first) << i;
        EXPECT_EQ(o.keys[i].key, expected[i].second) << i;
    }
}

// The look a run draws in: plain unless --look says otherwise.
TEST(CaptureOptions, TheLookIsPlainUnlessGiven)
{
    // The rows give the look in each spelling: left out, as a separate value, attached with '=',
    // and inside a link, alone or beside keys.
    const struct {
        std::vector<std::string> args;
        Look look;
    } cases[] = {
        {{}, Look::Plain},
        {{"--look", "plain"}, Look::Plain},
        {{"--look", "pool"}, Look::Pool},
        {{"--look=pool"}, Look::Pool},
        {{"--link", "#look=pool"}, Look::Pool},
        {{"--link", "#look=plain&keys=1:w"}, Look::Plain},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        // Completes each row with the required options. They come last, so a link's keys are read
        // before --frames is known; 4 frames leave room for the row with a key at frame 1, as a
        // key at the last frame or later would be refused.
        args.insert(args.end(), {"--frames", "4", "--out", "f.png"});
        CaptureOptions o;
        std::string error;
        ASSERT_TRUE(parse(args, o, error)) << error;
        // back() on an empty vector is undefined, and the first row has no arguments, hence the
        // test before it.
        EXPECT_EQ(o.look, c.look) << (c.args.empty() ? "no --look" : c.args.back());
    }
}

// Drops in the order they fall, the last before the capture's last frame.
TEST(CaptureOptions, DropsInTheOrderTheyFall)
{
    CaptureOptions o;
    std::string error;
    // 599 is the highest frame a drop may name in a capture of 600, and 0 is accepted as well.
    // Writing the list back out with dropScriptText lets one comparison cover order, frames and
    // positions.
    ASSERT_TRUE(parse({"--frames", "600", "--drops", "599:148x148,0:75x75,120:1x1", "--out", "f.png"}, o, error))
        << error;
    EXPECT_EQ(dropScriptText(o.drops), "0:75x75,120:1x1,599:148x148");
    // Parses into the same options on purpose: the three drops from before must be gone, not added
    // to. --drops also stands before --frames here, so the check of 3 against the end at 4 can't
    // happen until the whole command line has been read.
    ASSERT_TRUE(parse({"--drops=3:4x5", "--frames=4", "--out=f.png"}, o, error)) << error;
    EXPECT_EQ(dropScriptText(o.drops), "3:4x5");
}

// --link takes a page's link, of either form, as its frames=, size=, keys=
// and drops= given as options, each given once in all; the options the
// link does not give go with it.
TEST(CaptureOptions, ALinkGivesItsFlightAsOptions)
{
    // The yardstick: the same flight spelled out as separate options, against which each link
    // below is compared.
    CaptureOptions explicitly;
    std::string error;
    ASSERT_TRUE(parse({"--frames", "600", "--size", "1280x720", "--keys", "200:www,300:aa", "--drops", "5:7x8", "--fps",
                       "30", "--out", "f.mp4"},
                      explicitly, error))
        << error;
    // Three spellings of one flight: after '#', after '?' with ':' and ',' percent-encoded as %3A
    // and %2C, and the bare parameters with no address before them.
    for (const std::string link : {
             "http://127.0.0.1:8000/#frames=600&size=1280x720&keys=200:www,300:aa&drops=5:7x8",
             "http://127.0.0.1:8000/?frames=600&size=1280x720&keys=200%3Awww%2C300%3Aaa&drops=5%3A7x8",
             "frames=600&size=1280x720&keys=200:www,300:aa&drops=5:7x8",
         }) {
        for (const bool attached : {false, true}) {
            // Fresh options for each of the six runs (three links, two ways to attach), so values
            // left by one spelling can't make the next one pass.
            CaptureOptions o;
            const std::vector<std::string> given =
                attached ? std::vector<std::string>{"--link=" + link} : std::vector<std::string>{"--link", link};
            std::vector<std::string> args = {"--fps", "30", "--out", "f.mp4"};
            // Varies the position along with the spelling: a separate --link goes in front of the
            // other options, an attached --link= behind them. In the attached form the link has
            // '=' signs of its own, so the argument must be split at the first one.
            args.insert(attached ? args.end() : args.begin(), given.begin(), given.end());
            ASSERT_TRUE(parse(args, o, error)) << link << ": " << error;
            EXPECT_EQ(o.frames, explicitly.frames);
            EXPECT_EQ(o.output.width, explicitly.output.width);
            EXPECT_EQ(o.output.height, explicitly.output.height);
            EXPECT_EQ(keyScriptText(o.keys), keyScriptText(explicitly.keys));
            EXPECT_EQ(dropScriptText(o.drops), dropScriptText(explicitly.drops));
            // Each parameter in these links is known and each key is lower-case, so a warning here
            // would mean that something was misread.
            EXPECT_TRUE(o.warnings.empty());
        }
    }
    // Options for what the link leaves out.
    CaptureOptions o;
    // Legal because the link has no size=. With one, the same --size would be refused as given
    // twice, whichever of the two came first.
    ASSERT_TRUE(parse({"--size", "64x48", "--link", "#frames=9&keys=1:w", "--out", "f.png"}, o, error)) << error;
    EXPECT_EQ(o.output.width, 64);
    EXPECT_EQ(keyScriptText(o.keys), "1:w");
}

// What a link has that no option stands for, and keys that do nothing, are
// warned of and do not stop the capture; the warnings stay when it fails.
TEST(CaptureOptions, WarningsForWhatDoesNothing)
{
    // parses is the result expected of the parser, warnings the complete list expected in the
    // options, whether parsing succeeds or fails.
    struct Case {
        std::vector<std::string> args;
        bool parses;
        std::vector<std::string> warnings;
    };
    // The second row decodes to 2:wD: w passes silently and D is warned of, with the link named as
    // the source instead of --keys. In the third, frame is not a known parameter, so the link
    // gives nothing to use and parsing fails, yet the warning that hints at frames has to survive.
    const Case cases[] = {
        {{"--frames", "9", "--keys", "2:W", "--out", "f.png"},
         true,
         {"--keys presses W after frame 2, which does nothing: only lower-case letters act (w, not W)"}},
        {{"--link", "?utm_source=chat&frames=9&keys=2%3AwD", "--out", "f.png"},
         true,
         {"--link: ignored utm_source=chat",
          "--link's keys= presses D after frame 2, which does nothing: only lower-case letters act (d, not D)"}},
        {{"--link", "http://127.0.0.1:8000/?frame=600", "--out", "f.png"},
         false,
         {"--link: ignored frame=600: did you mean frames?"}},
    };
    for (const Case& c : cases) {
        CaptureOptions o;
        std::string error;
        EXPECT_EQ(parse(c.args, o, error), c.parses) << error;
        // Compares whole lists, so an extra warning or a changed order fails too: what the link
        // had ignored comes before the complaint about its keys. Each row has at least two
        // arguments, which args[1] relies on.
        EXPECT_EQ(o.warnings, c.warnings) << c.args[1];
    }
}

// --option=value is the same as --option value; a value may hold '='.
TEST(CaptureOptions, ValuesAttachedWithAnEqualsSign)
{
    CaptureOptions o;
    std::string error;
    // 2147483648 is one more than a 32-bit int holds, so the count has to be kept in a wider type
    // all the way through. --out=a=b.png splits at its first '=', which leaves a=b.png as the
    // path.
    ASSERT_TRUE(parse({"--frames=2147483648", "--size=64x48", "--keys=3:a", "--out=a=b.png"}, o, error)) << error;
    EXPECT_EQ(o.frames, 2147483648LL);
    EXPECT_EQ(o.output.width, 64);
    EXPECT_EQ(o.output.path, "a=b.png");
    ASSERT_EQ(o.keys.size(), 1u);
    // An empty value after '=' counts as a value. The complaint is therefore that '' is no number,
    // not that the option needs a value.
    EXPECT_FALSE(parse({"--frames=", "--out", "f.png"}, o, error));
    EXPECT_EQ(error, "--frames takes a positive whole number, not ''");
}

// The output's type comes from --out's extension, or from --format where
// the path has none (standard output, a name without one).
TEST(CaptureOptions, TheOutputTypeFollowsTheExtensionOrFormat)
{
    // codec left at Default means the row makes no claim about it, as for pictures and y4m, which
    // aren't encoded video.
    struct Case {
        std::vector<std::string> args;
        OutputKind kind;
        VideoCodec codec = VideoCodec::Default;  // what the video is coded as
    };
    // Shows how the choices combine. The extension is matched without regard to case, and '-' with
    // no --format means a picture. --every turns a picture into a folder of frames but leaves y4m
    // a stream. Without --codec the container decides: mp4 gives H.264, webm VP9, mkv AV1.
    const Case cases[] = {
        {{"--out", "a.png"}, OutputKind::Still},
        {{"--out", "-"}, OutputKind::Still},
        {{"--out", "d", "--every", "2"}, OutputKind::Frames},
        {{"--out", "A.MP4"}, OutputKind::Mp4, VideoCodec::H264},
        {{"--out", "v.webm"}, OutputKind::WebM, VideoCodec::Vp9},
        {{"--out", "-", "--format", "webm"}, OutputKind::WebM, VideoCodec::Vp9},
        {{"--out", "clip", "--format", "mp4"}, OutputKind::Mp4, VideoCodec::H264},
        {{"--out", "clip", "--format", "png"}, OutputKind::Still},
        {{"--out", "d", "--format", "png", "--every", "2"}, OutputKind::Frames},
        {{"--out", "v.webm", "--format", "webm"}, OutputKind::WebM, VideoCodec::Vp9},
        {{"--out", "v.mkv"}, OutputKind::Mkv, VideoCodec::Av1},
        {{"--out", "-", "--format", "mkv"}, OutputKind::Mkv, VideoCodec::Av1},
        {{"--out", "v.webm", "--codec", "av1"}, OutputKind::WebM, VideoCodec::Av1},
        {{"--out", "v.mp4", "--codec", "av1"}, OutputKind::Mp4, VideoCodec::Av1},
        {{"--out", "v.mp4", "--codec", "vp9"}, OutputKind::Mp4, VideoCodec::Vp9},
        {{"--out", "v.mkv", "--codec=h264"}, OutputKind::Mkv, VideoCodec::H264},
        {{"--out", "V.Y4M"}, OutputKind::Y4m},
        {{"--out", "-", "--format", "y4m"}, OutputKind::Y4m},
        {{"--out", "-", "--format", "y4m", "--every", "2"}, OutputKind::Y4m},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--frames", "4"});
        CaptureOptions o;
        std::string error;
        ASSERT_TRUE(parse(args, o, error)) << error;
        // Each row starts with --out, so args[1] is the path; keep that order in new rows or the
        // failure text will mislead.
        EXPECT_EQ(o.output.kind, c.kind) << c.args[1];
        if (c.codec != VideoCodec::Default) {
            EXPECT_EQ(codecOf(o.output), c.codec) << c.args[1];
        }
    }
}

// A rate is kept as the fraction it is, in lowest terms, never rounded.
TEST(CaptureOptions, RatesAreExactFractions)
{
    // The extension belongs to the case because how exact a rate must be depends on the container
    // that is to hold it.
    struct Case {
        std::string text, extension;
        int num, den;
    };
    // A decimal is read as digits over a power of ten and then reduced: .5 is 5/10, so 1/2, while
    // 29.97 is 2997/100 and is not taken for 30000/1001. The others sit near a limit. 1/256 is the
    // slowest such rate next to the refused 1/257. A WebM takes parts up to 1000000000. The last
    // row fits y4m but is refused for an MP4 among the bad inputs.
    const Case cases[] = {
        {"30000/1001", "mp4", 30000, 1001},
        {"29.97", "mp4", 2997, 100},
        {"60/2", "webm", 30, 1},
        {".5", "webm", 1, 2},
        {"0.0000009", "webm", 9, 10000000},
        {"1/256", "mp4", 1, 256},
        {"2147483647/2147484", "mp4", 2147483647, 2147484},
        {"1000000000/1000001", "webm", 1000000000, 1000001},
        {"2147483647/2147483646", "y4m", 2147483647, 2147483646},
    };
    for (const Case& c : cases) {
        CaptureOptions o;
        std::string error;
        ASSERT_TRUE(parse({"--frames", "9", "--fps", c.text, "--out", "v." + c.extension}, o, error)) << error;
        EXPECT_EQ(o.output.fps.num, c.num) << c.text;
        EXPECT_EQ(o.output.fps.den, c.den) << c.text;
    }
}

// The limits themselves are accepted.
TEST(CaptureOptions, TheLimitsAreValid)
{
    // The square sizes follow from (width + 128) x (height + 128) having to stay below 268435455.
    // For 16254 that is 16382 x 16382 = 268369924, which fits. The next even size, 16256, gives
    // 16384 x 16384 = 268435456 and is refused below. The long thin sizes stay far under that
    // product and test the limit on a single side instead.
    for (const std::vector<std::string>& args : {
             std::vector<std::string>{"--frames", "9", "--crf", "63", "--out", "v.webm"},
             std::vector<std::string>{"--frames", "9", "--crf", "51", "--out", "v.mp4"},
             std::vector<std::string>{"--frames", "9", "--fps", "1000", "--out", "v.mp4"},
             std::vector<std::string>{"--frames", "9", "--size", "1048576x2", "--out", "f.png"},
             std::vector<std::string>{"--frames", "9", "--size", "16254x16254", "--out", "v.webm"},
             std::vector<std::string>{"--frames", "9", "--size", "16384x16", "--out", "v.mp4"},
             std::vector<std::string>{"--frames", "9", "--size", "16x65534", "--out", "v.webm"},
             std::vector<std::string>{"--frames", "9", "--size", "16254x16254", "--out", "v.y4m"},
             std::vector<std::string>{"--frames", "9", "--size", "2x131070", "--out", "v.y4m"},
         }) {
        CaptureOptions o;
        std::string error;
        // EXPECT, not ASSERT, so one refused row doesn't hide the rows after it.
        EXPECT_TRUE(parse(args, o, error)) << error;
    }
}

// every is 0 when --every is not given. The command line can't produce that value, since --every 0
// is refused, so 0 is free to mean "not given". from starts at 1 because frames are counted from
// 1.
TEST(CaptureOptions, Defaults)
{
    CaptureOptions o;
    std::string error;
    ASSERT_TRUE(parse({"--out", "f.png", "--frames", "1"}, o, error)) << error;
    EXPECT_EQ(o.output.width, 600);
    EXPECT_EQ(o.output.height, 600);
    EXPECT_EQ(o.every, 0);
    EXPECT_EQ(o.from, 1);
    EXPECT_TRUE(o.keys.empty());
    EXPECT_TRUE(o.drops.empty());
}

// A piece of a flight takes its first frame, and the whole flight's keys
// and drops without complaint: those from its last frame on are the later
// pieces' and are left to them; those before, before its first frame too,
// are its own.
TEST(CaptureOptions, APieceTakesTheWholeFlight)
{
    CaptureOptions o;
    std::string error;
    // The piece ends at frame 60, so 59:d is the last key it keeps, while 60:w, 90:w and the drops
    // at 60 and 75 are left out silently. Without --from the same entries would be errors, as 9:w
    // is with --frames 9.
    ASSERT_TRUE(parse({"--from", "31", "--frames", "60", "--keys", "10:a,59:d,60:w,90:w", "--drops",
                       "20:3x3,60:4x4,75:3x3", "--out", "v.mkv"},
                      o, error))
        << error;
    EXPECT_EQ(o.from, 31);
    // Asserted before the indexing below, which would read past the end if too much had been
    // dropped.
    ASSERT_EQ(o.keys.size(), 2u);
    EXPECT_EQ(o.keys[0].frame, 10);
    EXPECT_EQ(o.keys[1].frame, 59);
    ASSERT_EQ(o.drops.size(), 1u);
    EXPECT_EQ(o.drops[0].frame, 20);
}

// --help has to succeed without --frames and --out, so the check for required options must not
// run, or must not count, once help is asked for.
TEST(CaptureOptions, HelpNeedsNothingElse)
{
    CaptureOptions o;
    std::string error;
    ASSERT_TRUE(parse({"--help"}, o, error));
    EXPECT_TRUE(o.help);
    // In a user's words: steps and frames, not the window's idle calls.
    const std::string usage = CaptureUsage;
    // Matches the whole line with its spacing and line break, so realigning the usage text means
    // updating this string.
    EXPECT_NE(usage.find("--frames N    render up to frame N, the water after its N-th step (N >= 1)\n"),
              std::string::npos);
    EXPECT_EQ(usage.find("idle"), std::string::npos);
}

// No arguments at all is a first try: it fails, with the usage to show.
TEST(CaptureOptions, NoArgumentsAsksForTheUsage)
{
    CaptureOptions o;
    std::string error;
    // The one failure here that also sets help. A caller has to look at both: false says the run
    // can't go on, and help says to show the usage along with the error.
    EXPECT_FALSE(parse({}, o, error));
    EXPECT_TRUE(o.help);
    EXPECT_EQ(error, "no options given");
}

// help stays false, so a caller can tell which of the two texts was asked for.
TEST(CaptureOptions, VersionNeedsNothingElse)
{
    CaptureOptions o;
    std::string error;
    ASSERT_TRUE(parse({"--version"}, o, error)) << error;
    EXPECT_TRUE(o.version);
    EXPECT_FALSE(o.help);
}

// Each row has one fault and must fail with a message that names it. Where two complaints could
// apply, the row also fixes which one wins. In 12%0034 the NUL is reported, where reading the
// value as a C string would stop at 12 and accept it. In 10:a%00%5Cq the NUL comes before both the
// unknown escape and the frame past the end.
TEST(CaptureOptions, BadInputNamesTheProblem)
{
    // message is a part the error must contain, not the whole of it, so a row can quote just the
    // words that matter to it.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Many rows lie one step past a limit. 9223372036854775808 is one more than a signed 64-bit
    // number holds. From 15 to 20 there is no multiple of 7, as 14 and 21 both fall outside. At
    // 1/257 a frame lasts 257 s, which is 257 x 16384 = 4210688 ticks. 16386x16 is well within the
    // product limit, so the limit on a side is what refuses it. In 3:\,, the first comma is a key
    // and the second ends the script.
    const Case cases[] = {
        {{"--frames", "1", "--out", "f", "--fast"}, "unknown option '--fast'"},
        {{"--frames", "1", "--out"}, "--out needs a value"},
        {{"--out", "f"}, "--frames is required"},
        {{"--frames", "1"}, "--out is required"},
        {{"--frames", "0", "--out", "f"}, "--frames takes a positive whole number, not '0'"},
        {{"--frames", "-3", "--out", "f"}, "not '-3'"},
        {{"--frames", "2.5", "--out", "f"}, "not '2.5'"},
        {{"--frames", "99999999999999999999", "--out", "f"},
         "--frames 99999999999999999999 is too large (at most 9223372036854775807)"},
        {{"--frames", "9", "--every", "9223372036854775808", "--out", "d"}, "--every 9223372036854775808 is too large"},
        {{"--frames", "00", "--out", "f"}, "--frames takes a positive whole number, not '00'"},
        {{"--link", "#frames=99999999999999999999", "--out", "f"}, "--link: frames 99999999999999999999 is too large"},
        {{"--frames", "1", "--every", "0", "--out", "f"}, "--every takes a positive whole number"},
        {{"--frames", "1", "--size", "0x600", "--out", "f"}, "--size takes"},
        {{"--frames", "1", "--size", "600", "--out", "f"}, "--size takes"},
        {{"--frames", "1", "--size", "-1x5", "--out", "f"}, "--size takes"},
        {{"--frames", "1", "--size", "6x", "--out", "f"}, "--size takes"},
        {{"--frames", "9", "--keys", "3w", "--out", "f"}, "missing ':'"},
        {{"--frames", "9", "--keys", "x:w", "--out", "f"}, "bad frame number 'x'"},
        {{"--frames", "9", "--keys", "3:", "--out", "f"}, "no keys after '3:'"},
        {{"--frames", "9", "--keys", "3:w,", "--out", "f"}, "key script ends in a comma"},
        {{"--frames", "9", "--keys", "3:w,,4:a", "--out", "f"}, "entry 2 of key script is empty"},
        {{"--frames", "9", "--keys", ",3:w", "--out", "f"}, "entry 1 of key script is empty"},
        {{"--frames", "9", "--keys", "", "--out", "f"}, "key script has no keys"},
        {{"--frames", "9", "--keys", "3:\\,,", "--out", "f"}, "key script ends in a comma"},
        {{"--frames", "9", "--keys", "3:\\q", "--out", "f"}, "unknown escape"},
        {{"--frames", "9", "--keys", "3:w\\", "--out", "f"}, "lone backslash"},
        {{"--frames", "9", "--keys", "9:w", "--out", "f"},
         "key script presses keys at frame 9, the last: the capture ends there, before they move anything (end them "
         "with \\e to stop there)"},
        {{"--frames", "9", "--keys", "9:\\ew", "--out", "f"}, "at frame 9, the last: the capture ends there"},
        {{"--frames", "9", "--keys", "10:\\e", "--out", "f"}, "after frame 10, but the capture ends at frame 9"},
        {{"--frames", "9", "--drops", "3:0x4", "--out", "f"}, "drop at 0x4 in drop script is on the rim"},
        {{"--frames", "9", "--drops", "8:4x4,9:4x4", "--out", "f"},
         "drop script drops at frame 9, the last: the capture ends there, before the drop falls"},
        {{"--frames", "9", "--drops", "12:4x4", "--out", "f"},
         "drop script drops after frame 12, but the capture ends at frame 9"},
        {{"--frames", "9", "--drops", "1:4x4", "--drops=2:4x4", "--out", "f"}, "--drops is given more than once"},
        {{"--frames", "9", "--out", "f", "--drops"}, "--drops needs a value"},
        {{"--frames", "9", "--look", "Pool", "--out", "f"}, "--look takes plain or pool, not 'Pool'"},
        {{"--link", "#frames=9&look=sea", "--out", "f"}, "--link: look takes plain or pool, not 'sea'"},
        {{"--link", "#frames=9&look=pool", "--look", "plain", "--out", "f"},
         "--link gives look= and --look is given too: give one of them"},
        {{"--frames", "9", "--look", "", "--out", "f"}, "--look takes plain or pool, not ''"},
        {{"--frames", "9", "--look", "pool", "--look=plain", "--out", "f"}, "--look is given more than once"},
        {{"--frames", "9", "--out", "f", "--out", "g"}, "--out is given more than once"},
        {{"--frames", "9", "--keys", "1:a", "--keys=2:b", "--out", "f"}, "--keys is given more than once"},
        {{"--link", "#frames=9", "--link=#frames=9", "--out", "f"}, "--link is given more than once"},
        {{"--link", "#frames=9", "--frames", "9", "--out", "f"},
         "--link gives frames= and --frames is given too: give one of them"},
        {{"--keys", "1:a", "--link", "#frames=9&keys=1:a", "--out", "f"},
         "--link gives keys= and --keys is given too: give one of them"},
        {{"--frames", "9", "--link", "#size=8x8", "--size=8x8", "--out", "f"}, "--link gives size= and --size"},
        {{"--frames", "9", "--link", "#drops=1:5x5", "--drops=1:5x5", "--out", "f"}, "--link gives drops= and --drops"},
        {{"--link", "#frames=9&frames=9", "--out", "f"}, "--link: frames is given more than once"},
        {{"--link", "?frames=5#frames=5", "--out", "f"}, "--link: frames is given more than once"},
        {{"--link", "#frames=12%0034", "--out", "f"}, "--link: frames holds a NUL character (%00), which no value may"},
        {{"--link", "#frames=9&keys=10:a%00%5Cq", "--out", "f"}, "--link: keys holds a NUL character (%00)"},
        {{"--link", "#frames=ten", "--out", "f"}, "--link: frames takes a positive whole number, not 'ten'"},
        {{"--link", "#frames=9&size=9", "--out", "f"}, "--link: size takes WIDTHxHEIGHT in positive whole pixels"},
        {{"--link", "#frames=9&keys=33%3Ax%2C34", "--out", "f"}, "--link: missing ':' in key script entry '34'"},
        {{"--link", "#frames=9&keys=9:w", "--out", "f"},
         "key script presses keys at frame 9, the last: the capture ends there"},
        {{"--link", "#frames=9&drops=0:0x0", "--out", "f"}, "--link: drop at 0x0 in drop script is on the rim"},
        {{"--link", "#keys=1:w", "--out", "f"}, "--frames is required"},
        {{"--frames", "9", "--out", "f", "--link"}, "--link needs a value"},
        {{"--frames", "9", "--every", "1", "--out", "shot.png"}, "'shot.png' is named as a picture (try --out shot)"},
        {{"--frames", "9", "--every", "1", "--out", "d/Shot.PNG"}, "(try --out d/Shot)"},
        {{"--frames", "9", "--every", "1", "--format", "png", "--out", "shot.png"}, "(try --out shot)"},
        {{"--frames=9", "--outfile=x"}, "unknown option '--outfile=x'"},
        // A mistyped option is named with the one most likely meant.
        {{"--frame", "600", "--out", "f.png"}, "unknown option '--frame': did you mean --frames?"},
        {{"--frames", "9", "-out=f.png"}, "unknown option '-out=f.png': did you mean --out?"},
        {{"--frames", "9", "--Sizes", "8x8", "--out", "f.png"}, "unknown option '--Sizes': did you mean --size?"},
        {{"--frames", "9", "--sttas", "--out", "f.png"}, "unknown option '--sttas': did you mean --stats?"},
        // A link that gives none of the four says so, even with the options
        // it would have given.
        {{"--link", "not a link at all", "--out", "f.png"}, "--link: the link holds no frames, keys, drops or size"},
        {{"--link", "http://127.0.0.1:8000/", "--out", "f.png"},
         "--link: the link holds no frames, keys, drops or size"},
        {{"--frames", "9", "--link", "http://127.0.0.1:8000/#", "--out", "f.png"},
         "--link: the link holds no frames, keys, drops or size"},
        {{"--frames", "9", "--crf", "64", "--out", "v.webm"}, "0 to 63, not 64"},
        {{"--frames", "9", "--fps", "1000.5", "--out", "v.webm"}, "--fps takes a positive number"},
        {{"--frames", "9", "--fps", "2001/2", "--out", "v.webm"}, "--fps takes a positive number"},
        {{"--frames", "9", "--fps", "0/5", "--out", "v.webm"}, "--fps takes a positive number"},
        {{"--frames", "9", "--fps", "0.0", "--out", "v.webm"}, "--fps takes a positive number"},
        {{"--frames", "9", "--fps", "3/0", "--out", "v.webm"}, "--fps takes a positive number"},
        {{"--frames", "9", "--fps", "1.5/2", "--out", "v.webm"}, "--fps takes a positive number"},
        {{"--frames", "9", "--fps", "1e3", "--out", "v.webm"}, "--fps takes a positive number"},
        {{"--frames", "9", "--fps", "1..2", "--out", "v.webm"}, "--fps takes a positive number"},
        {{"--frames", "9", "--fps", "/30", "--out", "v.webm"}, "--fps takes a positive number"},
        {{"--frames", "9", "--fps", "0.0000000000000000001", "--out", "v.webm"}, "--fps takes a positive number"},
        {{"--frames", "9", "--size", "16384x16384", "--out", "v.mp4"},
         "--size 16384x16384 is too large for FFmpeg's video encoders, which need (width + 128) x (height + 128) below "
         "268435455"},
        {{"--frames", "9", "--size", "16256x16256", "--out", "v.webm"}, "too large for FFmpeg's video encoders"},
        {{"--frames", "9", "--size", "16386x16", "--out", "v.mp4"},
         "--size 16386x16 is too large for H.264: libx264 takes up to 16384 pixels a side"},
        {{"--frames", "9", "--size", "16386x16", "--codec", "h264", "--out", "v.mkv"}, "too large for H.264"},
        {{"--frames", "9", "--size", "16x65536", "--out", "v.webm"},
         "--size 16x65536 is too large for VP9, which takes up to 65534 pixels a side"},
        // AV1 at SVT-AV1's limits and one past them.
        {{"--frames", "9", "--size", "62x64", "--out", "v.mkv"},
         "--size 62x64 does not fit AV1: SVT-AV1 takes 64 to 16384 pixels wide and 64 to 8704 high"},
        {{"--frames", "9", "--size", "64x62", "--codec", "av1", "--out", "v.webm"}, "--size 64x62 does not fit AV1"},
        {{"--frames", "9", "--size", "16386x64", "--codec", "av1", "--out", "v.mp4"}, "does not fit AV1"},
        {{"--frames", "9", "--size", "64x8706", "--out", "v.mkv"}, "--size 64x8706 does not fit AV1"},
        {{"--frames", "9", "--codec", "h264", "--out", "v.webm"},
         "--codec h264 cannot go into a WebM, which holds vp9 or av1 (an MP4 or a Matroska file holds h264)"},
        {{"--frames", "9", "--codec", "av1", "--out", "v.y4m"},
         "--codec applies only to an encoded video (--out NAME.mp4, NAME.webm or NAME.mkv): a YUV4MPEG2 stream"},
        {{"--frames", "9", "--codec", "av1", "--out", "f.png"}, "--codec applies only to a video"},
        {{"--frames", "9", "--codec", "hevc", "--out", "v.mp4"}, "--codec takes h264, vp9 or av1, not 'hevc'"},
        {{"--frames", "9", "--codec", "av1", "--crf", "64", "--out", "v.mp4"}, "--crf for AV1 is 1 to 63, not 64"},
        {{"--frames", "9", "--crf", "0", "--out", "v.mkv"}, "--crf for AV1 is 1 to 63, not 0"},
        {{"--frames", "9", "--codec", "h264", "--crf", "52", "--out", "v.mkv"}, "--crf for H.264 is 0 to 51, not 52"},
        {{"--frames", "9", "--from", "10", "--out", "v.mp4"},
         "--from 10 is after --frames 9: no frame would be written"},
        {{"--frames", "9", "--from", "0", "--out", "v.mp4"}, "--from takes a positive whole number"},
        {{"--frames", "9", "--from", "2", "--out", "f.png"}, "--from applies to a video or a folder of frames"},
        {{"--frames", "20", "--from", "15", "--every", "7", "--out", "d"},
         "--every 7 takes no frame from --from 15 to --frames 20: no frame would be written"},
        {{"--frames", "9", "--keys", "12:w", "--out", "v.mp4"}, "key script presses keys after frame 12"},
        {{"--frames", "9", "--format", "gif", "--out", "-"}, "--format takes png, mp4, webm, mkv or y4m, not 'gif'"},
        {{"--frames", "9", "--crf", "20", "--out", "v.y4m"},
         "--crf applies only to an encoded video (--out NAME.mp4, NAME.webm or NAME.mkv): a YUV4MPEG2 stream holds"},
        {{"--frames", "9", "--size", "16256x16256", "--out", "v.y4m"}, "too large for FFmpeg's video encoders"},
        {{"--frames", "9", "--size", "65x64", "--format", "y4m", "--out", "-"}, "a video needs an even width"},
        {{"--frames", "9", "--out", "water"},
         "--out water names no type: add .png, .mp4, .webm, .mkv or .y4m, or give --format png, mp4, webm, mkv or "
         "y4m; for a folder of frames, add --every K"},
        {{"--frames", "9", "--out", "d.v/water"}, "--out d.v/water names no type"},
        {{"--frames", "9", "--out", ".water"}, "--out .water names no type"},
        {{"--frames", "9", "--stats", "--out", "-", "--stats"}, "--stats is given more than once"},
        {{"--frames", "9", "--stats=yes", "--out", "-"}, "unknown option '--stats=yes': --stats takes no value"},
        {{"--frames", "9", "--format", "webm", "--out", "v.mp4"}, "--format webm and --out v.mp4 name different types"},
        {{"--frames", "9", "--fps", "1/257", "--out", "v.mp4"},
         "--fps 1/257 cannot be timed exactly in an MP4: a frame would last 4210688 ticks of its 1/16384 s clock"},
        {{"--frames", "9", "--fps", "0.00001", "--out", "v.mp4"}, "cannot be timed exactly in an MP4"},
        {{"--frames", "9", "--fps", "2147483647/2147483646", "--out", "v.mp4"}, "cannot be timed exactly in an MP4"},
        {{"--frames", "9", "--fps", "1000000001/1000001", "--out", "v.webm"},
         "--fps 1000000001/1000001 is 1000000001/1000001 in lowest terms, and a WebM's rate needs both parts at most "
         "1000000000"},
    };
    for (const Case& c : cases) {
        // Fresh options and an empty error for each row, so a message left by the row before can't
        // satisfy this one.
        CaptureOptions o;
        std::string error;
        EXPECT_FALSE(parse(c.args, o, error)) << c.message;
        // npos means the text was not found. The full error is printed then, since a row can fail
        // for a different reason than the one it is meant to show.
        EXPECT_NE(error.find(c.message), std::string::npos) << "got: " << error;
    }
}

}  // namespace
