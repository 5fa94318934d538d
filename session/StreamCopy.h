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
    // when the copy is done it writes a byte to doneNotice.
    StreamCopy(int pipe, int output, int doneNotice);
    StreamCopy(const StreamCopy&) = delete;
    StreamCopy& operator=(const StreamCopy&) = delete;

    bool Done() const { return done.load(); }
    // Only once Done(): a copy still reading (something the command left
    // behind holds the pipe) is left to end with the process.
    void Join() { worker.join(); }

private:
    void Run(int pipe, int output, int doneNotice);

    std::atomic<bool> done{false};
    std::thread worker;
};
