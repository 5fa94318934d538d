#pragma once

#include <csignal>
#include <initializer_list>

// For a child about to run a script: the signals a person's terminal gives
// a shell, with their default actions and none blocked, whatever the test's
// runner ignores or blocks.
inline void TakeDefaultSignals()
{
    for (int signalNumber : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE})
        signal(signalNumber, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}
