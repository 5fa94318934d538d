#include "MediaFixtures.h"
#include "WorkingFolder.h"
#include "core/Cp1251.h"
#include "core/FullLog.h"
#include "core/UserMessages.h"
#include "pipeline/VideoMaker.h"
#include "support/FakeClock.h"
#include "support/ProcessState.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sys/wait.h>

namespace {

struct RecordingBoxes : MessageBoxes {
    // Title and text are joined with '|' so one string comparison checks both.
    void Critical(const QString& title, const QString& text) override { shown.append(title + "|" + text); }
    void Information(const QString& title, const QString& text) override { shown.append(title + "|" + text); }
    QStringList shown;
};

// "text|value" of each trace line of the join, in order.
QStringList JoinLogLines()
{
    QStringList lines;
    std::ifstream in("full_log.csv", std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // The log is read in CP1251 and split on ';'; rows with fewer than seven fields or another
        // function name are skipped.
        const QStringList fields = QString::fromStdString(FromCp1251(line)).split(';');
        if (fields.size() >= 7 && fields[2] == "MakeVideo")
            lines.append(fields[5] + "|" + fields[6]);
    }
    return lines;
}

class MakeVideoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.IsValid());
        FullLog::GetInstance()->Open("full_log.csv", 0);
        // The previous boxes are kept so TearDown can put them back.
        previousBoxes = InstallMessageBoxes(&boxes);
        QDir().mkdir("vd");
        ASSERT_TRUE(WriteBytes("vd/join.vcf", "O(\"{IN_VIDEO}\")\nA(\"{IN_AUDIO}\")\nS(\"{OUT_VIDEO}\")\n"));
    }
    void TearDown() override
    {
        InstallMessageBoxes(previousBoxes);
        FullLog::Release(true);
    }

    WorkingFolder folder;
    FakeClock clock; // the pause before the tool runs
    RecordingBoxes boxes;
    MessageBoxes* previousBoxes = nullptr;
};

} // namespace

