// The tests' own child processes: a child that hangs, floods its output,
// leaves a job behind or cannot be forked must not hang the test, outlive it,
// or lead to a signal sent where it does not belong.
#include "process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A process as /proc/PID/stat shows it.
struct ProcessEntry {
    pid_t pid = -1, parent = -1;
    std::string name;
    char state = 0;
};

bool readEntry(const std::filesystem::path& stat, ProcessEntry& entry)
{
    std::ifstream in(stat);
    std::string line;
    if (!std::getline(in, line) || line.find('(') == std::string::npos || line.rfind(')') == std::string::npos) {
        return false;
    }
    // The name may hold spaces and parentheses itself: it ends at the last ')'.
    const std::size_t open = line.find('('), close = line.rfind(')');
    entry.pid = std::stoi(line.substr(0, open));
    entry.name = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 2));
    rest >> entry.state >> entry.parent;
    return true;
}

// Running, as opposed to gone or a zombie waiting to be reaped.
bool running(pid_t pid)
{
    ProcessEntry entry;
    return readEntry("/proc/" + std::to_string(pid) + "/stat", entry) && entry.state != 'Z' && entry.state != 'X';
}

std::vector<ProcessEntry> childrenOf(pid_t parent)
{
    std::vector<ProcessEntry> children;
    for (const auto& dir : std::filesystem::directory_iterator("/proc")) {
        ProcessEntry entry;
        if (std::isdigit(static_cast<unsigned char>(dir.path().filename().string()[0])) &&
            readEntry(dir.path() / "stat", entry) && entry.parent == parent) {
            children.push_back(entry);
        }
    }
    return children;
}

// The Xvfb of this process's private server, a child of its with-xvfb: the
// display number alone could pass to another test's server as soon as this
// one stops.
pid_t privateServerProcess()
{
    for (const ProcessEntry& script : childrenOf(getpid())) {
        for (const ProcessEntry& child : childrenOf(script.pid)) {
            if (child.name == "Xvfb") {
                return child.pid;
            }
        }
    }
    return -1;
}

