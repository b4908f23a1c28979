#include "memory_budget.h"

#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>

#include "cgroups.h"
#include "frame_output.h"
#include "headless_gl.h"
#include "usable_cpus.h"
#include "video_output.h"

namespace {

// What the process holds before its first frame: the libraries, the GL
// context and llvmpipe's threads (a whole run at 64 x 48 peaked at 110 to
// 122 MiB resident writing PNG files on 1 to 15 CPUs).
constexpr std::uint64_t StartBytes = std::uint64_t{100} << 20;
// OpenGL's colour buffers (RGBA) and the 24-bit depth buffer they share,
// which takes 4 bytes a pixel.
constexpr std::uint64_t GlBytesPerPixel = HeadlessGl::RingSize * 4 + 4;
// The encoders' own pictures: lookahead, references and threads' buffers.
// The least seen per pixel from 4096 x 4096 to 16384 x 12288 on 2 to 15
// CPUs: x264 about 9.5 (at the largest), libvpx about 105.
constexpr std::uint64_t X264BytesPerPixel = 9;
constexpr std::uint64_t VpxBytesPerPixel = 100;

// Address space, where all that is mapped counts, touched or not (peaks
// measured under ulimit -v, with one malloc arena, at 64 x 48 to 4096 x
// 4096 on 1 to 15 CPUs, 60 frames or more, so that the encoders' pipelines
// fill). Mesa's driver, LLVM and the context: 204 MiB beyond what the
// process had mapped. Each thread its stack. x264, all frames in flight:
// about 64 bytes a pixel and 14 more for each of its threads, and 16 MB a
// thread whatever the size (76 bytes a pixel on one CPU and 265 on 15 at
// 4096 x 4096; 65 and 357 at 1920 x 1080). libvpx about 135 a pixel and 6
// MB a thread. The converter's two YUV pictures 3 a pixel. And on more
// than one CPU, llvmpipe's scenes queued for its rasterising threads when
// they fall behind the drawing (on a loaded machine, or for a still, where
// no reading back holds the drawing to them): 358 to 444 MiB from 320 x
// 240 to 2560 x 1440, 674 MiB at 8192 x 4096; 27 MiB at 64 x 48 and 11 on
// one CPU, which rasterises as it draws.
constexpr std::uint64_t MesaBytes = std::uint64_t{224} << 20;
constexpr std::uint64_t MesaSceneBytes = std::uint64_t{448} << 20;
constexpr std::uint64_t MesaScenePerPixel = 8;
constexpr std::uint64_t X264AddressPerPixel = 64;
constexpr std::uint64_t X264AddressPerPixelAndThread = 14;
constexpr std::uint64_t X264AddressPerThread = std::uint64_t{16} << 20;
constexpr std::uint64_t VpxAddressPerPixel = 140;
constexpr std::uint64_t VpxAddressPerThread = std::uint64_t{6} << 20;
constexpr std::uint64_t PicturesPerPixel = 3;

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

// A field of /proc/self/status in bytes ("VmSize:"); 0 if it is not there.
std::uint64_t statusBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    std::uint64_t kb = 0;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            std::sscanf(line.c_str() + std::string(field).size(), "%" SCNu64, &kb);
        }
    }
    return kb * 1024;
}

// needed and available in one unit, needed rounded up and available down,
// so that the first always reads larger: "1.3 GB" and "1.2 GB", or
// "87 MB" and "60 MB" below a gigabyte.
std::pair<std::string, std::string> figures(std::uint64_t needed, std::uint64_t available)
{
    const bool gigabytes = std::ceil(static_cast<double>(needed) / 1e6) >= 1000;
    const double unit = gigabytes ? 1e8 : 1e6;  // tenths of a GB, or MB
    const double up = std::ceil(static_cast<double>(needed) / unit);
    const double down = std::floor(static_cast<double>(available) / unit);
    char a[32], b[32];
    if (gigabytes) {
        std::snprintf(a, sizeof a, "%.1f GB", up / 10);
        std::snprintf(b, sizeof b, "%.1f GB", down / 10);
    } else {
        std::snprintf(a, sizeof a, "%.0f MB", up);
        std::snprintf(b, sizeof b, "%.0f MB", down);
    }
    return {a, b};
}

const char* outputName(OutputKind kind)
{
    switch (kind) {
    case OutputKind::Mp4: return "an MP4";
    case OutputKind::WebM: return "a WebM";
    case OutputKind::Y4m: return "a YUV4MPEG2 stream";
    case OutputKind::Still:
    case OutputKind::Frames: break;
    }
    return "PNG files";
}

// What one more thread reserves: its stack and the guard below it.
std::uint64_t threadBytes()
{
    pthread_attr_t attributes;
    std::size_t stack = std::size_t{8} << 20, guard = 4096;
    if (pthread_getattr_default_np(&attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &stack);
        pthread_attr_getguardsize(&attributes, &guard);
        pthread_attr_destroy(&attributes);
    }
    return stack + guard;
}

// The CPUs of this process's affinity mask: llvmpipe starts its threads by
// these, not by a control group's quota.
unsigned affinityCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return 1;
    }
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

