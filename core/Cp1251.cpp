/*
 * Converts text between UTF-8 and Windows-1251 through the toolkit's codec, which is looked up by
 * name once and kept. ASCII-only text passes through untouched, and so does any text when that
 * codec is absent.
 */
#include "core/Cp1251.h"

#include <QByteArray>
#include <QString>
#include <QTextCodec>

namespace {

bool IsAscii(const std::string& text)
{
    for (unsigned char c : text) {
        if (c >= 0x80)
            return false;
    }
    return true;
}

QTextCodec* Codec()
{
    static QTextCodec* const codec = QTextCodec::codecForName("Windows-1251");
    return codec;
}

} // namespace

std::string ToCp1251(const std::string& utf8)
{
    // ASCII bytes mean the same in both encodings, so the conversion is skipped for them.
    if (IsAscii(utf8) || !Codec())
        return utf8;
    const QByteArray bytes = Codec()->fromUnicode(QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size())));
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

std::string FromCp1251(const std::string& cp1251)
{
    if (IsAscii(cp1251) || !Codec())
        return cp1251;
    return Codec()->toUnicode(cp1251.data(), static_cast<int>(cp1251.size())).toStdString();
}
