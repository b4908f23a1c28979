#include "output_target.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "atomic_file.h"
#include "png_output.h"

namespace {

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

// Holds a frame folder, so that two runs never write frames into one: an
// advisory lock on a descriptor of the folder, which goes with the process
// however it ends. Where the filesystem takes no locks the folder is not
// held (fd is then -1 and the result true).
bool holdFolder(const std::string& path, int& fd, std::string& error)
{
    fd = -1;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int opened = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (opened < 0) {
            error = "cannot open the directory " + path + ": " + std::strerror(errno);
            return false;
        }
        if (flock(opened, LOCK_EX | LOCK_NB) != 0) {
            const int code = errno;
            close(opened);
            if (code == EWOULDBLOCK) {
                error = path +
                        " is in use by another tidewell-capture writing frames into it: wait for that run to "
                        "end, or give another folder";
                return false;
            }
            return true;
        }
        // Held, and still the folder of that name, not one removed and made
        // again while this run opened it.
        struct stat held {};
        struct stat named {};
        if (fstat(opened, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            fd = opened;
            return true;
        }
        close(opened);
    }
    error = "cannot hold the directory " + path + ": it is being replaced";
    return false;
}

}  // namespace

bool OutputTarget::prepare(const OutputSettings& settings, std::int64_t lastFrame, const std::function<void()>& waiting,
                           std::string& error)
{
    release();
    path_ = settings.path;
    if (settings.kind == OutputKind::Frames) {
        return prepareFolder(settings, lastFrame, error);
    }
    bool direct = false;
    if (!prepareFile(settings, direct, error)) {
        return false;
    }
    // A pipe is opened now, for the whole run: one with no reader yet is
    // waited for before any frame is drawn.
    if (direct) {
        if (!holdDirectTarget(settings.path, waiting, error)) {
            error = "cannot write " + error;
            return false;
        }
        holdsDirect_ = true;
    }
    return true;
}

bool OutputTarget::prepareFolder(const OutputSettings& settings, std::int64_t lastFrame, std::string& error)
{
    const std::string& path = settings.path;
    // Every frame file's name, and the temporary name it is written under
    // first, must fit: the last frame's is the longest.
    if (!nameFits(path + "/" + frameFileName(lastFrame), error)) {
        error = "cannot write " + error;
        return false;
    }
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        if (mkdir(path.c_str(), 0777) == 0) {
            madeFolder_ = true;
        } else if (errno == ENOENT) {
            error = "cannot create the directory " + path + ": the folder it goes in does not exist (" +
                    settings.names.every + " makes only the last folder of " + settings.names.out + ")";
            return false;
        } else if (errno != EEXIST) {
            error = "cannot create the directory " + path + ": " + std::strerror(errno);
            return false;
        }
    }
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error = path + " is not a directory (" + settings.names.every + " writes its frames into one)";
        return false;
    }
    if (access(path.c_str(), W_OK) != 0) {
        error = "cannot write into " + path + ": " + std::strerror(errno);
        return false;
    }
    if (!holdFolder(path, folder_, error)) {
        // Another run holds the folder, made here or not: it stays for it.
        madeFolder_ = false;
        return false;
    }
    if (madeFolder_) {
        removeFolderIfStopped(path);
    }
    // Frames of two runs in one folder would look like one run.
    const std::string earlier = firstFrameFile(path);
    if (!earlier.empty()) {
        error = path + " already holds frames of another run (" + earlier + "): remove them, or give another folder";
        return false;
    }
    removeStaleTemporaries(path + "/");
    return true;
}

bool OutputTarget::prepareFile(const OutputSettings& settings, bool& direct, std::string& error)
{
    const std::string& path = settings.path;
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        error = path + " is a folder: to write frames into it, add " + settings.names.every + " K (every K-th frame)";
        return false;
    }
    std::string problem;
    const Target target = targetKind(path, problem);
    direct = target == Target::Direct;
    if (target == Target::Refused) {
        error = "will not write over " + problem;
        return false;
    }
    if (target == Target::Direct) {
        // Written into as it is: nothing to make beside it.
        if (settings.kind == OutputKind::Mp4) {
            error = "an MP4 goes back to its start to put its index there, so " + path +
                    " (a pipe, a device or standard output) cannot take one; write a WebM there instead (NAME.webm, "
                    "or " +
                    settings.names.format + " webm)";
            return false;
        }
        if (path == "-" && isatty(STDOUT_FILENO) == 1) {
            error = settings.names.out +
                    " - writes binary data to standard output, which is a terminal: send it to a pipe or a file "
                    "(| program, > file)";
            return false;
        }
        if (path != "-" && access(path.c_str(), W_OK) != 0) {
            error = "cannot write " + path + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    const std::string parent = parentDirectory(path);
    if (access(parent.c_str(), W_OK) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // The file itself, made and removed: whatever else stands in the way
    // (a name too long, a file where a folder should be) shows now rather
    // than after every frame is drawn.
    AtomicFile probe;
    if (!probe.create(path, error)) {
        error = "cannot write " + error;
        return false;
    }
    probe.discard();
    removeStaleTemporaries(temporaryFolder(path));
    return true;
}

void OutputTarget::release()
{
    if (holdsDirect_) {
        releaseDirectTarget();
        holdsDirect_ = false;
    }
    if (folder_ >= 0) {
        close(folder_);
        folder_ = -1;
    }
    // rmdir removes only an empty folder.
    if (madeFolder_) {
        rmdir(path_.c_str());
        madeFolder_ = false;
    }
}
