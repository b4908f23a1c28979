#pragma once

// Where an output writes, made ready before any frame is drawn, so that a
// bad path fails at once rather than after minutes of frames, and held for
// the whole run:
//
//   - a frame folder is made if missing (its last part only: a mistyped
//     parent would otherwise become a tree of folders somewhere
//     unexpected), locked against a second run writing frames into it, and
//     refused if it holds another run's frames; one made here goes again if
//     the run leaves it empty;
//   - a file's folder must take it (the file is made and removed, so a name
//     too long or a file where a folder should be shows now); a folder, a
//     socket or a link to nothing is refused;
//   - a pipe, a device or standard output ("-") is opened now, for the run:
//     a pipe with no reader yet is waited for here (waiting is called
//     first, to say so); an MP4, which goes back to its start, is refused
//     there, and so is standard output when it is a terminal.
//
// Temporary files that killed runs left beside the target are removed.
// Release the target only once the output is gone: a pipe's reader sees
// the end when its last descriptor closes.

#include <cstdint>
#include <functional>
#include <string>

#include "output_settings.h"

class OutputTarget {
public:
    OutputTarget() = default;
    OutputTarget(const OutputTarget&) = delete;
    OutputTarget& operator=(const OutputTarget&) = delete;
    // Releases the target; a folder made for it is removed if empty, unless
    // keep was called.
    ~OutputTarget() { release(); }

    // Checks and holds settings.path for frames up to lastFrame. False with
    // one line in error.
    bool prepare(const OutputSettings& settings, std::int64_t lastFrame, const std::function<void()>& waiting,
                 std::string& error);

    // The run succeeded: a folder made for it stays, even if empty.
    void keep() { madeFolder_ = false; }

    void release();

private:
    bool prepareFolder(const OutputSettings& settings, std::int64_t lastFrame, std::string& error);
    // direct: the path is a pipe, a device or standard output.
    bool prepareFile(const OutputSettings& settings, bool& direct, std::string& error);

    std::string path_;
    bool madeFolder_ = false;
    bool holdsDirect_ = false;
    int folder_ = -1;  // the frame folder's descriptor, locked
};
