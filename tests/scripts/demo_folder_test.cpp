// scripts/make-demo run as root for an ordinary account: the account makes
// its demo folder itself, nothing root does follows a link planted in it,
// and root's terminal is none of the account's.

#include "AccountFolderTest.h"
#include "UnderTerminal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Write(const fs::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

class DemoFolderTest : public AccountFolderTest {
protected:
    void SetUp() override
    {
        SetUpAccountFolder("the account's demo is made by root", "demo-folder-test");
        if (!ReadyToGoOn())
            return;

        // Stand-ins for the build's programs: the script only copies them.
        // It starts the account's part through the build's own-session,
        // the real one.
        fs::create_directories(root / "build/vd");
        for (const char* program : {"mirvelanto", "isoburn", "vd/vdub", "vd/join.vcf"})
            Write(root / "build" / program, std::string("program ") + program);
        fs::copy_file(fs::path(std::getenv("MIRVELANTO_BINARY_DIR")) / "own-session", root / "build/own-session");

        // The account's home, which it owns.
        home = root / "home";
        fs::create_directory(home);
        ASSERT_EQ(chown(home.c_str(), uid, gid), 0);
        demo = home / "demo";

        // The camera stand-in as an earlier run left it: the script keeps
        // media it finds, which saves the test rendering them.
        fs::create_directory(demo);
        Write(demo / "camera.avi", "camera");
        GiveToAccount({demo, demo / "camera.avi"});
    }

    // The script as run-demo runs it as root; its exit status.
    int MakeDemo() const
    {
        const std::string command = "bash '" + std::string(std::getenv("MIRVELANTO_SOURCE_DIR"))
                                    + "/scripts/make-demo' '" + (root / "build").string() + "' '" + demo.string()
                                    + "' " + kAccount + " >'" + (root / "make-demo.log").string() + "' 2>&1";
        return std::system(command.c_str());
    }

    void GiveToAccount(std::initializer_list<fs::path> paths) const
    {
        for (const fs::path& path : paths)
            ASSERT_EQ(lchown(path.c_str(), uid, gid), 0) << path;
    }

    uid_t OwnerOf(const fs::path& path) const
    {
        struct stat info;
        return lstat(path.c_str(), &info) == 0 ? info.st_uid : uid_t(-1);
    }

    fs::path home, demo;
};

TEST_F(DemoFolderTest, TheAccountMakesItsOwnDemo)
{
    fs::create_directory(demo / "clips");
    GiveToAccount({demo / "clips"});
    for (const char* clip : {"Вальс", "Танго", "Сальса"}) {
        for (const char* extension : {".avi", ".wav", ".png"}) {
            Write(demo / "clips" / (std::string(clip) + extension), "media");
            GiveToAccount({demo / "clips" / (std::string(clip) + extension)});
        }
    }

    ASSERT_EQ(MakeDemo(), 0) << Read(root / "make-demo.log");
    for (const char* made : {"settings.ini", "mirvelanto", "isoburn", "vd/vdub", "vd/join.vcf", "camera.avi",
                             "clips/Вальс.avi", "clips/Танго.wav", "clips/Сальса.png"}) {
        EXPECT_TRUE(fs::is_regular_file(demo / made)) << made;
        EXPECT_EQ(OwnerOf(demo / made), uid) << made;
    }
    EXPECT_EQ(Read(demo / "vd/vdub"), "program vd/vdub");
    EXPECT_EQ(OwnerOf(home / "demo-flash"), uid);
}

TEST_F(DemoFolderTest, LinksPlantedInTheDemoLeadNowhere)
{
    // What a compromised kiosk account could leave for root's next run:
    // links from the names the script writes to files and a folder of root's.
    const fs::path rootsFile = root / "roots-file";
    const fs::path rootsProgram = root / "roots-program";
    const fs::path rootsFolder = root / "roots-folder";
    Write(rootsFile, "root's own");
    Write(rootsProgram, "root's program");
    fs::create_directory(rootsFolder);
    fs::create_directories(demo / "vd");
    fs::create_symlink(rootsFile, demo / "settings.ini");
    fs::create_symlink(rootsProgram, demo / "mirvelanto");
    fs::create_symlink(rootsProgram, demo / "vd/vdub");
    fs::create_symlink(rootsFolder, demo / "clips");
    GiveToAccount({demo / "vd", demo / "settings.ini", demo / "mirvelanto", demo / "vd/vdub", demo / "clips"});

    MakeDemo(); // fails: the account may not write root's files

    EXPECT_EQ(Read(rootsFile), "root's own");
    EXPECT_EQ(Read(rootsProgram), "root's program");
    EXPECT_TRUE(fs::is_empty(rootsFolder));
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(demo))
        EXPECT_NE(OwnerOf(entry.path()), 0u) << entry.path() << " was made by root";
}

