#pragma once

// The toolkit ends the process itself (exit code 1) once it has reported
// that its connection to the X server broke, from whichever thread next
// reads the display. A program that must finish something first takes the
// report here: onReport runs after the report has been passed on as before
// (to the handler that was installed, else to standard error), and may end
// the process its own way.
//
// To be called before the application object exists.
void OnDisplayLossReport(void (*onReport)());
