#include "session/VisibleText.h"

namespace {

void AppendHex(std::string& shown, unsigned char byte)
{
    static const char kDigits[] = "0123456789abcdef";
    shown += "\\x";
    shown += kDigits[byte >> 4];
    shown += kDigits[byte & 0xF];
}

void AppendAscii(std::string& shown, unsigned char byte)
{
    if (byte == '\n' || byte == '\t' || byte == '\r' || (byte >= 0x20 && byte < 0x7F)) {
        shown += char(byte);
    } else {
        shown += '^';
        shown += byte == 0x7F ? '?' : char(byte + 0x40);
    }
}

// The length of the UTF-8 character that starts with lead; 0 for a byte
// that starts none.
size_t SequenceLength(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Whether byte may stand at place (1 to 3) of the character that starts
// with lead: the second byte also rules out overlong forms, surrogates and
// code points past U+10FFFF.
bool Continues(unsigned char lead, size_t place, unsigned char byte)
{
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (place == 1) {
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
        else if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    }
    return byte >= low && byte <= high;
}

} // namespace

std::string VisibleText::Take(const char* bytes, size_t length)
{
    std::string text = held + std::string(bytes, length);
    held.clear();
    std::string shown;
    shown.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        if (lead < 0x80) {
            AppendAscii(shown, lead);
            ++at;
            continue;
        }
        const size_t wanted = SequenceLength(lead);
        size_t valid = wanted == 0 ? 0 : 1;
        while (valid > 0 && valid < wanted && at + valid < text.size()
               && Continues(lead, valid, static_cast<unsigned char>(text[at + valid])))
            ++valid;
        if (valid > 0 && valid < wanted && at + valid == text.size()) {
            held = text.substr(at);
            break;
        }
        if (valid == 0 || valid < wanted) {
            AppendHex(shown, lead);
            ++at;
            continue;
        }
        // Two bytes from 0xC2 0x80 to 0xC2 0x9F: a C1 control.
        if (lead == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
            AppendHex(shown, lead);
            AppendHex(shown, static_cast<unsigned char>(text[at + 1]));
        } else {
            shown.append(text, at, wanted);
        }
        at += wanted;
    }
    return shown;
}

std::string VisibleText::Flush()
{
    std::string shown;
    for (char byte : held)
        AppendHex(shown, static_cast<unsigned char>(byte));
    held.clear();
    return shown;
}
