/*
 * Checks that a program started detached is not a child of the test process, and that its watch
 * still reports it running until it ends. The shell loops until a release file appears, so the
 * test decides when the program exits.
 */
#include "platform/DetachedProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Polls the condition every 10 ms and returns false once the limit has passed without it holding.
// The condition is tested before the deadline, so a condition that already holds returns true at
// once.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace

// The program is no child of ours, yet its watch tells that it runs until
// it has ended, whoever reaps it.
TEST(DetachedProcessTest, TheWatchTellsWhetherTheProgramStillRuns)
{
    char folder[] = "/tmp/mirvelanto-detached-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string release = std::string(folder) + "/release";

    platform::ProcessWatch watch;
    std::string error;
    ASSERT_TRUE(platform::StartDetached(
        "/bin/sh", {"-c", "while [ ! -e \"$0\" ]; do sleep 0.02; done", release}, error, &watch))
        << error;
    // With no children at all, waitpid on -1 fails at once with ECHILD. Had the program been a
    // direct child still running, WNOHANG would make it return 0 instead.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "the program is a child of ours";
    EXPECT_EQ(errno, ECHILD);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(watch.Running());

    // Creating the release file ends the shell's loop. The script reads the path as $0, the first
    // argument after the script text.
    close(open(release.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    EXPECT_TRUE(WaitUntil([&watch] { return !watch.Running(); }, std::chrono::seconds(20)))
        << "the program's end was not seen";

    std::remove(release.c_str());
    rmdir(folder);
}
