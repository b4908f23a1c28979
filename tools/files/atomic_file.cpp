#include "atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Creations, commits, discards, a stop and a run's beginning take this
// lock, so that a stop is never half-way through any of them.
std::mutex guard;

}  // namespace

// What it holds is guarded by guard, but writesStopped.
struct RunEnd {
    bool stopped = false;                  // stopCommits came
    bool complete = false;                 // completeRun came, or a commit that ended the run
    std::vector<std::string> temporaries;  // temporary files made and not yet renamed or removed
    std::string folderToRemove;            // removeFolderIfStopped's
    // stopped, for write, which runs without the lock.
    std::atomic<bool> writesStopped{false};
    // The direct target held for the run (holdDirectTarget): written before
    // the writer threads start and after they end, by the drawing thread.
    int heldFd = -1;
    std::string heldPath;
};

namespace {

// The run begun last, which the functions on a run's end act on: written
// by beginRun only, under guard. A file keeps the run it was created in.
std::shared_ptr<RunEnd> currentRun = std::make_shared<RunEnd>();

std::shared_ptr<RunEnd> runNow()
{
    const std::lock_guard<std::mutex> lock(guard);
    return currentRun;
}

constexpr const char* TemporaryPrefix = ".tidewell-";
constexpr const char* TemporarySuffix = ".tmp";

// The longest temporary name this process can give a file: its own PID,
// and a serial number of up to ten digits.
std::size_t longestTemporaryName()
{
    return std::strlen(TemporaryPrefix) + std::to_string(static_cast<long>(getpid())).size() + 1 + 10 +
           std::strlen(TemporarySuffix);
}

// The file that path leads to: path itself, or where its links lead.
std::string resolved(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return path;
    }
    std::string target = path;
    if (char* real = realpath(path.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    return target;
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void forget(RunEnd& run, const std::string& temporary)
{
    const auto at = std::find(run.temporaries.begin(), run.temporaries.end(), temporary);
    if (at != run.temporaries.end()) {
        run.temporaries.erase(at);
    }
}

// Closes the direct target the run holds, if any.
void release(RunEnd& run)
{
    if (run.heldFd >= 0) {
        close(run.heldFd);
    }
    run.heldFd = -1;
    run.heldPath.clear();
}

// The PID in a temporary file's name, or 0 for a name that is not one.
long pidOfTemporary(const std::string& name)
{
    const std::size_t prefix = std::strlen(TemporaryPrefix), suffix = std::strlen(TemporarySuffix);
    if (name.size() <= prefix + suffix || name.compare(0, prefix, TemporaryPrefix) != 0 ||
        name.compare(name.size() - suffix, suffix, TemporarySuffix) != 0) {
        return 0;
    }
    const std::string middle = name.substr(prefix, name.size() - prefix - suffix);
    const std::size_t dash = middle.find('-');
    if (dash == 0 || dash == std::string::npos || dash > 9 || dash + 1 == middle.size() ||
        middle.find_first_not_of("0123456789-") != std::string::npos ||
        middle.find('-', dash + 1) != std::string::npos) {
        return 0;
    }
    return std::strtol(middle.substr(0, dash).c_str(), nullptr, 10);
}

// Whether the calling thread blocks SIGPIPE.
bool sigpipeBlockedHere()
{
    sigset_t mask;
    return pthread_sigmask(SIG_BLOCK, nullptr, &mask) == 0 && sigismember(&mask, SIGPIPE) == 1;
}

}  // namespace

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

std::string temporaryFolder(const std::string& path) { return folderOf(resolved(path)); }

bool nameFits(const std::string& path, std::string& error)
{
    const std::string target = resolved(path);
    const std::string folder = folderOf(target);
    // The rename at the end would fail on a name longer than the folder
    // takes, and any call on a path longer than the system takes.
    const long longest = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    const bool nameTooLong = longest > 0 && target.size() - folder.size() > static_cast<std::size_t>(longest);
    if (nameTooLong || target.size() >= PATH_MAX || folder.size() + longestTemporaryName() >= PATH_MAX) {
        error = fileError(target, ENAMETOOLONG);
        return false;
    }
    return true;
}

int removeStaleTemporaries(const std::string& folder)
{
    DIR* directory = opendir(folder.empty() ? "." : folder.c_str());
    if (directory == nullptr) {
        return 0;
    }
    int removed = 0;
    const long self = static_cast<long>(getpid());
    while (const dirent* entry = readdir(directory)) {
        const long pid = pidOfTemporary(entry->d_name);
        // A PID that is a process now may be the run's own, or another's
        // that got the number again: either way the file stays.
        if (pid <= 0 || pid > INT_MAX || pid == self || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) {
            continue;
        }
        // A process in another PID namespace that shares the folder has a
        // PID this one cannot see, but its lock shows.
        const int fd = openat(dirfd(directory), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat info {};
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            unlinkat(dirfd(directory), entry->d_name, 0) == 0) {
            ++removed;
        }
        close(fd);
    }
    closedir(directory);
    return removed;
}

bool holdDirectTarget(const std::string& path, const std::function<void()>& waiting, std::string& error)
{
    releaseDirectTarget();
    int fd = -1;
    if (path == "-") {
        // Standard output open for reading only takes no writes: say so
        // now rather than at the first.
        const int mode = fcntl(STDOUT_FILENO, F_GETFL);
        if (mode >= 0 && (mode & O_ACCMODE) == O_RDONLY) {
            error = fileError(path, EBADF);
            return false;
        }
        fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    } else {
        // A pipe with no reader refuses a writer that will not wait; this
        // one waits, once it has said so.
        fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        int code = errno;
        struct stat info {};
        if (fd < 0 && code == ENXIO && stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) {
            waiting();
            do {
                fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
                code = errno;
            } while (fd < 0 && code == EINTR);
        }
        errno = code;
        if (fd >= 0) {
            // Writes wait for a slow reader; the description is this
            // process's own.
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        }
    }
    if (fd < 0) {
        error = fileError(path, errno);
        return false;
    }
    RunEnd& run = *runNow();
    run.heldFd = fd;
    run.heldPath = path;
    return true;
}

void releaseDirectTarget() { release(*runNow()); }

void beginRun()
{
    const std::lock_guard<std::mutex> lock(guard);
    // A target the run before left held would otherwise stay open for good.
    release(*currentRun);
    currentRun = std::make_shared<RunEnd>();
}

bool stopCommits()
{
    // The stop and the removal under one hold of the lock: a run begun in
    // between would otherwise lose its files to the stop of the one before.
    const std::lock_guard<std::mutex> lock(guard);
    RunEnd& run = *currentRun;
    if (run.complete) {
        return false;
    }
    run.stopped = true;
    run.writesStopped.store(true);
    for (const std::string& temporary : run.temporaries) {
        unlink(temporary.c_str());
    }
    run.temporaries.clear();
    if (!run.folderToRemove.empty()) {
        rmdir(run.folderToRemove.c_str());
        run.folderToRemove.clear();
    }
    return true;
}

bool commitsStopped() { return runNow()->writesStopped.load(); }

void removeFolderIfStopped(const std::string& folder)
{
    const std::lock_guard<std::mutex> lock(guard);
    currentRun->folderToRemove = folder;
}

bool completeRun()
{
    const std::lock_guard<std::mutex> lock(guard);
    RunEnd& run = *currentRun;
    if (!run.stopped) {
        run.complete = true;
    }
    return run.complete;
}

bool AtomicFile::create(const std::string& path, std::string& error)
{
    discard();
    run_ = runNow();
    const Target kind = targetKind(path, error);
    if (kind == Target::Refused) {
        return false;
    }
    if (kind == Target::Direct) {
        const int source = run_->heldFd >= 0 && path == run_->heldPath ? run_->heldFd
                           : path == "-"                               ? STDOUT_FILENO
                                                                       : -1;
        const int fd =
            source >= 0 ? fcntl(source, F_DUPFD_CLOEXEC, 0) : open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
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
    const std::string target = resolved(path);
    mode_t keep = 0;
    struct stat info {};
    if (stat(target.c_str(), &info) == 0) {
        keep = info.st_mode & 07777;
    }
    // Said now, where the rename or the temporary file would fail later.
    if (!nameFits(target, error)) {
        return false;
    }
    // Created with 0666 so that the kernel applies the umask: reading the
    // umask would mean setting it, for every thread of the process at once.
    // The temporary name is short and hidden, in the target's folder (a
    // rename never crosses filesystems): a name derived from the target's
    // would pass the 255-byte limit where the target's does not.
    static std::atomic<unsigned> serial{0};
    const std::string folder = folderOf(target);
    const std::lock_guard<std::mutex> lock(guard);
    if (run_->stopped) {
        error = target + ": stopped";
        return false;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, "%s%ld-%u%s", TemporaryPrefix, static_cast<long>(getpid()), serial++,
                      TemporarySuffix);
        const std::string temporary = folder + name;
        const int fd = open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // Held from the start: another run that looks for stale files
            // holds it at most a moment while it checks.
            while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
            }
            // The file replaced keeps its permissions.
            if (keep != 0 && fchmod(fd, keep) != 0) {
                error = fileError(path, errno);
                close(fd);
                unlink(temporary.c_str());
                return false;
            }
            run_->temporaries.push_back(temporary);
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
    if (run_ == nullptr || run_->writesStopped.load()) {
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
            const int code = n < 0 ? errno : EIO;
            if (code == EPIPE && sigpipeBlockedHere()) {
                kill(getpid(), SIGPIPE);
            }
            error = fileError(path_, code);
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool AtomicFile::commit(std::string& error, bool lastOfRun)
{
    if (direct_) {
        // Nothing to flush to a disk or to rename: closing hands it over.
        const std::lock_guard<std::mutex> lock(guard);
        const int closed = close(fd_);
        const int code = errno;
        fd_ = -1;
        direct_ = false;
        if (run_->stopped) {
            error = path_ + ": stopped";
            return false;
        }
        if (closed != 0) {
            error = fileError(path_, code);
            return false;
        }
        run_->complete = run_->complete || lastOfRun;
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
    std::unique_lock<std::mutex> lock(guard);
    // The last moment at which a stop can still leave nothing behind.
    if (run_->stopped) {
        error = path_ + ": stopped";
        lock.unlock();
        discard();
        return false;
    }
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        error = fileError(path_, errno);
        lock.unlock();
        discard();
        return false;
    }
    forget(*run_, temporary_);
    temporary_.clear();
    run_->complete = run_->complete || lastOfRun;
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
        const std::lock_guard<std::mutex> lock(guard);
        unlink(temporary_.c_str());
        forget(*run_, temporary_);
        temporary_.clear();
    }
}