bool goneWithin(pid_t pid, double seconds)
{
    const auto start = Clock::now();
    while (running(pid)) {
        if (secondsSince(start) > seconds) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string readFileWithin(const std::string& path, double seconds)
{
    const auto start = Clock::now();
    for (;;) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        if (!text.str().empty() || secondsSince(start) > seconds) {
            return text.str();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TEST(Process, RunGivesTheStatusAndWhatItWrote)
{
    struct Case {
        std::vector<std::string> command;
        int status;
        std::string output;
    };
    const Case cases[] = {
        {{"/bin/sh", "-c", "echo out; echo err >&2; exit 3"}, 3, "out\nerr\n"},
        {{"/bin/true"}, 0, ""},
        {{"/bin/sh", "-c", "kill -KILL $$"}, -1, ""},
        {{"/no/such/program"}, 127, ""},
        {{"/bin/cat"}, 0, ""},  // its input is empty, not the test's
    };
    for (const Case& c : cases) {
        const ProcessResult r = runProcess(c.command, 30.0);
        EXPECT_EQ(r.exitStatus, c.status) << c.command[0] << " " << r.output;
        EXPECT_EQ(r.output, c.output) << c.command[0];
        EXPECT_FALSE(r.timedOut) << c.command[0];
    }
}

// The child starts a job of its own and prints its pid, then runs on.
const std::string StartsAJobAndHangs = "sleep 1000 & echo $!; exec sleep 1000";

TEST(Process, ARunPastItsDeadlineIsKilledWithWhatItStarted)
{
    const auto start = Clock::now();
    const ProcessResult r = runProcess({"/bin/sh", "-c", StartsAJobAndHangs}, 0.5);
    EXPECT_LT(secondsSince(start), 5.0);
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.exitStatus, -1);
    const pid_t job = std::stoi(r.output);
    EXPECT_TRUE(goneWithin(job, 5.0)) << "the job " << job << " outlived its group";
}

TEST(Process, AStartedChildPastItsDeadlineIsKilledWithWhatItStarted)
{
    TempDir dir;
    const std::string jobFile = dir.path() + "/job";
    const int pid = startProcess({"/bin/sh", "-c", "(" + StartsAJobAndHangs + ") >" + jobFile});
    ASSERT_GT(pid, 0);
    const pid_t job = std::stoi(readFileWithin(jobFile, 10.0));
    const auto start = Clock::now();
    EXPECT_EQ(waitProcess(pid, 0.5), -1);
    EXPECT_LT(secondsSince(start), 5.0);
    EXPECT_FALSE(running(pid));
    EXPECT_TRUE(goneWithin(job, 5.0)) << "the job " << job << " outlived its group";
}

// A child that has ended while something it started holds its output open, or
// floods it, ends the run as soon as the child ends.
TEST(Process, WhatAChildLeavesBehindNeitherHoldsNorOutlivesTheRun)
{
    const auto start = Clock::now();
    const ProcessResult held = runProcess({"/bin/sh", "-c", "sleep 1000 & echo $!"}, 60.0);
    EXPECT_LT(secondsSince(start), 5.0);
    EXPECT_EQ(held.exitStatus, 0);
    EXPECT_FALSE(held.timedOut);
    EXPECT_TRUE(goneWithin(std::stoi(held.output), 5.0));

    const auto floodStart = Clock::now();
    const ProcessResult flooded = runProcess({"/bin/sh", "-c", "yes & sleep 0.2"}, 60.0);
    EXPECT_LT(secondsSince(floodStart), 5.0);
    EXPECT_EQ(flooded.exitStatus, 0);
    EXPECT_LE(flooded.output.size(), MaxProcessOutput);
}

TEST(Process, EndlessOutputIsCutAndTheDeadlineHolds)
{
    const auto start = Clock::now();
    const ProcessResult r = runProcess({"/usr/bin/yes"}, 1.0);
    EXPECT_LT(secondsSince(start), 5.0);
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.output.size(), MaxProcessOutput);
    EXPECT_EQ(r.output.substr(0, 4), "y\ny\n");
}

TEST(Process, StopAsksFirstAndThenKills)
{
    struct Case {
        std::string script;  // runs once ready is written
        int status;
    };
    const Case cases[] = {
        {"trap 'exit 7' TERM; echo >\"$0\"; while :; do sleep 0.05; done", 7},
        {"trap '' TERM; echo >\"$0\"; exec sleep 1000", -1},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string ready = dir.path() + "/ready";
        const int pid = startProcess({"/bin/sh", "-c", c.script, ready});
        ASSERT_GT(pid, 0);
        ASSERT_FALSE(readFileWithin(ready, 10.0).empty()) << c.script;
        const auto start = Clock::now();
        EXPECT_EQ(stopProcess(pid, 1.0), c.status) << c.script;
        EXPECT_LT(secondsSince(start), 5.0) << c.script;
        EXPECT_FALSE(running(pid)) << c.script;
    }
}

// The descriptors a child would inherit from this process.
std::set<int> inheritableDescriptors()
{
    std::set<int> fds;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        const int flags = fcntl(fd, F_GETFD);
        if (flags >= 0 && (flags & FD_CLOEXEC) == 0) {
            fds.insert(fd);
        }
    }
    return fds;
}

// The descriptors of the shell that runs this command, one per line.
const char* const ListOwnDescriptors = "ls -l /proc/$$/fd";

std::set<int> descriptorsListed(const std::string& listing)
{
    std::set<int> fds;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t arrow = line.find(" -> ");
        if (arrow != std::string::npos) {
            fds.insert(std::stoi(line.substr(line.rfind(' ', arrow - 1) + 1)));
        }
    }
    return fds;
}

// None of this process's descriptors reach a child of runProcess, and none of
// the pipes it holds reach a child that someone else starts (popen here).
TEST(Process, NoChildGetsTheTestsOwnPipes)
{
    std::set<int> given = inheritableDescriptors();  // what this process was given
    given.insert({0, 1, 2});
    const PrivateXServer server;  // holds a pipe to its server while it lives
    ASSERT_FALSE(server.display().empty());

    const ProcessResult r = runProcess({"/bin/sh", "-c", ListOwnDescriptors}, 30.0);
    ASSERT_EQ(r.exitStatus, 0) << r.output;
    EXPECT_EQ(descriptorsListed(r.output), (std::set<int>{0, 1, 2})) << r.output;

    std::string listing;
    FILE* other = popen(ListOwnDescriptors, "r");
    ASSERT_NE(other, nullptr);
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, other) != nullptr) {
        listing += buffer;
    }
    EXPECT_EQ(pclose(other), 0);
    for (const int fd : descriptorsListed(listing)) {
        EXPECT_TRUE(given.count(fd)) << "a child has this process's descriptor " << fd << "\n" << listing;
    }
}

