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
#include "headless_gl.h"
#include "make_output.h"

namespace {

// What the process holds before its first frame: the libraries, the GL
// context and llvmpipe's threads (a whole run at 64 x 48 peaked at 110 to
// 122 MiB resident writing PNG files on 1 to 15 CPUs).
constexpr std::uint64_t StartBytes = std::uint64_t{100} << 20;
// The reader's thread.
constexpr std::uint64_t ReaderThreads = 1;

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
    case OutputKind::Mkv: return "a Matroska video";
    case OutputKind::Y4m: return "a YUV4MPEG2 stream";
    case OutputKind::Still:
    case OutputKind::Frames: break;
    }
    return "PNG files";
}

std::string sizeOf(const OutputSettings& settings)
{
    return std::to_string(settings.width) + "x" + std::to_string(settings.height);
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

// What the whole run of settings takes: the drawing's, the reader's and
// the output's needs.
MemoryNeed runNeed(const OutputSettings& settings)
{
    const MemoryNeed drawing = HeadlessGl::memoryNeed(settings.width, settings.height);
    const MemoryNeed output = outputNeed(settings);
    return {drawing.memory + output.memory, drawing.addressSpace + output.addressSpace,
            drawing.threads + ReaderThreads + output.threads};
}

}  // namespace

std::uint64_t leastMemoryNeeded(const OutputSettings& settings) { return StartBytes + runNeed(settings).memory; }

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

bool fitsInMemory(const OutputSettings& settings, std::uint64_t available, std::string& error)
{
    const std::uint64_t needed = leastMemoryNeeded(settings);
    if (available == 0 || needed <= available) {
        return true;
    }
    const auto [need, have] = figures(needed, available);
    error = settings.names.size + " " + sizeOf(settings) + " needs at least " + need + " for " +
            outputName(settings.kind) + " (OpenGL's buffers, the frame buffers and the encoder's), and " + have +
            " is available";
    return false;
}

void keepAddressSpaceSmall()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        mallopt(M_ARENA_MAX, ArenasUnderALimit);
    }
}

std::uint64_t addressSpaceNeeded(const OutputSettings& settings)
{
    const MemoryNeed need = runNeed(settings);
    return statusBytes("VmSize:") + need.addressSpace + need.threads * threadBytes();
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

bool fitsInAddressSpace(const OutputSettings& settings, const AddressSpaceLimit& limit, std::string& error)
{
    if (limit.bytes == 0) {
        return true;
    }
    const std::uint64_t needed = addressSpaceNeeded(settings);
    if (needed <= limit.bytes) {
        return true;
    }
    const auto [need, have] = figures(needed, limit.bytes);
    error = settings.names.size + " " + sizeOf(settings) + " needs at least " + need + " of address space for " +
            outputName(settings.kind) +
            " (Mesa's rasterizer and its threads, the encoders' threads and the buffers), and " + limit.name +
            " allows " + have;
    return false;
}
