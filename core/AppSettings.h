#pragma once

#include "core/FonRecord.h"

#include <QList>
#include <QString>

// What "settings.ini" says: where a flash-drive copy goes, which drive
// writes discs, how many compositing threads run, and the clip catalogue.
// Read once at start, never written.
class AppSettings {
public:
    // Far above any real catalogue: a Count beyond it would only make the
    // kiosk read empty records until memory runs out.
    static constexpr int kMaxItems = 10000;

    // A missing or unreadable file, or one that is not a regular file (a
    // FIFO, a device, a folder), reads like an empty one. A Count above
    // kMaxItems reads kMaxItems items and says so in the trace log.
    void Load(const QString& fileName);

    // An index outside the catalogue gives an empty record.
    FonRecord GetItem(int index) const;
    int GetCount() const { return Items.size(); }
    QList<FonRecord> GetItems() const { return Items; }

    QString SavePath;
    QString Recorder;
    int ThreadCount = 0;

private:
    QList<FonRecord> Items;
};
