#pragma once

// A FIFO where the code under test expects a file. Opening a FIFO waits for
// its other end; code that waits so would hang the test, so the test runs
// it through EndsWithoutItsPeer, which turns such a wait into a failure.

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

inline bool MakeFifo(const std::string& path)
{
    return mkfifo(path.c_str(), 0600) == 0;
}

// A socket bound at path, in the file system, for as long as it lives.
class SocketInPlace {
public:
    explicit SocketInPlace(const std::string& path)
    {
        sockaddr_un address{};
        if (path.size() >= sizeof address.sun_path)
            return;
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, path.size());
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            fd = -1;
        }
    }
    ~SocketInPlace()
    {
        if (fd >= 0)
            close(fd);
    }
    SocketInPlace(const SocketInPlace&) = delete;
    SocketInPlace& operator=(const SocketInPlace&) = delete;

    bool IsValid() const { return fd >= 0; }

private:
    int fd = -1;
};

// Runs work, which may open the FIFO at path, on a thread of its own. True
// when work ends by itself. Should it still run after a bound far beyond
// any open (it waits in open for the other end), the FIFO's other end is
// opened for it, again until work is done, so that the test fails instead
// of hanging; the result is then false.
inline bool EndsWithoutItsPeer(const std::string& path, const std::function<void()>& work)
{
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread worker([&] {
        work();
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        ended.notify_all();
    });
    std::unique_lock<std::mutex> lock(mutex);
    const bool byItself = ended.wait_for(lock, std::chrono::seconds(30), [&] { return done; });
    if (!byItself) {
        // A writer let through writes into a FIFO nobody reads any more:
        // an error for it, not the end of the test program.
        std::signal(SIGPIPE, SIG_IGN);
    }
    while (!done) {
        // Both ends at once: this never waits, and lets a reader or a
        // writer through.
        const int peer = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (peer >= 0)
            close(peer);
        ended.wait_for(lock, std::chrono::milliseconds(100), [&] { return done; });
    }
    lock.unlock();
    worker.join();
    return byItself;
}
