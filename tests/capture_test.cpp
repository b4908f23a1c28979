// Runs the real tidewell-capture binary, with no display.
#include <GL/gl.h>
#include <GL/glext.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "atomic_file.h"
#include "frame/frame_loop.h"
#include "frame/key_script.h"
#include "frame_output.h"
#include "headless_gl.h"
#include "png_output.h"
#include "process.h"
#include "read_back.h"
#include "render.h"
#include "support.h"
#include "water/surface.h"

namespace {

const std::string Capture = TIDEWELL_CAPTURE;

ProcessResult capture(std::vector<std::string> args) { return runCapture(std::move(args)); }
Picture load(const std::string& path) { return loadPicture(path); }

// A file's bytes; empty when it cannot be read.
std::string bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(Capture, WritesTheLastFrame)
{
    // Frame 300 at 240 x 180, checked by eye and against the same frame drawn
    // in the real window (the window tests hold the two together). Frames 299
    // and 301 differ from it in about a fifth of the pixels; another Mesa may
    // round a few pixels along depth edges differently.
    const Picture reference = load(TIDEWELL_TEST_DATA "/frame-300-240x180.png");
    TempDir dir;
    const ProcessResult r = capture({"--frames", "300", "--size", "240x180", "--out", dir.path() + "/f.png"});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"f.png"});
    const Picture image = load(dir.path() + "/f.png");
    ASSERT_EQ(image.width, 240);
    ASSERT_EQ(image.height, 180);
    EXPECT_LE(pixelsOff(reference, image), 240 * 180 / 1000);
}

// The tool draws only the frames it writes and steps the others, their
// keys handled and drops fallen as they come: the still of frame N and
// file N of a folder, every frame or every third, hold the same bytes.
TEST(Capture, EachFrameFileIsTheStillOfThatFrame)
{
    TempDir dir;
    const std::string keys = "0:xw,1:aa", drops = "0:75x75,1:70x90";
    for (const std::string every : {"1", "3"}) {
        ASSERT_EQ(capture({"--frames", "6", "--size", "64x48", "--every", every, "--keys", keys, "--drops", drops,
                           "--out", dir.path() + "/d" + every})
                      .exitStatus,
                  0);
    }
    for (const long frame : {2, 3, 6}) {
        const std::string still = dir.path() + "/" + std::to_string(frame) + ".png";
        ASSERT_EQ(capture({"--frames", std::to_string(frame), "--size", "64x48", "--keys", keys, "--drops", drops,
                           "--out", still})
                      .exitStatus,
                  0);
        const std::string name = "/frame-00000" + std::to_string(frame) + ".png";
        EXPECT_FALSE(bytes(still).empty());
        EXPECT_EQ(bytes(still), bytes(dir.path() + "/d1" + name)) << "frame " << frame << ", every frame";
        if (frame % 3 == 0) {
            EXPECT_EQ(bytes(still), bytes(dir.path() + "/d3" + name)) << "frame " << frame << ", every third";
        }
    }
    // The drops are in those pictures: without them frame 6 is another.
    const std::string dry = dir.path() + "/dry.png";
    ASSERT_EQ(capture({"--frames", "6", "--size", "64x48", "--keys", keys, "--out", dry}).exitStatus, 0);
    EXPECT_NE(bytes(dry), bytes(dir.path() + "/6.png"));
}

// A page's link, in either form, renders its flight as its frames=, size=,
// keys= and drops= given as options do, to the byte; what it ignores and
// an upper-case key are warned of, on one line each, and do not stop it.
TEST(Capture, ALinkRendersItsFlightAsItsOptionsDo)
{
    TempDir dir;
    const std::vector<std::string> flight = {"--frames",           "40",      "--size",  "96x64", "--keys",
                                             "0:ww,20:a\\,W,30:x", "--drops", "10:75x75"};
    const std::string links[] = {
        "http://127.0.0.1:8000/#frames=40&size=96x64&keys=0:ww,20:a%5C,W,30:x&drops=10:75x75",
        "http://127.0.0.1:8000/?utm_source=chat&frames=40&size=96x64&keys=0%3Aww%2C20%3Aa%5C%2CW%2C30%3Ax&drops=10%"
        "3A75x75",
    };
    for (const std::string extension : {".png", ".mp4"}) {
        std::vector<std::string> args = flight;
        args.insert(args.end(), {"--out", dir.path() + "/options" + extension});
        ASSERT_EQ(capture(args).exitStatus, 0);
        const std::string expected = bytes(dir.path() + "/options" + extension);
        ASSERT_FALSE(expected.empty());
        for (std::size_t form = 0; form < std::size(links); ++form) {
            const std::string out = dir.path() + "/link" + std::to_string(form) + extension;
            const ProcessResult r = capture({"--link", links[form], "--out", out});
            ASSERT_EQ(r.exitStatus, 0) << r.output;
            EXPECT_TRUE(bytes(out) == expected) << links[form] << " to " << extension;
            std::string warnings =
                "tidewell-capture: warning: --link's keys= presses W after frame 20, which does "
                "nothing: only lower-case letters act (w, not W)\n";
            if (form == 1) {
                warnings.insert(0, "tidewell-capture: warning: --link: ignored utm_source=chat\n");
            }
            EXPECT_EQ(r.output, warnings);
        }
    }
}

TEST(Capture, SizeSetsTheFramebuffer)
{
    TempDir dir;
    const ProcessResult r = capture({"--frames", "1", "--size", "320x200", "--out", dir.path() + "/f.png"});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    const Picture image = load(dir.path() + "/f.png");
    EXPECT_EQ(image.width, 320);
    EXPECT_EQ(image.height, 200);
}

