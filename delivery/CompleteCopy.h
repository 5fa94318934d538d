#pragma once

#include "delivery/DestinationFolder.h"

#include <QString>

// Copies source to destination so that the destination is either the whole
// source or what it was before: the bytes go to a temporary file beside the
// destination, checked read by read and write by write, synced to the
// device (a flash drive may be pulled out the moment the visitor is told),
// and renamed to the destination only when the copy has the source's size;
// the destination's folder is synced after the rename, so that the new name
// is on the drive too. On failure the temporary file is removed and an
// existing destination is left as it was. An existing destination keeps its
// permissions.
//
// Nothing is ever written through a symbolic link or onto anything but a
// regular file: a destination whose own name is a link, or one that exists
// and is not a regular file (a device, a FIFO, a socket, a folder), is
// refused and left untouched. The source must be a regular file too.
//
// Everything happens in the destination's open folder: the temporary file,
// the rename and the folder's sync, whatever its path names meanwhile.
bool CopyCompleteFile(const QString& source, const DestinationFolder& destination);
