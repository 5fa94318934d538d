#pragma once

#include <QMetaType>
#include <QString>

// One clip of the catalogue: its video, its sound, its name and its
// thumbnail, as stored in "settings.ini".
class FonRecord {
public:
    QString GetVideo() const { return Video; }
    QString GetAudio() const { return Audio; }
    QString GetName() const { return Name; }
    QString GetTumb() const { return Tumb; }

    void SetVideo(const QString& value) { Video = value; }
    void SetAudio(const QString& value) { Audio = value; }
    void SetName(const QString& value) { Name = value; }
    void SetTumb(const QString& value) { Tumb = value; }

private:
    QString Video;
    QString Audio;
    QString Name;
    QString Tumb;
};

// Known to the meta-type system as "FonRecord" from the first time a record
// is stored in a QVariant.
Q_DECLARE_METATYPE(FonRecord)