TEST(Capture, EveryWritesNumberedFrames)
{
    TempDir dir;
    ProcessResult r = capture({"--frames", "7", "--every", "3", "--out", dir.path() + "/frames"});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    const std::vector<std::string> expected = {"frame-000003.png", "frame-000006.png"};
    EXPECT_EQ(directoryEntries(dir.path() + "/frames"), expected);
    // At the limit: one frame, the last.
    r = capture({"--frames", "5", "--every", "5", "--out", dir.path() + "/one"});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_EQ(directoryEntries(dir.path() + "/one"), std::vector<std::string>{"frame-000005.png"});
}

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A YUV4MPEG2 stream's frames: all but its header line.
std::string y4mFrames(const std::string& path)
{
    const std::string bytes = fileBytes(path);
    const std::size_t end = bytes.find('\n');
    return end == std::string::npos ? std::string() : bytes.substr(end + 1);
}

// A flight in pieces, each from its own first frame (--from) with the
// whole flight's keys and drops, joins into the same frames as one run:
// the frame files byte for byte, the stream's frames byte for byte. Keys
// and a drop fall at the pieces' edges, and pieces start past the keys'
// frames, so that a piece stepped one frame too few or too many, or a key
// or drop lost while stepping, shows.
TEST(Capture, PiecesFromTheirFirstFramesJoinIntoOneRun)
{
    TempDir dir;
    const std::vector<std::string> flight = {
        "--size", "96x64", "--keys", "0:xx,29:aaaa,30:www,70:d", "--drops", "30:75x75,55:20x30"};
    const auto run = [&](std::vector<std::string> args) {
        args.insert(args.end(), flight.begin(), flight.end());
        const ProcessResult r = capture(args);
        EXPECT_EQ(r.exitStatus, 0) << r.output;
    };
    struct Piece {
        std::string from, frames;
    };
    const std::vector<Piece> pieces = {{"1", "30"}, {"31", "31"}, {"32", "80"}};
    // Frame files: every frame, and every 7th, whose pieces hold 7, 28; none;
    // 35 ... 77.
    for (const std::string every : {"1", "7"}) {
        const std::string whole = dir.path() + "/whole-" + every;
        run({"--frames", "80", "--every", every, "--out", whole});
        std::vector<std::string> joined;
        for (const Piece& piece : pieces) {
            const std::string folder = dir.path() + "/piece-" + every + "-" + piece.from;
            if (every == "7" && piece.from == "31") {
                const ProcessResult r =
                    capture({"--from", piece.from, "--frames", piece.frames, "--every", every, "--out", folder});
                EXPECT_EQ(r.exitStatus, 2) << "no 7th frame from 31 to 31: " << r.output;
                continue;
            }
            run({"--from", piece.from, "--frames", piece.frames, "--every", every, "--out", folder});
            for (const std::string& name : directoryEntries(folder)) {
                joined.push_back(name);
                const std::string file = "/" + name;
                EXPECT_EQ(fileBytes(folder + file), fileBytes(whole + file)) << name;
            }
        }
        EXPECT_EQ(joined, directoryEntries(whole)) << "every " << every;
    }
    // A YUV4MPEG2 stream.
    run({"--frames", "80", "--out", dir.path() + "/whole.y4m"});
    std::string joined;
    for (const Piece& piece : pieces) {
        const std::string stream = dir.path() + "/piece-" + piece.from + ".y4m";
        run({"--from", piece.from, "--frames", piece.frames, "--out", stream});
        joined += y4mFrames(stream);
    }
    EXPECT_EQ(joined.size(), std::size_t{80} * 96 * 64 * 3 / 2 + 80 * 6) << "80 frames, each led by FRAME";
    EXPECT_TRUE(joined == y4mFrames(dir.path() + "/whole.y4m"));
}

TEST(Capture, EscEndsEarlyWritingNothingMore)
{
    TempDir dir;
    // A still is the last frame: ended before it, nothing is written, and
    // the status says so.
    ProcessResult r = capture({"--frames", "9", "--keys", "4:w\\e", "--out", dir.path() + "/f.png"});
    EXPECT_EQ(r.exitStatus, 3) << r.output;
    EXPECT_NE(r.output.find("Esc in the key script ended the capture before anything was written"), std::string::npos)
        << r.output;
    EXPECT_TRUE(dir.entries().empty());
    // An Esc after the last frame, as a flight the page shares after Esc
    // ends, leaves that frame's still as it is.
    r = capture({"--frames", "3", "--size", "64x48", "--keys", "3:w\\e", "--out", dir.path() + "/esc.png"});
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    ASSERT_EQ(capture({"--frames", "3", "--size", "64x48", "--out", dir.path() + "/plain.png"}).exitStatus, 0);
    EXPECT_TRUE(load(dir.path() + "/esc.png").rgb == load(dir.path() + "/plain.png").rgb);
    std::filesystem::remove(dir.path() + "/esc.png");
    std::filesystem::remove(dir.path() + "/plain.png");
    // Frames written before the Esc stay, and that is success.
    r = capture({"--frames", "9", "--every", "2", "--keys", "5:\\e", "--out", dir.path() + "/d"});
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_EQ(directoryEntries(dir.path() + "/d"), (std::vector<std::string>{"frame-000002.png", "frame-000004.png"}));
    // None written: status 3, and the directory it made is gone again.
    r = capture({"--frames", "9", "--every", "4", "--keys", "3:\\e", "--out", dir.path() + "/e"});
    EXPECT_EQ(r.exitStatus, 3) << r.output;
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"d"}));
}

TEST(Capture, KeysChangeTheView)
{
    TempDir dir;
    ASSERT_EQ(capture({"--frames", "2", "--out", dir.path() + "/a.png"}).exitStatus, 0);
    ASSERT_EQ(capture({"--frames", "2", "--keys", "1:xx", "--out", dir.path() + "/b.png"}).exitStatus, 0);
    ASSERT_EQ(capture({"--frames", "2", "--keys", "1:XX", "--out", dir.path() + "/c.png"}).exitStatus, 0);
    const Picture a = load(dir.path() + "/a.png");
    EXPECT_NE(a.rgb, load(dir.path() + "/b.png").rgb);
    EXPECT_EQ(a.rgb, load(dir.path() + "/c.png").rgb);
}

