// own-session [--report] <command> [arguments...]: runs the command in a process
// session of its own, away from the terminal we were started from, and
// returns its status. The scripts start the kiosk's account's programs so
// (scripts/display-session): as root, a program given root's terminal
// could type into root's shell or change the terminal's settings, and a
// shell cannot start a program without leaving moments in which a signal
// typed at the terminal is lost.
//
// We lead a session of our own as well, so the terminal's signals reach
// only the shell, which passes each on as a line on our standard input
// (session/CallerRequests.h); signals sent to us are passed on the same
// way. What the command writes is copied to our output and errors as text
// (session/VisibleText.h) while it runs, also after the caller has gone;
// all it wrote by its end reaches our output, however slow our reader,
// and what it left behind gets two seconds more.
#include "session/CallerRequests.h"
#include "session/CommandSession.h"
#include "session/StreamCopy.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kSetUpFailed = 125;
constexpr auto kGraceAfterEnd = std::chrono::seconds(2);
constexpr int kPassedOn[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "own-session: %s: %m\n", what.c_str());
    _exit(kSetUpFailed);
}

// From the first instruction on, the signals to pass on and the command's
// end are read from a descriptor, never lost: blocked, and back at their
// default action (a shell's background child starts with SIGINT and
// SIGQUIT ignored, and an ignored signal is dropped even while blocked;
// with SIGCHLD ignored, a caller's choice we may inherit, the kernel would
// collect the command itself and tell us nothing of its end).
// A write to an output nobody reads fails instead of ending us.
sigset_t TakeSignals()
{
    sigset_t taken;
    sigemptyset(&taken);
    for (int signalNumber : kPassedOn)
        sigaddset(&taken, signalNumber);
    sigaddset(&taken, SIGCHLD);
    sigprocmask(SIG_BLOCK, &taken, nullptr);
    for (int signalNumber : kPassedOn)
        std::signal(signalNumber, SIG_DFL);
    std::signal(SIGCHLD, SIG_DFL);
    std::signal(SIGPIPE, SIG_IGN);
    return taken;
}

// Signals that have come, without waiting.
std::vector<int> ReadSignals(int signals)
{
    std::vector<int> got;
    signalfd_siginfo info;
    while (read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
        got.push_back(static_cast<int>(info.ssi_signo));
    return got;
}

bool IsPassedOn(int signalNumber)
{
    return std::find(std::begin(kPassedOn), std::end(kPassedOn), signalNumber) != std::end(kPassedOn);
}

bool InputIsPipe()
{
    struct stat input;
    return fstat(STDIN_FILENO, &input) == 0 && S_ISFIFO(input.st_mode);
}

// With --report, our status is also written as a line to descriptor 3,
// and we wait, once it is written, until the caller has closed its end of
// our input (or a signal asks us to go). A shell learns it so however many
// signals it catches meanwhile: bash's wait, cut short by a trap as the
// process ends, can lose the status of the process it collected (it then
// says -1 or 0).
int Report(int report, int status, CallerRequests& caller, int signals)
{
    if (report < 0)
        return status;
    dprintf(report, "%d\n", status);
    close(report);
    while (!caller.Ended()) {
        pollfd ready[] = {{STDIN_FILENO, POLLIN, 0}, {signals, POLLIN, 0}};
        if (poll(ready, 2, -1) < 0 && errno != EINTR)
            break;
        // Requests now have nothing to reach: the command has ended.
        caller.Read();
        const std::vector<int> got = ReadSignals(signals);
        if (std::any_of(got.begin(), got.end(), IsPassedOn))
            break;
    }
    return status;
}

} // namespace

int main(int argc, char* argv[])
{
    const sigset_t taken = TakeSignals();
    const bool reports = argc > 1 && std::string(argv[1]) == "--report";
    const int first = reports ? 2 : 1;
    if (argc <= first) {
        std::fprintf(stderr, "usage: own-session [--report] <command> [arguments...]\n");
        return kSetUpFailed;
    }
    // Fails only for a leader of a process group (a job of a shell with
    // job control), which the terminal's signals reach only as such.
    setsid();
    // Whatever else the caller had open stays with the caller: a pipe held
    // here would keep its reader waiting until we end.
    const int report = reports ? STDERR_FILENO + 1 : -1;
    close_range(STDERR_FILENO + (reports ? 2 : 1), ~0U, 0);
    if (reports && fcntl(report, F_SETFD, FD_CLOEXEC) != 0)
        Fail("descriptor 3, for the report");

    const int signals = signalfd(-1, &taken, SFD_NONBLOCK | SFD_CLOEXEC);
    if (signals < 0)
        Fail("signals");
    CallerRequests caller(InputIsPipe());
    const auto finish = [&](int status) { return Report(report, status, caller, signals); };
    // Asked to stop before the command started: it is not started.
    std::vector<int> early = caller.Read();
    for (int signalNumber : ReadSignals(signals)) {
        if (IsPassedOn(signalNumber))
            early.push_back(signalNumber);
    }
    if (!early.empty())
        return finish(128 + early.front());

    int output[2];
    int errors[2];
    int doneNotice[2];
    if (pipe2(output, O_CLOEXEC) != 0 || pipe2(errors, O_CLOEXEC) != 0 || pipe2(doneNotice, O_CLOEXEC) != 0)
        Fail("pipes");
    CommandSession command;
    if (!command.Start(std::vector<std::string>(argv + first, argv + argc), output[1], errors[1])) {
        std::fprintf(stderr, "own-session: %s\n", command.Error().c_str());
        return finish(command.StartFailure());
    }
    close(output[1]);
    close(errors[1]);
    // Threads made now share the blocked signals, which stay ours to read.
    StreamCopy copies[] = {{output[0], STDOUT_FILENO, doneNotice[1]}, {errors[0], STDERR_FILENO, doneNotice[1]}};

    std::chrono::steady_clock::time_point deadline;
    const auto copied = [&] { return copies[0].Done() && copies[1].Done(); };
    const auto caughtUp = [&] { return copies[0].CaughtUp() && copies[1].CaughtUp(); };
    // Once the command has ended, what it wrote is copied however long our
    // readers take; only the wait for more, from what it left behind, is
    // bounded.
    const auto waitsFor = [&] {
        return !command.Ended() || (!copied() && (!caughtUp() || std::chrono::steady_clock::now() < deadline));
    };
    while (waitsFor()) {
        pollfd ready[] = {{signals, POLLIN, 0}, {doneNotice[0], POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        int wait = -1;
        if (command.Ended() && caughtUp()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            wait = int(std::max<long>(0, left.count()));
        }
        if (poll(ready, caller.Ended() ? 2 : 3, wait) < 0 && errno != EINTR)
            Fail("poll");
        std::vector<int> passOn = caller.Read();
        for (int signalNumber : ReadSignals(signals)) {
            if (signalNumber == SIGCHLD) {
                if (!command.Ended() && command.Reap()) {
                    deadline = std::chrono::steady_clock::now() + kGraceAfterEnd;
                    for (StreamCopy& copy : copies)
                        copy.CommandEnded();
                }
            } else {
                passOn.push_back(signalNumber);
            }
        }
        for (int signalNumber : passOn)
            command.Pass(signalNumber);
        char drained[16];
        if (ready[1].revents & POLLIN) {
            ssize_t ignored = read(doneNotice[0], drained, sizeof drained);
            (void)ignored;
        }
    }
    const int status = finish(command.Status());
    if (!copied())
        _exit(status);
    for (StreamCopy& copy : copies)
        copy.Join();
    return status;
}
