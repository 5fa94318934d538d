#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

// A program started directly, never through a shell, with its arguments as
// a list, so no character of an argument can change what runs. Its standard
// input reads nothing; its output goes where ours goes unless it is given
// a descriptor for it; it inherits no other descriptor of ours. The object always
// reaps what it started: a child still running when the object goes is
// stopped first, so none is left behind as a zombie.
class ChildProcess {
public:
    struct Options {
        // Look the program up in PATH (otherwise it is a path, relative to
        // the current directory).
        bool searchPath = false;
        // Give the child a process group of its own, so that Stop reaches
        // whatever the child itself starts.
        bool ownProcessGroup = false;
        // A descriptor the child writes its standard output to; -1: ours.
        int outputFd = -1;
        // The signal the child gets when the thread that starts it ends,
        // as it does when this process dies, even killed outright; 0: none.
        // So start such a child on a thread that lives as long as the
        // process (its main thread, say).
        int parentDeathSignal = 0;
    };

    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // argv[0] is the program itself. False when it cannot be started; the
    // reason is in Error().
    bool Start(const std::string& program, const std::vector<std::string>& arguments,
               const Options& options);

    // True once the child has ended (it is then reaped); false when the
    // deadline came first.
    bool WaitUntil(std::chrono::steady_clock::time_point deadline);
    // The same without waiting at all.
    bool HasEnded() { return Poll(true); }
    void Wait();

    // Asks the child (its whole group, when it has one) to end, gives it
    // grace to do so, then kills what is left. On return nothing of it runs
    // any more (unless the system holds a killed process for over five
    // seconds) and the child is reaped.
    void Stop(std::chrono::milliseconds grace);

    bool Running() const { return pid > 0 && !ended; }
    // The exit code of a child that exited; -1 while it runs, when it was
    // ended by a signal, or when it never started.
    int ExitCode() const;
    const std::string& Error() const { return error; }

private:
    // Starts the child with posix_spawn; 0, or the errno of the failed start.
    static int Spawn(const std::string& program, const std::vector<std::string>& arguments,
                     const Options& options, pid_t& child);
    // Whether the child has ended; with reap the ended child is collected.
    bool Poll(bool reap);
    // Whether the child, or any process of its group, still runs.
    bool AnyoneRunning();
    void Signal(int signalNumber);

    pid_t pid = -1;
    bool ownGroup = false;
    bool ended = false;
    bool exited = false;
    int exitCode = -1;
    std::string error;
};

} // namespace platform
