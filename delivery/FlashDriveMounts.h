#pragma once

#include <QString>

// True when a file named destination would be made on a flash drive as
// desktops and operators mount one: a file system mounted at or under
// "/media", "/run/media" or "/mnt" that is neither the file system of "/"
// nor that of the working directory (the kiosk's folder). The destination's
// folder is judged with every link on its way resolved, so a link on a
// drive that leads back into the system is judged where it leads. A folder
// that does not exist is no drive.
//
// Run as root the system's permissions stop nothing, so this is what keeps
// a visitor's answer in the save dialog off the system's own files.
bool OnFlashDriveMount(const QString& destination);
