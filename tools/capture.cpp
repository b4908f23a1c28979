// tidewell-capture: Tidewell's frames rendered with no display, as PNG files
// or a video. It runs the program's own start-up state, idle step, key
// handler and drawing; only the window is replaced by a framebuffer object.
// The drawing thread only draws; a reader thread reads the frames back
// (frame_reader.h) and writer threads encode them behind a bounded queue
// (frame_output.h).
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "atomic_file.h"
#include "capture_options.h"
#include "frame/frame_loop.h"
#include "frame_output.h"
#include "frame_reader.h"
#include "headless_gl.h"
#include "memory_budget.h"
#include "render.h"
#include "stage_time.h"
#include "video_output.h"
#include "water/surface.h"

namespace {

// Exit statuses (see --help and the manual page).
constexpr int NoGraphics = 1;
constexpr int BadInputOrOutput = 2;
constexpr int EndedBeforeAnyOutput = 3;

// The signal that asked the capture to stop, or 0. Written by the signal
// handler only; the drawing loop reads it between frames.
volatile std::sig_atomic_t stopSignal = 0;

void onStopSignal(int signal)
{
    stopSignal = signal;
    stopCommits();
}

// Ctrl-C, kill, a closed terminal or a lost ssh session (HUP), Ctrl-backslash
// (QUIT) and a reader that went away (PIPE) all stop the capture cleanly. A
// signal that was ignored when the program started (a background job of a
// script, nohup) stays ignored.
void catchStopSignals()
{
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        struct sigaction before {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) {
            continue;
        }
        sigaction(signal, &action, nullptr);
    }
}

// Ends the process by the signal that stopped it, once nothing partial is
// left, so that the shell sees an interrupted command. A clean stop leaves
// no core file, even for QUIT.
[[noreturn]] void dieOf(int signal)
{
    const struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    _exit(128 + signal);
}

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

int fail(int status, const std::string& message)
{
    std::fprintf(stderr, "tidewell-capture: %s\n", oneLine(message).c_str());
    return status;
}

std::string parentDirectory(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The first name in directory that is a frame file's, or an empty string.
std::string firstFrameFile(const std::string& directory)
{
    DIR* folder = opendir(directory.c_str());
    if (folder == nullptr) {
        return {};
    }
    std::string found;
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (isFrameFileName(name) && (found.empty() || name < found)) {
            found = name;
        }
    }
    closedir(folder);
    return found;
}

// Checks before any rendering that the output can be written, so a bad path
// fails at once rather than after minutes of frames. Returns the problem, or
// an empty string; madeDirectory tells whether it created the directory.
std::string checkOutput(const CaptureOptions& options, bool& madeDirectory)
{
    struct stat info {};
    madeDirectory = false;
    if (options.kind == OutputKind::Frames) {
        if (stat(options.out.c_str(), &info) != 0) {
            if (mkdir(options.out.c_str(), 0777) != 0) {
                return "cannot create the directory " + options.out + ": " + std::strerror(errno);
            }
            madeDirectory = true;
        } else if (!S_ISDIR(info.st_mode)) {
            return options.out + " is not a directory (--every writes its frames into one)";
        }
        if (access(options.out.c_str(), W_OK) != 0) {
            return "cannot write into " + options.out + ": " + std::strerror(errno);
        }
        // Frames of two runs in one folder would look like one run.
        const std::string earlier = firstFrameFile(options.out);
        if (!earlier.empty()) {
            return options.out + " already holds frames of another run (" + earlier +
                   "): remove them, or give another folder";
        }
        return {};
    }
    if (stat(options.out.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        return options.out + " is a folder: to write frames into it, add --every K (every K-th frame)";
    }
    std::string problem;
    const Target target = targetKind(options.out, problem);
    if (target == Target::Refused) {
        return "will not write over " + problem;
    }
    if (target == Target::Direct) {
        // Written into as it is: nothing to make beside it, and opening a
        // pipe now would hand its reader an empty file.
        if (options.kind == OutputKind::Mp4) {
            return "an MP4 goes back to its start to put its index there, so " + options.out +
                   " (a pipe, a device or standard output) cannot take one; write a WebM there instead (NAME.webm, or "
                   "--format webm)";
        }
        if (options.out != "-" && access(options.out.c_str(), W_OK) != 0) {
            return "cannot write " + options.out + ": " + std::strerror(errno);
        }
        return {};
    }
    const std::string parent = parentDirectory(options.out);
    if (access(parent.c_str(), W_OK) != 0) {
        return "cannot write " + options.out + ": " + std::strerror(errno);
    }
    // The file itself, made and removed: whatever else stands in the way
    // (a name too long, a file where a folder should be) shows now rather
    // than after every frame is drawn.
    AtomicFile probe;
    std::string error;
    if (!probe.create(options.out, error)) {
        return "cannot write " + error;
    }
    return {};
}

// On a terminal: the frame drawn, the frames per second and the time left.
class Progress {
public:
    explicit Progress(std::int64_t total)
        : total_(total), shown_(isatty(STDERR_FILENO) == 1), start_(std::chrono::steady_clock::now())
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
        std::fprintf(stderr, "\rframe %lld of %lld, %.1f fps, %.0f s left   ", static_cast<long long>(frame),
                     static_cast<long long>(total_), rate, left);
    }
    ~Progress()
    {
        if (shown_) {
            std::fputc('\n', stderr);
        }
    }

private:
    std::int64_t total_;
    bool shown_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastShown_{};
};

