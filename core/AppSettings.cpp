#include "core/AppSettings.h"

#include "core/FullLog.h"

#include <QSettings>
#include <QStringList>
#include <QVariant>

namespace {

// The INI reader turns an unquoted comma into a list; a clip path or name
// with a comma in it must come back as the text that was written.
QString ReadText(const QSettings& ini, const QString& key, const QString& fallback = QString())
{
    const QVariant value = ini.value(key, fallback);
    if (value.type() == QVariant::StringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

int ReadInt(const QSettings& ini, const QString& key)
{
    bool ok = false;
    const int number = ReadText(ini, key).trimmed().toInt(&ok);
    return ok ? number : 0;
}

} // namespace

void AppSettings::Load(const QString& fileName)
{
    QSettings ini(fileName, QSettings::IniFormat);
    ini.setIniCodec("UTF-8");

    int count = ReadInt(ini, QStringLiteral("Main/Count"));
    if (count > kMaxItems) {
        FullLog::GetInstance()->AddLine("Settings", 0, 0, "Count больше предела, читаем пунктов", count,
                                        kMaxItems);
        FullLog::Release(false);
        count = kMaxItems;
    }
    SavePath = ReadText(ini, QStringLiteral("Main/SavePath"));
    Recorder = ReadText(ini, QStringLiteral("Main/Recorder"), QStringLiteral("d"));
    ThreadCount = ReadInt(ini, QStringLiteral("Main/ThreadCount"));

    for (int i = 0; i < count; ++i) {
        const QString prefix = QStringLiteral("Item") + QString::number(i + 1) + QLatin1Char('/');
        FonRecord record;
        record.SetName(ReadText(ini, prefix + QStringLiteral("Name")));
        record.SetVideo(ReadText(ini, prefix + QStringLiteral("Video")));
        record.SetAudio(ReadText(ini, prefix + QStringLiteral("Audio")));
        record.SetTumb(ReadText(ini, prefix + QStringLiteral("Tumb")));
        Items.append(record);
    }
}

FonRecord AppSettings::GetItem(int index) const
{
    if (index < 0 || index >= Items.size())
        return FonRecord();
    return Items.at(index);
}