TEST(Capture, BadInputFailsWithStatusTwoAndLeavesNothing)
{
    TempDir dir;
    const std::string out = dir.path() + "/f.png";
    {
        std::ofstream file(dir.path() + "/plain");
    }
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--frames", "1", "--out", out, "--bogus"}, "unknown option '--bogus'"},
        {{"--frames", "1", "--out"}, "--out needs a value"},
        {{"--frames", "x", "--out", out}, "--frames takes a positive whole number"},
        {{"--frames", "1", "--size", "0x0", "--out", out}, "--size takes"},
        {{"--frames", "1", "--size", "100000x10", "--out", out}, "larger than this OpenGL allows"},
        {{"--frames", "5", "--keys", "2", "--out", out}, "missing ':'"},
        {{"--frames", "1", "--out", dir.path() + "/no/such/dir/f.png"}, "cannot write"},
        {{"--frames", "1", "--out", dir.path()},
         "names no type: add .png, .mp4, .webm, .mkv or .y4m, or give --format png, mp4, webm, mkv or y4m; for a "
         "folder of frames, add --every K"},
        {{"--frames", "1", "--format", "png", "--out", dir.path()},
         "is a folder: to write frames into it, add --every"},
        {{"--frames", "2", "--every", "1", "--out", dir.path() + "/plain"}, "is not a directory"},
        {{"--frames", "2", "--every", "1", "--out", dir.path() + "/plain/sub"}, "cannot create the directory"},
        // Only the last folder is made, as the usage says.
        {{"--frames", "2", "--every", "1", "--out", dir.path() + "/a/b/c"},
         "the folder it goes in does not exist (--every makes only the last folder of --out)"},
        {{"--frames", "1", "--out", dir.path() + "/water"}, "names no type: add .png, .mp4, .webm, .mkv or .y4m"},
        {{"--frames", "5", "--every", "20", "--out", dir.path() + "/d"}, "--every 20 is more than --frames 5"},
        {{"--frames", "5", "--every", "6", "--out", dir.path() + "/v.mp4"}, "--every 6 is more than --frames 5"},
        {{"--frames", "1", "--out", dir.path() + "/f.jpg"}, "unknown output type '.jpg'"},
        {{"--frames", "1", "--out", dir.path() + "/f.jpg"}, "supported: .png, .mp4, .webm, .mkv, .y4m"},
        {{"--frames", "1", "--fps", "0", "--out", dir.path() + "/v.mp4"}, "--fps takes a positive number"},
        {{"--frames", "1", "--fps", "fast", "--out", dir.path() + "/v.webm"}, "--fps takes a positive number"},
        {{"--frames", "1", "--fps", "30", "--out", out}, "--fps applies only to a video"},
        {{"--frames", "1", "--crf", "20", "--out", out}, "--crf applies only to a video"},
        {{"--frames", "1", "--crf", "52", "--out", dir.path() + "/v.mp4"}, "0 to 51, not 52"},
        {{"--frames", "1", "--size", "601x400", "--out", dir.path() + "/v.mp4"}, "even width and height"},
        {{"--frames", "1", "--size", "600x401", "--out", dir.path() + "/v.webm"}, "try --size 600x402"},
        {{"--frames", "1", "--out", dir.path() + "/no/such/v.mp4"}, "cannot write"},
        // A file name's control characters are shown escaped: still one line.
        {{"--frames", "1", "--out", dir.path() + "/no\nsuch\t/f.png"}, "/no\\nsuch\\t/f.png"},
        {{"--frames", "1", "--frames", "2", "--out", out}, "--frames is given more than once"},
        {{"--frames=x", "--out=" + out}, "--frames takes a positive whole number, not 'x'"},
        {{"--frames=2", "--every=1", "--out=" + dir.path() + "/shot.png"}, "try --out " + dir.path() + "/shot)"},
    };
    for (const Case& c : cases) {
        const ProcessResult r = capture(c.args);
        EXPECT_EQ(r.exitStatus, 2) << c.message;
        EXPECT_NE(r.output.find("tidewell-capture: "), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"plain"}) << c.message;
    }
}

// Runs the capture through sh, for what only a shell sets up cheaply: a
// umask, a file size limit.
ProcessResult captureUnder(const std::string& shellSetUp, std::vector<std::string> args)
{
    args.insert(args.begin(), {"/bin/sh", "-c", shellSetUp + "; exec \"$0\" \"$@\"", Capture});
    return runProcess(args);
}

TEST(Capture, AWriteErrorNamesTheFileAndTheReason)
{
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        std::string path;
    };
    const Case cases[] = {
        {{"--frames", "2", "--out", dir.path() + "/f.png"}, dir.path() + "/f.png"},
        {{"--frames", "3", "--every", "1", "--out", dir.path() + "/d"}, dir.path() + "/d/frame-000001.png"},
        {{"--frames", "30", "--out", dir.path() + "/v.mp4"}, dir.path() + "/v.mp4"},
        {{"--frames", "30", "--out", dir.path() + "/v.webm"}, dir.path() + "/v.webm"},
    };
    for (const Case& c : cases) {
        // Files may grow to one block of 512 bytes; past that, writes fail
        // with EFBIG (the signal that would end the process is ignored).
        const ProcessResult r = captureUnder("trap '' XFSZ; ulimit -f 1", c.args);
        EXPECT_EQ(r.exitStatus, 2) << r.output;
        EXPECT_EQ(r.output, "tidewell-capture: " + c.path + ": File too large\n");
        // Nothing left; the frames' directory goes again, as it stayed empty.
        EXPECT_TRUE(dir.entries().empty()) << c.path;
        std::filesystem::remove_all(dir.path() + "/d");
    }
}

