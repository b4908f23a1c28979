#pragma once

// The signals that stop a capture: SIGINT (Ctrl-C), SIGTERM (kill), SIGHUP
// (a closed terminal, a lost ssh session), SIGQUIT (Ctrl-backslash) and
// SIGPIPE (a reader that went away). They are heard on a thread of their
// own, so that a stop is heard whatever the other threads wait for (a
// pipe's reader, a slow reader, the encoders, the drawing): that thread
// stops commits, removes what was not committed (atomic_file.h) and ends the
// process by the signal, so that the shell sees an interrupted command and
// nothing was committed after the signal came; or, where the run's output
// was complete already, leaves the run to succeed. A signal that was
// ignored when the program started (a background job of a script, nohup)
// stays ignored.

#include <functional>
#include <mutex>
#include <string>
#include <thread>

class StopSignals {
public:
    StopSignals() = default;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    // Ends the listening thread.
    ~StopSignals();

    // Blocks the signals in the calling thread, and so in every thread it
    // starts later, and starts the listening thread: call it before any
    // other thread starts. False with the reason in error.
    bool start(std::string& error);

    // What the listening thread does once a signal has stopped the run,
    // last before the process ends by it (the tool ends its progress line);
    // an empty function for nothing. Set it from any thread.
    void whenStopping(std::function<void()> last);

private:
    void listen();

    std::mutex lastMutex_;
    std::function<void()> last_;  // under lastMutex_
    std::thread thread_;
    int signals_ = -1;  // a signalfd for the stop signals
    int quit_ = -1;     // an eventfd that ends the listening
};

// The signal that is stopping the run, or 0: once it is set, the process is
// about to end by it.
int stopSignal();

// Returns at once unless commits have been stopped; then waits for the end
// of the process by the stop signal, so that a thread that meets the stop's
// effects (writes that fail) says nothing and the status stays the signal's.
void waitForTheStop();
