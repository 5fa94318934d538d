#include "MediaFixtures.h"
#include "WorkingFolder.h"
#include "platform/ChildProcess.h"
#include "vd/ExitCodes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

std::string ToolPath()
{
    const char* build = std::getenv("MIRVELANTO_BINARY_DIR");
    return std::string(build ? build : ".") + "/vd/vdub";
}

// Runs the tool in the current directory; its exit code, -1 when it died.
int RunTool(const std::vector<std::string>& arguments)
{
    platform::ChildProcess tool;
    if (!tool.Start(ToolPath(), arguments, {}))
        return -2;
    tool.Wait();
    return tool.ExitCode();
}

std::string Quoted(const std::string& path)
{
    std::string text = "\"";
    for (char c : path) {
        if (c == '"' || c == '\\')
            text += '\\';
        text += c;
    }
    return text + "\"";
}

QByteArray Script(const std::string& video, const std::string& audio, const std::string& output)
{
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
    ASSERT_TRUE(QFile::copy("capture.avi", "-i.avi"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.soundSeconds) + " s at " + std::to_string(c.sampleRate) + " Hz, " +
                     std::to_string(c.channels) + " channel(s)");
        QFile::remove(QString::fromStdString(c.output));
        ASSERT_TRUE(media::MakeSound(c.audio, c.soundSeconds, c.sampleRate, c.channels));
        ASSERT_TRUE(WriteBytes("join.vcf", Script(c.video, c.audio, c.output)));

        ASSERT_EQ(RunTool({"/s", "join.vcf"}), vd::kSuccess);

        EXPECT_NEAR(media::PictureSeconds(c.output), 6.0, 1e-9);
        EXPECT_NEAR(media::DecodedSoundSeconds(c.output), 6.0, 0.010);
        EXPECT_FALSE(Exists(QString::fromStdString(c.output + ".part")));
    }
}

TEST(JoinToolTest, FailuresExitWithTheirCodeAndLeaveNoOutput)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        QByteArray script; // empty: no script file
        int exitCode;
    };
    const Case cases[] = {
        {"no arguments", {}, "", vd::kUsageError},
        {"wrong switch", {"/x", "join.vcf"}, Script("in.avi", "in.wav", "out.avi"), vd::kUsageError},
        {"no script", {"/s", "join.vcf"}, "", vd::kScriptError},
        {"unknown statement", {"/s", "join.vcf"}, "Run();\n" + Script("in.avi", "in.wav", "out.avi"),
         vd::kScriptError},
        {"missing picture", {"/s", "join.vcf"}, Script("none.avi", "in.wav", "out.avi"), vd::kMissingInput},
        {"missing sound", {"/s", "join.vcf"}, Script("in.avi", "none.wav", "out.avi"), vd::kMissingInput},
        {"folder as sound", {"/s", "join.vcf"}, Script("in.avi", "sub", "out.avi"), vd::kMissingInput},
        {"picture is no video", {"/s", "join.vcf"}, Script("in.wav", "in.wav", "out.avi"), vd::kFfmpegFailed},
        {"output folder missing", {"/s", "join.vcf"}, Script("in.avi", "in.wav", "none/out.avi"),
         vd::kFfmpegFailed},
        {"output is a folder", {"/s", "join.vcf"}, Script("in.avi", "in.wav", "sub"), vd::kOutputFailed},
    };
    WorkingFolder folder;
    ASSERT_TRUE(folder.IsValid());
    ASSERT_TRUE(media::MakeRecording("in.avi", 0.3));
    ASSERT_TRUE(media::MakeSound("in.wav", 0.3));
    QDir().mkpath("sub/inside"); // a folder that rename cannot replace
    for (const Case& c : cases) {
        QFile::remove("join.vcf");
        if (!c.script.isEmpty()) {
            ASSERT_TRUE(WriteBytes("join.vcf", c.script));
        }
        EXPECT_EQ(RunTool(c.arguments), c.exitCode) << c.name;
        EXPECT_FALSE(Exists("out.avi")) << c.name;
        EXPECT_FALSE(Exists("out.avi.part")) << c.name;
        EXPECT_FALSE(Exists("sub.part")) << c.name;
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
            for (int i = 0; i < 1000 && !Exists("out.avi.part"); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ASSERT_TRUE(Exists("out.avi.part"));
            tool.Stop(std::chrono::seconds(20)); // the tool ends itself long before the kill
        } else {
            tool.Wait();
        }
        EXPECT_EQ(tool.ExitCode(), c.exitCode) << c.name;
        EXPECT_FALSE(Exists("out.avi.part")) << c.name;
        EXPECT_FALSE(Exists("out.avi")) << c.name;
    }
}
