#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// The command, started in a process session of its own: no terminal of
// ours is its controlling one, nothing of our input reaches it (it reads
// /dev/null), its output and errors go to the descriptors given, it
// inherits no other descriptor of ours, and every signal has its default
// action and is unblocked for it.
class CommandSession {
public:
    // False when it could not be started, with the reason in Error() and
    // the shell's exit code for it (127 not found, 126 not runnable).
    bool Start(const std::vector<std::string>& command, int output, int errors);
    const std::string& Error() const { return error; }
    int StartFailure() const { return startFailure; }

    // Passes a signal on to the command's process group, the session it
    // leads. SIGQUIT goes as SIGTERM: a program that ends cleanly on
    // SIGTERM (the kiosk) leaves SIGQUIT to its default action, a core
    // dump. SIGCONT follows, so that a stopped command gets it too. After
    // the command's end the signal still reaches what it left behind in
    // its group.
    void Pass(int signalNumber);

    // Collects the command once it has ended; true when it has.
    bool Reap();
    bool Ended() const { return ended; }
    // The shell's view of how it ended: its exit code, or 128 plus the
    // number of the signal that ended it.
    int Status() const { return status; }

private:
    pid_t pid = -1;
    bool ended = false;
    int status = 0;
    int startFailure = 0;
    std::string error;
};
