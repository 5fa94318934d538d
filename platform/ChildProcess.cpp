#include "platform/ChildProcess.h"

#include "platform/ArgumentVector.h"
#include "platform/ForkAndExec.h"

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace platform {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(10);
// How long Stop waits for killed processes to be gone; only one stuck in
// the kernel (on a hung network file, say) takes longer.
constexpr auto kKillBound = std::chrono::milliseconds(5000);

// Whether a process of the group still runs. Zombies do not count: they
// hold nothing open, and the init process of a container may never reap
// the orphaned ones.
bool GroupHasLiveMember(pid_t group)
{
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return false;
    bool found = false;
    while (!found) {
        const dirent* entry = readdir(proc);
        if (entry == nullptr)
            break;
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
            continue;
        const std::string path = std::string("/proc/") + entry->d_name + "/stat";
        FILE* stat = std::fopen(path.c_str(), "re");
        if (stat == nullptr)
            continue; // gone meanwhile
        char text[512];
        const size_t length = std::fread(text, 1, sizeof text - 1, stat);
        std::fclose(stat);
        text[length] = '\0';
        // "pid (name) state ppid pgrp ...": the name may hold anything,
        // so the fields are read after its last ')'.
        const char* end = std::strrchr(text, ')');
        char state = 0;
        int parent = 0;
        int processGroup = 0;
        if (end != nullptr && std::sscanf(end + 1, " %c %d %d", &state, &parent, &processGroup) == 3)
            found = processGroup == group && state != 'Z' && state != 'X';
    }
    closedir(proc);
    return found;
}

} // namespace

ChildProcess::~ChildProcess()
{
    if (Running())
        Stop(std::chrono::milliseconds(0));
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                         const Options& options)
{
    if (pid > 0) {
        error = "a program is already started";
        return false;
    }
    pid_t child = -1;
    int rc = 0;
    // posix_spawn cannot set the parent-death signal.
    if (options.parentDeathSignal != 0)
        child = ForkAndExec(program, arguments, options, rc);
    else
        rc = Spawn(program, arguments, options, child);
    if (rc != 0) {
        error = program + ": " + std::strerror(rc);
        return false;
    }
    pid = child;
    ownGroup = options.ownProcessGroup;
    ended = false;
    exited = false;
    exitCode = -1;
    error.clear();
    return true;
}

int ChildProcess::Spawn(const std::string& program, const std::vector<std::string>& arguments,
                        const Options& options, pid_t& child)
{
    ArgumentVector argv(program, arguments);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (options.outputFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, options.outputFd, STDOUT_FILENO);
    // Whatever else is open here, close-on-exec or not (a camera opened by a
    // library, say), stays with us: the child can neither write into our
    // files nor keep them open.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    sigset_t noSignals;
    sigemptyset(&noSignals);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signalNumber : kChildDefaultSignals)
        sigaddset(&defaults, signalNumber);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    if (options.ownProcessGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    posix_spawnattr_setflags(&attributes, flags);

    const int rc = options.searchPath
        ? posix_spawnp(&child, program.c_str(), &actions, &attributes, argv.Get(), environ)
        : posix_spawn(&child, program.c_str(), &actions, &attributes, argv.Get(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return rc;
}

bool ChildProcess::Poll(bool reap)
{
    if (pid <= 0 || ended)
        return true;
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    const int flags = WEXITED | WNOHANG | (reap ? 0 : WNOWAIT);
    if (waitid(P_PID, static_cast<id_t>(pid), &info, flags) != 0) {
        if (errno == EINTR)
            return false;
        // Nothing left to wait for (someone else reaped it): it has ended.
        ended = true;
        return true;
    }
    if (info.si_pid == 0)
        return false;
    if (reap) {
        ended = true;
        exited = info.si_code == CLD_EXITED;
        exitCode = exited ? info.si_status : -1;
    }
    return true;
}

bool ChildProcess::WaitUntil(std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        if (Poll(true))
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kPollInterval, deadline - now));
    }
}

void ChildProcess::Wait()
{
    while (!Poll(true))
        std::this_thread::sleep_for(kPollInterval);
}

void ChildProcess::Signal(int signalNumber)
{
    if (pid <= 0)
        return;
    // An unreaped child keeps its id, so its group id cannot have been
    // handed to anyone else yet.
    kill(ownGroup ? -pid : pid, signalNumber);
}

bool ChildProcess::AnyoneRunning()
{
    // The child itself stays unreaped until the end of Stop, so its id, and
    // the group's, cannot pass to another process meanwhile.
    return !Poll(false) || (ownGroup && GroupHasLiveMember(pid));
}

void ChildProcess::Stop(std::chrono::milliseconds grace)
{
    if (!Running())
        return;
    Signal(SIGTERM);
    // The grace is for the whole group: a helper that cleans up on the
    // signal may outlive the child that started it.
    auto deadline = std::chrono::steady_clock::now() + grace;
    while (AnyoneRunning() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kPollInterval);
    Signal(SIGKILL);
    // A killed process runs on until the system has torn it down, and may
    // finish a write meanwhile: return only once none is left, so that the
    // caller can remove what they wrote.
    deadline = std::chrono::steady_clock::now() + kKillBound;
    while (AnyoneRunning() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kPollInterval);
    Wait();
}

int ChildProcess::ExitCode() const
{
    return exited ? exitCode : -1;
}

} // namespace platform
