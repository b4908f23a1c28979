#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

ProcessCalls processCalls = {::fork, ::kill};

namespace {

using Clock = std::chrono::steady_clock;

class Deadline {
public:
    explicit Deadline(double seconds)
        : end_(Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)))
    {
    }
    bool passed() const { return Clock::now() >= end_; }
    // What is left, in milliseconds for poll, at most cap.
    int millisecondsLeft(int cap) const
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now()).count();
        return static_cast<int>(std::clamp<long long>(left, 0, cap));
    }

private:
    Clock::time_point end_;
};

// How often a wait looks again whether a child has ended.
constexpr int PollMilliseconds = 5;

// The one place that sends signals, and only ever to a group led by a child
// of ours: a pid of 0 or -1 here would reach this process's own group or
// every process there is.
void signalGroup(pid_t pid, int signal)
{
    if (pid > 0) {
        processCalls.kill(-pid, signal);
    }
}

enum class ChildState { Running, Ended, NotOurs };

// Looks without reaping: a child that has ended stays a zombie, so that its
// pid, and the number of its group, cannot pass to another process before its
// group has been killed.
ChildState childState(pid_t pid)
{
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        return errno == EINTR ? ChildState::Running : ChildState::NotOurs;
    }
    return info.si_pid == pid ? ChildState::Ended : ChildState::Running;
}

// Kills what is left of the group of a child that has ended or is out of
// time, and reaps the child. A process killed outright ends at once unless
// the kernel holds it (a hung file system); that wait is bounded too.
// Returns the raw wait status, or -1 if the child could not be reaped.
int killAndReapRaw(pid_t pid)
{
    signalGroup(pid, SIGKILL);
    const Deadline deadline(10.0);
    int raw = 0;
    while (waitpid(pid, &raw, WNOHANG) == 0) {
        if (deadline.passed()) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(PollMilliseconds));
    }
    return raw;
}

int killAndReap(pid_t pid)
{
    const int raw = killAndReapRaw(pid);
    return raw >= 0 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::vector<char*> argvOf(const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const std::string& s : command) {
        argv.push_back(const_cast<char*>(s.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

// Forks and execs command in a process group of its own, with the given
// descriptors as its input and output (-1: this process's). Returns the pid,
// or -1 with errno set.
pid_t spawn(const std::vector<std::string>& command, int in, int out, int err)
{
    if (command.empty()) {
        errno = EINVAL;
        return -1;
    }
    std::vector<char*> argv = argvOf(command);
    const pid_t parent = getpid();
    const pid_t pid = processCalls.fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) {
            _exit(127);
        }
        if ((in >= 0 && dup2(in, STDIN_FILENO) < 0) || (out >= 0 && dup2(out, STDOUT_FILENO) < 0) ||
            (err >= 0 && dup2(err, STDERR_FILENO) < 0)) {
            _exit(127);
        }
        // Ours are close-on-exec, but not every descriptor in a test process
        // is ours (a death test's pipe, say): one left open in a child that
        // lives on would hold whoever waits for its end.
        if (close_range(3, ~0u, 0) != 0) {
            for (int fd = 3; fd < 65536; ++fd) {
                close(fd);
            }
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid > 0) {
        // Here as well as in the child, so that the group exists before
        // anyone can signal it; EACCES means the child has run exec already,
        // and with it its own setpgid.
        setpgid(pid, pid);
    }
    return pid;
}

struct Pipe {
    int read = -1, write = -1;
    Pipe()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) == 0) {
            read = fds[0];
            write = fds[1];
        }
    }
    ~Pipe()
    {
        closeRead();
        closeWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    bool ok() const { return read >= 0; }
    void closeRead() { closeFd(read); }
    void closeWrite() { closeFd(write); }
    static void closeFd(int& fd)
    {
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
    }
};

// Reads what is there now; false once the writers are gone.
bool readAvailable(int fd, std::string& into)
{
    char buffer[65536];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) {
        return errno == EINTR || errno == EAGAIN;
    }
    if (n == 0) {
        return false;
    }
    const std::size_t room = MaxProcessOutput - std::min(MaxProcessOutput, into.size());
    into.append(buffer, std::min(room, static_cast<std::size_t>(n)));
    return true;
}

// True when fd has something to read (or its writers are gone) within
// milliseconds.
bool readable(int fd, int milliseconds)
{
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, milliseconds) > 0;
}

