// The real kiosk started as scripts/run-demo starts it from root's terminal:
// as an ordinary account, through scripts/display-session. The account's
// programs get nothing of root's terminal: not as theirs, from which they
// could push a line into root's shell (TIOCSTI), nor a descriptor of it,
// with which a program they leave behind could change its settings or read
// what root types next. What they write still shows there, and what a
// person does at that terminal still ends the kiosk cleanly.

#include "AccountFolderTest.h"
#include "UnderTerminal.h"
#include "support/TestMedia.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path Executable(pid_t pid)
{
    std::error_code error;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
}

// Whether a descriptor of the process names a terminal.
bool HoldsATerminal(pid_t pid)
{
    std::error_code error;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::string target = fs::read_symlink(fd.path(), error).string();
        if (target.rfind("/dev/pts/", 0) == 0 || target.rfind("/dev/tty", 0) == 0 || target == "/dev/console")
            return true;
    }
    return false;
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

// Ends what a failed row leaves of the sessions made for what the shell
// under test, still running, started (a session leader's id is its process
// group's too); the shell's own group ends with the terminal.
struct LeftOvers {
    const UnderTerminal& terminal;
    ~LeftOvers()
    {
        if (terminal.Pid() <= 0)
            return;
        for (pid_t process : LiveDescendants(terminal.Pid())) {
            if (StatField(process, 6) == std::to_string(process))
                kill(-process, SIGKILL);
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
        // A home for the account, where its sound server keeps its
        // configuration: its own is none it may write, and the account's
        // programs get nothing of root's environment to point elsewhere.
        home = root / "home";
        fs::create_directory(home);
        ASSERT_EQ(chown(home.c_str(), uid, gid), 0);
    }

    // A kiosk folder of the account's, as the demo's: the program installed
    // in it and a catalogue of the one clip. Its trace log cannot be made
    // there (a folder has its name), which the kiosk says on its errors as
    // it starts. Beside it a stand-in program of the account's, which
    // leaves a program of its own session behind with the descriptors it
    // was given: that one tries to change the terminal on each (stty),
    // notes how that went, then reads what comes on its input and holds
    // them all a while.
    fs::path KioskFolder(const std::string& name) const
    {
        const fs::path folder = root / name;
        fs::create_directory(folder);
        fs::create_directory(folder / "full_log.csv");
        fs::copy_file(MIRVELANTO_BINARY, folder / "mirvelanto");
        std::ofstream(folder / "settings.ini")
            << "[Main]\nCount=1\nSavePath=\nRecorder=d\nThreadCount=2\n[Item1]\nName=Клип 1\nVideo=" << media.clip
            << "\nAudio=" << media.sound << "\nTumb=" << media.thumbnail << "\n";
        std::ofstream(folder / "stand-in") << R"sh(#!/bin/bash
setsid bash -c '
  echo $$ >stand-in.pid
  for fd in 0 1 2; do
    if stty -isig <&$fd 2>/dev/null; then echo "stty on $fd: changed"; else echo "stty on $fd: refused"; fi
  done >>stand-in.notes
  while IFS= read -r line; do echo "read: $line" >>stand-in.notes; done
  sleep 60
' <&0 &
echo "the stand-in left its program behind"
)sh";
        fs::permissions(folder / "stand-in", fs::perms(0755));
        for (const fs::path& path : {folder, folder / "mirvelanto", folder / "settings.ini", folder / "stand-in"}) {
            if (chown(path.c_str(), uid, gid) != 0)
                return fs::path();
        }
        return folder;
    }

    fs::path home;
    kiosk::Media media;
};

