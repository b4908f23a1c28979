#include "atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Set once by stopCommits, from a signal handler as well: a lock-free atomic
// is safe to store there.
std::atomic<bool> commitsStopped{false};
static_assert(std::atomic<bool>::is_always_lock_free, "stopCommits runs in signal handlers");

}  // namespace

void stopCommits() { commitsStopped.store(true); }

std::string fileError(const std::string& path, int code) { return path + ": " + std::strerror(code); }

bool AtomicFile::create(const std::string& path, std::string& error)
{
    discard();
    // Created with 0666 so that the kernel applies the umask: reading the
    // umask would mean setting it, for every thread of the process at once.
    // The temporary name is short and hidden, in the target's folder (a
    // rename never crosses filesystems): a name derived from the target's
    // would pass the 255-byte limit where the target's does not.
    static std::atomic<unsigned> serial{0};
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    // The rename at the end would fail on a name longer than the folder
    // takes: say so now.
    const long longest = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    if (longest > 0 && path.size() - folder.size() > static_cast<std::size_t>(longest)) {
        error = fileError(path, ENAMETOOLONG);
        return false;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, ".tidewell-%ld-%u.tmp", static_cast<long>(getpid()), serial++);
        const std::string temporary = folder + name;
        const int fd = open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            path_ = path;
            temporary_ = temporary;
            fd_ = fd;
            return true;
        }
        if (errno != EEXIST) {
            error = fileError(path, errno);
            return false;
        }
    }
    error = fileError(path, EEXIST);
    return false;
}

bool AtomicFile::write(const void* data, std::size_t size, std::string& error)
{
    if (commitsStopped.load()) {
        error = path_ + ": stopped";
        return false;
    }
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, bytes, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            error = fileError(path_, n < 0 ? errno : EIO);
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool AtomicFile::commit(std::string& error)
{
    // Without the flush a crash soon after the rename can leave the name on
    // an empty file on some filesystems.
    if (fsync(fd_) != 0) {
        error = fileError(path_, errno);
        discard();
        return false;
    }
    const int closed = close(fd_);
    fd_ = -1;
    if (closed != 0) {
        error = fileError(path_, errno);
        discard();
        return false;
    }
    // The last moment at which a stop can still leave nothing behind.
    if (commitsStopped.load()) {
        error = path_ + ": stopped";
        discard();
        return false;
    }
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        error = fileError(path_, errno);
        discard();
        return false;
    }
    temporary_.clear();
    return true;
}

void AtomicFile::discard()
{
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        temporary_.clear();
    }
}
