/*
 * Exercises platform::ChildProcess on Linux with real programs: ls, sleep and small shell scripts
 * written into temporary folders. Every test runs both start paths listed in kDeathSignals. The
 * tests check that no descriptor the parent left inheritable reaches the child, and that a failed
 * start reports the program and the system's error text. They also check that a parent-death
 * signal follows the end of the thread that started the child. Finally, they check that Stop, for
 * a child in its own process group, returns only after every member has ended, allowing a grace
 * period before killing.
 */
#include "platform/ChildProcess.h"
#include "support/ProcessState.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The two ways a child is started: posix_spawn, and fork and exec for a
// parent-death signal.
constexpr int kDeathSignals[] = {0, SIGTERM};

// Runs the program and returns what it writes to its standard output.
std::string OutputOf(const std::string& program, const std::vector<std::string>& arguments, int deathSignal)
{
    // O_CLOEXEC keeps the pipe's own descriptors from being inherited, so the child gets the write
    // end only as the output that ChildProcess sets up.
    int ends[2];
    // On failure the output is empty, so the caller parses no lines.
    if (pipe2(ends, O_CLOEXEC) != 0)
        return "";
    platform::ChildProcess child;
    platform::ChildProcess::Options options;
    options.searchPath = true;
    options.outputFd = ends[1];
    options.parentDeathSignal = deathSignal;
    const bool started = child.Start(program, arguments, options);
    // The parent's copy of the write end must be closed; otherwise read would never see end of
    // file while this process still holds it.
    close(ends[1]);
    std::string output;
    char chunk[4096];
    ssize_t got;
    // Reads until the child's copy of the write end closes, normally when the child exits.
    while (started && (got = read(ends[0], chunk, sizeof chunk)) > 0)
        output.append(chunk, static_cast<size_t>(got));
    close(ends[0]);
    // Only a started child is waited for, which also reaps it.
    if (started)
        child.Wait();
    return output;
}

} // namespace

TEST(ChildProcessTest, TheChildInheritsNoDescriptorAboveStandardError)
{
    for (int deathSignal : kDeathSignals) {
        // Left inheritable on purpose, as a library might leave a device open.
        char name[] = "/tmp/mirvelanto-inherited-XXXXXX";
        const int leaked = mkstemp(name);
        ASSERT_GE(leaked, 0);
        // Setting the descriptor flags to 0 clears FD_CLOEXEC, making the temporary file
        // inheritable.
        ASSERT_EQ(fcntl(leaked, F_SETFD, 0), 0);
        int pipeEnds[2];
        // A pipe made without flags leaves both ends inheritable as well.
        ASSERT_EQ(pipe(pipeEnds), 0);

        // "ls" lists its own descriptors: besides 0 to 2 only the one it
        // reads the listing from.
        std::istringstream lines(OutputOf("ls", {"-l", "/proc/self/fd"}, deathSignal));
        close(leaked);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        unlink(name);

        int listed = 0;
        std::string line;
        while (std::getline(lines, line)) {
            const size_t arrow = line.find(" -> ");
            if (arrow == std::string::npos)
                continue;
            ++listed;
            // The descriptor number is the last word before " -> ", so the search for a space
            // starts just before the arrow.
            const size_t number = line.rfind(' ', arrow - 1) + 1;
            const int fd = std::stoi(line.substr(number, arrow - number));
            const std::string target = line.substr(arrow + 4);
            if (fd > 2) {
                // Any descriptor above 2 must point under /proc/, which is the directory ls
                // opened; the leaked temporary file or pipe would fail this check.
                EXPECT_EQ(target.rfind("/proc/", 0), 0u) << line << " (death signal " << deathSignal << ")";
            }
            if (fd == 0) {
                EXPECT_EQ(target, "/dev/null") << "death signal " << deathSignal;
            }
        }
        // At least descriptors 0 to 2 must be listed, so an empty or unparsed listing fails.
        EXPECT_GE(listed, 3) << "death signal " << deathSignal;
    }
}

TEST(ChildProcessTest, AProgramThatCannotRunIsNotStarted)
{
    char folder[] = "/tmp/mirvelanto-start-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string plain = std::string(folder) + "/plain";
    // A file created by ofstream has no execute permission, which gives the "Permission denied"
    // case.
    std::ofstream(plain) << "#!/bin/sh\n";
    const struct {
        const char* name;
        std::string program;
        bool searchPath;
        const char* reason;
    } cases[] = {
        {"missing", std::string(folder) + "/none", false, "No such file or directory"},
        {"not in PATH", "mirvelanto-no-such-program", true, "No such file or directory"},
        {"not executable", plain, false, "Permission denied"},
    };
    for (int deathSignal : kDeathSignals) {
        for (const auto& c : cases) {
            platform::ChildProcess child;
            platform::ChildProcess::Options options;
            options.searchPath = c.searchPath;
            options.parentDeathSignal = deathSignal;
            EXPECT_FALSE(child.Start(c.program, {}, options)) << c.name << ", death signal " << deathSignal;
            EXPECT_EQ(child.Error(), c.program + ": " + c.reason) << c.name << ", death signal " << deathSignal;
            EXPECT_FALSE(child.Running()) << c.name;
        }
    }
    std::remove(plain.c_str());
    rmdir(folder);
}

