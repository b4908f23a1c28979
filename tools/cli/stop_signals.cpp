/*
 * Blocks the stop signals, reads them from a signalfd on one thread, and ends the process by the
 * first one that comes before the run's output is complete. That thread polls the signalfd beside
 * an eventfd, through which the destructor wakes it. On a stop it calls stopCommits, publishes the
 * signal in stopping, runs the function set by whenStopping and raises the signal again.
 */
#include "stop_signals.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <utility>

#include "atomic_file.h"

namespace {

// Written by the listening thread once it stops the run.
std::atomic<int> stopping{0};

// Ends the process by signal, so that the shell sees an interrupted
// command. A clean stop leaves no core file, even for QUIT.
[[noreturn]] void dieOf(int signal)
{
    const struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    std::signal(signal, SIG_DFL);
    // The thread inherited start's mask, so a raised signal would only stay pending until it is
    // unblocked here.
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signal);
    // Reached only if the signal did not end the process: SIGINT, 2, gives status 130.
    _exit(128 + signal);
}

}  // namespace

bool StopSignals::start(std::string& error)
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        struct sigaction before {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) {
            continue;
        }
        sigaddset(&set, signal);
    }
    // Blocked before the signalfd exists, so that a signal coming early stays pending until listen
    // reads it instead of taking its default action.
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) {
        error = "could not block the stop signals";
        return false;
    }
    signals_ = signalfd(-1, &set, SFD_CLOEXEC);
    quit_ = eventfd(0, EFD_CLOEXEC);
    if (signals_ < 0 || quit_ < 0) {
        error = std::string("could not listen for stop signals: ") + std::strerror(errno);
        return false;
    }
    try {
        thread_ = std::thread([this] { listen(); });
    } catch (const std::system_error& failure) {
        error = std::string("could not start a thread to listen for stop signals: ") + failure.code().message();
        return false;
    }
    return true;
}

void StopSignals::whenStopping(std::function<void()> last)
{
    const std::lock_guard<std::mutex> lock(lastMutex_);
    last_ = std::move(last);
}

void StopSignals::listen()
{
    for (;;) {
        pollfd ready[2] = {{signals_, POLLIN, 0}, {quit_, POLLIN, 0}};
        if (poll(ready, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // Checked first: when both are ready, quitting wins and the signal stays unread.
        if (ready[1].revents != 0) {
            return;
        }
        signalfd_siginfo info{};
        if (read(signals_, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) {
            continue;
        }
        const int signal = static_cast<int>(info.ssi_signo);
        // Once the output is complete the run has succeeded, and a signal is
        // too late to undo it. Else what the run had not committed goes.
        if (!stopCommits()) {
            continue;
        }
        // Set after stopCommits, so a nonzero stopSignal means commits are already refused.
        stopping.store(signal);
        {
            // Held while last_ runs, so last_ must not call whenStopping.
            const std::lock_guard<std::mutex> lock(lastMutex_);
            if (last_) {
                last_();
            }
        }
        dieOf(signal);
    }
}

StopSignals::~StopSignals()
{
    // Joined before the descriptors close, since listen still polls them.
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        if (write(quit_, &one, sizeof one) == static_cast<ssize_t>(sizeof one)) {
            thread_.join();
        } else {
            thread_.detach();
        }
    }
    for (const int fd : {signals_, quit_}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

int stopSignal() { return stopping.load(); }

void waitForTheStop()
{
    // Asks commitsStopped, not stopSignal, which can still be 0 when writes begin to fail.
    if (!commitsStopped()) {
        return;
    }
    for (;;) {
        pause();
    }
}
