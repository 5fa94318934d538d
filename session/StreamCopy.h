#pragma once

#include <atomic>
#include <thread>

// Copies what the command writes into a pipe to one of our outputs, made
// visible as text (VisibleText), each piece as it comes, until every
// writer of the pipe has closed it. It reads on even once the output no
// longer takes anything (a terminal hung up, a pipe whose reader has
// gone): the command must not be stopped by its writes, nor ended by
// SIGPIPE, before it ends by itself.
class StreamCopy {
public:
    // Starts copying from the pipe (whose descriptor it takes) to output;
    // it writes a byte to notice when it has caught up with the command's
    // end and when the copy is done.
    StreamCopy(int pipe, int output, int notice);
    ~StreamCopy();
    StreamCopy(const StreamCopy&) = delete;
    StreamCopy& operator=(const StreamCopy&) = delete;

    // The command has ended: all it wrote is in the pipe now, or already
    // read, and is copied whatever the time its output takes to take it.
    void CommandEnded();
    // Since CommandEnded(): what the pipe held then has been copied (or
    // the output takes nothing more). What comes later is from what the
    // command left behind.
    bool CaughtUp() const { return caughtUp.load(); }
    bool Done() const { return done.load(); }
    // Only once Done(): a copy still reading (something the command left
    // behind holds the pipe) is left to end with the process.
    void Join() { worker.join(); }

private:
    void Run(int pipe, int output);
    void Tell(std::atomic<bool>& state);

    std::atomic<bool> ended{false};
    std::atomic<bool> caughtUp{false};
    std::atomic<bool> done{false};
    int wake = -1;
    int notice;
    std::thread worker;
};
