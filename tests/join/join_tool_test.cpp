#include "MediaFixtures.h"
#include "WorkingFolder.h"
#include "platform/ChildProcess.h"
#include "support/ProcessState.h"
#include "vd/ExitCodes.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

std::string ToolPath()
{
    const char* build = std::getenv("MIRVELANTO_BINARY_DIR");
    // Without MIRVELANTO_BINARY_DIR the tool is looked for under the current directory, which
    // during a test is the temporary folder.
    return std::string(build ? build : ".") + "/vd/vdub";
}

struct ToolRun {
    // The two negative values cannot collide with a real exit code, because QProcess reports exit
    // codes from 0 to 255.
    int exitCode; // -1 when it died, -2 when it did not start or end
    std::string errors;
};

// Runs the tool in the current directory.
ToolRun RunTool(const std::vector<std::string>& arguments)
{
    QStringList list;
    for (const std::string& argument : arguments)
        list.append(QString::fromStdString(argument));
    QProcess tool;
    tool.start(QString::fromStdString(ToolPath()), list);
    // A tool still running after 60 s counts as not ended, with no error text.
    if (!tool.waitForFinished(60000))
        return {-2, ""};
    // Only standard error is kept, since the cases match on what the tool reports there.
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            tool.readAllStandardError().toStdString()};
}

// The script followed by a comment that makes it exactly bytes long.
QByteArray PaddedTo(const QByteArray& script, int bytes)
{
    // The comment fills the gap: for a 200-byte script and 1048576 bytes, 200 + 2 for "//" +
    // 1048373 x's + 1 newline = 1048576. bytes must be at least the script size plus 3.
    return script + "//" + QByteArray(bytes - script.size() - 3, 'x') + "\n";
}

std::string Quoted(const std::string& path)
{
    std::string text = "\"";
    for (char c : path) {
        // Only '"' and '\' get a backslash, the two escapes the parser decodes; a"b becomes
        // "a\"b".
        if (c == '"' || c == '\\')
            text += '\\';
        text += c;
    }
    return text + "\"";
}

QByteArray Script(const std::string& video, const std::string& audio, const std::string& output)
{
    // The same five statements as the shipped form, with modes 0 and 1, so the paths are the only
    // thing that varies.
    return QByteArray::fromStdString("VirtualDub.Open(" + Quoted(video) + ");\n"
                                     "VirtualDub.audio.SetSource(" + Quoted(audio) + ");\n"
                                     "VirtualDub.video.SetMode(0);\n"
                                     "VirtualDub.audio.SetMode(1);\n"
                                     "VirtualDub.SaveAVI(" + Quoted(output) + ");\n");
}

// Puts a stand-in "ffmpeg" first in PATH for the scope, with an "ffprobe"
// that reports a one-second picture.
class FakeFfmpeg {
public:
    FakeFfmpeg(const QString& folder, const QByteArray& body) : oldPath(std::getenv("PATH"))
    {
        QDir().mkpath(folder);
        ok = WriteScript(folder + "/ffmpeg", body)
            && WriteScript(folder + "/ffprobe", "echo nb_read_packets=30; echo r_frame_rate=30/1\n");
        setenv("PATH", (folder.toStdString() + ":" + oldPath).c_str(), 1);
    }
    ~FakeFfmpeg() { setenv("PATH", oldPath.c_str(), 1); }
    // ok is true only if both scripts were written and made executable.
    bool ok = false;

private:
    std::string oldPath;
};

} // namespace

