#pragma once

#include <string>
#include <vector>

// What the caller asks for on our standard input when that is a pipe: one
// signal name a line (INT, QUIT, HUP, TERM), each to be passed on to the
// command. Its end means only that the caller has gone (a shell killed
// outright closes it too): the command runs on.
class CallerRequests {
public:
    // Without listen (our input is no pipe: a terminal, say, whose lines
    // are not ours to take) nothing is ever read.
    explicit CallerRequests(bool listen) : ended(!listen) {}

    // Reads what is there without waiting; the signals asked for, in
    // order. Unknown lines are ignored.
    std::vector<int> Read();
    bool Ended() const { return ended; }

private:
    std::string partial;
    bool ended;
};

// The number of a signal a caller may ask for; 0 for any other name.
int RequestedSignal(const std::string& name);
