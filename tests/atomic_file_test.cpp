// Files that appear whole. A run's files and its end: a stop that comes
// before a file is committed leaves nothing under its name, and a stop that
// comes once the run's output is complete changes nothing (the stop is the
// whole process's, so each such case runs in a child of its own); a write
// into a pipe goes on through a signal.
#include "atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "process.h"

namespace {

// Runs check in a child process, which fails the test with check's reason
// when that is not empty.
void expectInChild(const std::function<std::string()>& check)
{
    EXPECT_EXIT(
        {
            const std::string why = check();
            if (!why.empty()) {
                std::fprintf(stderr, "%s\n", why.c_str());
                _exit(1);
            }
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(AtomicFileDeathTest, AStopBeforeTheCommitLeavesNothing)
{
    TempDir dir;
    const std::string path = dir.path() + "/f.png", folder = dir.path() + "/made";
    struct Case {
        std::string name;
        std::function<std::string()> check;
    };
    const Case cases[] = {
        {"a stop between the last write and the rename",
         [&]() -> std::string {
             AtomicFile file;
             std::string error;
             if (!file.create(path, error) || !file.write("png", 3, error)) {
                 return "could not write: " + error;
             }
             if (!stopCommits()) {
                 return "the stop was refused";
             }
             if (file.commit(error, true)) {
                 return "committed after the stop";
             }
             if (error != path + ": stopped") {
                 return "the error is " + error;
             }
             return directoryEntries(dir.path()).empty() ? "" : "something is left";
         }},
        {"a stop before the file is made",
         [&]() -> std::string {
             stopCommits();
             AtomicFile file;
             std::string error;
             return file.create(path, error) || !directoryEntries(dir.path()).empty() ? "made after the stop" : "";
         }},
        {"a stop that finds files not yet committed, in a folder the run made",
         [&]() -> std::string {
             std::filesystem::create_directory(folder);
             removeFolderIfStopped(folder);
             AtomicFile file;
             std::string error;
             if (!file.create(folder + "/frame-000001.png", error) || !file.write("png", 3, error)) {
                 return "could not write: " + error;
             }
             stopCommits();
             return directoryEntries(dir.path()).empty() ? "" : "something is left";
         }},
        {"a stop once the last file is committed",
         [&]() -> std::string {
             AtomicFile file;
             std::string error;
             if (!file.create(path, error) || !file.write("png", 3, error) || !file.commit(error, true)) {
                 return "could not commit: " + error;
             }
             if (stopCommits() || !completeRun()) {
                 return "the stop undid a complete run";
             }
             return directoryEntries(dir.path()) == std::vector<std::string>{"f.png"} ? "" : "the file is gone";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectInChild(c.check);
        EXPECT_TRUE(dir.entries().empty() || c.name.find("once the last") != std::string::npos);
        std::filesystem::remove_all(path);
    }
}

// Each run's end is its own: the run begun after a stopped one writes and
// commits, the run begun after a complete one is stopped as the first was,
// and each stop removes its run's temporary file at once.
TEST(AtomicFileDeathTest, EachRunHasItsOwnEnd)
{
    TempDir dir;
    expectInChild([&]() -> std::string {
        struct Run {
            const char* name;
            bool stopped;  // else committed as the run's last file
            std::vector<std::string> left;
        };
        const Run runs[] = {
            {"a.png", true, {}},
            {"b.png", false, {"b.png"}},
            {"c.png", true, {"b.png"}},
        };
        for (const Run& run : runs) {
            beginRun();
            AtomicFile file;
            std::string error;
            if (!file.create(dir.path() + "/" + run.name, error) || !file.write("png", 3, error)) {
                return std::string(run.name) + ": could not write: " + error;
            }
            if (run.stopped && !stopCommits()) {
                return std::string(run.name) + ": the stop was refused";
            }
            if (run.stopped && directoryEntries(dir.path()) != run.left) {
                return std::string(run.name) + ": the stop left its temporary file";
            }
            if (file.commit(error, true) == run.stopped) {
                return std::string(run.name) + (run.stopped ? ": committed after the stop" : ": " + error);
            }
            if (directoryEntries(dir.path()) != run.left) {
                return std::string(run.name) + ": the folder holds other files than it should";
            }
        }
        return "";
    });
}

// A write that a signal interrupts before it has written anything is tried
// again, not reported as an error.
TEST(AtomicFile, AWriteInterruptedByASignalGoesOn)
{
    TempDir dir;
    const std::string fifo = dir.path() + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The reader: opened first so that the writer's open does not block.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    AtomicFile file;
    std::string error;
    ASSERT_TRUE(file.create(fifo, error)) << error;
    ASSERT_TRUE(file.direct());
    // Fill the pipe, so that the next write blocks before writing a byte.
    const int flags = fcntl(file.fd(), F_GETFL);
    fcntl(file.fd(), F_SETFL, flags | O_NONBLOCK);
    const std::vector<char> chunk(4096, 'x');
    std::size_t filled = 0;
    for (ssize_t n = 0; (n = ::write(file.fd(), chunk.data(), chunk.size())) > 0;) {
        filled += static_cast<std::size_t>(n);
    }
    fcntl(file.fd(), F_SETFL, flags);
    // A handler without SA_RESTART: the blocked write returns EINTR.
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGALRM, &action, &before), 0);
    std::thread drain([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::vector<char> buffer(65536);
        std::size_t read = 0;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (read < filled + 10 && std::chrono::steady_clock::now() < giveUp) {
            const ssize_t n = ::read(reader, buffer.data(), buffer.size());
            if (n > 0) {
                read += static_cast<std::size_t>(n);
            }
        }
    });
    alarm(0);
    const itimerval soon = {{0, 0}, {0, 50000}};
    setitimer(ITIMER_REAL, &soon, nullptr);
    const bool wrote = file.write("0123456789", 10, error);
    drain.join();
    sigaction(SIGALRM, &before, nullptr);
    EXPECT_TRUE(wrote) << error;
    close(reader);
}

}  // namespace
