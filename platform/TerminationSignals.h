#pragma once

#include <string>

namespace platform {

// SIGTERM, SIGINT and SIGHUP (the end of the session when the kiosk PC is
// switched off, Ctrl-C, a closed terminal) do not end the process at once:
// they only raise a request that the program honours where it can end
// cleanly. The handler is async-signal-safe: it sets a flag and writes a
// byte to a pipe, which an event loop can watch.
//
// Installs the handlers; call it early, before any thread starts. False,
// with the reason in error, when the pipe cannot be made (the signals then
// keep their default action).
bool InstallTerminationHandlers(std::string& error);

// Whether one of the signals has come. Any thread, any time.
bool TerminationRequested();

// Becomes readable when a request comes; -1 before the handlers are
// installed. DrainTerminationNotifier empties it.
int TerminationNotifier();
void DrainTerminationNotifier();

// What the handler does: for tests, which also take the request back with
// ClearTerminationRequest.
void RequestTermination();
void ClearTerminationRequest();

} // namespace platform
