#pragma once

#include <string>

// A file that appears under its name only once it is complete: it is written
// in the same folder under a short hidden temporary name
// (.tidewell-PID-N.tmp), flushed to the disk and renamed.
// Until commit succeeds, nothing but the temporary file exists, and that is
// removed on any failure and when the object goes away uncommitted.
class AtomicFile {
public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile() { discard(); }

    // Creates the temporary file, with the permissions the process's umask
    // gives a new file, or those of the regular file it will replace. What
    // is not a regular file is never replaced: a pipe or a character device
    // (/dev/null) is written into directly, and so is standard output for
    // the path "-"; a symbolic link is followed, and one that leads nowhere
    // is refused, as is a socket, a block device or a folder. False with
    // "PATH: reason" in error on failure.
    bool create(const std::string& path, std::string& error);

    // The file written, open for writing; -1 before create.
    int fd() const { return fd_; }
    // Where a library that opens files by name should write: the temporary
    // file, or "pipe:FD" for a direct target.
    std::string writeUrl() const;
    const std::string& path() const { return path_; }
    // Written straight into the target (a pipe, a device, standard output):
    // it cannot be sought in, and nothing can be taken back.
    bool direct() const { return direct_; }

    // Writes all of size bytes at the current offset; false with
    // "PATH: reason" in error.
    bool write(const void* data, std::size_t size, std::string& error);

    // Flushes the contents to the disk, then gives the file its name. False
    // with "PATH: reason" in error, the temporary file removed.
    bool commit(std::string& error);

    // Removes the temporary file, if there still is one.
    void discard();

private:
    std::string path_;
    std::string temporary_;
    int fd_ = -1;
    bool direct_ = false;
};

// What a path names, without touching it; links are followed.
enum class Target {
    File,     // a regular file, or nothing yet: the file to be made
    Direct,   // a pipe, a character device, or "-" (standard output)
    Refused,  // a folder, a socket, a block device, a link to nothing
};
// The kind of target at path; for Refused, the reason in error.
Target targetKind(const std::string& path, std::string& error);

// From now on no file is committed and writes fail, so that a run stopped
// by a signal leaves nothing but what was complete before the stop. Safe to
// call from a signal handler.
void stopCommits();

// "PATH: " and the system's reason for errno value code.
std::string fileError(const std::string& path, int code);
