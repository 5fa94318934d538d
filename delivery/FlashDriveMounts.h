#pragma once

class DestinationFolder;

// True when a file made in this open folder would be made on a flash drive
// as desktops and operators mount one: a file system mounted at or under
// "/media", "/run/media" or "/mnt", and mounted nowhere else, that is
// neither the file system of "/" nor that of the working directory (the
// kiosk's folder). It is the open folder that is judged, where its links
// led when it was opened, so a link on a drive that leads back into the
// system is judged where it leads, and a folder swapped for a link
// afterwards changes nothing. A folder that is not open is no drive.
//
// Run as root the system's permissions stop nothing, so this is what keeps
// a visitor's answer in the save dialog off the system's own files; a file
// system of the system (/boot, /home, /dev) bound under "/mnt" is still the
// system's.
bool OnFlashDriveMount(const DestinationFolder& destination);
