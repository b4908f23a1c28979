// tidewell-capture: Tidewell's frames rendered with no display, as PNG files
// or a video. It runs the program's own start-up state, idle step, key
// handler and drawing; only the window is replaced by a framebuffer object.
// The drawing thread only draws; a reader thread reads the frames back
// (frame_reader.h) and writer threads encode them behind a bounded queue
// (frame_output.h).
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <system_error>

#include "atomic_file.h"
#include "capture_options.h"
#include "frame/frame_loop.h"
#include "frame_output.h"
#include "frame_reader.h"
#include "headless_gl.h"
#include "library_lines.h"
#include "memory_budget.h"
#include "render.h"
#include "stage_time.h"
#include "stop_signals.h"
#include "video_output.h"
#include "water/surface.h"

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

// Holds a frame folder for the whole run, so that two runs never write
// frames into one: an advisory lock on a descriptor of the folder, which
// goes with the process however it ends. Where the filesystem takes no
// locks the folder is not held. Returns the problem, or an empty string.
std::string holdFolder(const std::string& path)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            return "cannot open the directory " + path + ": " + std::strerror(errno);
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int code = errno;
            if (code == EWOULDBLOCK) {
                close(fd);
                return path +
                       " is in use by another tidewell-capture writing frames into it: wait for that run to "
                       "end, or give another folder";
            }
            return {};
        }
        // Held, and still the folder of that name, not one removed and made
        // again while this run opened it. The descriptor stays open for
        // the run.
        struct stat held {};
        struct stat named {};
        if (fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            return {};
        }
        close(fd);
    }
    return "cannot hold the directory " + path + ": it is being replaced";
}

