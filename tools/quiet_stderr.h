#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

// Standard error turned into a pipe of its own while a library call runs
// that may write there itself, past any log callback: x264 on a failed
// allocation, Mesa's loader on a driver it cannot load. What it wrote is
// read afterwards, for the tool's one line. Only for calls that write a
// few lines at most (the pipe holds 64 KiB; more is dropped, never waited
// for), made while no other thread of the tool prints.
class QuietStandardError {
public:
    QuietStandardError()
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
            return;
        }
        read_ = ends[0];
        saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        if (saved_ >= 0 && dup2(ends[1], STDERR_FILENO) < 0) {
            close(saved_);
            saved_ = -1;
        }
        close(ends[1]);
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;
    ~QuietStandardError() { end(); }

    // Puts standard error back; returns the first line written meanwhile,
    // without the library's own "name [level]: " in front, or "".
    std::string end()
    {
        if (saved_ >= 0) {
            dup2(saved_, STDERR_FILENO);
            close(saved_);
            saved_ = -1;
        }
        if (read_ < 0) {
            return {};
        }
        char text[512];
        const ssize_t n = read(read_, text, sizeof text);
        close(read_);
        read_ = -1;
        if (n <= 0) {
            return {};
        }
        std::string line(text, static_cast<std::size_t>(n));
        line = line.substr(0, line.find('\n'));
        // "x264 [error]: malloc of size 16386 failed"
        const std::size_t said = line.find("]: ");
        return said == std::string::npos ? line : line.substr(said + 3);
    }

private:
    int read_ = -1;
    int saved_ = -1;
};
