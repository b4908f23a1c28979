// tidewell-capture: Tidewell's frames rendered with no display, as PNG files.
// It runs the program's own start-up state, idle step, key handler and
// drawing; only the window is replaced by a framebuffer object.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "capture_options.h"
#include "headless_gl.h"
#include "png_file.h"
#include "render.h"
#include "viewer/camera.h"
#include "viewer/keyboard.h"
#include "water/surface.h"
#include "water/wave.h"

namespace {

constexpr unsigned char EscKey = 27;

int fail(int status, const std::string& message)
{
    std::fprintf(stderr, "tidewell-capture: %s\n", message.c_str());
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

// Checks before any rendering that the output can be written, so a bad path
// fails at once rather than after minutes of frames. Returns the problem, or
// an empty string.
std::string checkOutput(const CaptureOptions& options)
{
    struct stat info {};
    if (options.every > 0) {
        if (stat(options.out.c_str(), &info) != 0) {
            if (mkdir(options.out.c_str(), 0777) != 0) {
                return "cannot create the directory " + options.out + ": " + std::strerror(errno);
            }
        } else if (!S_ISDIR(info.st_mode)) {
            return options.out + " is not a directory (--every writes its frames into one)";
        }
        if (access(options.out.c_str(), W_OK) != 0) {
            return "cannot write into " + options.out + ": " + std::strerror(errno);
        }
        return {};
    }
    if (stat(options.out.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        return options.out + " is a directory";
    }
    const std::string parent = parentDirectory(options.out);
    if (access(parent.c_str(), W_OK) != 0) {
        return "cannot write " + options.out + ": " + std::strerror(errno);
    }
    return {};
}

std::string framePath(const std::string& directory, long frame)
{
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06ld.png", frame);
    return directory + "/" + name;
}

class Progress {
public:
    explicit Progress(long total) : total_(total), shown_(isatty(STDERR_FILENO) == 1) {}
    void frameDone(long frame) const
    {
        if (shown_ && (frame % 10 == 0 || frame == total_)) {
            std::fprintf(stderr, "\rframe %ld of %ld", frame, total_);
        }
    }
    ~Progress()
    {
        if (shown_) {
            std::fputc('\n', stderr);
        }
    }

private:
    long total_;
    bool shown_;
};

}  // namespace

int main(int argc, char** argv)
{
    CaptureOptions options;
    std::string error;
    if (!parseCaptureOptions(argc, argv, options, error)) {
        return fail(2, error + " (see --help)");
    }
    if (options.help) {
        std::fputs(CaptureUsage, stdout);
        return 0;
    }
    if (options.version) {
        std::printf("tidewell-capture %s\n", TIDEWELL_VERSION);
        return 0;
    }
    error = checkOutput(options);
    if (!error.empty()) {
        return fail(2, error);
    }

    HeadlessGl gl;
    if (!gl.createContext(error)) {
        return fail(1, error);
    }
    const int limit = gl.maxFramebufferSize();
    if (options.width > limit || options.height > limit) {
        return fail(2, "--size " + std::to_string(options.width) + "x" + std::to_string(options.height) +
                           " is larger than this OpenGL allows (" + std::to_string(limit) + " per side)");
    }
    if (!gl.createFramebuffer(options.width, options.height, error)) {
        return fail(1, error);
    }

    buildSurface();
    placeCamera();
    setupRenderState();
    onReshape(options.width, options.height);

    Progress progress(options.frames);
    std::size_t nextKey = 0;
    for (long frame = 0; frame <= options.frames; ++frame) {
        if (frame > 0) {
            advanceSimulation();
            drawFrame();
            const bool last = frame == options.frames;
            const bool wanted = options.every > 0 ? frame % options.every == 0 : last;
            if (wanted) {
                const std::string path = options.every > 0 ? framePath(options.out, frame) : options.out;
                if (!writePng(path, options.width, options.height, gl.readPixels(), error)) {
                    return fail(2, error);
                }
            }
            progress.frameDone(frame);
        }
        // Keys arrive between idle calls, as in the window.
        for (; nextKey < options.keys.size() && options.keys[nextKey].frame == frame; ++nextKey) {
            if (options.keys[nextKey].key == EscKey) {
                return 0;
            }
            onKeyboard(options.keys[nextKey].key, 0, 0);
        }
    }
    return 0;
}
