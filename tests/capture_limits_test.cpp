// The real tidewell-capture where the world works against it: a pipe that
// nobody reads, or that its reader stops reading; two runs into one folder;
// too little address space; names at the system's limit; the temporary
// files a killed run left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "process.h"
#include "support.h"

namespace {

const std::string Capture = TIDEWELL_CAPTURE;

// Waits until ready() holds, for up to a minute: for a state of another
// process, not for a time.
bool awaitState(const std::function<bool()>& ready)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Whether a thread of process pid sleeps in the kernel function named wait
// (its wchan): "wait_for_partner" while it opens a pipe nobody reads,
// "pipe_write" while it writes into a full one.
bool blockedIn(int pid, const std::string& wait)
{
    std::error_code ignored;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
        std::ifstream in(task.path() / "wchan");
        const std::string where((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (where.find(wait) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> withCapture(std::vector<std::string> args)
{
    args.insert(args.begin(), Capture);
    return args;
}

ProcessResult captureUnder(const std::string& shellSetUp, std::vector<std::string> args)
{
    args.insert(args.begin(), {"/bin/sh", "-c", shellSetUp + "; exec \"$0\" \"$@\"", Capture});
    return runProcess(args);
}

// A stop signal ends the run wherever it waits: opening a pipe that nobody
// has opened for reading (the run waits for a reader, before its first
// frame), or writing into a pipe whose reader has stopped reading. Either
// way it ends by the signal, with nothing left beside the pipe.
TEST(CaptureLimits, AStopEndsAWaitForAPipesReader)
{
    struct Case {
        std::string pipe;
        std::vector<std::string> args;
        bool reader;       // a reader that opens the pipe and never reads
        std::string wait;  // where the capture is found waiting
        int signal;
    };
    const Case cases[] = {
        {"nf.png", {"--frames", "10", "--size", "64x48"}, false, "wait_for_partner", SIGTERM},
        {"nf.webm", {"--frames", "10", "--size", "64x48"}, false, "wait_for_partner", SIGHUP},
        {"st.webm", {"--frames", "100000000", "--size", "320x240"}, true, "pipe_write", SIGTERM},
        // A still, written after the last frame.
        {"st.png", {"--frames", "2", "--size", "1024x1024"}, true, "pipe_write", SIGHUP},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string pipe = dir.path() + "/" + c.pipe;
        ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
        const int reader = c.reader ? open(pipe.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        if (reader >= 0) {
            // One page: what fills it is no more than a picture or a few
            // frames.
            fcntl(reader, F_SETPIPE_SZ, 4096);
        }
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--out", pipe});
        const int pid = startProcess(withCapture(args));
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(awaitState([&] { return blockedIn(pid, c.wait); })) << c.pipe << ": never in " << c.wait;
        kill(pid, c.signal);
        const ProcessEnd end = waitForEnd(pid, 30);
        EXPECT_FALSE(end.timedOut) << c.pipe << ": the stop was not heard";
        EXPECT_EQ(end.signal, c.signal) << c.pipe << " exited with " << end.exitStatus;
        EXPECT_EQ(dir.entries(), std::vector<std::string>{c.pipe});
        if (reader >= 0) {
            close(reader);
        }
    }
}

// On a terminal the run says that it waits for a reader, and goes on once
// one comes: the reader gets the whole picture.
TEST(CaptureLimits, AWaitForAReaderIsToldAndEndsWhenOneComes)
{
    TempDir dir;
    const std::string pipe = dir.path() + "/pipe.png", said = dir.path() + "/terminal";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // script(1) gives the capture a terminal, and keeps what it shows in
    // said, flushed as it comes.
    const std::string command = "'" + Capture + "' --frames 2 --size 64x48 --out '" + pipe + "'";
    const int pid = startProcess({"/usr/bin/script", "-qefc", command, said});
    ASSERT_GT(pid, 0);
    const std::string notice = "tidewell-capture: waiting for a reader of " + pipe;
    EXPECT_TRUE(awaitState([&] {
        std::ifstream in(said);
        return std::string(std::istreambuf_iterator<char>(in), {}).find(notice) != std::string::npos;
    })) << "no notice";
    std::string picture;
    {
        std::ifstream in(pipe, std::ios::binary);
        picture.assign(std::istreambuf_iterator<char>(in), {});
    }
    const ProcessEnd end = waitForEnd(pid, 60);
    EXPECT_EQ(end.exitStatus, 0);
    std::ofstream(dir.path() + "/got.png", std::ios::binary) << picture;
    EXPECT_EQ(loadPicture(dir.path() + "/got.png").width, 64);
}

// Whether another process holds path's folder locked.
bool folderLocked(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
}

// A run holds its frame folder from before its first frame to its end, so
// that a second run into it is refused at once, before it writes a frame,
// even while the first has written none yet; a run killed outright leaves
// the folder free.
TEST(CaptureLimits, OneRunAtATimeWritesIntoAFolder)
{
    TempDir dir;
    const std::string frames = dir.path() + "/d";
    // Its first frame would come after fifty million.
    const int first =
        startProcess(withCapture({"--frames", "100000000", "--every", "50000000", "--size", "64x48", "--out", frames}));
    ASSERT_GT(first, 0);
    EXPECT_TRUE(awaitState([&] { return folderLocked(frames); })) << "the first run never held " << frames;
    const std::vector<std::string> second = {"--frames", "3", "--every", "1", "--size", "64x48", "--out", frames};
    ProcessResult r = runCapture(second);
    EXPECT_EQ(r.exitStatus, 2) << r.output;
    EXPECT_EQ(r.output, "tidewell-capture: " + frames +
                            " is in use by another tidewell-capture writing frames into it: wait for that run to end, "
                            "or give another folder\n");
    EXPECT_TRUE(directoryEntries(frames).empty());
    kill(first, SIGKILL);
    EXPECT_EQ(waitForEnd(first, 30).signal, SIGKILL);
    r = runCapture(second);
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_EQ(directoryEntries(frames),
              (std::vector<std::string>{"frame-000001.png", "frame-000002.png", "frame-000003.png"}));
}

// "needs at least 1.3 GB ..., and ulimit -v allows 0.9 GB": the two
// figures in bytes, or false for a line of another form.
bool figuresOf(const std::string& line, double& needed, double& allowed)
{
    char neededUnit[3] = {}, allowedUnit[3] = {};
    const std::size_t at = line.find(" needs at least "), limit = line.find("ulimit -v allows ");
    if (at == std::string::npos || limit == std::string::npos ||
        std::sscanf(line.c_str() + at, " needs at least %lf %2s", &needed, neededUnit) != 2 ||
        std::sscanf(line.c_str() + limit, "ulimit -v allows %lf %2s", &allowed, allowedUnit) != 2) {
        return false;
    }
    needed *= std::strcmp(neededUnit, "GB") == 0 ? 1e9 : 1e6;
    allowed *= std::strcmp(allowedUnit, "GB") == 0 ? 1e9 : 1e6;
    return true;
}

// Short of address space, every output is refused before any work, in one
// line whose figures agree with each other, or it runs to its end; never a
// crash inside Mesa or an encoder, never an abort, never a library's own
// line, and nothing left behind. Given the address space it says it needs,
// it runs.
TEST(CaptureLimits, ShortOfAddressSpaceItIsRefusedOrRunsAndNeverCrashes)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer reserves terabytes of address space, which no ulimit -v leaves room for";
#endif
    TempDir dir;
    struct Output {
        std::string name;
        std::vector<std::string> options;
    };
    const Output outputs[] = {{"f.png", {}}, {"v.webm", {}}, {"v.mp4", {}}, {"d", {"--every", "1"}}};
    auto run = [&](const Output& output, long kilobytes) {
        std::vector<std::string> args = {"--frames", "10",    "--size",
                                         "320x240",  "--out", dir.path() + "/" + output.name};
        args.insert(args.end(), output.options.begin(), output.options.end());
        return captureUnder("ulimit -v " + std::to_string(kilobytes), args);
    };
    for (const Output& output : outputs) {
        double needed = 0;
        // From the refusals once crashes, aborts and two-line failures.
        for (const long kilobytes : {300000L, 600000L, 1000000L, 1500000L, 2000000L, 2400000L, 3000000L}) {
            const ProcessResult r = run(output, kilobytes);
            const std::string at = output.name + " under ulimit -v " + std::to_string(kilobytes) + ": ";
            if (r.exitStatus == 0) {
                EXPECT_EQ(dir.entries(), std::vector<std::string>{output.name}) << at;
                std::filesystem::remove_all(dir.path() + "/" + output.name);
                continue;
            }
            EXPECT_EQ(r.exitStatus, 2) << at << r.output;
            EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << at << r.output;
            EXPECT_EQ(r.output.rfind("tidewell-capture: --size 320x240 needs at least ", 0), 0u) << at << r.output;
            double allowed = 0;
            EXPECT_TRUE(figuresOf(r.output, needed, allowed)) << at << r.output;
            EXPECT_GT(needed, allowed) << at << r.output;
            EXPECT_LE(allowed, kilobytes * 1024.0) << at << r.output;
            EXPECT_TRUE(dir.entries().empty()) << at;
        }
        ASSERT_GT(needed, 0) << output.name << " was never refused: the limits above prove nothing";
        const ProcessResult r = run(output, static_cast<long>(needed / 1024) + 1);
        EXPECT_EQ(r.exitStatus, 0) << output.name << " with the " << needed << " bytes it asked for: " << r.output;
        std::filesystem::remove_all(dir.path() + "/" + output.name);
    }
}

// A frame folder whose files' names would pass the system's limit on a
// path fails before the first frame, having made nothing; one with room
// for them, and for the temporary names they are written under first, is
// written.
TEST(CaptureLimits, AFrameFolderWithNoRoomForItsFilesNamesFailsAtOnce)
{
    TempDir dir;
    // Folders of 200-byte names down to a length; the last one is left for
    // the capture to make.
    auto folderOfLength = [&](std::size_t length) {
        std::string path = dir.path();
        while (path.size() + 201 < length) {
            path += "/" + std::string(200, 'a');
            mkdir(path.c_str(), 0700);
        }
        return path + "/" + std::string(length - path.size() - 1, 'f');
    };
    const std::string tooLong = folderOfLength(4084);  // its frame files' names are 4101 bytes
    ProcessResult r =
        runProcess(withCapture({"--frames", "100000000", "--every", "1", "--size", "64x48", "--out", tooLong}), 60);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitStatus, 2) << r.output;
    EXPECT_NE(r.output.find("frame-100000000.png: File name too long\n"), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(tooLong));
    // The temporary names take at most 32 bytes: ".tidewell-PID-N.tmp".
    const std::string fits = folderOfLength(PATH_MAX - 1 - 33);
    r = runCapture({"--frames", "2", "--every", "1", "--size", "64x48", "--out", fits});
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_EQ(directoryEntries(fits), (std::vector<std::string>{"frame-000001.png", "frame-000002.png"}));
}

// Standard output closed, or open for reading only, fails before the first
// frame, and no descriptor the run opens for itself (the listener's for
// signals comes first) is taken for it.
TEST(CaptureLimits, AClosedStandardOutputFailsAtOnce)
{
    for (const char* redirection : {">&-", "1</dev/null"}) {
        for (const char* format : {"png", "webm"}) {
            const std::string command =
                std::string("exec \"$0\" --frames 100000000 --format ") + format + " --out - " + redirection;
            const ProcessResult r = runProcess({"/bin/sh", "-c", command, Capture}, 60);
            EXPECT_FALSE(r.timedOut) << redirection << " " << format;
            EXPECT_EQ(r.exitStatus, 2) << redirection << " " << format;
            EXPECT_EQ(r.output, "tidewell-capture: cannot write -: Bad file descriptor\n") << redirection;
        }
    }
}

// A PID no process has now: a child's, once it is reaped.
pid_t goneProcess()
{
    const pid_t child = fork();
    if (child == 0) {
        _exit(0);
    }
    waitpid(child, nullptr, 0);
    return child;
}

// A run killed outright leaves its temporary file; the next run into the
// same folder removes it, and only what is sure to be a dead run's: a
// regular file of that form whose PID is no process now and which nobody
// holds locked.
TEST(CaptureLimits, TheNextRunRemovesTheTemporaryFilesOfAKilledRun)
{
    TempDir dir;
    const std::string video = dir.path() + "/v.webm";
    const int killed = startProcess(withCapture({"--frames", "100000000", "--size", "64x48", "--out", video}));
    ASSERT_GT(killed, 0);
    // Once the video's header is in its temporary file.
    EXPECT_TRUE(awaitState([&] {
        std::error_code ignored;
        const std::vector<std::string> names = dir.entries();
        return names.size() == 1 && std::filesystem::file_size(dir.path() + "/" + names[0], ignored) > 0;
    }));
    kill(killed, SIGKILL);
    waitForEnd(killed, 30);
    ASSERT_EQ(dir.entries().size(), 1u);
    EXPECT_EQ(dir.entries()[0].rfind(".tidewell-" + std::to_string(killed) + "-", 0), 0u) << dir.entries()[0];
    ProcessResult r = runCapture({"--frames", "2", "--size", "64x48", "--out", video});
    EXPECT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"v.webm"});

    // Planted beside a still and in a frame folder.
    const std::string gone = std::to_string(goneProcess()), live = std::to_string(getpid());
    struct Planted {
        std::string name;
        bool removed;
    };
    const Planted planted[] = {
        {".tidewell-" + gone + "-7.tmp", true},   {".tidewell-" + live + "-7.tmp", false},  // a live process's
        {".tidewell-" + gone + "-8.tmp", false},                                            // held locked
        {".tidewell-" + gone + "-9.tmp", false},                                            // a link
        {"tidewell-" + gone + "-7.tmp", false},                                             // another name
        {".tidewell-" + gone + "-7.tmp~", false},                                           // another name
    };
    struct Run {
        std::string folder;
        bool frames;  // the folder takes frames, or a still beside them
    };
    for (const Run& run : {Run{dir.path() + "/still", false}, Run{dir.path() + "/frames", true}}) {
        const std::string& folder = run.folder;
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        for (const Planted& p : planted) {
            if (p.name.find("-9.") != std::string::npos) {
                ASSERT_EQ(symlink("nowhere", (folder + "/" + p.name).c_str()), 0);
            } else {
                std::ofstream(folder + "/" + p.name) << "partial";
            }
        }
        const std::string locked = folder + "/" + planted[2].name;
        const int held = open(locked.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(flock(held, LOCK_EX), 0);
        std::vector<std::string> args = {"--frames", "1", "--size", "64x48"};
        if (run.frames) {
            args.insert(args.end(), {"--every", "1", "--out", folder});
        } else {
            args.insert(args.end(), {"--out", folder + "/f.png"});
        }
        r = runCapture(args);
        EXPECT_EQ(r.exitStatus, 0) << r.output;
        close(held);
        const std::vector<std::string> left = directoryEntries(folder);
        for (const Planted& p : planted) {
            EXPECT_EQ(std::find(left.begin(), left.end(), p.name) == left.end(), p.removed) << folder << ": " << p.name;
        }
    }
}

}  // namespace
