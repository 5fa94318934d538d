// Makes one ThreadSanitizer report of a known kind, chosen by the argument,
// for the suppressions test. The allocator is loaded at run time, as TBB
// loads it behind OpenCV.
#include "platform/DescriptorPassing.h"

#include <QApplication>
#include <QWidget>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

using Malloc = void* (*)(size_t);
using Realloc = void* (*)(void*, size_t);

Malloc scalableMalloc = nullptr;
Realloc scalableRealloc = nullptr;

bool LoadAllocator()
{
    void* library = dlopen("libtbbmalloc.so.2", RTLD_NOW);
    if (!library)
        return false;
    scalableMalloc = reinterpret_cast<Malloc>(dlsym(library, "scalable_malloc"));
    scalableRealloc = reinterpret_cast<Realloc>(dlsym(library, "scalable_realloc"));
    return scalableMalloc && scalableRealloc;
}

// The X11 plugin's case: a descriptor received on one thread is closed where
// the sanitizer does not see it, and the allocator's first use on another
// thread opens a system file under the same number.
void DescriptorReuse()
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        return;
    int passed = dup(STDIN_FILENO);
    platform::SendDescriptor(ends[0], passed);
    syscall(SYS_close, passed);
    std::atomic<bool> closed{false};
    std::thread receiver([&] {
        syscall(SYS_close, platform::ReceiveDescriptor(ends[1], true));
        closed.store(true, std::memory_order_relaxed);
    });
    while (!closed.load(std::memory_order_relaxed))
        usleep(1000);
    std::thread allocator([] { std::printf("%p\n", scalableMalloc(100)); });
    allocator.join();
    receiver.join();
}

// A window that says when it has been painted: by then the toolkit has its
// backing store, whose shared memory the X server passed it as a descriptor.
class PaintedWindow : public QWidget {
public:
    explicit PaintedWindow(std::atomic<bool>& painted) : painted(painted) {}

protected:
    void paintEvent(QPaintEvent*) override { painted.store(true, std::memory_order_relaxed); }

private:
    std::atomic<bool>& painted;
};

// The burner's case, with the real toolkit: the X11 plugin receives its
// backing store's descriptor from the X server (recvmsg in libxcb) and maps
// and closes it inside an ignored call; then a thread of ours opens a file,
// which gets the freed number. Nothing orders that thread after the receipt
// (a relaxed flag and a sleep), as nothing ordered the burn's thread.
void DisplayDescriptorReuse(int argc, char* argv[])
{
    // No GL driver: its unloading at the exit would stop the sanitizer.
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    QApplication application(argc, argv);
    std::atomic<bool> painted{false};
    std::thread opener([&painted] {
        while (!painted.load(std::memory_order_relaxed))
            usleep(1000);
        const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
            close(fd);
    });
    PaintedWindow window(painted);
    window.resize(200, 100);
    window.show();
    while (!painted.load(std::memory_order_relaxed))
        application.processEvents(QEventLoop::WaitForMoreEvents, 50);
    opener.join();
}

// Our own code closes a descriptor that another thread of ours has just
// received, with nothing ordering the two: a race of ours with recvmsg.
void CloseOfReceivedDescriptor()
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        return;
    const int passed = dup(STDIN_FILENO);
    platform::SendDescriptor(ends[0], passed);
    close(passed);
    constexpr int kNotYet = -2;
    std::atomic<int> received{kNotYet};
    std::thread receiver(
        [&] { received.store(platform::ReceiveDescriptor(ends[1], true), std::memory_order_relaxed); });
    while (received.load(std::memory_order_relaxed) == kNotYet)
        usleep(1000);
    if (received.load(std::memory_order_relaxed) >= 0)
        close(received.load(std::memory_order_relaxed));
    receiver.join();
}

// Our own code races on a block of the allocator: one thread writes it while
// another has the allocator copy it.
void RaceWithAllocatorCopy()
{
    auto* block = static_cast<char*>(scalableMalloc(64));
    std::memset(block, 0, 64);
    std::thread writer([block] { block[3] = 1; });
    std::thread grower([block] {
        usleep(1000);
        std::printf("%p\n", scalableRealloc(block, 100000));
    });
    writer.join();
    grower.join();
}

// Two threads of ours write one block of the allocator.
void RaceOnAllocatorBlock()
{
    auto* block = static_cast<int*>(scalableMalloc(64));
    std::thread first([block] { block[0] = 1; });
    std::thread second([block] { block[0] = 2; });
    first.join();
    second.join();
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2 || !LoadAllocator()) {
        std::fprintf(stderr, "usage: tsan_probe descriptor-reuse|display-descriptor-reuse|close-of-received-descriptor"
                             "|race-with-allocator-copy|race-on-allocator-block\n");
        return 2;
    }
    const std::string kind = argv[1];
    if (kind == "descriptor-reuse")
        DescriptorReuse();
    else if (kind == "display-descriptor-reuse")
        DisplayDescriptorReuse(argc, argv);
    else if (kind == "close-of-received-descriptor")
        CloseOfReceivedDescriptor();
    else if (kind == "race-with-allocator-copy")
        RaceWithAllocatorCopy();
    else if (kind == "race-on-allocator-block")
        RaceOnAllocatorBlock();
    else
        return 2;
    return 0;
}
