#pragma once

class MainWindow;

// A kiosk PC is switched off every evening: its session ends the kiosk with
// SIGTERM (SIGINT and SIGHUP alike), and the kiosk then closes as its close
// picture does: the workers stopped, a recording's file closed, a running
// join stopped, the trace log written out, exit code 0.

// Catches the signals; before the window and any thread exist, so that none
// of them ends the process outright from then on.
void CatchTerminationSignals();

// The window's close command runs on its thread when a signal has come,
// also for one that came before this call.
void CloseOnTermination(MainWindow& window);
