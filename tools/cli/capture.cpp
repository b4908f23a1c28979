// tidewell-capture: the command line over the capture library. It parses
// the options (capture_options.h), runs the capture (run_capture.h) with
// its flags as the settings' names, and turns the outcome into one line and
// an exit status. The process-wide parts live here too:
// the stop signals' thread, the libraries' own lines held off the terminal,
// the standard descriptors.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "capture_options.h"
#include "library_lines.h"
#include "memory_budget.h"
#include "run_capture.h"
#include "stop_signals.h"

namespace {

// Exit statuses (see --help and the manual page).
constexpr int NoGraphics = 1;
constexpr int BadInputOrOutput = 2;
constexpr int EndedBeforeAnyOutput = 3;

// The message on one line whatever a file name holds: control characters
// are shown escaped (\n, \t, \xNN).
std::string oneLine(const std::string& message)
{
    std::string line;
    for (const char c : message) {
        const auto code = static_cast<unsigned char>(c);
        if (c == '\n') {
            line += "\\n";
        } else if (c == '\t') {
            line += "\\t";
        } else if (code < 0x20 || code == 0x7f) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", code);
            line += escaped;
        } else {
            line += c;
        }
    }
    return line;
}

// A standard descriptor the program was started without is given
// /dev/null, read-only, so that no descriptor the run opens takes its
// number (a still meant for standard output, or a message for standard
// error, would go into whatever did); writing to it fails as writing to a
// closed one does.
void holdStandardDescriptors()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            const int opened = open("/dev/null", O_RDONLY);
            if (opened >= 0 && opened != fd) {
                dup2(opened, fd);
                close(opened);
            }
        }
    }
}

int fail(int status, const std::string& message)
{
    // A failure that a stop caused is the stop's to report, by its signal.
    waitForTheStop();
    // What a library said of it goes into the same line.
    const std::string said = releaseLibraryLines();
    std::fprintf(stderr, "tidewell-capture: %s\n",
                 oneLine(said.empty() ? message : message + " (" + said + ")").c_str());
    return status;
}

// On a terminal: the frame drawn, the frames per second and the time left.
// A stop's thread may end the line while the drawing thread shows it.
class Progress {
public:
    explicit Progress(std::int64_t total)
        : total_(total), shown_(isatty(fileno(messages())) == 1), start_(std::chrono::steady_clock::now())
    {
    }
    void frameDrawn(std::int64_t frame)
    {
        if (!shown_) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (frame != total_ && now - lastShown_ < std::chrono::milliseconds(250)) {
            return;
        }
        lastShown_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        const double rate = seconds > 0 ? static_cast<double>(frame) / seconds : 0;
        const double left = rate > 0 ? static_cast<double>(total_ - frame) / rate : 0;
        const std::lock_guard<std::mutex> lock(mutex_);
        if (ended_) {
            return;
        }
        const int width = std::fprintf(messages(), "\rframe %lld of %lld, %.1f fps, %.0f s left   ",
                                       static_cast<long long>(frame), static_cast<long long>(total_), rate, left);
        width_ = std::max(width_, width);
    }
    // The line is blanked, not ended: what the run says next (what it
    // wrote, or why it failed) takes its place.
    void clear()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (shown_ && width_ > 0 && !ended_) {
            std::fprintf(messages(), "\r%*s\r", width_ - 1, "");
            std::fflush(messages());
        }
        width_ = 0;
    }
    // A stop: the line stays as it was, ended, so that the shell's prompt
    // starts a line of its own. Nothing is shown after it.
    void end()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (shown_ && width_ > 0 && !ended_) {
            std::fputs("\n", messages());
            std::fflush(messages());
        }
        ended_ = true;
    }
    ~Progress() { clear(); }

private:
    std::int64_t total_;
    bool shown_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastShown_{};
    std::mutex mutex_;    // over what follows, and the line itself
    int width_ = 0;       // the widest line shown, with its leading \r
    bool ended_ = false;  // by a stop
};

