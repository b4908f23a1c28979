#pragma once

// Files that appear whole or not at all, the targets they may be written
// over, and the run's end as the files see it (a stop refuses every commit
// after it).
//
// A file that appears under its name only once it is complete: it is written
// in the same folder under a short hidden temporary name
// (.tidewell-PID-N.tmp), flushed to the disk and renamed.
// Until commit succeeds, nothing but the temporary file exists, and that is
// removed on any failure and when the object goes away uncommitted. While
// it exists the process holds a lock on it (flock), so that a later run can
// tell the temporary file of a live run from one a killed run left behind.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

// One run's end as its files see it (beginRun); what a file was created in.
struct RunEnd;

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
    // is refused, as is a socket, a block device or a folder. A direct
    // target that holdDirectTarget holds is written through that descriptor.
    // False with "PATH: reason" in error on failure, and once commits are
    // stopped.
    bool create(const std::string& path, std::string& error);

    // The file written, open for writing; -1 before create.
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    // Where the temporary file is, for a library that opens the file again
    // by name; empty for a direct target.
    const std::string& temporaryPath() const { return temporary_; }
    // Written straight into the target (a pipe, a device, standard output):
    // it cannot be sought in, and nothing can be taken back.
    bool direct() const { return direct_; }

    // Writes all of size bytes at the current offset; false with
    // "PATH: reason" in error, and once commits are stopped. A pipe whose
    // reader has gone fails with EPIPE; where the calling thread blocks
    // SIGPIPE, the process is sent SIGPIPE, as the write alone would have
    // done without the block.
    bool write(const void* data, std::size_t size, std::string& error);

    // Flushes the contents to the disk, then gives the file its name. False
    // with "PATH: reason" in error, the temporary file removed. lastOfRun:
    // with this file the run's output is complete (completeRun).
    bool commit(std::string& error, bool lastOfRun = false);

    // Removes the temporary file, if there still is one.
    void discard();

private:
    std::shared_ptr<RunEnd> run_;  // the run the file was created in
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

// The folder in which a file at path gets its temporary file: the folder of
// the file a link leads to, with a trailing '/', or empty for the current
// folder.
std::string temporaryFolder(const std::string& path);

// True when a file can be made at path, as far as names go: the name fits
// its folder's limit, and both the path and the longest temporary name the
// file could get beside it fit the system's limit on a path. Else false
// with "PATH: File name too long" in error.
bool nameFits(const std::string& path, std::string& error);

// Removes, from folder (as temporaryFolder gives it), the temporary files
// of runs that are gone: names of the form .tidewell-PID-N.tmp whose PID is
// no process now and which no process holds locked. Returns how many.
int removeStaleTemporaries(const std::string& folder);

// Opens a direct target (targetKind Direct) for the rest of the run, so that
// a pipe's reader gets one stream from the first byte to the last, and a
// pipe with no reader yet is waited for before any work rather than after:
// then waiting is called first, to say so, and the open waits until a
// reader comes (or the process ends). Files created for path later write
// through this descriptor. False with "PATH: reason" in error.
bool holdDirectTarget(const std::string& path, const std::function<void()>& waiting, std::string& error);
// Closes what holdDirectTarget opened: a pipe's reader sees the end once
// the files written through it are committed too.
void releaseDirectTarget();

// A run's end, as the files see it: whether it was stopped or completed,
// its temporary files not yet renamed, a folder it made, the direct target
// it holds. Each run has its own, from beginRun on; the functions below act
// on the run begun last (before any beginRun, the process's first), which
// is the one a stop signal stops. Creations, commits and a stop happen one
// at a time, so that a stop either comes before a commit, which it then
// refuses, or after it.

// Begins a run: the files created from now on are its own, nothing is
// stopped or complete, and the earlier run's end stays with the earlier
// run's files. One run at a time: call it before the run's target is
// prepared, not while another run's files are being written.
void beginRun();
// From now on no file of the run is created or committed and writes fail;
// every temporary file not yet committed is removed, and the folder given
// to removeFolderIfStopped if it is empty. False, with nothing changed,
// when the run's output was already complete.
bool stopCommits();
bool commitsStopped();
// A folder the run made: a stop removes it again if nothing is in it.
void removeFolderIfStopped(const std::string& folder);
// The run's output is complete: a stop that comes later changes nothing.
// False when commits were stopped first.
bool completeRun();

// "PATH: " and the system's reason for errno value code.
std::string fileError(const std::string& path, int code);