TEST(Capture, FilesGetTheUmasksPermissions)
{
    TempDir dir;
    struct Case {
        std::string umask;
        std::string out;
        std::vector<std::string> options;
        std::string file;
        unsigned mode;
    };
    const Case cases[] = {
        {"027", "/a.png", {}, "/a.png", 0640},
        {"002", "/b.png", {}, "/b.png", 0664},
        {"022", "/d", {"--every", "1"}, "/d/frame-000001.png", 0644},
        {"077", "/v.mp4", {}, "/v.mp4", 0600},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--frames", "1", "--size", "64x48", "--out", dir.path() + c.out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProcessResult r = captureUnder("umask " + c.umask, args);
        ASSERT_EQ(r.exitStatus, 0) << r.output;
        struct stat info {};
        ASSERT_EQ(stat((dir.path() + c.file).c_str(), &info), 0) << c.file;
        EXPECT_EQ(info.st_mode & 07777, c.mode) << c.file << " under umask " << c.umask;
    }
}

// The system calls of one capture, as strace logs them: every thread, file
// descriptors shown with their paths.
std::vector<std::string> traceCapture(const std::string& log, const std::vector<std::string>& args)
{
    std::vector<std::string> command = {"/usr/bin/strace",
                                        "-f",
                                        "-qq",
                                        "-y",
                                        "-o",
                                        log,
                                        "-e",
                                        "trace=umask,clone,clone3,fsync,fdatasync,rename,renameat,renameat2"};
    // In the sanitizer build: LeakSanitizer cannot work under ptrace, and
    // stops the capture if it tries.
    if (const char* asan = std::getenv("ASAN_OPTIONS")) {
        command.insert(command.end(), {"-E", std::string("ASAN_OPTIONS=") + asan + ":detect_leaks=0"});
    }
    command.push_back(Capture);
    command.insert(command.end(), args.begin(), args.end());
    const ProcessResult r = runProcess(command);
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Whether an strace line tells of a call that returned 0.
bool succeeded(const std::string& line)
{
    const std::string ok = ") = 0";
    return line.size() >= ok.size() && line.compare(line.size() - ok.size(), ok.size(), ok) == 0;
}

// The strings an strace line quotes, in order (paths with no quote or
// backslash in them, as the tests' are).
std::vector<std::string> quoted(const std::string& line)
{
    std::vector<std::string> strings;
    for (std::size_t open = line.find('"'); open != std::string::npos;) {
        const std::size_t close = line.find('"', open + 1);
        if (close == std::string::npos) {
            break;
        }
        strings.push_back(line.substr(open + 1, close - open - 1));
        open = line.find('"', close + 1);
    }
    return strings;
}

TEST(Capture, EachFileIsFlushedToDiskBeforeItIsRenamed)
{
    TempDir dir;
    const std::vector<std::vector<std::string>> runs = {
        {"--frames", "2", "--size", "64x48", "--out", dir.path() + "/f.png"},
        {"--frames", "4", "--size", "64x48", "--every", "2", "--out", dir.path() + "/d"},
        {"--frames", "4", "--size", "64x48", "--out", dir.path() + "/v.mp4"},
    };
    for (const std::vector<std::string>& args : runs) {
        const std::vector<std::string> lines = traceCapture(dir.path() + "/trace", args);
        std::vector<std::string> flushed;
        int renames = 0;
        for (const std::string& line : lines) {
            if (!succeeded(line)) {
                continue;
            }
            if (line.find("fsync(") != std::string::npos || line.find("fdatasync(") != std::string::npos) {
                // fsync(5</the/file>) = 0: -y shows the descriptor's path.
                const std::size_t open = line.find('<'), close = line.find('>', open);
                ASSERT_NE(close, std::string::npos) << line;
                flushed.push_back(line.substr(open + 1, close - open - 1));
            } else if (line.find("rename") != std::string::npos) {
                const std::vector<std::string> paths = quoted(line);
                ASSERT_EQ(paths.size(), 2u) << line;
                ++renames;
                EXPECT_NE(std::find(flushed.begin(), flushed.end(), paths[0]), flushed.end())
                    << paths[1] << " renamed before it was flushed";
            }
        }
        EXPECT_EQ(renames, args[1] == "4" && args[4] == "--every" ? 2 : 1) << args.back();
        std::filesystem::remove(dir.path() + "/trace");
    }
}

TEST(Capture, TheUmaskIsNotChangedOnceThreadsRun)
{
    TempDir dir;
    for (const char* out : {"/f.png", "/v.webm"}) {
        const std::vector<std::string> lines =
            traceCapture(dir.path() + "/trace", {"--frames", "2", "--size", "64x48", "--out", dir.path() + out});
        std::filesystem::remove(dir.path() + "/trace");
        bool threads = false;
        for (const std::string& line : lines) {
            threads = threads || line.find("clone") != std::string::npos;
            EXPECT_FALSE(threads && line.find("umask(") != std::string::npos) << line;
        }
        EXPECT_TRUE(threads) << "the capture started no thread: the test proves nothing";
    }
}

// Starts a long capture, waits until ready() holds (or 60 s), then sends
// signal; returns the exit status (-1: ended by the signal; -2: it never
// started, and nothing was signalled).
int interruptCommand(const std::vector<std::string>& command, int signal, const std::function<bool()>& ready)
{
    const int pid = startProcess(command);
    if (pid <= 0) {
        ADD_FAILURE() << "could not start " << Capture;
        return -2;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ready() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, signal);
    return waitProcess(pid, 60);
}

int interrupt(std::vector<std::string> args, int signal, const std::function<bool()>& ready)
{
    args.insert(args.begin(), Capture);
    return interruptCommand(args, signal, ready);
}

// A closed terminal, Ctrl-backslash and a reader gone away stop it as Ctrl-C does,
// with nothing partial left; a signal ignored at the start stays ignored.
TEST(Capture, HangUpQuitAndBrokenPipeStopItCleanly)
{
    for (const int signal : {SIGHUP, SIGQUIT, SIGPIPE}) {
        TempDir dir;
        auto anything = [&] { return !dir.entries().empty(); };
        EXPECT_EQ(
            interrupt({"--frames", "1000000", "--size", "64x48", "--out", dir.path() + "/v.mp4"}, signal, anything), -1)
            << strsignal(signal);
        EXPECT_TRUE(dir.entries().empty()) << strsignal(signal);
    }
    TempDir dir;
    const std::string out = dir.path() + "/v.mp4";
    const int status = interruptCommand({"/bin/sh", "-c", "trap '' HUP; exec \"$0\" \"$@\"", Capture, "--frames", "60",
                                         "--size", "64x48", "--out", out},
                                        SIGHUP, [&] { return !dir.entries().empty(); });
    EXPECT_EQ(status, 0) << "a HUP ignored at the start";
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"v.mp4"});
}

