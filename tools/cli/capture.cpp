// tidewell-capture: the command line over the capture library. It parses
// the options (capture_options.h), checks that the run fits and its target
// can be written, runs the capture (capture_run.h), and turns the outcome
// into one line and an exit status. The process-wide parts live here too:
// the stop signals' thread, the libraries' own lines held off the terminal,
// the standard descriptors.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <system_error>

#include "atomic_file.h"
#include "capture_options.h"
#include "capture_run.h"
#include "library_lines.h"
#include "make_output.h"
#include "memory_budget.h"
#include "output_target.h"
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
        const int width = std::fprintf(messages(), "\rframe %lld of %lld, %.1f fps, %.0f s left   ",
                                       static_cast<long long>(frame), static_cast<long long>(total_), rate, left);
        width_ = std::max(width_, width);
    }
    // The line is blanked, not ended: what the run says next (what it
    // wrote, or why it failed) takes its place.
    void clear()
    {
        if (shown_ && width_ > 0) {
            std::fprintf(messages(), "\r%*s\r", width_ - 1, "");
            std::fflush(messages());
        }
        width_ = 0;
    }
    ~Progress() { clear(); }

private:
    std::int64_t total_;
    bool shown_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastShown_{};
    int width_ = 0;  // the widest line shown, with its leading \r
};

// One line for a person at a terminal: what the run wrote.
std::string whatWasWritten(const CaptureOptions& options, long written, std::int64_t lastMade)
{
    const std::string size = std::to_string(options.output.width) + "x" + std::to_string(options.output.height);
    char text[160];
    switch (options.output.kind) {
    case OutputKind::Still:
        return "wrote " + options.output.path + " (" + size + ", frame " + std::to_string(options.frames) + ")";
    case OutputKind::Frames:
        return "wrote " + std::to_string(written) + " frames of " + size + " into " + options.output.path + "/";
    case OutputKind::Mp4:
    case OutputKind::WebM:
    case OutputKind::Mkv:
    case OutputKind::Y4m: break;
    }
    // The frames the video holds: every frame, or every K-th, from --from up
    // to the last drawn (Esc in the key script may end it early).
    const std::int64_t step = options.every > 0 ? options.every : 1;
    const std::int64_t frames = std::max<std::int64_t>(0, lastMade / step - (options.from - 1) / step);
    std::snprintf(text, sizeof text, " (%lld frames of %s, %.2f s at %g fps)", static_cast<long long>(frames),
                  size.c_str(), static_cast<double>(frames) / options.output.fps.value(), options.output.fps.value());
    return "wrote " + options.output.path + text;
}

// A capture of options, from the checks to the exit status.
int capture(const CaptureOptions& options)
{
    const OutputSettings& settings = options.output;
    std::string error;
    if (!canWrite(settings, error)) {
        return fail(NoGraphics, error);
    }
    if (!fitsInMemory(settings, memoryAvailable(), error) ||
        !fitsInAddressSpace(settings, addressSpaceLimit(), error)) {
        return fail(BadInputOrOutput, error);
    }
    const bool terminal = isatty(fileno(messages())) == 1;
    const auto waiting = [&] {
        if (terminal) {
            std::fprintf(messages(), "tidewell-capture: %s\n",
                         oneLine("waiting for a reader of " + settings.path).c_str());
        }
    };
    OutputTarget target;
    if (!target.prepare(settings, options.frames, waiting, error)) {
        return fail(BadInputOrOutput, error);
    }

    CaptureRun run;
    bool badInput = false;
    if (!run.open(settings, makeOutput(settings), error, badInput)) {
        return fail(badInput ? BadInputOrOutput : NoGraphics, error);
    }
    CaptureRun::Hooks hooks;
    hooks.wanted = [&](std::int64_t frame) { return frameWanted(options, frame); };
    hooks.stopRequested = [] { return stopSignal() != 0; };
    Progress progress(options.frames);
    hooks.frameDone = [&](std::int64_t frame) { progress.frameDrawn(frame); };
    const bool done = run.run(options.frames, {options.keys, options.drops}, hooks, error);
    progress.clear();
    if (options.stats) {
        // On whatever stderr is: asked for, it is wanted in a log too.
        std::fprintf(messages(), "tidewell-capture: %s\n", run.stageTimes().c_str());
    }
    // A folder made for the frames stays once it holds them; else it goes
    // with the target.
    if (done && run.written() > 0) {
        target.keep();
    }
    target.release();
    if (!done) {
        return fail(BadInputOrOutput, error);
    }
    if (run.written() == 0) {
        return fail(EndedBeforeAnyOutput, "Esc in the key script ended the capture before anything was written");
    }
    // A still or a video completed the run with its one file; frames have
    // completed it now. A stop before this point ends the process by its
    // signal, frames complete before it kept.
    if (!completeRun()) {
        waitForTheStop();
    }
    if (terminal) {
        std::fprintf(messages(), "tidewell-capture: %s\n",
                     oneLine(whatWasWritten(options, run.written(), run.lastFrame())).c_str());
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
    // What the estimate before the first frame did not foresee ends the run
    // with one line, never an abort.
    try {
        const int status = capture(options);
        releaseLibraryLines();
        return status;
    } catch (const std::bad_alloc&) {
        return fail(BadInputOrOutput, "out of memory (--size " + std::to_string(options.output.width) + "x" +
                                          std::to_string(options.output.height) + ")");
    } catch (const std::system_error& failure) {
        return fail(BadInputOrOutput, std::string("could not start a thread: ") + failure.code().message());
    }
}
