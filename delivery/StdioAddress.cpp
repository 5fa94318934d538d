/*
 * Splits libburn "stdio:" drive addresses into prefix and file, and uses stat to check which kind
 * of file the named path is.
 */
#include "delivery/StdioAddress.h"

#include <sys/stat.h>

namespace stdio_address {

namespace {

const std::string kPrefix = "stdio:";

} // namespace

bool IsStdio(const std::string& address)
{
    // An address shorter than the prefix compares unequal, so "std" is not taken for a
    // pseudo-drive.
    return address.compare(0, kPrefix.size(), kPrefix) == 0;
}

std::string FileOf(const std::string& address)
{
    return IsStdio(address) ? address.substr(kPrefix.size()) : std::string();
}

bool NamesNoDisc(const std::string& address)
{
    const std::string file = FileOf(address);
    struct stat info;
    return !file.empty() && stat(file.c_str(), &info) == 0
           && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || S_ISCHR(info.st_mode));
}

} // namespace stdio_address