TEST(JoinToolTest, TheSoundEndsWithThePicture)
{
    // Against a 6 s recording: short sounds padded, longer ones cut, each
    // within 10 ms of the last frame, whatever its rate and channels.
    struct Case {
        // The last case uses a picture name starting with '-', a sound path with Cyrillic, a
        // quote, a backslash and spaces, and an output that looks like a protocol, to show the
        // names reach ffmpeg unchanged.
        std::string video, audio, output;
        double soundSeconds;
        int sampleRate, channels;
    };
    const Case cases[] = {
        {"capture.avi", "a.wav", "Mirvelanto.avi", 1.0, 44100, 1},
        {"capture.avi", "a.wav", "Mirvelanto.avi", 2.0, 44100, 2},
        {"capture.avi", "a.wav", "Mirvelanto.avi", 3.0, 48000, 2},
        {"capture.avi", "a.wav", "Mirvelanto.avi", 5.95, 44100, 1},
        {"capture.avi", "a.wav", "Mirvelanto.avi", 1.0, 22050, 1},
        {"-i.avi", "клипы/звук \"1\" \\ x.wav", "http:out.avi", 8.0, 44100, 2},
    };
    WorkingFolder folder;
    ASSERT_TRUE(folder.IsValid());
    QDir().mkpath("клипы");
    ASSERT_TRUE(media::MakeRecording("capture.avi", 6.0));
    // The copy under the '-i.avi' name is the same 6 s recording, so every case expects 6 s.
    ASSERT_TRUE(QFile::copy("capture.avi", "-i.avi"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.soundSeconds) + " s at " + std::to_string(c.sampleRate) + " Hz, " +
                     std::to_string(c.channels) + " channel(s)");
        // Removed first, so a pass cannot come from an earlier case's file.
        QFile::remove(QString::fromStdString(c.output));
        ASSERT_TRUE(media::MakeSound(c.audio, c.soundSeconds, c.sampleRate, c.channels));
        ASSERT_TRUE(WriteBytes("join.vcf", Script(c.video, c.audio, c.output)));

        ASSERT_EQ(RunTool({"/s", "join.vcf"}).exitCode, vd::kSuccess);

        // A 1e-9 tolerance means the frame count is unchanged, 180 frames at 30 per second.
        EXPECT_NEAR(media::PictureSeconds(c.output), 6.0, 1e-9);
        // 10 ms allows less than one 30 fps frame of sound to differ, whether the sound was padded
        // from 1 s or cut from 8 s.
        EXPECT_NEAR(media::DecodedSoundSeconds(c.output), 6.0, 0.010);
        EXPECT_FALSE(Exists(QString::fromStdString(c.output + ".part")));
    }
}