// Fork and kill replaced: kill only notes what it is asked to do.
class FakeCalls : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = processCalls;
        signals().clear();
        processCalls.kill = [](pid_t pid, int signal) {
            signals().emplace_back(pid, signal);
            return 0;
        };
    }
    void TearDown() override { processCalls = saved_; }

    static std::vector<std::pair<pid_t, int>>& signals()
    {
        static std::vector<std::pair<pid_t, int>> sent;
        return sent;
    }

    const ProcessCalls& saved() const { return saved_; }

private:
    ProcessCalls saved_{};
};

TEST_F(FakeCalls, AFailedForkSignalsNothingAndTakesNoOtherChild)
{
    // A child of this process that none of the calls below may wait for.
    processCalls.fork = saved().fork;
    const int bystander = startProcess({"/bin/sleep", "3"});
    ASSERT_GT(bystander, 0);
    processCalls.fork = [] {
        errno = EAGAIN;
        return static_cast<pid_t>(-1);
    };

    const auto start = Clock::now();
    const ProcessResult r = runProcess({"/bin/true"}, 10.0);
    EXPECT_EQ(r.exitStatus, -1);
    EXPECT_NE(r.output.find("could not start /bin/true"), std::string::npos) << r.output;
    const int pid = startProcess({"/bin/true"});
    EXPECT_EQ(pid, -1);
    EXPECT_EQ(waitProcess(pid, 10.0), -1);
    EXPECT_EQ(stopProcess(pid, 10.0), -1);
    EXPECT_LT(secondsSince(start), 1.0);
    EXPECT_TRUE(signals().empty()) << "a signal to " << signals().front().first;

    siginfo_t info{};
    EXPECT_EQ(waitid(P_PID, static_cast<id_t>(bystander), &info, WEXITED | WNOHANG | WNOWAIT), 0)
        << "the other child was reaped";
    processCalls = saved();
    stopProcess(bystander, 5.0);
}

TEST_F(FakeCalls, APidThatIsNotAChildIsNeverSignalled)
{
    for (const int pid : {-1, 0, 1, static_cast<int>(getpid()), static_cast<int>(getppid())}) {
        EXPECT_EQ(waitProcess(pid, 0.2), -1) << pid;
        EXPECT_EQ(stopProcess(pid, 0.2), -1) << pid;
    }
    EXPECT_TRUE(signals().empty()) << "a signal to " << signals().front().first;
}

TEST(PrivateXServer, NamesItsDisplayWhileItLivesAndPutsDisplayBack)
{
    const char* outer = std::getenv("DISPLAY");
    const std::string saved = outer != nullptr ? outer : "";
    for (const char* before : {":4242", static_cast<const char*>(nullptr)}) {
        if (before != nullptr) {
            setenv("DISPLAY", before, 1);
        } else {
            unsetenv("DISPLAY");
        }
        pid_t xvfb = -1;
        {
            const PrivateXServer server;
            const std::string& display = server.display();
            ASSERT_FALSE(display.empty());
            xvfb = privateServerProcess();
            ASSERT_GT(xvfb, 0);
            ASSERT_NE(std::getenv("DISPLAY"), nullptr);
            EXPECT_EQ(std::getenv("DISPLAY"), display);
            const ProcessResult r = runProcess({"/usr/bin/xdotool", "getdisplaygeometry"}, 30.0);
            EXPECT_EQ(r.exitStatus, 0) << r.output;
            EXPECT_EQ(r.output, "1920 1200\n");
        }
        const char* after = std::getenv("DISPLAY");
        if (before != nullptr) {
            ASSERT_NE(after, nullptr);
            EXPECT_STREQ(after, before);
        } else {
            EXPECT_EQ(after, nullptr) << after;
        }
        EXPECT_FALSE(running(xvfb)) << "the server still runs";
    }
    if (outer != nullptr) {
        setenv("DISPLAY", saved.c_str(), 1);
    }
}

TEST(PrivateXServerDeathTest, TheServerEndsWithTheTestProcess)
{
    TempDir dir;
    const std::string file = dir.path() + "/xvfb";
    // A test process that dies with its server running, destructors and all
    // skipped.
    EXPECT_EXIT(
        {
            const PrivateXServer server;
            std::ofstream(file) << (server.display().empty() ? -1 : privateServerProcess());
            _exit(3);
        },
        ::testing::ExitedWithCode(3), "");
    const pid_t xvfb = std::stoi(readFileWithin(file, 1.0));
    ASSERT_GT(xvfb, 0);
    EXPECT_TRUE(goneWithin(xvfb, 15.0)) << "the server outlived its test process";
}

}  // namespace