// One line for a person at a terminal: what the run wrote.
std::string whatWasWritten(const CaptureOptions& options, long written, std::int64_t lastMade)
{
    const std::string size = std::to_string(options.width) + "x" + std::to_string(options.height);
    char text[160];
    switch (options.kind) {
    case OutputKind::Still:
        return "wrote " + options.out + " (" + size + ", frame " + std::to_string(options.frames) + ")";
    case OutputKind::Frames:
        return "wrote " + std::to_string(written) + " frames of " + size + " into " + options.out + "/";
    case OutputKind::Mp4:
    case OutputKind::WebM: break;
    }
    // The frames the video holds: every frame, or every K-th, up to the last
    // drawn (Esc in the key script may end it early).
    const std::int64_t step = options.every > 0 ? options.every : 1;
    const std::int64_t frames = lastMade / step;
    std::snprintf(text, sizeof text, " (%lld frames of %s, %.2f s at %g fps)", static_cast<long long>(frames),
                  size.c_str(), static_cast<double>(frames) / options.fps.value(), options.fps.value());
    return "wrote " + options.out + text;
}

std::unique_ptr<FrameOutput> makeOutput(const CaptureOptions& options)
{
    if (isVideo(options.kind)) {
        return makeVideoOutput(options);
    }
    return makePngOutput(options.out, options.kind == OutputKind::Frames, options.width, options.height);
}

// Runs the frame loop to its end, drawing only the frames the output takes
// and handing them to the reader; the frames between are stepped, and their
// keys handled, without a picture. Returns false when the output failed
// (its finish tells why) or a stop signal came.
bool drawFrames(const CaptureOptions& options, FrameReader& reader, StageTime& drawing, std::int64_t& lastMade)
{
    Progress progress(options.frames);
    FrameLoop loop;
    loop.start(options.frames, {options.keys, options.drops});
    while (loop.running()) {
        if (stopSignal != 0) {
            loop.stop(StopReason::Signalled);
            break;
        }
        const bool wanted = frameWanted(options, loop.frameNumber() + 1);
        if (wanted && !reader.beginFrame()) {
            return false;
        }
        if (wanted) {
            const Timed timed(drawing);
            // The framebuffer holds the frame just drawn; the keys after it
            // move only the camera.
            loop.frame(drawWith<drawFrame>());
            reader.keep(loop.frameNumber());
        } else {
            loop.frame();
        }
        progress.frameDrawn(loop.frameNumber());
        lastMade = loop.frameNumber();
    }
    return loop.stopReason() != StopReason::Signalled;
}

}  // namespace

