#include "session/CommandSession.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

bool CommandSession::Start(const std::vector<std::string>& command, int output, int errors)
{
    std::vector<char*> argv;
    for (const std::string& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors, STDERR_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    // Ignored signals stay ignored across exec: ours (SIGPIPE), and what a
    // shell's background child ignores (SIGINT, SIGQUIT), are not the
    // command's.
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // The child is made with vfork's semantics: this returns once it has
    // run the program or failed to, so no signal passed on can meet it
    // half made.
    const int rc = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        pid = -1;
        error = command.front() + ": " + std::strerror(rc);
        startFailure = rc == ENOENT ? 127 : 126;
        return false;
    }
    return true;
}

void CommandSession::Pass(int signalNumber)
{
    if (pid <= 0)
        return;
    const int passed = signalNumber == SIGQUIT ? SIGTERM : signalNumber;
    // The group's id stays the command's as long as the group lives, so it
    // names no one else's once the command has been reaped.
    // A stopped command would hold the signal until someone continued it.
    if (kill(-pid, passed) == 0) {
        kill(-pid, SIGCONT);
    } else if (!ended) {
        kill(pid, passed);
        kill(pid, SIGCONT);
    }
}

bool CommandSession::Reap()
{
    if (pid <= 0 || ended)
        return ended;
    int wait = 0;
    pid_t got;
    while ((got = waitpid(pid, &wait, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (got != pid)
        return false;
    ended = true;
    status = WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
    return true;
}
