// A signal that reaches a script of scripts/display-session's while it
// starts a command through run_in_own_session: from a program the script
// runs before the call, through the function's first line and the start of
// own-session, to the command's own start. Sent
// to the shell's process group, as a terminal sends Ctrl-C and Ctrl-\, or to
// the shell alone, at whatever moment, it ends the command and the script
// within seconds, with nothing left running and nothing left in the
// temporary folder; one that comes as the command ends leaves the script
// the command's status. Four shells are tried at once, as on a loaded
// machine.

#include "ShellOnPipe.h"
#include "support/ProcessState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The moment a signal is sent, counted from.
enum class Mark {
    kBetween,  // the script runs a program of its own before the call
    kEntered,  // the script is about to call run_in_own_session
    kForked,   // the shell has forked its child for own-session
    kStarted,  // the command has started (its first words came through)
};

const char* NameOf(Mark mark)
{
    switch (mark) {
    case Mark::kBetween:
        return "the program before the call";
    case Mark::kEntered:
        return "the call";
    case Mark::kForked:
        return "the fork";
    case Mark::kStarted:
        return "the command's start";
    }
    return "";
}

// Processes of a try still running, found by the mark every process of it
// carries in its environment.
std::vector<pid_t> LeftRunning(const std::string& mark)
{
    std::vector<pid_t> left;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream file(entry.path() / "environ", std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (text.find("SIGNAL_AT_START_TRY=" + mark + '\0') != std::string::npos && !ProcessGone(std::stoi(name)))
            left.push_back(std::stoi(name));
    }
    return left;
}

// Each process as "<id> <state> <kernel wait> <program>", for a failure's
// message.
std::string Described(const std::vector<pid_t>& processes)
{
    std::string text;
    for (pid_t process : processes) {
        std::ifstream file("/proc/" + std::to_string(process) + "/cmdline", std::ios::binary);
        std::string program;
        std::getline(file, program, '\0');
        std::ifstream channel("/proc/" + std::to_string(process) + "/wchan");
        std::string waitsIn;
        std::getline(channel, waitsIn);
        text += std::to_string(process) + " " + StatField(process, 3) + " " + waitsIn + " " + program + "; ";
    }
    return text;
}

// Ends what a try left running, whatever happened.
struct EndLeftOvers {
    const std::string& mark;
    ~EndLeftOvers()
    {
        for (pid_t process : LeftRunning(mark)) {
            kill(-process, SIGKILL);
            kill(process, SIGKILL);
        }
    }
};

// The shell's children now; the kernel lists them for its main thread.
std::set<pid_t> Children(pid_t shell)
{
    std::ifstream list("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) + "/children");
    std::set<pid_t> children;
    for (pid_t child; list >> child;)
        children.insert(child);
    return children;
}

// Once the script has come to the call, the shell's only child is the one
// it forks for own-session (sourcing the file forked others, which ended
// before).
bool Forked(pid_t shell)
{
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (Children(shell).empty()) {
        if (Clock::now() > until || ProcessGone(shell))
            return false;
    }
    return true;
}

struct Cell {
    int signalNumber;
    bool toGroup;
    Mark mark;
    int delayUs;

    std::string Name() const
    {
        return std::string(sigabbrev_np(signalNumber)) + (toGroup ? " to the group " : " to the shell ")
               + std::to_string(delayUs) + " µs after " + NameOf(mark);
    }
};

// One try of a cell; empty when all went as it should, else what did not.
std::string Try(const Cell& cell, const fs::path& temporary, const std::string& mark)
{
    const EndLeftOvers leftOvers{mark};
    // Between its calls a script runs programs of its own (run-demo
    // sleeps while the sound server gets ready).
    const std::string before = cell.mark == Mark::kBetween ? "sleep 0.05\n" : "";
    ShellOnPipe shell("echo entered\n" + before + "run_in_own_session sh -c 'echo started; exec sleep 30'\n",
                      {"TMPDIR=" + temporary.string(), "SIGNAL_AT_START_TRY=" + mark});
    if (shell.Pid() <= 0)
        return "the shell could not be started";
    if (!shell.Said("entered\n", std::chrono::seconds(10)))
        return "the shell never came to the call";
    if (cell.mark == Mark::kForked && !Forked(shell.Pid()))
        return "the shell forked nothing";
    if (cell.mark == Mark::kStarted && !shell.Said("started\n", std::chrono::seconds(10)))
        return "the command never started";
    if (cell.delayUs > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(cell.delayUs));
    kill(cell.toGroup ? -shell.Pid() : shell.Pid(), cell.signalNumber);

    int status = 0;
    if (!shell.Ended(std::chrono::seconds(5), status))
        return "the script ran on, having said: " + shell.Said() + " with running: " + Described(LeftRunning(mark));
    if (!(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) > 128)))
        return "the script ended as if nothing had stopped it, wait status " + std::to_string(status);
    const auto until = Clock::now() + std::chrono::seconds(3);
    while (!LeftRunning(mark).empty()) {
        if (Clock::now() > until)
            return "the command was left running";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::string();
}

