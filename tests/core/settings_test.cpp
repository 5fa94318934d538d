/*
 * Checks how AppSettings.Load reads an INI file: SavePath, Recorder and ThreadCount from [Main],
 * and Count sections named Item1 to ItemN, which become FonRecord entries reached through GetCount
 * and GetItem. Each case writes its text into a fresh temporary folder through LoadFrom, loads it
 * and compares every field. The cases show the defaults: an empty SavePath, Recorder "d" and
 * ThreadCount 0. Further tests cover a Count above kMaxItems, which must leave a line in the
 * FullLog trace file, paths that are missing or a FIFO, indexes out of range, and a FonRecord
 * carried in a QVariant.
 */
#include "core/AppSettings.h"
#include "core/Cp1251.h"
#include "core/FullLog.h"
#include "support/FifoInPlace.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QVariant>

#include <fstream>
#include <sstream>

namespace {

// One catalogue entry as the test expects it; each field is compared with the FonRecord getter of
// the same name.
struct Expected {
    QString video, audio, name, tumb;
};

// A named INI text with the [Main] values and the items it must yield; the size of items is also
// the expected GetCount().
struct SettingsCase {
    const char* name;
    const char* ini;
    QString savePath;
    QString recorder;
    int threadCount;
    std::vector<Expected> items;
};

// Writes the INI text to settings.ini in dir, cutting any earlier content, and returns what Load
// made of it. A failed open only records a failed expectation, and the load still runs on whatever
// file is there.
AppSettings LoadFrom(const QTemporaryDir& dir, const char* ini)
{
    const QString path = dir.filePath("settings.ini");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(ini);
    file.close();
    AppSettings settings;
    settings.Load(path);
    return settings;
}

} // namespace

TEST(AppSettingsTest, ReadsMainAndTheCatalogue)
{
    // Traced on "a missing section keeps its place": Count=3 with only Item1 and Item3 gives three
    // records, the second all empty, so an index follows the section number and not the order of
    // sections found. A Count of 0, a negative one or one that is not a number gives no items.
    const SettingsCase cases[] = {
        {"full file",
         "[Main]\nCount=2\nSavePath=/media/usb/Mirvelanto.avi\nRecorder=e\nThreadCount=3\n"
         "[Item1]\nName=Вальс\nVideo=clips/waltz.avi\nAudio=clips/waltz.mp3\nTumb=clips/waltz.png\n"
         "[Item2]\nName=Tango\nVideo=tango.avi\nAudio=tango.wav\nTumb=tango.jpg\n",
         "/media/usb/Mirvelanto.avi", "e", 3,
         {{"clips/waltz.avi", "clips/waltz.mp3", "Вальс", "clips/waltz.png"},
          {"tango.avi", "tango.wav", "Tango", "tango.jpg"}}},
        {"a missing section keeps its place",
         "[Main]\nCount=3\n[Item1]\nVideo=a.avi\n[Item3]\nVideo=c.avi\n", "", "d", 0,
         {{"a.avi", "", "", ""}, {"", "", "", ""}, {"c.avi", "", "", ""}}},
        {"empty values keep their place",
         "[Main]\nCount=2\n[Item1]\nName=\nVideo=\nAudio=\nTumb=\n[Item2]\nVideo=b.avi\n", "", "d", 0,
         {{"", "", "", ""}, {"b.avi", "", "", ""}}},
        {"sections beyond Count are not read", "[Main]\nCount=1\n[Item1]\nVideo=a.avi\n[Item2]\nVideo=b.avi\n",
         "", "d", 0, {{"a.avi", "", "", ""}}},
        {"Count 0", "[Main]\nCount=0\n[Item1]\nVideo=a.avi\n", "", "d", 0, {}},
        {"negative Count", "[Main]\nCount=-4\n[Item1]\nVideo=a.avi\n", "", "d", 0, {}},
        {"Count not a number", "[Main]\nCount=three\n[Item1]\nVideo=a.avi\n", "", "d", 0, {}},
        {"ThreadCount not a number", "[Main]\nThreadCount=abc\n", "", "d", 0, {}},
        {"empty file", "", "", "d", 0, {}},
        {"a comma in a value is kept", "[Main]\nCount=1\n[Item1]\nName=\"Salsa, part 1\"\nVideo=a,b.avi\n", "", "d",
         0, {{"a,b.avi", "", "Salsa, part 1", ""}}},
    };

    for (const SettingsCase& c : cases) {
        QTemporaryDir dir;
        const AppSettings settings = LoadFrom(dir, c.ini);
        EXPECT_EQ(settings.SavePath, c.savePath) << c.name;
        EXPECT_EQ(settings.Recorder, c.recorder) << c.name;
        EXPECT_EQ(settings.ThreadCount, c.threadCount) << c.name;
        // ASSERT leaves the whole test on a mismatch, so the loop below never indexes c.items past
        // its end, but the cases after it go unchecked.
        ASSERT_EQ(settings.GetCount(), static_cast<int>(c.items.size())) << c.name;
        for (int i = 0; i < settings.GetCount(); ++i) {
            const FonRecord record = settings.GetItem(i);
            EXPECT_EQ(record.GetVideo(), c.items[i].video) << c.name << " item " << i;
            EXPECT_EQ(record.GetAudio(), c.items[i].audio) << c.name << " item " << i;
            EXPECT_EQ(record.GetName(), c.items[i].name) << c.name << " item " << i;
            EXPECT_EQ(record.GetTumb(), c.items[i].tumb) << c.name << " item " << i;
        }
    }
}

