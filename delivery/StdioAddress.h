#pragma once

#include <string>

// libburn's pseudo-drives "stdio:<file>": a drive whose disc is a file. The
// kiosk's drive setting, the burner and the direct recorder all read the
// prefix here, so that they agree on which drive text names which file.
namespace stdio_address {

// The address names a pseudo-drive (with or without a file).
bool IsStdio(const std::string& address);

// The file a pseudo-drive writes its disc into, as given (relative to the
// working directory when not absolute); empty for "stdio:" alone, which is
// a drive without a disc, and for any other address.
std::string FileOf(const std::string& address);

// A pseudo-drive whose file can hold no disc, though libburn takes it for a
// blank one: a FIFO or a socket, whose write would wait in open for a reader
// for good, or a character device (/dev/null, /dev/zero, ...), which keeps
// nothing of what is written to it. Judged through links.
bool NamesNoDisc(const std::string& address);

} // namespace stdio_address