std::string failedToStart(const std::string& what)
{
    return "could not start " + what + ": " + std::strerror(errno) + "\n";
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& command, double timeoutSeconds)
{
    const Deadline deadline(timeoutSeconds);
    ProcessResult result;
    Pipe output;
    const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (!output.ok() || devNull < 0) {
        result.output = failedToStart("a pipe for the child");
        if (devNull >= 0) {
            close(devNull);
        }
        return result;
    }
    const pid_t pid = spawn(command, devNull, output.write, output.write);
    const int spawnError = errno;
    close(devNull);
    output.closeWrite();
    if (pid < 0) {
        errno = spawnError;
        result.output = failedToStart(command.empty() ? "an empty command" : command[0]);
        return result;
    }
    bool open = true;
    for (;;) {
        const bool ended = childState(pid) != ChildState::Running;
        if (ended || deadline.passed()) {
            result.timedOut = !ended;
            break;
        }
        if (open) {
            if (readable(output.read, deadline.millisecondsLeft(PollMilliseconds))) {
                open = readAvailable(output.read, result.output);
            }
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(deadline.millisecondsLeft(PollMilliseconds)));
        }
    }
    // What it wrote before it ended is in the pipe by now. A background job
    // of its own could hold the pipe open for ever: the group goes first, and
    // then the rest is read as long as it comes.
    signalGroup(pid, SIGKILL);
    const Deadline drain(1.0);
    while (open && !drain.passed() && readable(output.read, drain.millisecondsLeft(100))) {
        open = readAvailable(output.read, result.output);
    }
    const int status = killAndReap(pid);
    result.exitStatus = result.timedOut ? -1 : status;
    return result;
}

int startProcess(const std::vector<std::string>& command)
{
    const pid_t pid = spawn(command, -1, -1, -1);
    return pid > 0 ? pid : -1;
}

int waitProcess(int pid, double timeoutSeconds)
{
    if (pid <= 0) {
        return -1;
    }
    const Deadline deadline(timeoutSeconds);
    ChildState state;
    while ((state = childState(pid)) == ChildState::Running && !deadline.passed()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(deadline.millisecondsLeft(PollMilliseconds)));
    }
    if (state == ChildState::NotOurs) {
        return -1;
    }
    const int status = killAndReap(pid);
    return state == ChildState::Ended ? status : -1;
}

ProcessEnd waitForEnd(int pid, double timeoutSeconds)
{
    ProcessEnd end;
    if (pid <= 0) {
        return end;
    }
    const Deadline deadline(timeoutSeconds);
    ChildState state;
    while ((state = childState(pid)) == ChildState::Running && !deadline.passed()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(deadline.millisecondsLeft(PollMilliseconds)));
    }
    if (state == ChildState::NotOurs) {
        return end;
    }
    const int raw = killAndReapRaw(pid);
    end.timedOut = state != ChildState::Ended;
    if (!end.timedOut && raw >= 0) {
        end.exitStatus = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        end.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
    }
    return end;
}

int stopProcess(int pid, double graceSeconds)
{
    if (pid <= 0 || childState(pid) == ChildState::NotOurs) {
        return -1;
    }
    signalGroup(pid, SIGTERM);
    return waitProcess(pid, graceSeconds);
}

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tidewell-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) {
        path_ = pattern;
    }
}

TempDir::~TempDir()
{
    std::error_code ignored;
    if (!path_.empty()) {
        std::filesystem::remove_all(path_, ignored);
    }
}

std::vector<std::string> directoryEntries(const std::string& path)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

PrivateXServer::PrivateXServer()
{
    if (const char* display = std::getenv("DISPLAY")) {
        hadDisplay_ = true;
        previousDisplay_ = display;
    }
    Pipe input, output;
    if (!input.ok() || !output.ok()) {
        return;
    }
    // The command under with-xvfb reports the display, then holds the server
    // until its input ends: when this object closes it, or when this process
    // ends and the system closes it.
    pid_ = spawn({TIDEWELL_WITH_XVFB, "/bin/sh", "-c", "echo \"$DISPLAY\" && exec cat >/dev/null"}, input.read,
                 output.write, -1);
    input.closeRead();
    output.closeWrite();
    if (pid_ < 0) {
        return;
    }
    hold_ = input.write;
    input.write = -1;
    std::string line;
    const Deadline deadline(30.0);
    bool open = true;
    while (open && line.find('\n') == std::string::npos && !deadline.passed()) {
        if (readable(output.read, deadline.millisecondsLeft(100))) {
            open = readAvailable(output.read, line);
        }
    }
    if (line.size() > 1 && line[0] == ':' && line.find('\n') != std::string::npos) {
        display_ = line.substr(0, line.find('\n'));
        setenv("DISPLAY", display_.c_str(), 1);
    }
}

PrivateXServer::~PrivateXServer()
{
    if (hold_ >= 0) {
        close(hold_);
    }
    // with-xvfb stops its server within a few seconds of the command's end.
    waitProcess(pid_, 15.0);
    if (hadDisplay_) {
        setenv("DISPLAY", previousDisplay_.c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
}