TEST(AppSettingsTest, ACountAboveTheCapReadsTheCapAndSaysSoInTheTraceLog)
{
    struct Case {
        const char* count;
        const char* logged; // the end of the trace line, or empty for none
    };
    // Count 10000 equals the cap and writes nothing, so the log file stays empty; 10001 and
    // 2147483647 load kMaxItems items and log one line that ends with the asked count and the cap.
    const Case cases[] = {
        {"10000", ""},
        {"10001", ";Settings;0;0;Count больше предела, читаем пунктов;10001;10000;"},
        {"2147483647", ";Settings;0;0;Count больше предела, читаем пунктов;2147483647;10000;"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const std::string logPath = dir.filePath("full_log.csv").toStdString();
        FullLog::GetInstance()->Open(logPath, 0);
        const AppSettings settings =
            LoadFrom(dir, (std::string("[Main]\nCount=") + c.count + "\n[Item1]\nVideo=a.avi\n").c_str());
        // Ending the log before the file is read back puts every line Load traced into the file.
        FullLog::Release(true);

        // Stops at the first case read past the cap, before the one that would exhaust memory.
        ASSERT_EQ(settings.GetCount(), AppSettings::kMaxItems) << c.count;
        EXPECT_EQ(settings.GetItem(0).GetVideo(), "a.avi") << c.count;
        std::ifstream in(logPath, std::ios::binary);
        std::stringstream log;
        log << in.rdbuf();
        // The log stores text in Windows-1251; converting it back lets the expected Cyrillic be
        // compared as written.
        const std::string text = FromCp1251(log.str());
        // An empty expectation means the whole log file must be empty, not just without that line.
        if (*c.logged == '\0')
            EXPECT_EQ(text, "") << c.count;
        else
            EXPECT_NE(text.find(std::string(c.logged) + "\r\n"), std::string::npos) << c.count << ": " << text;
    }
}

TEST(AppSettingsTest, AMissingFileOrOneThatIsNotARegularFileReadsLikeAnEmptyOne)
{
    QTemporaryDir dir;
    const std::string fifo = dir.filePath("settings.ini").toStdString();
    // The FIFO takes the name settings.ini, and no one ever opens its write end.
    ASSERT_TRUE(MakeFifo(fifo));
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"missing folder", "/nonexistent-folder/settings.ini"},
        // Nobody ever writes into it: a reader would wait in open for good.
        {"FIFO", fifo},
    };
    for (const auto& c : cases) {
        AppSettings settings;
        // The Load call runs inside EndsWithoutItsPeer, whose result must be true; afterwards
        // every value must equal the defaults of an empty file.
        EXPECT_TRUE(EndsWithoutItsPeer(c.path, [&] { settings.Load(QString::fromStdString(c.path)); })) << c.name;
        EXPECT_EQ(settings.GetCount(), 0) << c.name;
        EXPECT_EQ(settings.Recorder, "d") << c.name;
        EXPECT_TRUE(settings.SavePath.isEmpty()) << c.name;
        EXPECT_EQ(settings.ThreadCount, 0) << c.name;
    }
}

TEST(AppSettingsTest, OutOfRangeItemsAreEmpty)
{
    QTemporaryDir dir;
    const AppSettings settings = LoadFrom(dir, "[Main]\nCount=1\n[Item1]\nVideo=a.avi\nName=A\n");
    // Minus one, one past the last item and a far index each give a record whose four fields are
    // empty.
    for (int index : {-1, 1, 1000}) {
        const FonRecord record = settings.GetItem(index);
        EXPECT_TRUE(record.GetVideo().isEmpty() && record.GetAudio().isEmpty() && record.GetName().isEmpty() &&
                    record.GetTumb().isEmpty())
            << index;
    }
}

TEST(AppSettingsTest, RecordTravelsInAVariantUnderItsName)
{
    FonRecord record;
    record.SetVideo("v.avi");
    record.SetTumb("t.png");
    const QVariant held = QVariant::fromValue(record);
    // QMetaType::type returns 0 for a name it does not know, so a nonzero id shows FonRecord is
    // registered under that name.
    EXPECT_NE(QMetaType::type("FonRecord"), 0);
    EXPECT_EQ(held.value<FonRecord>().GetVideo(), "v.avi");
    EXPECT_EQ(held.value<FonRecord>().GetTumb(), "t.png");
}