TEST(JoinToolTest, FailuresExitWithTheirCodeTouchNoInputAndLeaveNoOutput)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        // An empty script means no join.vcf is written, which gives the "no script" and
        // no-argument cases.
        QByteArray script; // empty: no script file
        int exitCode;
        const char* message; // part of what the tool says
    };
    const std::vector<std::string> run = {"/s", "join.vcf"};
    // Exactly 1 MB passes the size check and fails later on the missing picture, so the limit
    // includes 1 MB. Paths through "..", a symbolic link or a hard link are caught as the same
    // input file. The temporary name p.avi + ".part" counts as overwriting the input p.avi.part.
    const Case cases[] = {
        {"no arguments", {}, "", vd::kUsageError, "usage"},
        {"wrong switch", {"/x", "join.vcf"}, Script("in.avi", "in.wav", "out.avi"), vd::kUsageError, "usage"},
        {"no script", run, "", vd::kScriptError, "cannot read the script join.vcf"},
        {"script is a folder", {"/s", "sub"}, "", vd::kScriptError, "the script sub is not a regular file"},
        {"script is a named pipe", {"/s", "fifo.vcf"}, "", vd::kScriptError,
         "the script fifo.vcf is not a regular file"},
        {"script over 1 MB", run, PaddedTo(Script("in.avi", "in.wav", "out.avi"), 1024 * 1024 + 1),
         vd::kScriptError, "the script join.vcf is larger than 1 MB"},
        {"script of exactly 1 MB is read", run, PaddedTo(Script("none.avi", "in.wav", "out.avi"), 1024 * 1024),
         vd::kMissingInput, "no such file: none.avi"},
        {"unknown statement", run, "Run();\n" + Script("in.avi", "in.wav", "out.avi"), vd::kScriptError,
         "join.vcf:1: unknown statement Run"},
        {"output is the picture", run, Script("in.avi", "in.wav", "in.avi"), vd::kScriptError,
         "the output in.avi would overwrite the input file in.avi"},
        {"output is the sound", run, Script("in.avi", "in.wav", "in.wav"), vd::kScriptError,
         "the output in.wav would overwrite the input file in.wav"},
        {"output is the picture by another path", run, Script("in.avi", "in.wav", "./sub/../in.avi"),
         vd::kScriptError, "the output ./sub/../in.avi would overwrite the input file in.avi"},
        {"output is a symbolic link to the picture", run, Script("in.avi", "in.wav", "link.avi"),
         vd::kScriptError, "the output link.avi would overwrite the input file in.avi"},
        {"output is a hard link to the sound", run, Script("in.avi", "in.wav", "hard.wav"), vd::kScriptError,
         "the output hard.wav would overwrite the input file in.wav"},
        {"partial output is the picture", run, Script("p.avi.part", "in.wav", "p.avi"), vd::kScriptError,
         "the output p.avi.part would overwrite the input file p.avi.part"},
        {"missing picture", run, Script("none.avi", "in.wav", "out.avi"), vd::kMissingInput, "none.avi"},
        {"missing sound", run, Script("in.avi", "none.wav", "out.avi"), vd::kMissingInput, "none.wav"},
        {"folder as sound", run, Script("in.avi", "sub", "out.avi"), vd::kMissingInput, "sub"},
        {"picture is no video", run, Script("in.wav", "in.wav", "out.avi"), vd::kFfmpegFailed, "in.wav"},
        {"output folder missing", run, Script("in.avi", "in.wav", "none/out.avi"), vd::kFfmpegFailed, "ffmpeg"},
        {"output is a folder", run, Script("in.avi", "in.wav", "sub"), vd::kOutputFailed, "cannot write sub"},
    };
    WorkingFolder folder;
    ASSERT_TRUE(folder.IsValid());
    ASSERT_TRUE(media::MakeRecording("in.avi", 0.3));
    ASSERT_TRUE(media::MakeSound("in.wav", 0.3));
    // This makes the ".part" name that the tool would write for output p.avi into an input file.
    ASSERT_TRUE(QFile::copy("in.avi", "p.avi.part"));
    ASSERT_TRUE(QFile::link("in.avi", "link.avi"));
    ASSERT_EQ(link("in.wav", "hard.wav"), 0);
    ASSERT_EQ(mkfifo("fifo.vcf", 0600), 0);
    // The folder's content keeps sub nonempty, so writing output over it must fail.
    QDir().mkpath("sub/inside"); // a folder that rename cannot replace
    const QStringList inputs = {"in.avi", "in.wav", "p.avi.part"};
    std::vector<QByteArray> originals;
    // Snapshots taken once, so each case can show that no earlier case changed an input either.
    for (const QString& input : inputs)
        originals.push_back(ReadBytes(input));
    for (const Case& c : cases) {
        // Removed on each pass, so the cases with an empty script really find no file.
        QFile::remove("join.vcf");
        if (!c.script.isEmpty()) {
            ASSERT_TRUE(WriteBytes("join.vcf", c.script));
        }
        const ToolRun result = RunTool(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name;
        EXPECT_NE(result.errors.find(c.message), std::string::npos) << c.name << ": " << result.errors;
        for (int i = 0; i < inputs.size(); ++i)
            EXPECT_EQ(ReadBytes(inputs[i]), originals[i]) << c.name << ": " << inputs[i].toStdString();
        // The symbolic link must still point at in.avi, so writing link.avi did not replace the
        // link.
        EXPECT_EQ(QFileInfo("link.avi").symLinkTarget(), QFileInfo("in.avi").absoluteFilePath()) << c.name;
        EXPECT_FALSE(Exists("out.avi")) << c.name;
        EXPECT_FALSE(Exists("out.avi.part")) << c.name;
        EXPECT_FALSE(Exists("p.avi")) << c.name;
        EXPECT_FALSE(Exists("sub.part")) << c.name;
        // sub must still be a folder after the "output is a folder" case.
        EXPECT_TRUE(QFileInfo("sub").isDir()) << c.name;
    }
}

