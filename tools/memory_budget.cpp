#include "memory_budget.h"

#include <sys/resource.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "cgroups.h"
#include "frame_output.h"
#include "headless_gl.h"
#include "video_output.h"

namespace {

// What the process holds before its first frame: the libraries, the GL
// context and llvmpipe's threads (measured: about 86 MB).
constexpr std::uint64_t StartBytes = std::uint64_t{64} << 20;
// OpenGL's colour buffers (RGBA) and the 24-bit depth buffer they share,
// which takes 4 bytes a pixel.
constexpr std::uint64_t GlBytesPerPixel = HeadlessGl::RingSize * 4 + 4;
// The encoders' own pictures: lookahead, references and threads' buffers.
// The least seen per pixel from 4096 x 4096 to 16384 x 12288 on 2 to 15
// CPUs: x264 about 9.5 (at the largest), libvpx about 105.
constexpr std::uint64_t X264BytesPerPixel = 9;
constexpr std::uint64_t VpxBytesPerPixel = 100;

// A byte count from a cgroup file; 0 for "max", nothing or no file.
std::uint64_t bytesIn(const std::string& path)
{
    const std::string text = firstLine(path);
    std::uint64_t value = 0;
    return std::sscanf(text.c_str(), "%" SCNu64, &value) == 1 ? value : 0;
}

// Room left under the memory limit of this process's control group: v2's
// memory.max, or v1's memory controller; 0 where there is none.
std::uint64_t cgroupRoom()
{
    for (const Cgroup& group : ownCgroups()) {
        std::uint64_t limit = 0, used = 0;
        if (group.controllers.empty()) {
            for (const std::string mount : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"}) {
                limit = bytesIn(mount + group.path + "/memory.max");
                if (limit > 0) {
                    used = bytesIn(mount + group.path + "/memory.current");
                    break;
                }
            }
        } else if (group.has("memory")) {
            limit = bytesIn("/sys/fs/cgroup/memory" + group.path + "/memory.limit_in_bytes");
            used = bytesIn("/sys/fs/cgroup/memory" + group.path + "/memory.usage_in_bytes");
            // v1 says "no limit" with a number near 2^63.
            if (limit >= (std::uint64_t{1} << 62)) {
                limit = 0;
            }
        }
        if (limit > 0) {
            return limit > used ? limit - used : 1;
        }
    }
    return 0;
}

// Room left under a resource limit, given what the process uses of it now
// (a /proc/self/status field in kB); 0 when unlimited.
std::uint64_t rlimitRoom(int resource, const char* field)
{
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return 0;
    }
    std::ifstream status("/proc/self/status");
    std::string line;
    std::uint64_t usedKb = 0;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            std::sscanf(line.c_str() + std::string(field).size(), "%" SCNu64, &usedKb);
        }
    }
    const std::uint64_t used = usedKb * 1024;
    return limit.rlim_cur > used ? limit.rlim_cur - used : 1;
}

std::string gigabytes(std::uint64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1e9);
    return text;
}

}  // namespace

std::uint64_t leastMemoryNeeded(const CaptureOptions& options)
{
    const std::uint64_t pixels = static_cast<std::uint64_t>(options.width) * options.height;
    const std::size_t frameBytes = static_cast<std::size_t>(pixels) * 3;
    std::uint64_t perPixel = GlBytesPerPixel;
    std::size_t buffers = 0;
    switch (options.kind) {
    case OutputKind::Still:
    case OutputKind::Frames: {
        const unsigned writers = pngEncoderThreads();
        buffers = frameBuffers(writers, frameBytes);
        // A frame being encoded is filtered, then compressed, into memory of
        // its own, each about its size; no more are encoded at once than
        // there are buffers.
        const std::size_t encoding = std::min<std::size_t>(writers, buffers);
        perPixel += 2 * 3 * static_cast<std::uint64_t>(encoding);
        break;
    }
    case OutputKind::Mp4:
        buffers = VideoFrameBuffers;
        perPixel += X264BytesPerPixel;
        break;
    case OutputKind::WebM:
        buffers = VideoFrameBuffers;
        perPixel += VpxBytesPerPixel;
        break;
    }
    return StartBytes + pixels * perPixel + buffers * static_cast<std::uint64_t>(frameBytes);
}

std::uint64_t availableOfMeminfo(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    std::uint64_t total = 0;
    while (std::getline(lines, line)) {
        std::uint64_t kb = 0;
        if ((line.rfind("MemAvailable:", 0) == 0 || line.rfind("SwapFree:", 0) == 0) &&
            std::sscanf(line.c_str() + line.find(':') + 1, "%" SCNu64, &kb) == 1) {
            total += kb * 1024;
        }
    }
    return total;
}

std::uint64_t memoryAvailable()
{
    std::ifstream file("/proc/meminfo");
    std::stringstream text;
    text << file.rdbuf();
    std::uint64_t available = availableOfMeminfo(text.str());
    for (const std::uint64_t room :
         {cgroupRoom(), rlimitRoom(RLIMIT_AS, "VmSize:"), rlimitRoom(RLIMIT_DATA, "VmData:")}) {
        if (room > 0 && (available == 0 || room < available)) {
            available = room;
        }
    }
    return available;
}

std::string memoryProblem(const CaptureOptions& options, std::uint64_t available)
{
    const std::uint64_t needed = leastMemoryNeeded(options);
    if (available == 0 || needed <= available) {
        return {};
    }
    const char* what = options.kind == OutputKind::Mp4    ? "an MP4"
                       : options.kind == OutputKind::WebM ? "a WebM"
                                                          : "PNG files";
    return "--size " + std::to_string(options.width) + "x" + std::to_string(options.height) + " needs at least " +
           gigabytes(needed) + " for " + what + " (OpenGL's buffers, the frame buffers and the encoder's), and " +
           gigabytes(available) + " is available";
}
