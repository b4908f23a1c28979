// End-to-end tests: the real tidewell program in a window on a private X
// server, driven as a user drives it (keys typed through XTEST by xdotool)
// and judged by screenshots.
// GoogleTest before Xlib, whose macros (None, Bool) break its headers.
// clang-format off
#include <gtest/gtest.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "png_file.h"
#include "process.h"
#include "support.h"

namespace {

const std::string Program = TIDEWELL_PROGRAM;
const std::string WindowShot = TIDEWELL_WINDOW_SHOT;

struct Shot : Picture {
    const unsigned char* at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
    bool isSky(int x, int y) const
    {
        const unsigned char* p = at(x, y);
        return p[0] + p[1] + p[2] < 30;
    }
    // The first row from the top where the water begins in column x.
    int waterTop(int x) const
    {
        for (int y = 0; y < height; ++y) {
            if (!isSky(x, y)) {
                return y;
            }
        }
        return height;
    }
    // Median of waterTop over columns x0 <= x < x1, robust against a crest
    // poking above the far edge here and there.
    int horizon(int x0, int x1) const
    {
        std::vector<int> rows;
        for (int x = x0; x < x1; x += 5) {
            rows.push_back(waterTop(x));
        }
        const auto middle = rows.begin() + static_cast<std::ptrdiff_t>(rows.size() / 2);
        std::nth_element(rows.begin(), middle, rows.end());
        return *middle;
    }
    int horizon() const { return horizon(width / 3, 2 * width / 3); }
    // Positive when the far edge stands higher at the left than at the right.
    int slope() const { return horizon(width - 80, width - 30) - horizon(30, 80); }
};

std::string trim(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) {
        s.pop_back();
    }
    return s;
}

class Tidewell : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = std::make_unique<PrivateXServer>(); }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override
    {
        ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start";
        pid_ = startProcess({Program});
        const ProcessResult found =
            runProcess({"/usr/bin/xdotool", "search", "--sync", "--onlyvisible", "--name", "^Tidewell$"}, 20.0);
        ASSERT_EQ(found.exitStatus, 0) << found.output;
        window_ = trim(found.output.substr(0, found.output.find('\n')));
        ASSERT_FALSE(window_.empty());
        // No window manager runs, so focus the window for the keys.
        ASSERT_EQ(runProcess({"/usr/bin/xdotool", "windowfocus", "--sync", window_}).exitStatus, 0);
    }

    void TearDown() override
    {
        stopProcess(pid_, 5.0);
        pid_ = -1;
    }

    Shot shot()
    {
        TempDir dir;
        const std::string path = dir.path() + "/shot.png";
        const ProcessResult r = runProcess({WindowShot, window_, path});
        EXPECT_EQ(r.exitStatus, 0) << r.output;
        Shot s;
        static_cast<Picture&>(s) = loadPicture(path);
        return s;
    }

    // A screenshot once the program has drawn: water along the bottom.
    Shot settledShot()
    {
        Shot s;
        EXPECT_TRUE(eventually(
            [](const Shot& shown) {
                const int y = shown.height - 20;
                return shown.width > 0 && !shown.isSky(10, y) && !shown.isSky(shown.width / 2, y) &&
                       !shown.isSky(shown.width - 10, y);
            },
            s))
            << "no water drawn";
        return s;
    }

    void type(const std::string& keys)
    {
        for (const char k : keys) {
            const std::string name(1, k);
            ASSERT_EQ(runProcess({"/usr/bin/xdotool", "key", "--clearmodifiers", name}).exitStatus, 0) << name;
        }
    }

    // Screenshots until the condition holds, for at most 10 s.
    bool eventually(const std::function<bool(const Shot&)>& condition, Shot& last)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        do {
            last = shot();
            if (condition(last)) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    static std::unique_ptr<PrivateXServer> server_;
    int pid_ = -1;
    std::string window_;
};

std::unique_ptr<PrivateXServer> Tidewell::server_;

TEST_F(Tidewell, WindowIsTitledAnd600By600)
{
    const ProcessResult info = runProcess({"/usr/bin/xwininfo", "-id", window_});
    ASSERT_EQ(info.exitStatus, 0) << info.output;
    EXPECT_NE(info.output.find("\"Tidewell\""), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Width: 600\n"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Height: 600\n"), std::string::npos) << info.output;
}

TEST_F(Tidewell, ShowsBlackSkyAboveBlueWaterThatMoves)
{
    const Shot first = settledShot();
    for (const int x : {10, 300, 590}) {
        EXPECT_TRUE(first.isSky(x, 20)) << x;
        const unsigned char* water = first.at(x, 580);
        EXPECT_GT(water[2], water[0] + 40) << x;
        EXPECT_GT(water[2], water[1]) << x;
    }
    // From the start viewpoint the far edge lies a little above the middle.
    EXPECT_NEAR(first.horizon(), 246, 8);
    Shot later;
    EXPECT_TRUE(eventually([&](const Shot& s) { return s.rgb != first.rgb; }, later)) << "the water does not move";
}

