#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Set once by stopCommits, from a signal handler as well: a lock-free atomic
// is safe to store there.
std::atomic<bool> commitsStopped{false};
static_assert(std::atomic<bool>::is_always_lock_free, "stopCommits runs in signal handlers");

}  // namespace

void stopCommits() { commitsStopped.store(true); }

std::string fileError(const std::string& path, int code) { return path + ": " + std::strerror(code); }

Target targetKind(const std::string& path, std::string& error)
{
    if (path == "-") {
        return Target::Direct;
    }
    struct stat link {};
    if (lstat(path.c_str(), &link) != 0) {
        return Target::File;  // to be made; its folder decides whether it can be
    }
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        error = path + ": a symbolic link to nothing (" + std::strerror(errno) + ")";
        return Target::Refused;
    }
    if (S_ISREG(info.st_mode)) {
        return Target::File;
    }
    if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) {
        return Target::Direct;
    }
    error = path + (S_ISDIR(info.st_mode)    ? ": a folder"
                    : S_ISSOCK(info.st_mode) ? ": a socket, not a file"
                    : S_ISBLK(info.st_mode)  ? ": a block device, not a file"
                                             : ": not a file");
    return Target::Refused;
}

std::string AtomicFile::writeUrl() const { return direct_ ? "pipe:" + std::to_string(fd_) : temporary_; }

bool AtomicFile::create(const std::string& path, std::string& error)
{
    discard();
    const Target kind = targetKind(path, error);
    if (kind == Target::Refused) {
        return false;
    }
    if (kind == Target::Direct) {
        const int fd =
            path == "-" ? fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0) : open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
            error = fileError(path, errno);
            return false;
        }
        path_ = path;
        fd_ = fd;
        direct_ = true;
        return true;
    }
    // A link is followed: the file it leads to is replaced, the link stays.
    std::string target = path;
    mode_t keep = 0;
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        char* resolved = realpath(path.c_str(), nullptr);
        if (resolved != nullptr) {
            target = resolved;
            std::free(resolved);
        }
        keep = info.st_mode & 07777;
    }
    // Created with 0666 so that the kernel applies the umask: reading the
    // umask would mean setting it, for every thread of the process at once.
    // The temporary name is short and hidden, in the target's folder (a
    // rename never crosses filesystems): a name derived from the target's
    // would pass the 255-byte limit where the target's does not.
    static std::atomic<unsigned> serial{0};
    const std::size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    // The rename at the end would fail on a name longer than the folder
    // takes: say so now.
    const long longest = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    if (longest > 0 && target.size() - folder.size() > static_cast<std::size_t>(longest)) {
        error = fileError(target, ENAMETOOLONG);
        return false;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, ".tidewell-%ld-%u.tmp", static_cast<long>(getpid()), serial++);
        const std::string temporary = folder + name;
        const int fd = open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // The file replaced keeps its permissions.
            if (keep != 0 && fchmod(fd, keep) != 0) {
                error = fileError(path, errno);
                close(fd);
                unlink(temporary.c_str());
                return false;
            }
            path_ = target;
            temporary_ = temporary;
            fd_ = fd;
            return true;
        }
        if (errno != EEXIST) {
            error = fileError(target, errno);
            return false;
        }
    }
    error = fileError(target, EEXIST);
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
    if (direct_) {
        // Nothing to flush to a disk or to rename: closing hands it over.
        const int closed = close(fd_);
        fd_ = -1;
        direct_ = false;
        if (closed != 0) {
            error = fileError(path_, errno);
            return false;
        }
        if (commitsStopped.load()) {
            error = path_ + ": stopped";
            return false;
        }
        return true;
    }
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
    direct_ = false;
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        temporary_.clear();
    }
}
