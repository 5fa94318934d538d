// A signal that reaches scripts/display-session's shell while the command
// it runs in a session of its own is only starting: between the fork and
// the command's own start the child is still the shell's copy, whose
// handlers or ignored SIGINT would swallow the signal. Passed on, it must
// still reach the command, whatever the moment.

#include "DefaultSignals.h"
#include "support/ProcessState.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The shell, as a person's terminal starts it but for the terminal.
pid_t StartShell(const std::string& script)
{
    const pid_t pid = fork();
    if (pid == 0) {
        TakeDefaultSignals();
        const int nothing = open("/dev/null", O_RDWR);
        for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            dup2(nothing, fd);
        execlp("bash", "bash", "-c", script.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Whether the shell has its handler for SIGHUP in place: the traps that
// pass signals on are set, and the command's child comes next.
bool PassesSignalsOn(pid_t shell)
{
    std::ifstream status("/proc/" + std::to_string(shell) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigCgt:", 0) == 0)
            return std::strtoull(line.c_str() + 7, nullptr, 16) & (1ULL << (SIGHUP - 1));
    }
    return false;
}

// The shell's children now; the kernel lists them for its main thread.
std::set<pid_t> Children(pid_t shell)
{
    std::ifstream list("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) + "/children");
    std::set<pid_t> children;
    for (pid_t child; list >> child;)
        children.insert(child);
    return children;
}

// Waits until the shell passes signals on and then starts a child: the
// command's, still the shell's copy. False when that never came.
bool CommandForked(pid_t shell)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!PassesSignalsOn(shell)) {
        if (ProcessGone(shell) || std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    const std::set<pid_t> before = Children(shell);
    for (;;) {
        for (pid_t child : Children(shell)) {
            if (!before.count(child))
                return true;
        }
        if (ProcessGone(shell) || std::chrono::steady_clock::now() > until)
            return false;
    }
}

bool WaitFor(pid_t pid, std::chrono::milliseconds time, int& status)
{
    const auto until = std::chrono::steady_clock::now() + time;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Ends what a lost signal left running: the shell's children (the command
// leads a session of its own) and the shell.
void EndLeftOvers(pid_t shell)
{
    for (pid_t child : LiveProcessesWith(4, shell)) {
        kill(-child, SIGKILL);
        kill(child, SIGKILL);
    }
    kill(shell, SIGKILL);
    waitpid(shell, nullptr, 0);
}

TEST(SignalAtStartTest, ASignalWhileTheCommandStartsReachesIt)
{
    const std::string script = "source '" + std::string(std::getenv("MIRVELANTO_SOURCE_DIR"))
                               + "/scripts/display-session'\nrun_in_own_session sleep 30\n";
    constexpr int kTries = 25;
    for (int signalNumber : {SIGINT, SIGHUP, SIGTERM}) {
        // From the child's fork on: before and after the command's own start.
        for (int delayUs : {0, 200, 500, 1000, 3000}) {
            SCOPED_TRACE(std::string(strsignal(signalNumber)) + ", " + std::to_string(delayUs) + " µs after the fork");
            int lost = 0;
            for (int attempt = 0; attempt < kTries && lost < 3; ++attempt) {
                const pid_t shell = StartShell(script);
                ASSERT_GT(shell, 0);
                const bool forked = CommandForked(shell);
                std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
                kill(shell, signalNumber);
                EXPECT_TRUE(forked) << "the shell never started the command";
                // The command ended by the signal, so did the shell: with
                // its status, its last command's, or by the signal too
                // (bash ends so after a child ended by SIGINT).
                int status = 0;
                if (!WaitFor(shell, std::chrono::seconds(5), status)) {
                    ++lost;
                    EndLeftOvers(shell);
                    continue;
                }
                EXPECT_TRUE((WIFEXITED(status) && WEXITSTATUS(status) == 128 + signalNumber)
                            || (WIFSIGNALED(status) && WTERMSIG(status) == signalNumber))
                    << "wait status " << status;
            }
            EXPECT_EQ(lost, 0) << "the command ran on after the signal";
        }
    }
}

} // namespace
