#pragma once

#include <QString>

// Copies source to destination so that the destination is either the whole
// source or what it was before: the bytes go to a temporary file beside the
// destination, checked read by read and write by write, synced to the
// device (a flash drive may be pulled out the moment the visitor is told),
// and renamed to the destination only when the copy has the source's size.
// On failure the temporary file is removed and an existing destination is
// left as it was. An existing destination keeps its permissions.
bool CopyCompleteFile(const QString& source, const QString& destination);