TEST(SignalAtStartTest, ASignalAtAnyMomentOfTheStartEndsCommandAndScript)
{
    std::vector<Cell> cells;
    for (int signalNumber : {SIGINT, SIGQUIT, SIGHUP, SIGTERM}) {
        for (bool toGroup : {true, false}) {
            for (Mark mark : {Mark::kBetween, Mark::kEntered, Mark::kForked, Mark::kStarted}) {
                for (int delayUs : {0, 300, 2000})
                    cells.push_back({signalNumber, toGroup, mark, delayUs});
            }
        }
    }
    std::string pattern = (fs::temp_directory_path() / "signal-at-start-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path temporary = pattern;

    // Each of the four shells at once tries every cell this often.
    constexpr int kTriesEach = 3;
    std::mutex lock;
    std::vector<std::vector<std::string>> failures(cells.size());
    std::atomic<int> tries{0};
    std::vector<std::thread> shells;
    for (int copy = 0; copy < 4; ++copy) {
        shells.emplace_back([&, copy] {
            for (int round = 0; round < kTriesEach; ++round) {
                for (size_t at = 0; at < cells.size(); ++at) {
                    const std::string mark = std::to_string(getpid()) + "-" + std::to_string(copy) + "-"
                                             + std::to_string(tries++);
                    const std::string failure = Try(cells[at], temporary, mark);
                    if (!failure.empty()) {
                        const std::lock_guard<std::mutex> guard(lock);
                        failures[at].push_back(failure);
                    }
                }
            }
        });
    }
    for (std::thread& shell : shells)
        shell.join();

    for (size_t at = 0; at < cells.size(); ++at) {
        std::string seen;
        for (const std::string& failure : failures[at])
            seen += "\n  " + failure;
        EXPECT_TRUE(failures[at].empty()) << cells[at].Name() << ": " << failures[at].size() << " of "
                                          << 4 * kTriesEach << " tries failed:" << seen;
    }
    std::vector<std::string> leftInTemporary;
    for (const auto& entry : fs::directory_iterator(temporary))
        leftInTemporary.push_back(entry.path().filename().string());
    EXPECT_TRUE(leftInTemporary.empty()) << leftInTemporary.size() << " left in the temporary folder, the first "
                                         << leftInTemporary.front();
    fs::remove_all(temporary);
}

TEST(SignalAtStartTest, ASignalAsTheCommandEndsLeavesTheScriptItsStatus)
{
    // The command ignores what is passed on to it: it signals the shell
    // and ends at once, so the shell catches the signal while it waits,
    // as own-session ends. The script's status is the command's, whether
    // the shell learnt of the end before, during or after its trap.
    constexpr int kTriesEach = 100;
    std::mutex lock;
    std::vector<std::string> failures;
    std::vector<std::thread> shells;
    for (int copy = 0; copy < 4; ++copy) {
        shells.emplace_back([&] {
            for (int round = 0; round < kTriesEach; ++round) {
                ShellOnPipe shell("export SHELL_PID=$$\n"
                                  "run_in_own_session sh -c 'trap \"\" INT; kill -INT $SHELL_PID; exit 7'\n");
                int status = 0;
                std::string failure;
                if (!shell.Ended(std::chrono::seconds(10), status))
                    failure = "the script ran on";
                else if (!WIFEXITED(status) || WEXITSTATUS(status) != 7)
                    failure = "wait status " + std::to_string(status) + ", said: " + shell.Said();
                if (!failure.empty()) {
                    const std::lock_guard<std::mutex> guard(lock);
                    failures.push_back(failure);
                }
            }
        });
    }
    for (std::thread& shell : shells)
        shell.join();
    std::string seen;
    for (const std::string& failure : failures)
        seen += "\n  " + failure;
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << 4 * kTriesEach << " tries:" << seen;
}

} // namespace
