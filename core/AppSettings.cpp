#include "core/AppSettings.h"

#include "core/FullLog.h"
#include "core/RegularFile.h"

#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace {

// The INI reader turns an unquoted comma into a list; a clip path or name
// with a comma in it must come back as the text that was written.
// Without a store every key reads as missing.
QString ReadText(const QSettings* ini, const QString& key, const QString& fallback = QString())
{
    if (!ini)
        return fallback;
    const QVariant value = ini->value(key, fallback);
    if (value.type() == QVariant::StringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

int ReadInt(const QSettings* ini, const QString& key)
{
    bool ok = false;
    const int number = ReadText(ini, key).trimmed().toInt(&ok);
    return ok ? number : 0;
}

} // namespace

void AppSettings::Load(const QString& fileName)
{
    // The reader would wait in open for good on a FIFO, and a device is no
    // settings file: anything but a regular file counts as missing.
    std::unique_ptr<QSettings> ini;
    if (IsRegularFile(fileName)) {
        ini = std::make_unique<QSettings>(fileName, QSettings::IniFormat);
        ini->setIniCodec("UTF-8");
    }

    int count = ReadInt(ini.get(), QStringLiteral("Main/Count"));
    if (count > kMaxItems) {
        FullLog::GetInstance()->AddLine("Settings", 0, 0, "Count больше предела, читаем пунктов", count,
                                        kMaxItems);
        FullLog::Release(false);
        count = kMaxItems;
    }
    SavePath = ReadText(ini.get(), QStringLiteral("Main/SavePath"));
    Recorder = ReadText(ini.get(), QStringLiteral("Main/Recorder"), QStringLiteral("d"));
    ThreadCount = ReadInt(ini.get(), QStringLiteral("Main/ThreadCount"));

    for (int i = 0; i < count; ++i) {
        const QString prefix = QStringLiteral("Item") + QString::number(i + 1) + QLatin1Char('/');
        FonRecord record;
        record.SetName(ReadText(ini.get(), prefix + QStringLiteral("Name")));
        record.SetVideo(ReadText(ini.get(), prefix + QStringLiteral("Video")));
        record.SetAudio(ReadText(ini.get(), prefix + QStringLiteral("Audio")));
        record.SetTumb(ReadText(ini.get(), prefix + QStringLiteral("Tumb")));
        Items.append(record);
    }
}

FonRecord AppSettings::GetItem(int index) const
{
    if (index < 0 || index >= Items.size())
        return FonRecord();
    return Items.at(index);
}
