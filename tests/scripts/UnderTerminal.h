#pragma once

// A script run by bash as from a person's terminal: bash leads a session
// whose controlling terminal is a pseudo-terminal of the test's, the side
// a person types on and reads from.

#include "support/DefaultSignals.h"
#include "support/ProcessState.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

class UnderTerminal {
public:
    UnderTerminal() = default;
    UnderTerminal(const UnderTerminal&) = delete;
    UnderTerminal& operator=(const UnderTerminal&) = delete;

    // Ends what the test could not end otherwise: bash's own process group.
    ~UnderTerminal()
    {
        if (pid > 0) {
            kill(-pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        Hangup();
    }

    // Starts bash -c script with the variables given added to the
    // environment, and the test's build as the scripts' (own-session);
    // false when no terminal could be had.
    bool Start(const std::string& script, const std::vector<std::pair<std::string, std::string>>& variables = {})
    {
        char name[128] = {};
        pid = forkpty(&master, name, nullptr, nullptr);
        if (pid < 0)
            return false;
        if (pid == 0) {
            TakeDefaultSignals();
            setenv("MIRVELANTO_BUILD_DIR", std::getenv("MIRVELANTO_BINARY_DIR"), 1);
            for (const auto& variable : variables)
                setenv(variable.first.c_str(), variable.second.c_str(), 1);
            execlp("bash", "bash", "-c", script.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        terminal = name;
        return true;
    }

    pid_t Pid() const { return pid; }
    // The terminal's name as its programs see it (/dev/pts/N).
    const std::string& Name() const { return terminal; }
    // All that the terminal showed so far.
    const std::string& Shown() const { return shown; }

    // The process the script started that runs the program given (a
    // command of the script, or one started for it, as own-session starts
    // one); -1 while there is none.
    pid_t Running(const std::filesystem::path& program) const
    {
        std::error_code error;
        const std::filesystem::path wanted = std::filesystem::canonical(program, error);
        for (pid_t process : LiveDescendants(pid)) {
            if (std::filesystem::read_symlink("/proc/" + std::to_string(process) + "/exe", error) == wanted)
                return process;
        }
        return -1;
    }

    // A key typed at the terminal.
    bool Type(char key) { return master >= 0 && write(master, &key, 1) == 1; }

    // The terminal closed, as a person closes its window.
    void Hangup()
    {
        if (master >= 0)
            close(master);
        master = -1;
    }

    // Reads what the terminal shows for up to the given time.
    void Read(std::chrono::milliseconds time)
    {
        const auto until = std::chrono::steady_clock::now() + time;
        do {
            if (master < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            pollfd ready = {master, POLLIN, 0};
            if (poll(&ready, 1, 20) > 0) {
                char bytes[4096];
                const ssize_t got = read(master, bytes, sizeof bytes);
                if (got > 0)
                    shown.append(bytes, size_t(got));
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        } while (std::chrono::steady_clock::now() < until);
    }

    // Waits for bash's end, reading the terminal meanwhile; false when it
    // still runs after the time given, else its wait status.
    bool Wait(std::chrono::seconds time, int& status)
    {
        const auto until = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < until) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                Read(std::chrono::milliseconds(0));
                return true;
            }
            Read(std::chrono::milliseconds(50));
        }
        return false;
    }

private:
    pid_t pid = -1;
    int master = -1;
    std::string terminal;
    std::string shown;
};
