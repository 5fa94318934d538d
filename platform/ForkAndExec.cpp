#include "platform/ForkAndExec.h"

#include "platform/ArgumentVector.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

// Where the program may be: the path itself, or each folder of PATH as
// execvp would try them. Worked out before the fork, so that the child only
// tries them.
std::vector<std::string> Candidates(const std::string& program, bool searchPath)
{
    if (!searchPath || program.find('/') != std::string::npos)
        return {program};
    const char* path = std::getenv("PATH");
    const std::string folders = path && *path ? path : "/bin:/usr/bin";
    std::vector<std::string> candidates;
    size_t start = 0;
    for (;;) {
        const size_t end = folders.find(':', start);
        const std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        candidates.push_back((folder.empty() ? std::string(".") : folder) + "/" + program);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return candidates;
}

// From here on only async-signal-safe calls: the parent's other threads may
// hold locks that the child would never see released.

void WriteStatus(int fd, int value)
{
    ssize_t ignored = write(fd, &value, sizeof value);
    (void)ignored;
}

[[noreturn]] void Fail(int statusFd, int error)
{
    WriteStatus(statusFd, error);
    _exit(127);
}

void CloseRange(int first, int last)
{
    if (first > last)
        return;
    if (close_range(static_cast<unsigned>(first), static_cast<unsigned>(last), 0) == 0)
        return;
    for (int fd = first; fd <= last; ++fd)
        close(fd);
}

// Every descriptor above standard error but keep.
void CloseDescriptorsExcept(int keep)
{
    struct rlimit limit;
    const int last = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
        ? static_cast<int>(limit.rlim_cur) - 1
        : 65535;
    CloseRange(STDERR_FILENO + 1, keep - 1);
    if (close_range(static_cast<unsigned>(keep) + 1, ~0U, 0) != 0)
        CloseRange(keep + 1, last);
}

[[noreturn]] void RunChild(const std::vector<const char*>& candidates, char* const argv[],
                           const ChildProcess::Options& options, pid_t parent, int statusFd)
{
    // Every signal is still blocked: none of our handlers can run here, and
    // those of the program's signals go back to their defaults.
    struct sigaction byDefault;
    std::memset(&byDefault, 0, sizeof byDefault);
    byDefault.sa_handler = SIG_DFL;
    for (int signalNumber : kChildDefaultSignals)
        sigaction(signalNumber, &byDefault, nullptr);
    if (options.ownProcessGroup && setpgid(0, 0) != 0)
        Fail(statusFd, errno);
    if (options.parentDeathSignal != 0) {
        if (prctl(PR_SET_PDEATHSIG, static_cast<unsigned long>(options.parentDeathSignal)) != 0)
            Fail(statusFd, errno);
        // A parent that died before the prctl sends no signal any more:
        // the child then ends as it would have on the signal.
        if (getppid() != parent)
            _exit(128 + options.parentDeathSignal);
    }
    if (options.outputFd >= 0 && dup2(options.outputFd, STDOUT_FILENO) < 0)
        Fail(statusFd, errno);
    const int nothing = open("/dev/null", O_RDONLY);
    if (nothing < 0)
        Fail(statusFd, errno);
    if (nothing != STDIN_FILENO) {
        dup2(nothing, STDIN_FILENO);
        close(nothing);
    }
    CloseDescriptorsExcept(statusFd);

    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int error = ENOENT;
    bool denied = false;
    for (const char* candidate : candidates) {
        execv(candidate, argv);
        error = errno;
        if (error == EACCES)
            denied = true;
        else if (error != ENOENT && error != ENOTDIR && error != ESTALE && error != ENODEV && error != ETIMEDOUT)
            break;
    }
    Fail(statusFd, denied && (error == ENOENT || error == ENOTDIR) ? EACCES : error);
}

} // namespace

pid_t ForkAndExec(const std::string& program, const std::vector<std::string>& arguments,
                  const ChildProcess::Options& options, int& startErrno)
{
    // Everything the child needs is made before the fork.
    ArgumentVector argv(program, arguments);
    const std::vector<std::string> paths = Candidates(program, options.searchPath);
    std::vector<const char*> candidates;
    for (const std::string& path : paths)
        candidates.push_back(path.c_str());
    const pid_t parent = getpid();

    // Closed by a successful exec; otherwise it carries the errno back.
    int status[2];
    if (pipe2(status, O_CLOEXEC) != 0) {
        startErrno = errno;
        return -1;
    }
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t child = fork();
    if (child == 0)
        RunChild(candidates, argv.Get(), options, parent, status[1]);
    const int forkErrno = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    close(status[1]);
    if (child < 0) {
        close(status[0]);
        startErrno = forkErrno;
        return -1;
    }
    int childErrno = 0;
    ssize_t got;
    while ((got = read(status[0], &childErrno, sizeof childErrno)) < 0 && errno == EINTR) {
    }
    close(status[0]);
    if (got == static_cast<ssize_t>(sizeof childErrno)) {
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        startErrno = childErrno;
        return -1;
    }
    return child;
}

} // namespace platform