// A folder never holds frames of two runs: a second run into it is refused,
// and the first run's frames stay as they were.
TEST(Capture, AFolderWithAnotherRunsFramesIsRefused)
{
    TempDir dir;
    const std::string frames = dir.path() + "/d";
    ASSERT_EQ(capture({"--frames", "3", "--size", "64x48", "--every", "1", "--out", frames}).exitStatus, 0);
    const Picture first = load(frames + "/frame-000002.png");
    const ProcessResult again =
        capture({"--frames", "2", "--size", "64x48", "--every", "1", "--keys", "0:aa", "--out", frames});
    EXPECT_EQ(again.exitStatus, 2);
    EXPECT_NE(again.output.find("already holds frames of another run (frame-000001.png)"), std::string::npos)
        << again.output;
    EXPECT_EQ(directoryEntries(frames),
              (std::vector<std::string>{"frame-000001.png", "frame-000002.png", "frame-000003.png"}));
    EXPECT_EQ(load(frames + "/frame-000002.png").rgb, first.rgb);
}

// A path that cannot be written fails before the first frame, however many
// were asked for; a long name that fits the limit is written.
TEST(Capture, ABadPathFailsAtOnceAndALongNameThatFitsIsWritten)
{
    TempDir dir;
    {
        std::ofstream file(dir.path() + "/plain");
    }
    for (const std::string& out : {dir.path() + "/plain/f.png", dir.path() + "/plain/v.mp4",
                                   dir.path() + "/" + std::string(252, 'n') + "x.png"}) {
        const ProcessResult r = runProcess({Capture, "--frames", "100000000", "--out", out}, 60);
        EXPECT_EQ(r.exitStatus, 2) << out << ": " << r.output;
        EXPECT_FALSE(r.timedOut) << out;
    }
    const std::string longest = dir.path() + "/" + std::string(251, 'n') + ".png";  // 255 bytes
    const ProcessResult r = capture({"--frames", "2", "--size", "64x48", "--out", longest});
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_EQ(load(longest).width, 64);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{std::string(251, 'n') + ".png", "plain"}));
}

