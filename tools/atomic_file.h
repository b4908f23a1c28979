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
    // gives a new file. False with "PATH: reason" in error on failure.
    bool create(const std::string& path, std::string& error);

    // The temporary file, open for reading and writing; -1 before create.
    int fd() const { return fd_; }
    const std::string& temporaryPath() const { return temporary_; }
    const std::string& path() const { return path_; }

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
};

// From now on no file is committed and writes fail, so that a run stopped
// by a signal leaves nothing but what was complete before the stop. Safe to
// call from a signal handler.
void stopCommits();

// "PATH: " and the system's reason for errno value code.
std::string fileError(const std::string& path, int code);
