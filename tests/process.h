#pragma once

#include <string>
#include <vector>

struct ProcessResult {
    int exitStatus = -1;  // -1 when the process did not exit normally
    std::string output;   // what it wrote to stdout and stderr
};

// Runs program with args and waits for it.
ProcessResult runProcess(const std::vector<std::string>& command);

// Starts program with args in the background; returns its pid.
int startProcess(const std::vector<std::string>& command);

// Waits up to timeoutSeconds for pid; returns its exit status, or -1 if it
// did not exit normally (it is killed when the time runs out).
int waitProcess(int pid, double timeoutSeconds);

// The names in a directory, sorted.
std::vector<std::string> directoryEntries(const std::string& path);

// A fresh temporary directory, removed with everything in it at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::vector<std::string> entries() const { return directoryEntries(path_); }

private:
    std::string path_;
};

// A private X server on a free display number, for tests that start windowed
// programs. Sets DISPLAY for this process and its children while it lives.
class PrivateXServer {
public:
    PrivateXServer();
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;
    // Empty when the server did not start.
    const std::string& display() const { return display_; }

private:
    int pid_ = -1;
    std::string display_;
};