// What follows the size beside the encoders: OpenGL's buffers, the frame
// buffers, and for PNG files the memory each frame is encoded in.
std::uint64_t bufferBytes(const CaptureOptions& options)
{
    const std::uint64_t pixels = static_cast<std::uint64_t>(options.width) * options.height;
    const std::size_t frameBytes = static_cast<std::size_t>(pixels) * 3;
    std::uint64_t perPixel = GlBytesPerPixel;
    std::size_t buffers = VideoFrameBuffers;
    if (!isVideo(options.kind)) {
        const unsigned writers = pngEncoderThreads();
        buffers = frameBuffers(writers, frameBytes);
        // A frame being encoded is filtered, then compressed, into memory of
        // its own, each about its size; no more are encoded at once than
        // there are buffers.
        const std::size_t encoding = std::min<std::size_t>(writers, buffers);
        perPixel += 2 * 3 * static_cast<std::uint64_t>(encoding);
    }
    return pixels * perPixel + buffers * static_cast<std::uint64_t>(frameBytes);
}

}  // namespace

std::uint64_t leastMemoryNeeded(const CaptureOptions& options)
{
    const std::uint64_t pixels = static_cast<std::uint64_t>(options.width) * options.height;
    const std::uint64_t encoder = options.kind == OutputKind::Mp4    ? X264BytesPerPixel
                                  : options.kind == OutputKind::WebM ? VpxBytesPerPixel
                                                                     : 0;
    return StartBytes + bufferBytes(options) + pixels * encoder;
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
    const std::uint64_t room = cgroupRoom();
    if (room > 0 && (available == 0 || room < available)) {
        available = room;
    }
    return available;
}

std::string memoryProblem(const CaptureOptions& options, std::uint64_t available)
{
    const std::uint64_t needed = leastMemoryNeeded(options);
    if (available == 0 || needed <= available) {
        return {};
    }
    const auto [need, have] = figures(needed, available);
    return "--size " + std::to_string(options.width) + "x" + std::to_string(options.height) + " needs at least " +
           need + " for " + outputName(options.kind) +
           " (OpenGL's buffers, the frame buffers and the encoder's), and " + have + " is available";
}

void keepAddressSpaceSmall()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        mallopt(M_ARENA_MAX, ArenasUnderALimit);
    }
}

std::uint64_t addressSpaceNeeded(const CaptureOptions& options)
{
    const std::uint64_t pixels = static_cast<std::uint64_t>(options.width) * options.height;
    const unsigned cpus = affinityCpus();
    // llvmpipe's rasterising threads, as many others of Mesa's, and its
    // disk cache's thread; none of the first two on one CPU.
    std::uint64_t threads = (cpus > 1 ? 2 * cpus : 0) + 1;
    threads += 1;  // the reader
    std::uint64_t encoder = 0;
    if (isVideo(options.kind)) {
        // Converting and encoding, the codec's threads (x264 has a few more
        // than it was given), and the scaler's.
        const unsigned codec = usableCpus();
        threads += 2 + codec + 4 + (codec + 3) / 4;
        const bool x264 = options.kind == OutputKind::Mp4;
        const std::uint64_t perPixel =
            x264 ? X264AddressPerPixel + X264AddressPerPixelAndThread * codec : VpxAddressPerPixel;
        encoder = pixels * (perPixel + PicturesPerPixel) + codec * (x264 ? X264AddressPerThread : VpxAddressPerThread);
    } else {
        threads += pngEncoderThreads();
    }
    const std::uint64_t scenes = cpus > 1 ? MesaSceneBytes + pixels * MesaScenePerPixel : 0;
    return statusBytes("VmSize:") + MesaBytes + scenes + threads * threadBytes() + bufferBytes(options) + encoder;
}

AddressSpaceLimit addressSpaceLimit()
{
    AddressSpaceLimit lowest;
    const struct {
        int resource;
        const char* name;
    } limits[] = {{RLIMIT_AS, "ulimit -v"}, {RLIMIT_DATA, "ulimit -d"}};
    for (const auto& limit : limits) {
        rlimit value{};
        if (getrlimit(limit.resource, &value) == 0 && value.rlim_cur != RLIM_INFINITY &&
            (lowest.bytes == 0 || value.rlim_cur < lowest.bytes)) {
            lowest = {static_cast<std::uint64_t>(value.rlim_cur), limit.name};
        }
    }
    return lowest;
}

std::string addressSpaceProblem(const CaptureOptions& options, const AddressSpaceLimit& limit)
{
    if (limit.bytes == 0) {
        return {};
    }
    const std::uint64_t needed = addressSpaceNeeded(options);
    if (needed <= limit.bytes) {
        return {};
    }
    const auto [need, have] = figures(needed, limit.bytes);
    return "--size " + std::to_string(options.width) + "x" + std::to_string(options.height) + " needs at least " +
           need + " of address space for " + outputName(options.kind) +
           " (Mesa's rasterizer and its threads, the encoders' threads and the buffers), and " + limit.name +
           " allows " + have;
}