// What is not a regular file is never replaced: a pipe or a character
// device is written into, a link is followed (the file it leads to keeps
// its permissions), and the rest is refused with one line.
TEST(Capture, TargetsThatAreNotRegularFiles)
{
    TempDir dir;
    const std::string& d = dir.path();
    auto kindOf = [](const std::string& path) {
        struct stat info {};
        return lstat(path.c_str(), &info) == 0 ? info.st_mode & S_IFMT : 0;
    };
    const std::vector<std::string> small = {"--frames", "2", "--size", "64x48"};
    auto run = [&](const std::string& out) {
        std::vector<std::string> args = small;
        args.insert(args.end(), {"--out", out});
        return capture(args);
    };

    // A pipe feeds its reader, who gets the whole picture.
    ASSERT_EQ(mkfifo((d + "/pipe.png").c_str(), 0600), 0);
    std::string got;
    std::thread reader([&] {
        std::ifstream in(d + "/pipe.png", std::ios::binary);
        got.assign(std::istreambuf_iterator<char>(in), {});
    });
    EXPECT_EQ(run(d + "/pipe.png").exitStatus, 0);
    if (kindOf(d + "/pipe.png") != S_IFIFO) {
        reader.detach();  // still waiting on the pipe that was replaced
        FAIL() << "the pipe was replaced";
    }
    reader.join();
    {
        std::ofstream(d + "/from-pipe.png", std::ios::binary) << got;
    }
    EXPECT_EQ(load(d + "/from-pipe.png").width, 64);

    // A character device: as root, a private one made like /dev/null (never
    // the machine's own, which a fault here would replace).
    if (geteuid() == 0 && mknod((d + "/null.png").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        EXPECT_EQ(run(d + "/null.png").exitStatus, 0);
        EXPECT_EQ(kindOf(d + "/null.png"), static_cast<unsigned>(S_IFCHR));
    }

    // A link to a file: the file is replaced and keeps its mode; the link stays.
    {
        std::ofstream(d + "/real.png") << "old";
    }
    ASSERT_EQ(chmod((d + "/real.png").c_str(), 0640), 0);
    ASSERT_EQ(symlink("real.png", (d + "/link.png").c_str()), 0);
    EXPECT_EQ(run(d + "/link.png").exitStatus, 0);
    EXPECT_EQ(kindOf(d + "/link.png"), static_cast<unsigned>(S_IFLNK));
    struct stat real {};
    ASSERT_EQ(stat((d + "/real.png").c_str(), &real), 0);
    EXPECT_EQ(real.st_mode & 07777, 0640u);
    EXPECT_EQ(load(d + "/real.png").width, 64);

    // Refused, and left as they were.
    ASSERT_EQ(symlink("nowhere.png", (d + "/dangling.png").c_str()), 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = d + "/socket.png";
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(mkfifo((d + "/pipe.mp4").c_str(), 0600), 0);
    const struct {
        std::string out;
        std::string message;
        unsigned kind;
    } refused[] = {
        {d + "/dangling.png", "a symbolic link to nothing", S_IFLNK},
        {socketPath, "a socket, not a file", S_IFSOCK},
        {d + "/pipe.mp4", "write a WebM there instead", S_IFIFO},
    };
    for (const auto& r : refused) {
        const ProcessResult result = run(r.out);
        EXPECT_EQ(result.exitStatus, 2) << r.out;
        EXPECT_NE(result.output.find(r.message), std::string::npos) << result.output;
        EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
        EXPECT_EQ(kindOf(r.out), r.kind) << r.out;
    }
    close(sock);
}

// With no arguments the usage goes to standard error, as an error.
TEST(Capture, NoArgumentsShowTheUsage)
{
    const ProcessResult r = capture({});
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_EQ(r.output.rfind("usage: tidewell-capture --frames N", 0), 0u) << r.output;
    EXPECT_NE(r.output.find("Exit status:"), std::string::npos) << r.output;
}

// What a run shows on a terminal, which script(1) gives it and keeps in a
// file: the typescript, with the terminal's \r\n for each \n.
std::string onATerminal(const std::string& arguments, const std::string& said, int& status)
{
    const ProcessResult r = runProcess({"/usr/bin/script", "-qefc", "'" + Capture + "' " + arguments, said});
    status = r.exitStatus;
    return bytes(said);
}

// Binary data is never poured onto a terminal: --out - there is refused,
// whatever the type, before a frame is drawn.
TEST(Capture, StandardOutputOnATerminalIsRefused)
{
    TempDir dir;
    for (const std::string format : {"png", "webm"}) {
        int status = 0;
        const std::string shown =
            onATerminal("--frames 2 --size 64x48 --format " + format + " --out -", dir.path() + "/said", status);
        EXPECT_EQ(status, 2) << shown;
        EXPECT_NE(shown.find("--out - writes binary data to standard output, which is a terminal"), std::string::npos)
            << shown;
        EXPECT_EQ(shown.find("PNG"), std::string::npos) << shown;
    }
}

// The progress line is blanked before the closing line takes its place:
// the terminal is left with "wrote ..." alone, not the last progress above
// it.
TEST(Capture, TheProgressLineMakesWayForTheClosingLine)
{
    TempDir dir;
    int status = 0;
    const std::string shown =
        onATerminal("--frames 30 --size 64x48 --out '" + dir.path() + "/f.png'", dir.path() + "/said", status);
    EXPECT_EQ(status, 0) << shown;
    const std::size_t wrote = shown.find("tidewell-capture: wrote ");
    ASSERT_NE(wrote, std::string::npos) << shown;
    const std::size_t progress = shown.rfind("\rframe 30 of 30", wrote);
    ASSERT_NE(progress, std::string::npos) << shown;
    // Between them: no new line, and spaces over the whole progress text.
    const std::string between = shown.substr(progress, wrote - progress);
    EXPECT_EQ(between.find('\n'), std::string::npos) << between;
    const std::size_t blank = between.find("\r ");
    ASSERT_NE(blank, std::string::npos) << between;
    EXPECT_GE(between.size() - blank, blank) << between;
    EXPECT_EQ(between.back(), '\r') << between;
}

// --out - writes the picture to standard output.
TEST(Capture, AStillToStandardOutput)
{
    TempDir dir;
    const std::string out = dir.path() + "/out.png";
    const ProcessResult r =
        runProcess({"/bin/sh", "-c", "exec \"$0\" --frames 2 --size 64x48 --out - >\"$1\"", Capture, out});
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_EQ(load(out).width, 64);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.png"});
}

// A stop while the last frame is being encoded: killed by the signal means
// nothing was committed; a committed file means the run succeeded.
TEST(Capture, AStopWhileFinishingCommitsNothingOrSucceeds)
{
    TempDir dir;
    const std::string out = dir.path() + "/big.png";
    const int status = interrupt({"--frames", "1", "--size", "4096x4096", "--out", out}, SIGINT,
                                 [&] { return !dir.entries().empty(); });
    if (status == 0) {
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"big.png"});
    } else {
        EXPECT_EQ(status, -1);
        EXPECT_TRUE(dir.entries().empty());
    }
}

TEST(Capture, AnInterruptedRunLeavesNoPartialFile)
{
    TempDir dir;
    const std::string frames = dir.path() + "/d";
    auto anything = [&] { return !dir.entries().empty(); };
    auto aFrame = [&] {
        if (!std::filesystem::exists(frames)) {
            return false;
        }
        for (const std::string& name : directoryEntries(frames)) {
            if (name.find(".tmp") == std::string::npos) {
                return true;
            }
        }
        return false;
    };
    // The video's temporary file exists from the start; once it holds
    // encoded frames, a stop must not flush them into a finished video.
    auto encoded = [&] {
        for (const std::string& name : dir.entries()) {
            std::error_code ignored;
            if (std::filesystem::file_size(dir.path() + "/" + name, ignored) > 32768) {
                return true;
            }
        }
        return false;
    };
    // (SVT-AV1 takes no frame below 64 x 64.)
    const struct {
        const char* video;
        const char* small;
    } videos[] = {{"/v.mp4", "64x48"}, {"/v.webm", "64x48"}, {"/v.mkv", "64x64"}};
    for (const auto& [video, small] : videos) {
        EXPECT_NE(interrupt({"--frames", "1000000", "--size", small, "--out", dir.path() + video}, SIGINT, anything),
                  0);
        EXPECT_TRUE(dir.entries().empty()) << video;
        EXPECT_EQ(
            interrupt({"--frames", "1000000", "--size", "320x240", "--out", dir.path() + video}, SIGTERM, encoded), -1);
        EXPECT_TRUE(dir.entries().empty()) << video;
    }
    // The still's only exists at the very end; stop it well before.
    EXPECT_NE(interrupt({"--frames", "1000000", "--size", "64x48", "--out", dir.path() + "/f.png"}, SIGTERM,
                        [start = std::chrono::steady_clock::now()] {
                            return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(500);
                        }),
              0);
    EXPECT_TRUE(dir.entries().empty());
    // Frames already complete stay; nothing else does.
    EXPECT_NE(interrupt({"--frames", "1000000", "--size", "64x48", "--every", "1", "--out", frames}, SIGINT, aFrame),
              0);
    const std::vector<std::string> left = directoryEntries(frames);
    ASSERT_FALSE(left.empty());
    for (std::size_t i = 0; i < left.size(); ++i) {
        EXPECT_EQ(left[i], frameFileName(static_cast<std::int64_t>(i) + 1));
    }
    EXPECT_EQ(load(frames + "/" + left.back()).width, 64);
}

