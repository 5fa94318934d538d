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

// Puts a stand-in "ffmpeg" first in PATH for the scope.
class FakeFfmpeg {
public:
    FakeFfmpeg(const QString& folder, const QByteArray& body) : oldPath(std::getenv("PATH"))
    {
        QDir().mkpath(folder);
        ok = WriteScript(folder + "/ffmpeg", body);
        setenv("PATH", (folder.toStdString() + ":" + oldPath).c_str(), 1);
    }
    ~FakeFfmpeg() { setenv("PATH", oldPath.c_str(), 1); }
    bool ok = false;

private:
    std::string oldPath;
};

} // namespace

TEST(JoinToolTest, JoinsThePictureWithTheSoundForThePicturesLength)
{
    struct Case {
        std::string video, audio, output;
        double soundSeconds;
    };
    const Case cases[] = {
        {"capture.avi", "clip.wav", "Mirvelanto.avi", 0.4},                  // short sound padded
        {"-i.avi", "клипы/звук \"1\" \\ x.wav", "http:out.avi", 3.0},        // long sound cut
    };
    for (const Case& c : cases) {
        WorkingFolder folder;
        ASSERT_TRUE(folder.IsValid());
        QDir().mkpath("клипы");
        ASSERT_TRUE(media::MakeRecording(c.video, 1.0));
        ASSERT_TRUE(media::MakeSound(c.audio, c.soundSeconds));
        ASSERT_TRUE(WriteBytes("join.vcf", Script(c.video, c.audio, c.output)));

        ASSERT_EQ(RunTool({"/s", "join.vcf"}), vd::kSuccess) << c.output;

        const media::Probe probe = media::ProbeFile(c.output);
        EXPECT_EQ(probe.streams, (std::vector<std::string>{"video", "audio"})) << c.output;
        EXPECT_NEAR(probe.seconds, 1.0, 0.1) << c.output;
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
