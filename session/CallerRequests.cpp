/*
 * Turns the caller's lines on standard input into signal numbers: Read takes whatever bytes are
 * waiting, keeps an unfinished last line in partial for the next call, and maps each whole line
 * through RequestedSignal.
 */
#include "session/CallerRequests.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <unistd.h>

int RequestedSignal(const std::string& name)
{
    static const struct {
        const char* name;
        int number;
    } kSignals[] = {{"INT", SIGINT}, {"QUIT", SIGQUIT}, {"HUP", SIGHUP}, {"TERM", SIGTERM}};
    for (const auto& known : kSignals) {
        if (name == known.name)
            return known.number;
    }
    return 0;
}

std::vector<int> CallerRequests::Read()
{
    std::vector<int> signals;
    while (!ended) {
        pollfd ready = {STDIN_FILENO, POLLIN, 0};
        // A zero timeout makes this a check, never a wait.
        if (poll(&ready, 1, 0) <= 0)
            break;
        char bytes[256];
        const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
        if (got < 0 && errno == EINTR)
            continue;
        // End of input or a read error marks the caller gone for good.
        if (got <= 0) {
            ended = true;
            break;
        }
        partial.append(bytes, size_t(got));
        size_t end;
        // For example, "TERM\nIN" yields SIGTERM and leaves "IN" held.
        while ((end = partial.find('\n')) != std::string::npos) {
            if (const int number = RequestedSignal(partial.substr(0, end)))
                signals.push_back(number);
            partial.erase(0, end + 1);
        }
    }
    return signals;
}
