#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Child processes for the tests, built so that a child cannot hang a test or
// outlive it: each child leads a process group of its own, and the whole
// group is killed when the child ends or its deadline passes; every read and
// every wait has a deadline; a child gets none of this process's pipes, and
// is sent SIGTERM should the test process die first. No pid <= 0 is ever
// signalled.

struct ProcessResult {
    int exitStatus = -1;    // -1 when it did not exit normally, in time, or start at all
    bool timedOut = false;  // the deadline passed, and its group was killed
    std::string output;     // what it wrote to stdout and stderr, up to MaxProcessOutput bytes
};

// Output beyond this is read and dropped, so that a child writing without end
// cannot fill the memory.
constexpr std::size_t MaxProcessOutput = 4u << 20;

// Runs command (command[0] a path to the program) with its input from
// /dev/null and waits up to timeoutSeconds for it to end. Once it ends, what it
// left running in its group (a background job still holding its output open,
// say) is killed; so is all of it when the time runs out.
ProcessResult runProcess(const std::vector<std::string>& command, double timeoutSeconds = 120.0);

// Starts command in the background, with this process's input and output;
// returns its pid, or -1 when it could not be started.
int startProcess(const std::vector<std::string>& command);

// Waits up to timeoutSeconds for pid, a child from startProcess, to end, then
// kills what is left of its group. Returns its exit status, or -1 if it did not
// exit normally in time. For pid <= 0, or a pid that is not this process's
// child, it returns -1 at once and signals nothing.
int waitProcess(int pid, double timeoutSeconds);

// How a child from startProcess ended: its exit status, or the signal that
// ended it, or neither within the time (then its group was killed).
struct ProcessEnd {
    int exitStatus = -1;  // -1 unless it exited
    int signal = 0;       // the signal that ended it, 0 if none did
    bool timedOut = false;
};
// Waits as waitProcess does, and tells how the child ended.
ProcessEnd waitForEnd(int pid, double timeoutSeconds);

// Asks pid's group to end (SIGTERM), then waits as waitProcess does.
int stopProcess(int pid, double graceSeconds);

// The calls that start and signal children. A test may replace them, to make
// fork fail or to see every signal sent; the rest of the time they are the
// system's.
struct ProcessCalls {
    pid_t (*fork)();
    int (*kill)(pid_t pid, int signal);
};
extern ProcessCalls processCalls;

// The names in a directory, sorted.
std::vector<std::string> directoryEntries(const std::string& path);

// A fresh temporary directory, removed with everything in it at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::vector<std::string> entries() const { return directoryEntries(path_); }

private:
    std::string path_;
};

// A private X server, for tests that start windowed programs. It is
// scripts/with-xvfb's, on the display number that script chooses; DISPLAY
// names it while this object lives and is put back as it was afterwards. The
// server also stops when this process ends, however it ends.
class PrivateXServer {
public:
    PrivateXServer();
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;
    // Empty when the server did not start.
    const std::string& display() const { return display_; }

private:
    int pid_ = -1;
    int hold_ = -1;  // the server's input: it stops once this is closed
    std::string display_;
    bool hadDisplay_ = false;
    std::string previousDisplay_;
};
