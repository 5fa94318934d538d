// own-session as the scripts use it: the command's status is its own, the
// signals asked for on its input (or sent to it) reach the command,
// neither the caller's end nor what the command leaves behind holds it,
// and neither what its caller handed down nor a slow reader makes it hang
// or lose output.

#include "support/DefaultSignals.h"
#include "support/ProcessState.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// own-session with its input on a pipe of ours, as the shell gives it, and
// its output and errors read here.
class OwnSession {
public:
    // With childEndsIgnored, it is started with SIGCHLD ignored, as some
    // callers hand it down.
    explicit OwnSession(const std::vector<std::string>& command, const std::string& askedAtOnce = "",
                        bool childEndsIgnored = false)
    {
        std::vector<char*> argv = {const_cast<char*>(OWN_SESSION)};
        for (const std::string& argument : command)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        int input[2], output[2], errors[2];
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0 || pipe2(errors, O_CLOEXEC) != 0)
            return;
        if (!askedAtOnce.empty() && write(input[1], askedAtOnce.data(), askedAtOnce.size()) < 0)
            return;
        pid = fork();
        if (pid == 0) {
            TakeDefaultSignals();
            if (childEndsIgnored)
                signal(SIGCHLD, SIG_IGN);
            dup2(input[0], STDIN_FILENO);
            dup2(output[1], STDOUT_FILENO);
            dup2(errors[1], STDERR_FILENO);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(input[0]);
        close(output[1]);
        close(errors[1]);
        requests = input[1];
        readers[0] = output[0];
        readers[1] = errors[0];
    }

    ~OwnSession()
    {
        CloseRequests();
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        for (int reader : readers)
            close(reader);
    }

    pid_t Pid() const { return pid; }
    const std::string& Output() const { return said[0]; }
    const std::string& Errors() const { return said[1]; }

    void Ask(const std::string& signal) { ASSERT_GT(write(requests, (signal + "\n").data(), signal.size() + 1), 0); }

    void CloseRequests()
    {
        if (requests >= 0)
            close(requests);
        requests = -1;
    }

    bool Said(const std::string& text, std::chrono::seconds time)
    {
        const auto until = Clock::now() + time;
        while (said[0].find(text) == std::string::npos) {
            if (Clock::now() > until)
                return false;
            ReadSome(20);
        }
        return true;
    }

    // Waits for own-session's end, reading meanwhile; its status as a
    // shell reports it, or -1 when it still runs after the time.
    int Status(std::chrono::seconds time)
    {
        const auto until = Clock::now() + time;
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) != pid) {
            if (Clock::now() > until)
                return -1;
            ReadSome(20);
        }
        pid = -1;
        while (ReadSome(0)) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    // False once there was nothing to read.
    bool ReadSome(int waitMs)
    {
        pollfd ready[] = {{readers[0], POLLIN, 0}, {readers[1], POLLIN, 0}};
        if (poll(ready, 2, waitMs) <= 0)
            return false;
        bool got = false;
        for (int stream = 0; stream < 2; ++stream) {
            char bytes[4096];
            const ssize_t length = (ready[stream].revents & POLLIN) ? read(readers[stream], bytes, sizeof bytes) : 0;
            if (length > 0) {
                said[stream].append(bytes, size_t(length));
                got = true;
            }
        }
        return got;
    }

    pid_t pid = -1;
    int requests = -1;
    int readers[2] = {-1, -1};
    std::string said[2];
};

TEST(OwnSessionTest, ItEndsAsTheCommandDoes)
{
    const struct {
        std::vector<std::string> command;
        int status;
        const char* output;
        const char* errors;
    } cases[] = {
        {{"sh", "-c", "echo out; echo err >&2; exit 7"}, 7, "out\n", "err\n"},
        {{"sh", "-c", "kill -TERM $$"}, 128 + SIGTERM, "", ""},
        // In a session of its own, reading nothing, with nothing else of ours.
        {{"sh", "-c", "[ \"$(ps -o sid= -p $$)\" -eq $$ ] && readlink /proc/$$/fd/0 && ls /proc/$$/fd"},
         0,
         "/dev/null\n0\n1\n2\n",
         ""},
        {{"no-such-program-anywhere"}, 127, "", "own-session: no-such-program-anywhere: No such file or directory\n"},
        {{"/dev/null"}, 126, "", "own-session: /dev/null: Permission denied\n"},
        {{}, 125, "", "usage: own-session [--report] <command> [arguments...]\n"},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.command.empty() ? "no command" : example.command.back());
        OwnSession session(example.command);
        EXPECT_EQ(session.Status(std::chrono::seconds(20)), example.status);
        EXPECT_EQ(session.Output(), example.output);
        EXPECT_EQ(session.Errors(), example.errors);
    }
}

