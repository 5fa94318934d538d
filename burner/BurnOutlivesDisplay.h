#pragma once

class BurnThread;

// The burner's display can go in the middle of a write: at the switch-off
// its X server may be ended first, and it can crash. The toolkit would then
// end the program at once (exit code 1) from whichever point it next reads
// the display, with the disc half written: on a drive, a ruined disc. From
// the toolkit's report of the broken connection on, the burn under way goes
// on to its end instead; then the program tells how it ended, as its window
// would have, and exits with the outcome's own code, without touching the
// display again.
//
// To be called before the application object exists; burn must outlive
// it. A loss reported before the burn has begun, while the window is made,
// is left to the toolkit: nothing has been touched yet, and the program
// ends with 1.
void LetBurnOutliveDisplay(BurnThread& burn);