// Each row: keys typed from the start viewpoint and what the picture must
// show afterwards, against the picture before.
TEST_F(Tidewell, KeysMoveTheViewAsDocumented)
{
    struct Case {
        std::string keys;
        std::string what;
        std::function<bool(const Shot& before, const Shot& after)> holds;
    };
    const auto horizonMoves = [](int atLeast, int atMost) {
        return [=](const Shot& b, const Shot& a) {
            const int d = a.horizon() - b.horizon();
            return d >= atLeast && d <= atMost;
        };
    };
    const Case cases[] = {
        {"x", "tilting up lowers the far edge", horizonMoves(50, 100)},
        {"y", "tilting down raises the far edge", horizonMoves(-100, -50)},
        {"rrr", "rising lowers the far edge", horizonMoves(50, 120)},
        {"fff", "sinking raises the far edge", horizonMoves(-120, -50)},
        {"wwwww", "flying forward raises the far edge a little", horizonMoves(-25, -5)},
        {"sssss", "flying back lowers the far edge a little", horizonMoves(4, 25)},
        {"a", "turning left brings the far edge nearer on the left",
         [](const Shot& b, const Shot& a) { return a.slope() - b.slope() >= 4; }},
        {"d", "turning right brings the far edge nearer on the right",
         [](const Shot& b, const Shot& a) { return a.slope() - b.slope() <= -4; }},
        {"ccc", "stepping left shows the far left corner",
         [](const Shot& b, const Shot& a) {
             const int y = b.horizon() + 12;
             return !b.isSky(3, y) && a.isSky(3, y) && !a.isSky(a.width - 4, y);
         }},
        {"vvv", "stepping right shows the far right corner",
         [](const Shot& b, const Shot& a) {
             const int y = b.horizon() + 12;
             return !b.isSky(b.width - 4, y) && a.isSky(a.width - 4, y) && !a.isSky(3, y);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys + ": " + c.what);
        TearDown();
        SetUp();
        const Shot before = settledShot();
        type(c.keys);
        Shot after;
        EXPECT_TRUE(eventually([&](const Shot& s) { return c.holds(before, s); }, after))
            << "horizon " << before.horizon() << " -> " << after.horizon() << ", slope " << before.slope() << " -> "
            << after.slope();
    }
}

// Upper-case letters that would add up to a large move were they taken for
// lower case, then one lower-case key in the other direction: once its move
// shows, every key before it has been handled, and the view must be where
// that key alone takes it. Were the upper-case letters taken for lower case,
// no picture on the way would show that.
TEST_F(Tidewell, UpperCaseLettersChangeNothing)
{
    struct Case {
        std::string upper;
        char lower;
        int atLeast, atMost;  // the lower-case key's move of the far edge
    };
    const Case cases[] = {
        {"XRAWC", 'y', -100, -50},
        {"YFDSV", 'x', 50, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.upper + " then " + c.lower);
        TearDown();
        SetUp();
        const Shot before = settledShot();
        type(c.upper + c.lower);
        Shot after;
        EXPECT_TRUE(eventually(
            [&](const Shot& s) {
                const int d = s.horizon() - before.horizon();
                return d >= c.atLeast && d <= c.atMost && std::abs(s.slope() - before.slope()) <= 3;
            },
            after))
            << "horizon " << before.horizon() << " -> " << after.horizon() << ", slope " << before.slope() << " -> "
            << after.slope();
    }
}

TEST_F(Tidewell, AWiderWindowWidensTheViewWithoutStretching)
{
    const Shot before = settledShot();
    ASSERT_EQ(runProcess({"/usr/bin/xdotool", "windowsize", "--sync", window_, "1200", "600"}).exitStatus, 0);
    // Same height, same vertical field of view: the far edge stays put, and
    // the extra width shows the far corners that lay outside the view.
    const int y = before.horizon() + 12;
    EXPECT_FALSE(before.isSky(3, y));
    Shot after;
    EXPECT_TRUE(eventually(
        [&](const Shot& s) {
            return s.width == 1200 && s.height == 600 && std::abs(s.horizon() - before.horizon()) <= 3 &&
                   s.isSky(3, y) && s.isSky(s.width - 4, y);
        },
        after))
        << after.width << " x " << after.height << ", horizon " << before.horizon() << " -> " << after.horizon();
}

TEST_F(Tidewell, EscEndsTheProgramWithStatusZero)
{
    settledShot();
    ASSERT_EQ(runProcess({"/usr/bin/xdotool", "key", "Escape"}).exitStatus, 0);
    EXPECT_EQ(waitProcess(pid_, 5.0), 0);
    pid_ = -1;
}

TEST_F(Tidewell, ClosingTheWindowEndsTheProgramWithStatusZero)
{
    settledShot();
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = std::stoul(window_);
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
    EXPECT_EQ(waitProcess(pid_, 5.0), 0);
    pid_ = -1;
}

}  // namespace
