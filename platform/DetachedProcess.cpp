#include "platform/DetachedProcess.h"

#include "platform/ArgumentVector.h"
#include "platform/DescriptorPassing.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/pidfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kStatusFd = 3;

// Signals whose handlers or ignored state must not reach the program.
constexpr int kDefaultSignals[] = {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD, SIGXFSZ};

// Between fork and exec only async-signal-safe calls: the parent may have
// other threads holding locks the child would never see released.
void WriteStatus(int fd, int value)
{
    ssize_t ignored = write(fd, &value, sizeof value);
    (void)ignored;
}

void CloseDescriptorsFrom(int first)
{
    if (close_range(static_cast<unsigned>(first), ~0U, 0) == 0)
        return;
    struct rlimit limit;
    const int last = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
        ? static_cast<int>(limit.rlim_cur)
        : 65536;
    for (int fd = first; fd < last; ++fd)
        close(fd);
}

// The intermediate process names the program by a process file
// descriptor and hands that over to the starter. Only the intermediate can
// name it so without a race: the program is its child, not yet reaped, so
// its id cannot pass to another process meanwhile; once the intermediate
// has ended, the id could.
void SendProgramDescriptor(int channel, pid_t program)
{
    const int pidfd = pidfd_open(program, 0);
    if (pidfd >= 0)
        SendDescriptor(channel, pidfd);
}

[[noreturn]] void RunProgram(const char* program, char* const argv[], int statusFd)
{
    // The status pipe moves to a fixed place above the standard three, so
    // that every other descriptor can go in one call.
    if (statusFd != kStatusFd) {
        if (dup3(statusFd, kStatusFd, O_CLOEXEC) < 0)
            _exit(127);
    }
    CloseDescriptorsFrom(kStatusFd + 1);
    const int nothing = open("/dev/null", O_RDONLY);
    if (nothing >= 0 && nothing != STDIN_FILENO) {
        dup2(nothing, STDIN_FILENO);
        close(nothing);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signalNumber : kDefaultSignals)
        signal(signalNumber, SIG_DFL);
    execv(program, argv);
    WriteStatus(kStatusFd, errno);
    _exit(127);
}

} // namespace

bool StartDetached(const std::string& program, const std::vector<std::string>& arguments, std::string& error,
                   ProcessWatch* watch)
{
    // Everything the child needs is made before fork.
    ArgumentVector argv(program, arguments);

    // Carries the program's process descriptor from the intermediate.
    int channel[2] = {-1, -1};
    if (watch && socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, channel) != 0) {
        error = std::string("socketpair: ") + std::strerror(errno);
        return false;
    }
    const auto closeChannel = [&channel] {
        for (int& end : channel) {
            if (end >= 0)
                close(end);
            end = -1;
        }
    };

    // Closed by a successful exec; otherwise it carries the errno back.
    int status[2];
    if (pipe2(status, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        closeChannel();
        return false;
    }
    const pid_t intermediate = fork();
    if (intermediate < 0) {
        error = std::string("fork: ") + std::strerror(errno);
        close(status[0]);
        close(status[1]);
        closeChannel();
        return false;
    }
    if (intermediate == 0) {
        close(status[0]);
        if (channel[0] >= 0)
            close(channel[0]);
        setsid();
        const pid_t grandchild = fork();
        if (grandchild < 0) {
            WriteStatus(status[1], errno);
            _exit(1);
        }
        if (grandchild == 0)
            RunProgram(argv.Program(), argv.Get(), status[1]);
        if (channel[1] >= 0)
            SendProgramDescriptor(channel[1], grandchild);
        _exit(0);
    }
    close(status[1]);
    if (channel[1] >= 0) {
        close(channel[1]);
        channel[1] = -1;
    }
    int waitStatus = 0;
    while (waitpid(intermediate, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    int childErrno = 0;
    ssize_t got;
    while ((got = read(status[0], &childErrno, sizeof childErrno)) < 0 && errno == EINTR) {
    }
    close(status[0]);
    ProcessWatch started(channel[0] >= 0 ? ReceiveDescriptor(channel[0], false) : -1);
    closeChannel();
    if (got == static_cast<ssize_t>(sizeof childErrno)) {
        error = program + ": " + std::strerror(childErrno);
        return false;
    }
    if (!WIFEXITED(waitStatus) || WEXITSTATUS(waitStatus) != 0) {
        error = program + ": the start failed";
        return false;
    }
    if (watch)
        *watch = std::move(started);
    error.clear();
    return true;
}

} // namespace platform