TEST(OwnSessionTest, SignalsAskedForReachTheCommand)
{
    // The command says which signal it got; SIGQUIT reaches it as SIGTERM,
    // which the kiosk ends cleanly on.
    const std::vector<std::string> command = {
        "sh", "-c", "for s in INT QUIT HUP TERM; do trap \"echo got $s; exit 0\" $s; done; echo ready; "
                    "while :; do sleep 0.05; done"};
    const struct {
        const char* asked; // on the input; empty: SIGINT sent to own-session
        const char* got;
    } cases[] = {
        {"INT", "got INT"}, {"QUIT", "got TERM"}, {"HUP", "got HUP"}, {"TERM", "got TERM"}, {"", "got INT"},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(*example.asked ? example.asked : "SIGINT sent");
        OwnSession session(command);
        ASSERT_TRUE(session.Said("ready\n", std::chrono::seconds(20))) << session.Errors();
        if (*example.asked)
            session.Ask(example.asked);
        else
            kill(session.Pid(), SIGINT);
        EXPECT_EQ(session.Status(std::chrono::seconds(20)), 0);
        EXPECT_EQ(session.Output(), std::string("ready\n") + example.got + "\n");
    }

    // Asked before the command could start: it is not started.
    const fs::path made = fs::temp_directory_path() / ("own-session-test-" + std::to_string(getpid()));
    OwnSession early({"touch", made.string()}, "TERM\n");
    EXPECT_EQ(early.Status(std::chrono::seconds(20)), 128 + SIGTERM);
    EXPECT_FALSE(fs::exists(made));
    fs::remove(made);
}

TEST(OwnSessionTest, NeitherTheCallersEndNorWhatTheCommandLeftHoldsIt)
{
    // The caller gone (its requests end) is no signal: the command runs on
    // and what it writes still comes.
    OwnSession orphaned({"sh", "-c", "echo ready; sleep 1; echo still here"});
    ASSERT_TRUE(orphaned.Said("ready\n", std::chrono::seconds(20)));
    orphaned.CloseRequests();
    EXPECT_EQ(orphaned.Status(std::chrono::seconds(20)), 0);
    EXPECT_EQ(orphaned.Output(), "ready\nstill here\n");

    // A program the command left behind holds its output: own-session ends
    // a couple of seconds after the command.
    OwnSession leaving({"sh", "-c", "sleep 60 & echo $!"});
    const auto started = Clock::now();
    EXPECT_EQ(leaving.Status(std::chrono::seconds(30)), 0);
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(15));
    const pid_t left = pid_t(std::atoi(leaving.Output().c_str()));
    ASSERT_GT(left, 0) << leaving.Output();
    EXPECT_FALSE(ProcessGone(left));
    kill(left, SIGKILL);
}

TEST(OwnSessionTest, WhatItIsGivenNeitherHoldsItNorCutsTheOutput)
{
    std::string counted;
    for (int i = 1; i <= 20000; ++i)
        counted += std::to_string(i) + "\n";
    const struct {
        const char* name;
        std::vector<std::string> command;
        bool childEndsIgnored;
        bool stopsThenAsked; // asked for TERM once the command has stopped itself
        int readerLateMs;    // nothing of its output is read meanwhile
        int status;
        std::string output;
    } cases[] = {
        {"started with SIGCHLD ignored", {"sh", "-c", "echo hi; exit 3"}, true, false, 0, 3, "hi\n"},
        // More than a pipe holds, written before the reader comes.
        {"a reader 3 s late", {"sh", "-c", "seq 1 20000; echo LAST"}, false, false, 3000, 0, counted + "LAST\n"},
        {"a stopped command", {"sh", "-c", "echo up; kill -STOP $$; echo continued"}, false, true, 0,
         128 + SIGTERM, "up\n"},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        OwnSession session(example.command, "", example.childEndsIgnored);
        if (example.stopsThenAsked) {
            ASSERT_TRUE(session.Said("up\n", std::chrono::seconds(20))) << session.Errors();
            std::vector<pid_t> command = LiveProcessesWith(4, session.Pid());
            for (int tries = 0; tries < 200 && (command.size() != 1 || StatField(command[0], 3) != "T"); ++tries) {
                usleep(50000);
                command = LiveProcessesWith(4, session.Pid());
            }
            ASSERT_EQ(command.size(), 1u);
            ASSERT_EQ(StatField(command[0], 3), "T");
            session.Ask("TERM");
        }
        usleep(useconds_t(example.readerLateMs) * 1000);
        EXPECT_EQ(session.Status(std::chrono::seconds(20)), example.status);
        EXPECT_EQ(session.Output().size(), example.output.size());
        EXPECT_TRUE(session.Output() == example.output) << session.Output().substr(0, 200);
        EXPECT_EQ(session.Errors(), "");
    }
}

} // namespace