// One line for a person at a terminal: what the run wrote.
std::string whatWasWritten(const CaptureSettings& settings, long written, std::int64_t lastMade)
{
    const OutputSettings& output = settings.output;
    const std::string size = std::to_string(output.width) + "x" + std::to_string(output.height);
    char text[160];
    switch (output.kind) {
    case OutputKind::Still:
        return "wrote " + output.path + " (" + size + ", frame " + std::to_string(settings.frames) + ")";
    case OutputKind::Frames:
        return "wrote " + std::to_string(written) + " frames of " + size + " into " + output.path + "/";
    case OutputKind::Mp4:
    case OutputKind::WebM:
    case OutputKind::Mkv:
    case OutputKind::Y4m: break;
    }
    // The frames the video holds: every frame, or every K-th, from --from up
    // to the last drawn (Esc in the key script may end it early).
    const std::int64_t step = settings.every > 0 ? settings.every : 1;
    const std::int64_t frames = std::max<std::int64_t>(0, lastMade / step - (settings.from - 1) / step);
    std::snprintf(text, sizeof text, " (%lld frames of %s, %.2f s at %g fps)", static_cast<long long>(frames),
                  size.c_str(), static_cast<double>(frames) / output.fps.value(), output.fps.value());
    return "wrote " + output.path + text;
}

int exitStatus(CaptureEnd end)
{
    switch (end) {
    case CaptureEnd::Done: return 0;
    case CaptureEnd::NoGraphics: return NoGraphics;
    case CaptureEnd::NothingWritten: return EndedBeforeAnyOutput;
    case CaptureEnd::BadSettings:
    case CaptureEnd::Stopped: break;
    }
    return BadInputOrOutput;
}

// A capture of options, from the run to the exit status.
int capture(const CaptureOptions& options, StopSignals& stops)
{
    CaptureSettings settings;
    settings.output = options.output;
    // The library's messages in the command line's words.
    SettingNames& names = settings.output.names;
    names.size = "--size";
    names.every = "--every";
    names.out = "--out";
    names.format = "--format";
    settings.frames = options.frames;
    settings.from = options.from;
    settings.every = options.every;
    settings.look = options.look;

    const bool terminal = isatty(fileno(messages())) == 1;
    CaptureHooks hooks;
    hooks.waiting = [&] {
        if (terminal) {
            std::fprintf(messages(), "tidewell-capture: %s\n",
                         oneLine("waiting for a reader of " + settings.output.path).c_str());
        }
    };
    hooks.stopRequested = [] { return stopSignal() != 0; };
    Progress progress(options.frames);
    hooks.frameDone = [&](std::int64_t frame) { progress.frameDrawn(frame); };
    stops.whenStopping([&] { progress.end(); });
    const CaptureResult result = runCapture(settings, {options.keys, options.drops}, hooks);
    progress.clear();
    stops.whenStopping({});
    if (options.stats && !result.stageTimes.empty()) {
        // On whatever stderr is: asked for, it is wanted in a log too.
        std::fprintf(messages(), "tidewell-capture: %s\n", result.stageTimes.c_str());
    }
    if (result.end != CaptureEnd::Done) {
        // A stop's failure never shows: fail waits for the stop's signal.
        return fail(exitStatus(result.end), result.error);
    }
    if (terminal) {
        std::fprintf(messages(), "tidewell-capture: %s\n",
                     oneLine(whatWasWritten(settings, result.written, result.lastFrame)).c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Before any thread starts: under an address-space limit, the threads
    // are kept from reserving it by the gigabyte, and every thread shares
    // the stop signals' block.
    keepAddressSpaceSmall();
    holdStandardDescriptors();
    StopSignals stops;
    std::string error;
    if (!stops.start(error)) {
        return fail(BadInputOrOutput, error);
    }
    CaptureOptions options;
    const bool parsed = parseCaptureOptions(argc, argv, options, error);
    for (const std::string& warning : options.warnings) {
        std::fprintf(stderr, "tidewell-capture: warning: %s\n", oneLine(warning).c_str());
    }
    if (!parsed && options.help) {
        std::fputs(CaptureUsage, stderr);
        return BadInputOrOutput;
    }
    if (!parsed) {
        return fail(BadInputOrOutput, error + " (see --help)");
    }
    if (options.help) {
        std::fputs(CaptureUsage, stdout);
        return 0;
    }
    if (options.version) {
        std::printf("tidewell-capture %s\n", TIDEWELL_VERSION);
        return 0;
    }
    // The libraries' own lines on standard error stay off the terminal (if
    // the pipe cannot be had, they reach it as they always did).
    holdLibraryLines(error);
    const int status = capture(options, stops);
    releaseLibraryLines();
    return status;
}