TEST_F(MakeVideoTest, RunsTheToolOnTheFilledScriptFromTheWorkingFolder)
{
    ASSERT_TRUE(WriteBytes("Mirvelanto.avi", "previous visitor"));
    ASSERT_TRUE(WriteScript("vd/vdub",
                            "printf '%s\\n' \"$0\" \"$@\" > args.txt\n"
                            "pwd > cwd.txt\n"
                            "cp tmp.vcf seen.vcf\n"
                            "ls -l /proc/self/fd > fds.txt\n"
                            "[ -e Mirvelanto.avi ] && echo yes > stale.txt\n"
                            "echo new > Mirvelanto.avi\n"));
    VideoMaker maker;
    EXPECT_TRUE(maker.MakeVideo("capture.avi", "clips/a.wav", "Mirvelanto.avi"));

    // The tool is called by a relative path with "/s" and the script name, so the working folder
    // decides which tool and script are used.
    EXPECT_EQ(ReadBytes("args.txt"), "vd/vdub\n/s\ntmp.vcf\n");
    // pwd prints the resolved folder, so the temporary path is compared in canonical form.
    EXPECT_EQ(ReadBytes("cwd.txt").trimmed(), QDir(folder.Path()).canonicalPath().toUtf8());
    EXPECT_EQ(ReadBytes("seen.vcf"), "O(\"capture.avi\")\nA(\"clips/a.wav\")\nS(\"Mirvelanto.avi\")\n");
    EXPECT_FALSE(Exists("stale.txt"));
    // The full log's descriptor must not be passed on to the tool.
    EXPECT_FALSE(ReadBytes("fds.txt").contains("full_log.csv")) << ReadBytes("fds.txt").toStdString();
    EXPECT_EQ(ReadBytes("Mirvelanto.avi"), "new\n");
    EXPECT_FALSE(Exists("tmp.vcf"));
    // One pause of 1000 ms happens before the tool runs.
    EXPECT_EQ(clock.Sleeps(), std::vector<int>{1000});
    // The deletion row has an empty value, and the command row ends with the exit code 0.
    EXPECT_EQ(JoinLogLines(), (QStringList{"Удаляем файл: Mirvelanto.avi|", "vd/vdub /s tmp.vcf|0"}));
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(MakeVideoTest, FailuresReportFalseLeaveNoVideoAndRemoveTheScript)
{
    struct Case {
        const char* name;
        QByteArray tool; // empty: no tool
        bool executable;
        int limitMs;
        QString audio;
        QStringList log;
    };
    // "|-1" is logged when the tool cannot be started or is stopped at the limit. With a control
    // character in a path, the script is never written and the tool never runs, which ran.txt
    // confirms.
    const Case cases[] = {
        {"no tool", "", true, 30000, "a.wav", {"vd/vdub /s tmp.vcf|-1"}},
        {"tool not executable", "touch Mirvelanto.avi\n", false, 30000, "a.wav", {"vd/vdub /s tmp.vcf|-1"}},
        {"tool writes nothing", "exit 0\n", true, 30000, "a.wav", {"vd/vdub /s tmp.vcf|0"}},
        // Still running at the limit, with a finished-looking file and a
        // partial one written and a child of its own started.
        {"tool past the limit",
         "touch Mirvelanto.avi Mirvelanto.avi.part\nsleep 30 &\necho $! > child.pid\nwait\n", true, 1500,
         "a.wav", {"vd/vdub /s tmp.vcf|-1"}},
        {"path with a control character", "touch ran.txt\n", true, 30000, "a\r.wav",
         {"Ошибка при создании файла: tmp.vcf|-1"}},
    };
    for (const Case& c : cases) {
        // Each case gets its own log, and JoinLogLines is compared with that case's rows alone.
        FullLog::GetInstance()->Open("full_log.csv", 0);
        QFile::remove("vd/vdub");
        if (!c.tool.isEmpty()) {
            ASSERT_TRUE(WriteScript("vd/vdub", c.tool));
            if (!c.executable)
                QFile::setPermissions("vd/vdub", QFile::ReadOwner | QFile::WriteOwner);
        }
        VideoMaker maker;
        // Only "tool past the limit" needs a short limit; the 30000 ms in the other cases is never
        // reached.
        maker.SetTimeLimitMs(c.limitMs);
        EXPECT_FALSE(maker.MakeVideo("capture.avi", c.audio, "Mirvelanto.avi")) << c.name;

        EXPECT_FALSE(Exists("Mirvelanto.avi")) << c.name;
        EXPECT_FALSE(Exists("Mirvelanto.avi.part")) << c.name;
        EXPECT_FALSE(Exists("tmp.vcf")) << c.name;
        EXPECT_FALSE(Exists("ran.txt")) << c.name;
        EXPECT_EQ(JoinLogLines(), c.log) << c.name;
        // The tool is reaped and what it started is gone with it.
        errno = 0;
        // With no child left, waitpid fails with ECHILD, which shows the tool was reaped.
        EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << c.name;
        EXPECT_EQ(errno, ECHILD) << c.name;
        if (c.tool.contains("child.pid")) {
            ASSERT_FALSE(ReadBytes("child.pid").trimmed().isEmpty()) << c.name;
            EXPECT_TRUE(ProcessGone(ReadBytes("child.pid").toStdString())) << c.name;
        }
        FullLog::Release(true);
    }
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(MakeVideoTest, AnOldVideoThatCannotBeDeletedStopsTheJoin)
{
    QDir().mkpath("Mirvelanto.avi/inside"); // a folder in the video's place cannot be removed as a file
    ASSERT_TRUE(WriteScript("vd/vdub", "touch ran.txt\n"));
    VideoMaker maker;
    // The join must stop before the tool: a box is shown, ran.txt is never made, and the log ends
    // at the deletion attempt.
    EXPECT_FALSE(maker.MakeVideo("capture.avi", "a.wav", "Mirvelanto.avi"));

    EXPECT_EQ(boxes.shown, QStringList{"Ошибка|Ошибка при удалении файла: Mirvelanto.avi"});
    EXPECT_FALSE(Exists("ran.txt"));
    EXPECT_FALSE(Exists("tmp.vcf"));
    EXPECT_EQ(JoinLogLines(), QStringList{"Удаляем файл: Mirvelanto.avi|"});
}

TEST_F(MakeVideoTest, JoinsWithTheShippedToolAndTemplate)
{
    const char* build = std::getenv("MIRVELANTO_BINARY_DIR");
    ASSERT_NE(build, nullptr);
    // The fixture's vd folder is removed so the link to the built vd folder can take its name.
    QDir("vd").removeRecursively();
    ASSERT_TRUE(QFile::link(QString(build) + "/vd", "vd"));
    QDir().mkpath("клипы");
    // A space, Cyrillic, a quote and a backslash test the escaping all the way from MakeScript
    // through the tool's parser to ffmpeg.
    const QString sound = "клипы/звук \"1\" \\ x.wav";
    ASSERT_TRUE(media::MakeRecording("capture.avi", 1.0));
    ASSERT_TRUE(media::MakeSound(sound.toStdString(), 0.5));

    VideoMaker maker;
    EXPECT_TRUE(maker.MakeVideo("capture.avi", sound, "Mirvelanto.avi"));

    EXPECT_NEAR(media::PictureSeconds("Mirvelanto.avi"), 1.0, 1e-9);
    // The 0.5 s sound must be padded to the 1 s picture.
    EXPECT_NEAR(media::DecodedSoundSeconds("Mirvelanto.avi"), 1.0, 0.010);
    EXPECT_FALSE(Exists("tmp.vcf"));
    // No deletion row appears because no old video existed.
    EXPECT_EQ(JoinLogLines(), QStringList{"vd/vdub /s tmp.vcf|0"});
}
