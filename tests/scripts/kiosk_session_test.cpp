// The real kiosk started as scripts/run-demo starts it from root's terminal:
// as an ordinary account, through scripts/display-session. The account's
// programs must not have root's terminal as theirs, from which they could
// push a line into root's shell (TIOCSTI); yet what a person does at that
// terminal still ends the kiosk cleanly.

#include "AccountFolderTest.h"
#include "UnderTerminal.h"
#include "support/TestMedia.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path Executable(pid_t pid)
{
    std::error_code error;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
}

std::string Output(const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char bytes[256];
        for (size_t got; (got = fread(bytes, 1, sizeof bytes, pipe)) > 0;)
            output.append(bytes, got);
        pclose(pipe);
    }
    return output;
}

// Ends what a failed row leaves of the sessions that the shell under test,
// still running, made for its children (a session leader's id is its
// process group's too); the shell's own group ends with the terminal.
struct LeftOvers {
    const UnderTerminal& terminal;
    ~LeftOvers()
    {
        if (terminal.Pid() <= 0)
            return;
        for (pid_t child : LiveProcessesWith(4, terminal.Pid())) {
            if (StatField(child, 6) == std::to_string(child))
                kill(-child, SIGKILL);
        }
    }
};

class KioskSessionTest : public AccountFolderTest {
protected:
    void SetUp() override
    {
        // Everything the account is to reach lies in a folder it may enter.
        SetUpAccountFolder("run-demo starts the kiosk as an ordinary account only when run as root",
                           "kiosk-session-test");
        if (!ReadyToGoOn())
            return;
        std::string error;
        ASSERT_TRUE(kiosk::MakeMedia(root.string(), 2, media, error)) << error;
        for (const std::string& file : {media.camera, media.clip, media.sound, media.thumbnail})
            fs::permissions(file, fs::perms(0644));
        // The account's configuration, for its sound server: its home is
        // none it may write.
        config = root / "config";
        fs::create_directory(config);
        ASSERT_EQ(chown(config.c_str(), uid, gid), 0);
    }

    // A kiosk folder of the account's, as the demo's: the program installed
    // in it and a catalogue of the one clip.
    fs::path KioskFolder(const std::string& name) const
    {
        const fs::path folder = root / name;
        fs::create_directory(folder);
        fs::copy_file(MIRVELANTO_BINARY, folder / "mirvelanto");
        std::ofstream(folder / "settings.ini")
            << "[Main]\nCount=1\nSavePath=\nRecorder=d\nThreadCount=2\n[Item1]\nName=Клип 1\nVideo=" << media.clip
            << "\nAudio=" << media.sound << "\nTumb=" << media.thumbnail << "\n";
        for (const fs::path& path : {folder, folder / "mirvelanto", folder / "settings.ini"}) {
            if (chown(path.c_str(), uid, gid) != 0)
                return fs::path();
        }
        return folder;
    }

    fs::path config;
    kiosk::Media media;
};

TEST_F(KioskSessionTest, TheKioskHasNoTerminalAndEndsFromIt)
{
    const struct {
        const char* name;
        char key; // typed at the terminal; none: the terminal is closed
    } endings[] = {
        {"Ctrl-C", '\x03'},
        {"Ctrl-\\", '\x1c'},
        {"terminal closed", 0},
    };
    int row = 0;
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        const fs::path folder = KioskFolder("kiosk-" + std::to_string(++row));
        ASSERT_FALSE(folder.empty());

        // As run-demo does it, on the test's display.
        UnderTerminal terminal;
        ASSERT_TRUE(terminal.Start("source '" + std::string(std::getenv("MIRVELANTO_SOURCE_DIR"))
                                       + "/scripts/display-session'\n"
                                       + "account_session " + kAccount + "\n"
                                       + "start_sound_sink\n"
                                       + "cd '" + folder.string() + "'\n"
                                       + "run_as ./mirvelanto\n",
                                   {{"MIRVELANTO_CAMERA", media.camera}, {"XDG_CONFIG_HOME", config.string()}}));
        const pid_t shell = terminal.Pid();
        const LeftOvers leftOvers{terminal};

        // The kiosk is the child of the shell that runs the program of its
        // folder; the sound server is another.
        const fs::path program = fs::canonical(folder / "mirvelanto");
        pid_t kiosk = -1;
        for (int waited = 0; waited < 600 && kiosk < 0; ++waited) {
            terminal.Read(std::chrono::milliseconds(100));
            for (pid_t child : LiveProcessesWith(4, shell)) {
                if (Executable(child) == program)
                    kiosk = child;
            }
        }
        ASSERT_GT(kiosk, 0) << "the kiosk never started: " << terminal.Shown();
        // Its window shows: it takes signals as it does all day.
        bool shown = false;
        for (int waited = 0; waited < 600 && !shown; ++waited) {
            terminal.Read(std::chrono::milliseconds(100));
            shown = !Output("xdotool search --onlyvisible --pid " + std::to_string(kiosk) + " 2>/dev/null").empty();
        }
        ASSERT_TRUE(shown) << "the kiosk's window never showed: " << terminal.Shown();

        // None of the account's programs has the terminal as its own; the
        // kiosk's output still goes there.
        std::set<pid_t> sessions = {shell};
        for (pid_t child : LiveProcessesWith(4, shell)) {
            EXPECT_EQ(StatField(child, 7), "0") << "tty_nr of " << Executable(child);
            sessions.insert(pid_t(std::stol("0" + StatField(child, 6))));
        }
        std::error_code error;
        EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(kiosk) + "/fd/1", error), terminal.Name());

        if (ending.key)
            ASSERT_TRUE(terminal.Type(ending.key));
        else
            terminal.Hangup();
        int status = -1;
        ASSERT_TRUE(terminal.Wait(std::chrono::seconds(60), status)) << "the kiosk did not end: " << terminal.Shown();
        // The shell ends with the kiosk's status, its last command: the
        // kiosk ended cleanly.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "wait status " << status << ": " << terminal.Shown();
        for (pid_t session : sessions)
            EXPECT_TRUE(LiveProcessesWith(6, session).empty()) << "left running in the session of " << session;

        fs::remove_all(folder);
    }
}

} // namespace