TEST(JoinToolTest, AFailedOrStoppedFfmpegLeavesNoPartialOutput)
{
    // The stand-in writes the partial output it is given, then fails or
    // keeps running until stopped.
    struct Case {
        const char* name;
        QByteArray ending;
        bool stopTool;
        int exitCode;
    };
    const Case cases[] = {
        {"ffmpeg fails", "exit 1\n", false, vd::kFfmpegFailed},
        {"tool stopped", "exec sleep 30\n", true, vd::kStopped},
    };
    for (const Case& c : cases) {
        WorkingFolder folder;
        ASSERT_TRUE(folder.IsValid());
        FakeFfmpeg fake(folder.Path() + "/bin", "for last; do :; done\ntouch \"${last#file:}\"\n" + c.ending);
        ASSERT_TRUE(fake.ok);
        ASSERT_TRUE(WriteBytes("in.avi", "x") && WriteBytes("in.wav", "x"));
        ASSERT_TRUE(WriteBytes("join.vcf", Script("in.avi", "in.wav", "out.avi")));

        platform::ChildProcess tool;
        ASSERT_TRUE(tool.Start(ToolPath(), {"/s", "join.vcf"}, {}));
        if (c.stopTool) {
            // Polls for up to 10 s (1000 times 10 ms) so the stop arrives while ffmpeg is running
            // and the partial file exists.
            for (int i = 0; i < 1000 && !Exists("out.avi.part"); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ASSERT_TRUE(Exists("out.avi.part"));
            tool.Stop(std::chrono::seconds(20)); // the tool ends itself long before the kill
        } else {
            tool.Wait();
        }
        // A stopped tool must report kStopped, not a generic ffmpeg failure, and must remove the
        // partial file first.
        EXPECT_EQ(tool.ExitCode(), c.exitCode) << c.name;
        EXPECT_FALSE(Exists("out.avi.part")) << c.name;
        EXPECT_FALSE(Exists("out.avi")) << c.name;
    }
}

TEST(JoinToolTest, FfmpegEndsWithTheToolKilledOutright)
{
    // The stand-in tells its own id and the tool's, writes the partial
    // output, and would run on for half a minute.
    WorkingFolder folder;
    ASSERT_TRUE(folder.IsValid());
    FakeFfmpeg fake(folder.Path() + "/bin",
                    "for last; do :; done\ntouch \"${last#file:}\"\necho $$ $PPID > ffmpeg.pid\nexec sleep 30\n");
    ASSERT_TRUE(fake.ok);
    ASSERT_TRUE(WriteBytes("in.avi", "x") && WriteBytes("in.wav", "x"));
    ASSERT_TRUE(WriteBytes("join.vcf", Script("in.avi", "in.wav", "out.avi")));

    platform::ChildProcess tool;
    ASSERT_TRUE(tool.Start(ToolPath(), {"/s", "join.vcf"}, {}));
    std::string ffmpeg, toolId;
    // Polls for up to 10 s until both ids parse, as the file may be read while still empty or half
    // written.
    for (int i = 0; i < 1000 && !(std::istringstream(ReadBytes("ffmpeg.pid").toStdString()) >> ffmpeg >> toolId); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(toolId.empty());

    // The tool is our child and not reaped yet, so its id is still its own;
    // anything but a positive id would signal a whole group.
    const pid_t toolPid = std::stoi(toolId);
    ASSERT_GT(toolPid, 1);
    // SIGKILL cannot be caught, so the tool runs no cleanup; whatever ends ffmpeg must already be
    // in place before this kill.
    ASSERT_EQ(kill(toolPid, SIGKILL), 0);
    // The tool is reaped only now, after the kill has used its id.
    tool.Wait();
    // Gives ffmpeg up to 5 s to disappear after the tool is killed.
    for (int i = 0; i < 500 && !ProcessGone(ffmpeg); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(ProcessGone(ffmpeg));
    EXPECT_FALSE(Exists("out.avi"));
}