TEST(ChildProcessTest, TheParentDeathSignalComesWhenTheStartingThreadEnds)
{
    // The thread stands for the kiosk: its end is what the child sees of
    // a parent killed outright.
    const struct {
        int deathSignal;
        bool ends;
    } cases[] = {{0, false}, {SIGKILL, true}, {SIGTERM, true}};
    for (const auto& c : cases) {
        platform::ChildProcess child;
        platform::ChildProcess::Options options;
        options.searchPath = true;
        options.parentDeathSignal = c.deathSignal;
        bool started = false;
        // The child is started from a thread that ends right after Start returns.
        std::thread starter([&] { started = child.Start("sleep", {"30"}, options); });
        starter.join();
        ASSERT_TRUE(started) << child.Error();

        // The signalled cases get 10 s to end; without a signal, sleep 30 must still be running
        // after 500 ms.
        const auto bound = std::chrono::milliseconds(c.ends ? 10000 : 500);
        EXPECT_EQ(child.WaitUntil(std::chrono::steady_clock::now() + bound), c.ends)
            << "death signal " << c.deathSignal;
        // Stopping with no grace ends the child that is still running in the case without a death
        // signal.
        child.Stop(std::chrono::milliseconds(0));
    }
}

namespace {

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    // When the file is missing the stream inserts nothing and an empty string comes back, which
    // the polling loop below relies on.
    text << in.rdbuf();
    return text.str();
}

bool WriteProgram(const std::string& path, const std::string& body)
{
    std::ofstream(path) << "#!/bin/sh\n" << body;
    // Mode 0700 gives the owner the read, write and execute permissions that running the script
    // needs.
    return chmod(path.c_str(), 0700) == 0;
}

} // namespace

TEST(ChildProcessTest, StopReturnsOnlyOnceNothingOfTheGroupRuns)
{
    // The child starts a helper and waits; the signal ends the child at
    // once, the helper only later or not at all.
    struct Case {
        const char* name;
        std::string helper;
        int graceMs;
        bool cleanedUp;
    };
    const Case cases[] = {
        {"a helper that cleans up on the signal gets the grace",
         "trap 'sleep 0.3; echo done > cleaned; exit 0' TERM\nsleep 30 &\necho $$ $! > helper.pid\nwait\n", 5000,
         true},
        {"a helper that ignores the signal is killed",
         "trap '' TERM\nsleep 30 &\necho $$ $! > helper.pid\nwait\n", 300, false},
    };
    char folder[] = "/tmp/mirvelanto-stop-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string previous = std::getenv("PWD") ? std::getenv("PWD") : "/";
    // The scripts read and write files by relative name, so the test runs inside the temporary
    // folder.
    ASSERT_EQ(chdir(folder), 0);
    for (int deathSignal : kDeathSignals) {
        for (const Case& c : cases) {
            std::remove("cleaned");
            std::remove("helper.pid");
            ASSERT_TRUE(WriteProgram("helper", c.helper));
            // The program starts the helper in the background and waits for it, so the helper and
            // its sleep join the program's process group.
            ASSERT_TRUE(WriteProgram("program", "./helper &\nwait\n"));
            platform::ChildProcess child;
            platform::ChildProcess::Options options;
            // An own process group lets Stop signal the program, the helper and the helper's sleep
            // together.
            options.ownProcessGroup = true;
            options.parentDeathSignal = deathSignal;
            ASSERT_TRUE(child.Start("./program", {}, options));
            // Polls for up to 1000 × 10 ms until both process ids have been written.
            for (int i = 0; i < 1000 && ReadText("helper.pid").find(' ') == std::string::npos; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::istringstream pids(ReadText("helper.pid")); // the helper's and its sleep's
            std::string helper, sleeper;
            ASSERT_TRUE(pids >> helper >> sleeper) << c.name << ", death signal " << deathSignal;

            // In the first case the trap takes 0.3 s, well within the 5000 ms grace, so it writes
            // cleaned. In the second case TERM is ignored, so after 300 ms the helper and its
            // sleep must be killed.
            child.Stop(std::chrono::milliseconds(c.graceMs));

            EXPECT_FALSE(child.Running()) << c.name << ", death signal " << deathSignal;
            EXPECT_TRUE(ProcessGone(helper)) << c.name << ", death signal " << deathSignal;
            EXPECT_TRUE(ProcessGone(sleeper)) << c.name << ", death signal " << deathSignal;
            // cleaned holds "done" only if the trap ran to its end before the helper exited.
            EXPECT_EQ(ReadText("cleaned") == "done\n", c.cleanedUp) << c.name << ", death signal " << deathSignal;
        }
    }
    for (const char* name : {"helper", "program", "helper.pid", "cleaned"})
        std::remove(name);
    // The previous working directory is restored so the folder can be removed.
    EXPECT_EQ(chdir(previous.c_str()), 0);
    EXPECT_EQ(rmdir(folder), 0);
}