TEST_F(DemoFolderTest, TheAccountsProgramsHaveNoTerminal)
{
    // A stand-in for ffmpeg, which the script runs as the account for the
    // media it does not find: it notes its controlling terminal, which of
    // its descriptors name a terminal, and whether it could push a line
    // into its input as if typed there (TIOCSTI, 0x5412), which root's shell
    // would run once the script ends; then it makes its file. Where it
    // notes is written into it: the account's programs get nothing of
    // root's environment but what they need.
    const fs::path notes = home / "ffmpeg-notes";
    fs::create_directory(root / "bin");
    Write(root / "bin/ffmpeg", R"sh(#!/bin/bash
for last; do :; done
stat=$(cat /proc/$$/stat)
fields=(${stat##*) })
terminals=none
for fd in /proc/$$/fd/*; do
  case $(readlink "$fd") in /dev/pts/*|/dev/tty*|/dev/console) terminals="${terminals#none}${terminals:+ }${fd##*/}" ;; esac
done
pushed=$(perl -e 'my $c = "x"; print ioctl(STDIN, 0x5412, $c) ? "pushed" : "refused"')
echo "tty_nr ${fields[4]} terminals $terminals $pushed" >>')sh"
                                 + notes.string() + R"sh('
: >"$last"
)sh");
    fs::permissions(root / "bin/ffmpeg", fs::perms(0755));

    UnderTerminal terminal;
    ASSERT_TRUE(terminal.Start("bash '" + std::string(std::getenv("MIRVELANTO_SOURCE_DIR")) + "/scripts/make-demo' '"
                                   + (root / "build").string() + "' '" + demo.string() + "' " + kAccount,
                               {{"PATH", (root / "bin").string() + ":" + std::getenv("PATH")}}));
    int status = 0;
    ASSERT_TRUE(terminal.Wait(std::chrono::seconds(60), status)) << terminal.Shown();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << ": " << terminal.Shown();

    std::istringstream lines(Read(notes));
    int runs = 0;
    for (std::string line; std::getline(lines, line); ++runs)
        EXPECT_EQ(line, "tty_nr 0 terminals none refused");
    EXPECT_EQ(runs, 9) << "three clips, each a video, a sound and a picture";
}

} // namespace

namespace {

// scripts/run-demo while the demo's media are made, from a terminal: stopped
// there by Ctrl-\, it says it was stopped; when a tool it runs crashes, it
// says the folder could not be made. Run by the account itself, from a copy
// of the scripts whose set-up and build are stand-ins, as is ffmpeg.
TEST_F(DemoFolderTest, StoppedOrFailedWhileTheMediaAreMadeItSaysWhich)
{
    const struct {
        const char* name;
        const char* ffmpeg; // the stand-in's script, after noting its id
        char key;           // typed at the terminal once it runs; none: nothing
        const char* said;
        const char* notSaid;
    } cases[] = {
        {"Ctrl-\\ while it renders", "exec sleep 60\n", '\x1c', "run-demo: stopped", "could not make the demo folder"},
        {"the tool crashes", "kill -SEGV $$\n", 0, "run-demo: could not make the demo folder", "stopped"},
    };
    const fs::path scripts = root / "tree/scripts";
    fs::create_directories(scripts);
    for (const char* script : {"run-demo", "make-demo", "display-session"})
        fs::copy_file(fs::path(std::getenv("MIRVELANTO_SOURCE_DIR")) / "scripts" / script, scripts / script);
    for (const char* script : {"install-deps", "build"}) {
        Write(scripts / script, "#!/bin/sh\n");
        fs::permissions(scripts / script, fs::perms(0755));
    }
    fs::create_directory(root / "bin");
    const fs::path rendering = home / "rendering";
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        fs::remove(rendering);
        Write(root / "bin/ffmpeg", std::string("#!/bin/bash\necho $$ >\"$STAND_IN_NOTES\"\n") + example.ffmpeg);
        fs::permissions(root / "bin/ffmpeg", fs::perms(0755));

        UnderTerminal terminal;
        ASSERT_TRUE(terminal.Start("exec setpriv --reuid=" + std::to_string(uid) + " --regid=" + std::to_string(gid)
                                       + " --init-groups bash '" + (scripts / "run-demo").string() + "'",
                                   {{"PATH", (root / "bin").string() + ":" + std::getenv("PATH")},
                                    {"STAND_IN_NOTES", rendering.string()},
                                    {"MIRVELANTO_BUILD_DIR", (root / "build").string()},
                                    {"MIRVELANTO_DEMO_DIR", demo.string()}}));
        for (int waited = 0; waited < 300 && !fs::exists(rendering); ++waited)
            terminal.Read(std::chrono::milliseconds(100));
        ASSERT_TRUE(fs::exists(rendering)) << terminal.Shown();
        const std::string ffmpeg = Read(rendering);

        if (example.key) {
            ASSERT_TRUE(terminal.Type(example.key));
        }
        int status = 0;
        ASSERT_TRUE(terminal.Wait(std::chrono::seconds(30), status)) << terminal.Shown();
        EXPECT_TRUE(ProcessGone(ffmpeg));
        EXPECT_NE(terminal.Shown().find(example.said), std::string::npos) << terminal.Shown();
        EXPECT_EQ(terminal.Shown().find(example.notSaid), std::string::npos) << terminal.Shown();
        if (example.key) {
            EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) > 128))
                << "wait status " << status;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "wait status " << status;
        }
    }
}

} // namespace
