#include "library_lines.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// The held state, written by hold and release on the drawing thread; the
// reading thread reads pipe and quit, and writes last under lastMutex.
std::FILE* own = nullptr;  // the standard error the program was started with
int pipeEnd = -1;          // the pipe's reading end
int quit = -1;             // an eventfd that ends the reading
std::thread reader;
std::mutex lastMutex;
std::string last;

// "x264 [error]: malloc of size 16386 failed" as "x264: malloc of size
// 16386 failed", and "Svt[error]: ..." as "Svt: ..."; other lines as they
// are. A library's notes ("Svt[info]: ...", which SVT-AV1 writes at every
// start) say nothing of a failure and are not kept.
void keep(std::string line)
{
    const std::size_t open = line.find('['), close = line.find("]: ");
    const std::size_t space = line.find(' ');
    const bool tagged = open != std::string::npos && close != std::string::npos && open < close && open > 0 &&
                        (space == std::string::npos || space >= open - 1);
    if (tagged) {
        const std::string level = line.substr(open + 1, close - open - 1);
        if (level == "info" || level == "debug" || level == "verbose") {
            return;
        }
        const std::size_t name = line[open - 1] == ' ' ? open - 1 : open;
        line = line.substr(0, name) + line.substr(close + 1);
    }
    const std::lock_guard<std::mutex> lock(lastMutex);
    last = line;
}

// Reads what the pipe holds now into pending, keeping each whole line;
// false once every writer is gone.
bool drain(std::string& pending)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(pipeEnd, buffer, sizeof buffer);
        if (n == 0) {
            return false;
        }
        if (n < 0) {
            return errno == EAGAIN || errno == EINTR;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            if (end > 0) {
                keep(pending.substr(0, end));
            }
            pending.erase(0, end + 1);
        }
        // A library that writes without end gets no more room than this.
        if (pending.size() > sizeof buffer) {
            pending.erase(0, pending.size() - sizeof buffer);
        }
    }
}

void readLines()
{
    std::string pending;
    for (;;) {
        pollfd ready[2] = {{pipeEnd, POLLIN, 0}, {quit, POLLIN, 0}};
        if (poll(ready, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        const bool open = drain(pending);
        if (!open || ready[1].revents != 0) {
            if (!pending.empty()) {
                keep(pending);
            }
            return;
        }
    }
}

}  // namespace

bool holdLibraryLines(std::string& error)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("could not make a pipe for the libraries' messages: ") + std::strerror(errno);
        return false;
    }
    // Writers wait rather than lose a line; the reader never does.
    fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) & ~O_NONBLOCK);
    const int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    quit = eventfd(0, EFD_CLOEXEC);
    own = saved >= 0 ? fdopen(saved, "w") : nullptr;
    if (own == nullptr || quit < 0) {
        error = std::string("could not hold standard error: ") + std::strerror(errno);
        for (const int fd : {ends[0], ends[1], quit}) {
            close(fd);
        }
        if (own == nullptr && saved >= 0) {
            close(saved);
        }
        own = nullptr;
        quit = -1;
        return false;
    }
    setvbuf(own, nullptr, _IONBF, 0);
    pipeEnd = ends[0];
    try {
        reader = std::thread(readLines);
    } catch (const std::system_error& failure) {
        error = "could not start a thread for the libraries' messages: " + failure.code().message();
        close(ends[1]);
        releaseLibraryLines();
        return false;
    }
    dup2(ends[1], STDERR_FILENO);
    close(ends[1]);
    return true;
}

std::string releaseLibraryLines()
{
    if (own == nullptr) {
        return {};
    }
    dup2(fileno(own), STDERR_FILENO);
    std::fclose(own);
    own = nullptr;
    if (reader.joinable()) {
        const std::uint64_t one = 1;
        if (write(quit, &one, sizeof one) == static_cast<ssize_t>(sizeof one)) {
            reader.join();
        } else {
            reader.detach();
        }
    }
    close(pipeEnd);
    close(quit);
    pipeEnd = quit = -1;
    const std::lock_guard<std::mutex> lock(lastMutex);
    std::string line;
    line.swap(last);
    return line;
}

std::FILE* messages() { return own != nullptr ? own : stderr; }