int main(int argc, char** argv)
{
    // Before any thread starts, so that every thread shares the handler.
    catchStopSignals();

    CaptureOptions options;
    std::string error;
    const bool parsed = parseCaptureOptions(argc, argv, options, error);
    for (const std::string& warning : options.warnings) {
        std::fprintf(stderr, "tidewell-capture: warning: %s\n", oneLine(warning).c_str());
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
    if (isVideo(options.kind)) {
        error = missingVideoEncoder(options.kind);
        if (!error.empty()) {
            return fail(NoGraphics, error);
        }
    }
    error = memoryProblem(options, memoryAvailable());
    if (!error.empty()) {
        return fail(BadInputOrOutput, error);
    }
    bool madeDirectory = false;
    error = checkOutput(options, madeDirectory);
    if (!error.empty()) {
        return fail(BadInputOrOutput, error);
    }
    // A directory made for the frames goes again if the run leaves it empty
    // (rmdir removes only an empty one).
    struct DirectoryCleanUp {
        const std::string& path;
        bool made;
        void run()
        {
            if (made) {
                rmdir(path.c_str());
                made = false;
            }
        }
        ~DirectoryCleanUp() { run(); }
    } cleanUp{options.out, madeDirectory};

    HeadlessGl gl;
    if (!gl.createContext(error)) {
        return fail(NoGraphics, error);
    }
    const int limit = gl.maxFramebufferSize();
    if (options.width > limit || options.height > limit) {
        return fail(BadInputOrOutput, "--size " + std::to_string(options.width) + "x" + std::to_string(options.height) +
                                          " is larger than this OpenGL allows (" + std::to_string(limit) +
                                          " per side)");
    }
    if (!gl.createFramebuffer(options.width, options.height, error)) {
        return fail(NoGraphics, error);
    }

    // The frame loop builds the surface before its first frame; the render
    // state points into it, and buildSurface never moves it.
    if (!buildSurface()) {
        return fail(BadInputOrOutput, "out of memory while building the water surface");
    }
    setupRenderState();
    onReshape(options.width, options.height);

    std::unique_ptr<FrameOutput> output = makeOutput(options);
    if (!output->start(error)) {
        return fail(BadInputOrOutput, error);
    }
    FrameReader reader(gl, *output);
    if (!reader.start(error)) {
        output->abandon();
        return fail(NoGraphics, error);
    }
    std::int64_t lastMade = 0;
    StageTime drawing;
    const auto start = std::chrono::steady_clock::now();
    bool drawn = drawFrames(options, reader, drawing, lastMade);
    if (drawn) {
        // Every kept frame to the output before it is told there are no more.
        drawn = reader.finish() && stopSignal == 0;
    }
    if (!drawn) {
        output->abandon();
        reader.stop();
    }
    const bool finished = output->finish(error);
    if (options.stats) {
        // On whatever stderr is: asked for, it is wanted in a log too.
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::fprintf(stderr, "tidewell-capture: %lld frames in %.2f s: drawing %.2f s, %s; %s\n",
                     static_cast<long long>(lastMade), seconds, drawing.seconds(), reader.stageTimes().c_str(),
                     output->stageTimes().c_str());
    }
    const long written = output->written();
    output.reset();
    // Killed by the signal means nothing more was committed after it came;
    // a signal that came after the last file was committed is too late to
    // undo the run, which has succeeded.
    if (stopSignal != 0 && !(drawn && finished)) {
        cleanUp.run();
        dieOf(stopSignal);
    }
    if (!finished) {
        return fail(BadInputOrOutput, error);
    }
    if (written == 0) {
        return fail(EndedBeforeAnyOutput, "Esc in the key script ended the capture before anything was written");
    }
    if (isatty(STDERR_FILENO) == 1) {
        std::fprintf(stderr, "tidewell-capture: %s\n", oneLine(whatWasWritten(options, written, lastMade)).c_str());
    }
    return 0;
}
