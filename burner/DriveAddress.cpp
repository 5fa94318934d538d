/*
 * Classifies the drive text by its shape alone: a single ASCII letter, a stdio address, or an
 * absolute path; anything else stays invalid with an empty address.
 */
#include "burner/DriveAddress.h"

#include "delivery/StdioAddress.h"

namespace burner {

namespace {

bool HasControlCharacters(const std::string& text)
{
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f)
            return true;
    }
    return false;
}

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

DriveAddress ParseDriveAddress(const std::string& text)
{
    DriveAddress drive;
    if (text.empty() || HasControlCharacters(text))
        return drive;
    // For a letter the address stays empty: "d" and "E" alike mean the first writer found.
    if (text.size() == 1 && IsAsciiLetter(text[0])) {
        drive.kind = DriveAddress::kFirstWriter;
    } else if (stdio_address::IsStdio(text)) {
        drive.kind = DriveAddress::kStdio;
        drive.address = text;
    } else if (text[0] == '/') {
        drive.kind = DriveAddress::kDevice;
        drive.address = text;
    }
    return drive;
}

} // namespace burner
