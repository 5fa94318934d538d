#pragma once

namespace platform {

// Tells whether a process still runs without waiting for it and without
// being its parent. It holds a process file descriptor (pidfd), which names
// that one process for as long as it is held: a later process that gets
// the same id is never taken for it, and its end shows whoever reaps it.
// An empty watch (the default, or one whose process could not be named)
// watches nothing and reports nothing running.
class ProcessWatch {
public:
    ProcessWatch() = default;
    // Takes over a process file descriptor; -1 gives an empty watch.
    explicit ProcessWatch(int pidfd) : fd(pidfd) {}
    ~ProcessWatch();
    ProcessWatch(ProcessWatch&& other) noexcept;
    ProcessWatch& operator=(ProcessWatch&& other) noexcept;
    ProcessWatch(const ProcessWatch&) = delete;
    ProcessWatch& operator=(const ProcessWatch&) = delete;

    // True while the process runs; false once it has ended, and for an
    // empty watch. Never blocks.
    bool Running() const;

private:
    int fd = -1;
};

} // namespace platform
