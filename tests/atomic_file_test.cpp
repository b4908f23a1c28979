// A run's files and its end: a stop that comes before a file is committed
// leaves nothing under its name, and a stop that comes once the run's
// output is complete changes nothing. The stop is the whole process's, so
// each case runs in a child of its own.
#include "atomic_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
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
             removeUncommitted();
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

}  // namespace