TEST_F(KioskSessionTest, TheAccountGetsNothingOfTheTerminalAndTheKioskEndsFromIt)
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

        // As run-demo does it, on the test's display; first the stand-in,
        // then root reads a line at its terminal, then the kiosk.
        UnderTerminal terminal;
        ASSERT_TRUE(terminal.Start("source '" + std::string(std::getenv("MIRVELANTO_SOURCE_DIR"))
                                       + "/scripts/display-session'\n"
                                       + "account_session " + kAccount + "\n"
                                       + "_session_home='" + home.string() + "'\n"
                                       + "start_sound_sink\n"
                                       + "cd '" + folder.string() + "'\n"
                                       + "run_as ./stand-in\n"
                                       + "echo 'the stand-in returned'\n"
                                       + "IFS= read -r line\n"
                                       + "echo \"root read: $line\"\n"
                                       + "run_as ./mirvelanto\n",
                                   {{"MIRVELANTO_CAMERA", media.camera}}));
        const pid_t shell = terminal.Pid();
        const LeftOvers leftOvers{terminal};
        struct StandInsProgram {
            fs::path pidFile;
            ~StandInsProgram()
            {
                std::ifstream file(pidFile);
                pid_t pid = 0;
                if (file >> pid && pid > 0)
                    kill(-pid, SIGKILL);
            }
        } standInsProgram{folder / "stand-in.pid"};

        // The stand-in returns within seconds although what it left behind
        // holds its output.
        const auto said = [&](const char* text) { return terminal.Shown().find(text) != std::string::npos; };
        for (int waited = 0; waited < 300 && !said("the stand-in left its program behind"); ++waited)
            terminal.Read(std::chrono::milliseconds(100));
        const auto leftBehind = std::chrono::steady_clock::now();
        for (int waited = 0; waited < 300 && !said("the stand-in returned"); ++waited)
            terminal.Read(std::chrono::milliseconds(100));
        ASSERT_TRUE(said("the stand-in returned")) << terminal.Shown();
        EXPECT_LT(std::chrono::steady_clock::now() - leftBehind, std::chrono::seconds(10));

        // Its program could change nothing of the terminal, and what root
        // types next is root's.
        const auto notes = [&] {
            std::ifstream file(folder / "stand-in.notes");
            return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        };
        const auto tried = [&] {
            const std::string text = notes();
            return std::count(text.begin(), text.end(), '\n') >= 3;
        };
        for (int waited = 0; waited < 100 && !tried(); ++waited)
            terminal.Read(std::chrono::milliseconds(100));
        EXPECT_EQ(notes(), "stty on 0: refused\nstty on 1: refused\nstty on 2: refused\n");
        {
            const int fd = open(terminal.Name().c_str(), O_RDWR | O_NOCTTY);
            termios settings{};
            ASSERT_EQ(tcgetattr(fd, &settings), 0);
            close(fd);
            EXPECT_TRUE(settings.c_lflag & ISIG) << "the terminal's signal keys were switched off";
        }
        for (char key : std::string("root's own line\n"))
            ASSERT_TRUE(terminal.Type(key));
        for (int waited = 0; waited < 100 && !said("root read: root's own line"); ++waited)
            terminal.Read(std::chrono::milliseconds(100));
        EXPECT_TRUE(said("root read: root's own line")) << terminal.Shown();
        EXPECT_EQ(notes().find("read:"), std::string::npos) << notes();

        // The kiosk is what the shell started to run the program of its
        // folder; the sound server is another.
        pid_t kiosk = -1;
        for (int waited = 0; waited < 600 && kiosk < 0; ++waited) {
            terminal.Read(std::chrono::milliseconds(100));
            kiosk = terminal.Running(folder / "mirvelanto");
        }
        ASSERT_GT(kiosk, 0) << "the kiosk never started: " << terminal.Shown();
        // Its window shows: it takes signals as it does all day.
        bool shown = false;
        for (int waited = 0; waited < 600 && !shown; ++waited) {
            terminal.Read(std::chrono::milliseconds(100));
            shown = !Output("xdotool search --onlyvisible --pid " + std::to_string(kiosk) + " 2>/dev/null").empty();
        }
        ASSERT_TRUE(shown) << "the kiosk's window never showed: " << terminal.Shown();

        // None of the account's programs has the terminal as its own, nor
        // a descriptor of it; what the kiosk writes shows there while it
        // runs.
        std::set<pid_t> sessions = {shell};
        std::vector<pid_t> accounts;
        for (pid_t started : LiveDescendants(shell)) {
            struct stat process;
            if (stat(("/proc/" + std::to_string(started)).c_str(), &process) == 0 && process.st_uid == uid)
                accounts.push_back(started);
            else
                sessions.insert(pid_t(std::stol("0" + StatField(started, 6))));
        }
        EXPECT_EQ(accounts.size(), 2u) << "the kiosk and the sound server";
        std::ifstream standInsPid(standInsProgram.pidFile);
        pid_t left = 0;
        ASSERT_TRUE(standInsPid >> left);
        accounts.push_back(left);
        for (pid_t process : accounts) {
            EXPECT_EQ(StatField(process, 7), "0") << "tty_nr of " << Executable(process);
            EXPECT_FALSE(HoldsATerminal(process)) << Executable(process) << " holds a descriptor of a terminal";
            sessions.insert(pid_t(std::stol("0" + StatField(process, 6))));
        }
        sessions.erase(left);
        EXPECT_NE(terminal.Shown().find("mirvelanto: cannot create full_log.csv"), std::string::npos);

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