// Each frame file's descriptor is closed once it is written: with 64
// descriptors, a hundred frames still go through.
TEST(Capture, FrameFilesLeaveNoDescriptorOpen)
{
    TempDir dir;
    const ProcessResult r = captureUnder(
        "ulimit -n 64", {"--frames", "100", "--size", "32x24", "--every", "1", "--out", dir.path() + "/d"});
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_EQ(directoryEntries(dir.path() + "/d").size(), 100u);
}

// What the tool writes is exactly what it drew: the same frames drawn here
// into a framebuffer object as the tool's, read back at once, agree with its
// files, decoded, in every byte (an odd width, so rows are not padded to a
// word).
TEST(Capture, FilesHoldExactlyThePixelsDrawn)
{
    constexpr int Width = 97, Height = 61;
    HeadlessGl gl;
    std::string error;
    ASSERT_TRUE(gl.createContext(error)) << error;
    ASSERT_TRUE(gl.createFramebuffer(Width, Height, error)) << error;
    buildSurface();
    setupRenderState();
    onReshape(Width, Height);
    struct Case {
        std::int64_t frames;
        std::string keys;
    };
    for (const Case& c : {Case{30, ""}, Case{120, "0:xx,60:www,90:a"}}) {
        std::vector<ScriptedKey> keys;
        ASSERT_TRUE(c.keys.empty() || parseKeyScript(c.keys, keys).empty());
        FrameLoop loop;
        loop.start(c.frames, keys);
        while (loop.running()) {
            loop.frame(drawWith<drawFrame>());
        }
        const std::vector<unsigned char> drawn = readBack(GL_COLOR_ATTACHMENT0, Width, Height);

        TempDir dir;
        std::vector<std::string> args = {"--frames", std::to_string(c.frames), "--size", "97x61",
                                         "--out",    dir.path() + "/f.png"};
        if (!c.keys.empty()) {
            args.insert(args.end(), {"--keys", c.keys});
        }
        const ProcessResult r = capture(args);
        ASSERT_EQ(r.exitStatus, 0) << r.output;
        const Picture written = load(dir.path() + "/f.png");
        ASSERT_EQ(written.width, Width);
        ASSERT_EQ(written.height, Height);
        EXPECT_TRUE(written.rgb == drawn) << c.frames << " frames, keys " << c.keys;
    }
}

// A run too large for the memory there is, or for the address space the
// process may map, fails at once, naming the size, rather than gigabytes
// into the encoder's start or under the OOM killer.
TEST(Capture, ARunThatCannotFitInMemoryIsRefusedAtOnce)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer reserves terabytes of address space, which no ulimit -v leaves room for";
#endif
    TempDir dir;
    const std::string limit = "ulimit -v 1500000";  // 1.5 GB of address space
    for (const std::string& out : {dir.path() + "/v.webm", dir.path() + "/v.mp4", dir.path() + "/d"}) {
        std::vector<std::string> args = {"--frames", "2", "--size", "8192x8192", "--out", out};
        if (out.back() == 'd') {
            args.insert(args.end(), {"--every", "1", "--size", "16384x8192"});
            args.erase(args.begin() + 2, args.begin() + 4);
        }
        const ProcessResult r = captureUnder(limit, args);
        EXPECT_EQ(r.exitStatus, 2) << r.output;
        EXPECT_EQ(r.output.rfind("tidewell-capture: --size ", 0), 0u) << r.output;
        EXPECT_NE(r.output.find(" GB of address space for "), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(", and ulimit -v allows 1.5 GB\n"), std::string::npos) << r.output;
        EXPECT_TRUE(dir.entries().empty()) << out;
    }
    // (Ordinary runs under a range of limits: capture_limits_test.cpp; the
    // memory's figures: memory_budget_test.cpp.)
}

