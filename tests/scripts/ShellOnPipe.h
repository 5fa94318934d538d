#pragma once

// A script that sources scripts/display-session, run by bash as a program
// starts it: leading a process group of its own, with no terminal, reading
// nothing; what it writes (output and errors) on a pipe the test reads. It
// uses own-session of the test's build.

#include "support/DefaultSignals.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

class ShellOnPipe {
public:
    // The environment is PATH, the build's place and the variables given
    // ("NAME=value").
    explicit ShellOnPipe(const std::string& script, const std::vector<std::string>& variables = {})
    {
        environment = {"PATH=" + std::string(std::getenv("PATH")),
                       "MIRVELANTO_BUILD_DIR=" + std::string(std::getenv("MIRVELANTO_BINARY_DIR"))};
        environment.insert(environment.end(), variables.begin(), variables.end());
        const std::string command = "source '" + std::string(std::getenv("MIRVELANTO_SOURCE_DIR"))
                                    + "/scripts/display-session'\n" + script;
        std::vector<char*> argv = {const_cast<char*>("bash"), const_cast<char*>("-c"),
                                   const_cast<char*>(command.c_str()), nullptr};
        std::vector<char*> envp;
        for (std::string& variable : environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        int output[2];
        if (pipe2(output, O_CLOEXEC) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            TakeDefaultSignals();
            const int nothing = open("/dev/null", O_RDONLY);
            dup2(nothing, STDIN_FILENO);
            dup2(output[1], STDOUT_FILENO);
            dup2(output[1], STDERR_FILENO);
            execve("/bin/bash", argv.data(), envp.data());
            _exit(127);
        }
        close(output[1]);
        reader = output[0];
    }

    ShellOnPipe(const ShellOnPipe&) = delete;
    ShellOnPipe& operator=(const ShellOnPipe&) = delete;

    ~ShellOnPipe()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (reader >= 0)
            close(reader);
    }

    pid_t Pid() const { return pid; }
    // All it wrote so far, and what what it started wrote there.
    const std::string& Said() const { return said; }

    // Reads until the text came; false when it did not within the time.
    bool Said(const std::string& text, std::chrono::milliseconds time)
    {
        const auto until = std::chrono::steady_clock::now() + time;
        while (said.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            ReadSome(10);
        }
        return true;
    }

    // Waits for the shell's end, reading meanwhile; false when it still
    // runs after the time, else its wait status.
    bool Ended(std::chrono::milliseconds time, int& status)
    {
        const auto until = std::chrono::steady_clock::now() + time;
        while (waitpid(pid, &status, WNOHANG) != pid) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            ReadSome(5);
        }
        pid = -1;
        ReadSome(0);
        return true;
    }

    // Killed outright: what it started may write on.
    void Kill()
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }

private:
    void ReadSome(int waitMs)
    {
        pollfd ready = {reader, POLLIN, 0};
        if (poll(&ready, 1, waitMs) <= 0)
            return;
        char bytes[4096];
        const ssize_t got = read(reader, bytes, sizeof bytes);
        if (got > 0)
            said.append(bytes, size_t(got));
    }

    std::vector<std::string> environment;
    pid_t pid = -1;
    int reader = -1;
    std::string said;
};
