// Linked into the test programs of the AddressSanitizer build.
//
// The leak check at exit stops every thread of the process and reads its
// stack and thread-local blocks. A thread that is still ending at that moment
// (a worker told to stop just before the last case ended, a media library's
// helper, a thread pool let go by its library's teardown) can crash the
// checker itself ("Tracer caught signal 11 ... LeakSanitizer has encountered
// a fatal error"), which fails a program whose every case passed. Static
// objects are destroyed before the check runs, so this one gives such threads
// a bounded moment to end first.
#include <dirent.h>
#include <unistd.h>

namespace {

int OtherThreadCount()
{
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return 0;
    int count = 0;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    closedir(tasks);
    return count > 0 ? count - 1 : 0;
}

// Waits while other threads keep ending: until none is left, or until none
// has ended for a while (a pool's idle threads that only end with the
// process), at most a few seconds.
struct WaitForOtherThreadsAtExit {
    ~WaitForOtherThreadsAtExit()
    {
        const int stepMs = 10, quietMs = 300, mostMs = 3000;
        int left = OtherThreadCount(), quiet = 0;
        for (int waited = 0; left > 0 && quiet < quietMs && waited < mostMs; waited += stepMs) {
            usleep(stepMs * 1000);
            const int now = OtherThreadCount();
            quiet = now < left ? 0 : quiet + stepMs;
            left = now;
        }
    }
} waitForOtherThreadsAtExit;

} // namespace