// The temporary file is made new, never opened where something already
// is: a link planted at its name is not written through.
TEST(Capture, TheTemporaryFileIsNeverOneThatWasThere)
{
    TempDir dir;
    const std::string victim = dir.path() + "/victim";
    std::ofstream(victim) << "keep";
    // The shell's PID is the capture's after exec; the serial numbers start
    // at 0 in a new process.
    const std::string plantThenRun =
        "for n in 0 1 2 3 4 5; do ln -s \"$2\" \"$(dirname \"$1\")/.tidewell-$$-$n.tmp\"; done; "
        "exec \"$0\" --frames 2 --size 32x24 --out \"$1\"";
    const ProcessResult r = runProcess({"/bin/sh", "-c", plantThenRun, Capture, dir.path() + "/f.png", victim});
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_EQ(load(dir.path() + "/f.png").width, 32);
    std::ifstream kept(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
    std::size_t links = 0;
    for (const std::string& name : dir.entries()) {
        links += std::filesystem::is_symlink(dir.path() + "/" + name) ? 1 : 0;
    }
    EXPECT_EQ(links, 6u) << "the planted links stay as they were";
}

// A write that fails stops the drawing: the run ends a few frames after
// it, not after every frame asked for. The drawing is ahead of the writers
// by at most the frames they hold, the frame buffers and the ring of
// framebuffers (and a frame or two on its way when the failure is heard);
// --stats counts the frames drawn.
TEST(Capture, AFailedWriteStopsTheDrawing)
{
    TempDir dir;
    const ProcessResult r = captureUnder("trap '' XFSZ; ulimit -f 1",
                                         {"--frames", "3000", "--every", "1", "--stats", "--out", dir.path() + "/d"});
    EXPECT_EQ(r.exitStatus, 2) << r.output;
    long long drawn = -1;
    EXPECT_EQ(std::sscanf(r.output.c_str(), "tidewell-capture: %lld frames in ", &drawn), 1) << r.output;
    EXPECT_NE(r.output.find("\ntidewell-capture: " + dir.path() + "/d/" + frameFileName(1) + ": File too large\n"),
              std::string::npos)
        << r.output;
    const unsigned writers = pngEncoderThreads(OutputSettings{});
    const std::size_t ahead =
        writers + frameBuffers(writers, std::size_t{600} * 600 * 4) + HeadlessGl::ringSize(600, 600) + 3;
    EXPECT_LE(drawn, static_cast<long long>(ahead)) << r.output;
}

// --stats says, in one line on stderr, where the run's time went.
TEST(Capture, StatsSayWhereTheTimeWent)
{
    TempDir dir;
    // Seconds, counts of frames and threads as "#", to compare the words.
    auto numbersAsHashes = [](const std::string& text) {
        std::string shape;
        for (std::size_t i = 0; i < text.size();) {
            if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) {
                shape += text[i++];
                continue;
            }
            while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) != 0 || text[i] == '.')) {
                ++i;
            }
            shape += '#';
        }
        return shape;
    };
    const std::string common =
        "tidewell-capture: # frames in # s: drawing # s, waiting for a framebuffer # s; "
        "reading back # s, waiting for a frame buffer # s; ";
    struct Case {
        std::string out, writers;
    };
    for (const Case& c :
         {Case{"/f.png", "encoding and writing PNG files # s on # threads"},
          Case{"/v.webm", "converting to YUV # s on # threads, encoding # s (libvpx-vp#, # threads)"}}) {
        const ProcessResult r = capture({"--frames", "6", "--size", "64x48", "--stats", "--out", dir.path() + c.out});
        EXPECT_EQ(r.exitStatus, 0) << r.output;
        EXPECT_EQ(numbersAsHashes(r.output), common + c.writers + "\n");
        EXPECT_EQ(r.output.rfind("tidewell-capture: 6 frames in ", 0), 0u) << r.output;
    }
}

// Held to one CPU (taskset sets the affinity the tool reads), every writer
// pool is one thread, whatever the machine has.
TEST(Capture, ThreadPoolsFollowTheCpusItMayUse)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int cpu = 0;
    while (CPU_ISSET(cpu, &allowed) == 0) {
        ++cpu;
    }
    TempDir dir;
    struct Case {
        std::string out, writers;
    };
    for (const Case& c : {Case{"/d", "PNG files"}, Case{"/v.mp4", "libx264"}, Case{"/v.webm", "libvpx-vp9"}}) {
        const ProcessResult r = runProcess({"/usr/bin/taskset", "-c", std::to_string(cpu), Capture, "--frames", "2",
                                            "--every", "1", "--size", "64x48", "--stats", "--out", dir.path() + c.out});
        ASSERT_EQ(r.exitStatus, 0) << r.output;
        const std::size_t at = r.output.find(c.writers);
        ASSERT_NE(at, std::string::npos) << r.output;
        EXPECT_NE(r.output.find(" 1 threads", at), std::string::npos) << r.output;
    }
}

TEST(Capture, ShowsProgressOnATerminal)
{
    TempDir dir;
    // script(1) gives the capture a terminal for its stderr.
    const std::string command = "'" + Capture + "' --frames 40 --size 64x48 --out '" + dir.path() + "/f.png'";
    const ProcessResult r = runProcess({"/usr/bin/script", "-qec", command, "/dev/null"});
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    // "frame 40 of 40, 123.4 fps, 0 s left"
    const std::string start = "frame 40 of 40, ";
    const std::size_t at = r.output.find(start);
    ASSERT_NE(at, std::string::npos) << r.output;
    const std::size_t rate = at + start.size();
    const std::size_t end = r.output.find_first_not_of("0123456789.", rate);
    EXPECT_GT(end, rate) << r.output;
    EXPECT_EQ(r.output.compare(end, 14, " fps, 0 s left"), 0) << r.output;
}

// A stop on a terminal leaves the progress line as it was and ends it, so
// that what the shell says next starts a line of its own.
TEST(Capture, AStopEndsTheProgressLine)
{
    TempDir dir;
    // The capture in the background of script(1)'s shell, stopped once it
    // has shown a line or two.
    const std::string command = "'" + Capture + "' --frames 1000000 --size 64x48 --out '" + dir.path() +
                                "/v.y4m' & pid=$!; sleep 1; kill -TERM $pid; wait $pid";
    const ProcessResult r = runProcess({"/usr/bin/script", "-qec", command, "/dev/null"});
    EXPECT_EQ(r.exitStatus, 128 + SIGTERM) << r.output;
    const std::size_t last = r.output.rfind("\rframe ");
    ASSERT_NE(last, std::string::npos) << r.output;
    // The terminal shows the line's end as \r\n.
    const std::size_t end = r.output.find(" s left   ", last);
    ASSERT_NE(end, std::string::npos) << r.output;
    EXPECT_EQ(r.output.compare(end + 10, 2, "\r\n"), 0) << r.output;
    EXPECT_TRUE(dir.entries().empty());
}

TEST(Capture, HelpPrintsTheUsage)
{
    const ProcessResult r = capture({"--help"});
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.output.rfind("usage: tidewell-capture --frames N", 0), 0u) << r.output;
}

}  // namespace