// checkOutput's part for a frame folder: made if missing, then held.
std::string checkFrameFolder(const CaptureOptions& options, bool& madeDirectory)
{
    // Every frame file's name, and the temporary name it is written under
    // first, must fit: the last frame's is the longest.
    std::string problem = nameProblem(options.out + "/" + frameFileName(options.frames));
    if (!problem.empty()) {
        return "cannot write " + problem;
    }
    struct stat info {};
    if (stat(options.out.c_str(), &info) != 0) {
        if (mkdir(options.out.c_str(), 0777) == 0) {
            madeDirectory = true;
        } else if (errno == ENOENT) {
            // Only the last folder is made: a mistyped parent would
            // otherwise become a tree of folders somewhere unexpected.
            return "cannot create the directory " + options.out +
                   ": the folder it goes in does not exist (--every makes only the last folder of --out)";
        } else if (errno != EEXIST) {
            return "cannot create the directory " + options.out + ": " + std::strerror(errno);
        }
    }
    if (stat(options.out.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return options.out + " is not a directory (--every writes its frames into one)";
    }
    if (access(options.out.c_str(), W_OK) != 0) {
        return "cannot write into " + options.out + ": " + std::strerror(errno);
    }
    problem = holdFolder(options.out);
    if (!problem.empty()) {
        // Another run holds the folder, made here or not: it stays for it.
        madeDirectory = false;
        return problem;
    }
    if (madeDirectory) {
        removeFolderIfStopped(options.out);
    }
    // Frames of two runs in one folder would look like one run.
    const std::string earlier = firstFrameFile(options.out);
    if (!earlier.empty()) {
        return options.out + " already holds frames of another run (" + earlier +
               "): remove them, or give another folder";
    }
    removeStaleTemporaries(options.out + "/");
    return {};
}

// Checks before any rendering that the output can be written, so a bad path
// fails at once rather than after minutes of frames; and clears the way
// (stale temporary files). Returns the problem, or an empty string;
// madeDirectory tells whether it created the directory.
std::string checkOutput(const CaptureOptions& options, bool& madeDirectory)
{
    struct stat info {};
    madeDirectory = false;
    if (options.kind == OutputKind::Frames) {
        return checkFrameFolder(options, madeDirectory);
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
        // Written into as it is: nothing to make beside it.
        if (options.kind == OutputKind::Mp4) {
            return "an MP4 goes back to its start to put its index there, so " + options.out +
                   " (a pipe, a device or standard output) cannot take one; write a WebM there instead (NAME.webm, or "
                   "--format webm)";
        }
        if (options.out == "-" && isatty(STDOUT_FILENO) == 1) {
            return "--out - writes binary data to standard output, which is a terminal: send it to a pipe or a file "
                   "(| program, > file)";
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
    probe.discard();
    removeStaleTemporaries(temporaryFolder(options.out));
    return {};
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
    ~Progress()
    {
        if (shown_ && width_ > 0) {
            std::fprintf(messages(), "\r%*s\r", width_ - 1, "");
            std::fflush(messages());
        }
    }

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
    const std::string size = std::to_string(options.width) + "x" + std::to_string(options.height);
    char text[160];
    switch (options.kind) {
    case OutputKind::Still:
        return "wrote " + options.out + " (" + size + ", frame " + std::to_string(options.frames) + ")";
    case OutputKind::Frames:
        return "wrote " + std::to_string(written) + " frames of " + size + " into " + options.out + "/";
    case OutputKind::Mp4:
    case OutputKind::WebM:
    case OutputKind::Y4m: break;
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
        if (stopSignal() != 0) {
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

// A capture of options, from the checks to the exit status.
int capture(const CaptureOptions& options)
{
    std::string error;
    if (isVideo(options.kind)) {
        error = missingVideoEncoder(options.kind);
        if (!error.empty()) {
            return fail(NoGraphics, error);
        }
    }
    error = memoryProblem(options, memoryAvailable());
    if (error.empty()) {
        error = addressSpaceProblem(options, addressSpaceLimit());
    }
    if (!error.empty()) {
        return fail(BadInputOrOutput, error);
    }
    bool madeDirectory = false;
    error = checkOutput(options, madeDirectory);
    // A directory made for the frames goes again if the run leaves it empty
    // (rmdir removes only an empty one).
    struct DirectoryCleanUp {
        const std::string& path;
        bool made;
        ~DirectoryCleanUp()
        {
            if (made) {
                rmdir(path.c_str());
            }
        }
    } cleanUp{options.out, madeDirectory};
    if (!error.empty()) {
        return fail(BadInputOrOutput, error);
    }
    // A pipe is opened now, for the whole run: one with no reader yet is
    // waited for before any frame is drawn.
    std::string problem;
    if (options.kind != OutputKind::Frames && targetKind(options.out, problem) == Target::Direct) {
        const bool terminal = isatty(fileno(messages())) == 1;
        const auto waiting = [&] {
            if (terminal) {
                std::fprintf(messages(), "tidewell-capture: %s\n",
                             oneLine("waiting for a reader of " + options.out).c_str());
            }
        };
        if (!holdDirectTarget(options.out, waiting, error)) {
            return fail(BadInputOrOutput, "cannot write " + error);
        }
    }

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
        return fail(BadInputOrOutput, error);
    }
    if (!gl.createReaderContext(error)) {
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
        return fail(BadInputOrOutput, error);
    }
    std::int64_t lastMade = 0;
    StageTime drawing;
    const auto start = std::chrono::steady_clock::now();
    bool drawn = drawFrames(options, reader, drawing, lastMade);
    if (drawn) {
        // Every kept frame to the output before it is told there are no more.
        drawn = reader.finish();
    }
    if (!drawn) {
        output->abandon();
        reader.stop();
    }
    const bool finished = output->finish(error);
    if (options.stats) {
        // On whatever stderr is: asked for, it is wanted in a log too.
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::fprintf(messages(), "tidewell-capture: %lld frames in %.2f s: drawing %.2f s, %s; %s\n",
                     static_cast<long long>(lastMade), seconds, drawing.seconds(), reader.stageTimes().c_str(),
                     output->stageTimes().c_str());
    }
    const long written = output->written();
    output.reset();
    releaseDirectTarget();
    if (!finished) {
        return fail(BadInputOrOutput, error);
    }
    if (written == 0) {
        return fail(EndedBeforeAnyOutput, "Esc in the key script ended the capture before anything was written");
    }
    // A still or a video completed the run with its one file; frames have
    // completed it now. A stop before this point ends the process by its
    // signal, frames complete before it kept.
    if (!completeRun()) {
        waitForTheStop();
    }
    cleanUp.made = false;
    if (isatty(fileno(messages())) == 1) {
        std::fprintf(messages(), "tidewell-capture: %s\n", oneLine(whatWasWritten(options, written, lastMade)).c_str());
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
        return fail(BadInputOrOutput, "out of memory (--size " + std::to_string(options.width) + "x" +
                                          std::to_string(options.height) + ")");
    } catch (const std::system_error& failure) {
        return fail(BadInputOrOutput, std::string("could not start a thread: ") + failure.code().message());
    }
}
