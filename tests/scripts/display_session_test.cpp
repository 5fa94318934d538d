// What scripts/display-session gives the programs it starts and leaves
// behind: their output shown as text, a program that outlives the shell
// that started it, no descriptor of the shell's for the sound server,
// nothing run or made elsewhere when no temporary folder can be made; the
// script's end after its command's, a cleanup that runs whole, a clean
// environment for the account, and a sound server that does not start
// reported as such.

#include "ShellOnPipe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class DisplaySessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "display-session-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }

    void TearDown() override { fs::remove_all(folder); }

    fs::path folder;
};

std::string Read(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(DisplaySessionTest, WhatTheCommandWritesShowsAsText)
{
    // A program that would set the terminal's title and have the terminal
    // type the cursor's place into the input of whoever reads there next.
    ShellOnPipe shell("run_in_own_session sh -c \"printf '\\033]0;title\\007\\033[6nПривет\\n'; "
                      "printf '\\233\\033[2J\\n' >&2\"\n");
    int status = 0;
    ASSERT_TRUE(shell.Ended(std::chrono::seconds(30), status));
    EXPECT_EQ(status, 0);
    EXPECT_NE(shell.Said().find("^[]0;title^G^[[6nПривет\n"), std::string::npos) << shell.Said();
    EXPECT_NE(shell.Said().find("\\x9b^[[2J\n"), std::string::npos) << shell.Said();
    EXPECT_EQ(shell.Said().find('\033'), std::string::npos) << shell.Said();
}

TEST_F(DisplaySessionTest, TheCommandOutlivesTheShellThatStartedIt)
{
    // It writes on steadily, well past the moment its shell is killed.
    const fs::path end = folder / "reached the end";
    ShellOnPipe shell("run_in_own_session bash -c 'for i in {1..60}; do echo \"line $i\"; sleep 0.1; done; "
                      "touch \"$THE_END\"'\n",
                      {"THE_END=" + end.string()});
    ASSERT_TRUE(shell.Said("line 1\n", std::chrono::seconds(30))) << shell.Said();
    shell.Kill();
    for (int waited = 0; waited < 300 && !fs::exists(end); ++waited)
        shell.Said("never said", std::chrono::milliseconds(100));
    EXPECT_TRUE(fs::exists(end)) << "it ended early, having said: " << shell.Said();
    EXPECT_TRUE(shell.Said("line 60\n", std::chrono::seconds(5))) << shell.Said();
}

TEST_F(DisplaySessionTest, TheSoundServerGetsNoDescriptorOfTheShells)
{
    // Stand-ins: a server that notes where its descriptors lead, and a
    // client that finds it ready at once.
    const fs::path bin = folder / "bin";
    fs::create_directory(bin);
    std::ofstream(bin / "pulseaudio") << "#!/bin/bash\n"
                                         "for fd in /proc/$$/fd/*; do readlink \"$fd\"; done >\"$NOTES.part\"\n"
                                         "mv \"$NOTES.part\" \"$NOTES\"\n"
                                         "exec sleep 60\n";
    std::ofstream(bin / "pactl") << "#!/bin/sh\nexit 0\n";
    for (const char* program : {"pulseaudio", "pactl"})
        fs::permissions(bin / program, fs::perms(0755));
    const fs::path held = folder / "held by the shell";
    std::ofstream(held) << "";
    const fs::path notes = folder / "notes";

    ShellOnPipe shell("exec 9<\"$HELD\"\nstart_sound_sink\n"
                      "for i in {1..100}; do [ -e \"$NOTES\" ] && break; sleep 0.1; done\n",
                      {"PATH=" + bin.string() + ":" + std::getenv("PATH"), "HELD=" + held.string(),
                       "NOTES=" + notes.string(), "PULSE_RUNTIME_PATH=" + folder.string()});
    int status = 0;
    ASSERT_TRUE(shell.Ended(std::chrono::seconds(60), status)) << shell.Said();
    const std::string seen = Read(notes);
    ASSERT_FALSE(seen.empty()) << shell.Said();
    EXPECT_EQ(seen.find(held.string()), std::string::npos) << seen;
}

TEST_F(DisplaySessionTest, WithoutATemporaryFolderNothingIsRunOrMadeElsewhere)
{
    // A folder the account could write into, had anything run as it.
    fs::permissions(folder, fs::perms(0755));
    const fs::path open = folder / "open";
    fs::create_directory(open);
    fs::permissions(open, fs::perms(0777));
    const fs::path ran = open / "ran";
    // Where a temporary folder's files would land, its name being empty.
    std::vector<fs::path> elsewhere;
    for (const char* path : {"/out", "/err", "/displayfd"}) {
        if (!fs::exists(fs::symlink_status(path)))
            elsewhere.push_back(path);
    }
    const struct {
        const char* name;
        std::string script;
        std::vector<std::string> said;
    } cases[] = {
        {"account_session",
         "account_session nobody; echo \"account_session $?\"; run_as touch '" + ran.string()
             + "'; echo \"run_as $?\"\n",
         {"display-session: cannot make a temporary folder in " + (folder / "missing").string(),
          "account_session 1", "display-session: no session for the account nobody; nothing is run", "run_as 125"}},
        {"start_virtual_display",
         "start_virtual_display; echo \"start_virtual_display $?\"\n",
         {"display-session: cannot make a temporary folder", "start_virtual_display 1"}},
        // It needs no temporary folder.
        {"run_in_own_session", "run_in_own_session echo ran; echo \"run_in_own_session $?\"\n",
         {"ran\nrun_in_own_session 0\n"}},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        ShellOnPipe shell(example.script, {"TMPDIR=" + (folder / "missing").string()});
        int status = 0;
        ASSERT_TRUE(shell.Ended(std::chrono::seconds(60), status)) << shell.Said();
        for (const std::string& text : example.said)
            EXPECT_NE(shell.Said().find(text), std::string::npos) << text << " not in:\n" << shell.Said();
        EXPECT_FALSE(fs::exists(ran)) << "run as the account";
        for (const fs::path& path : elsewhere)
            EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path << " was made";
    }
    // Only what was made here goes.
    for (const fs::path& path : elsewhere) {
        struct stat made;
        if (lstat(path.c_str(), &made) == 0 && S_ISFIFO(made.st_mode))
            fs::remove(path);
    }
}

TEST_F(DisplaySessionTest, TheScriptEndsAfterWhatItStartedAndLeavesNothing)
{
    const fs::path temporary = folder / "tmp";
    fs::create_directory(temporary);
    const fs::path bin = folder / "bin";
    fs::create_directory(bin);
    // Stand-ins for a sound server that dies at once with a word of why,
    // one that never answers, and a client that finds neither.
    std::ofstream(bin / "pulseaudio") << "#!/bin/sh\n"
                                         "[ -n \"$NEVER_ANSWERS\" ] && exec sleep 60\n"
                                         "echo 'E: Failed to create secure directory' >&2; exit 1\n";
    std::ofstream(bin / "pactl") << "#!/bin/sh\nexit 1\n";
    for (const char* program : {"pulseaudio", "pactl"})
        fs::permissions(bin / program, fs::perms(0755));
    const std::string soundPath = "PATH=" + bin.string() + ":" + std::getenv("PATH");
    // An own-session whose status line comes in two pieces, further apart
    // than the shell's reads wait, and which itself ends with 0.
    std::ofstream(bin / "own-session") << "#!/bin/bash\n"
                                          "printf 14 >&3; sleep 0.3; printf '3\\n' >&3; exec 3>&-\n"
                                          "cat >/dev/null\n";
    fs::permissions(bin / "own-session", fs::perms(0755));

    // A command that takes a second to end on SIGINT and tells whether the
    // script's folder is still there then.
    const std::string slowToEnd =
        "set -e\n_session_folder kept\nexport KEPT=$kept\n"
        "run_in_own_session sh -c 'trap \"sleep 1; [ -d \\\"$KEPT\\\" ] && echo folder there; exit 7\" INT; "
        "echo ready; while :; do sleep 0.05; done'\necho 'the script ran on'\n";
    // Something the cleanup ends that takes a second to end on SIGTERM,
    // running before the script goes on.
    const std::string slowCleanup =
        "_session_folder kept\nexport KEPT=$kept\n"
        "\"$_session_launcher\" sh -c 'trap \"sleep 1; echo background ended; exit 0\" TERM; "
        "touch \"$KEPT/started\"; while :; do sleep 0.05; done' </dev/null &\n_session_pids+=($!)\n"
        "for i in {1..200}; do [ -e \"$kept/started\" ] && break; sleep 0.05; done\n";
    struct Signal {
        int number;
        bool toGroup;
        int afterMs; // after "ready", or after the one before
    };
    const struct {
        const char* name;
        std::string script;
        std::vector<std::string> variables;
        std::vector<Signal> signals;
        int status;
        std::vector<std::string> said;
        std::vector<std::string> notSaid;
        bool asRoot;
    } cases[] = {
        {"set -e, INT to the shell", slowToEnd, {}, {{SIGINT, false, 200}}, 7, {"folder there"},
         {"the script ran on"}, false},
        {"set -e, INT to its group", slowToEnd, {}, {{SIGINT, true, 200}}, 7, {"folder there"},
         {"the script ran on"}, false},
        {"TERM, then HUP and INT while the cleanup waits",
         slowCleanup + "run_in_own_session sh -c 'echo ready; exec sleep 20'\n", {},
         {{SIGTERM, false, 200}, {SIGHUP, false, 300}, {SIGINT, false, 300}}, 128 + SIGTERM,
         {"background ended"}, {}, false},
        // The group's signals also reach the programs the cleanup runs.
        {"ended of itself, TERM and HUP to its group while the cleanup waits", slowCleanup + "echo ready\n", {},
         {{SIGTERM, true, 300}, {SIGHUP, true, 300}}, 0, {"background ended"}, {}, false},
        {"the account's environment",
         "export ROOTS_SECRET=abc\naccount_session nobody\necho ready\nrun_as env\n", {}, {}, 0,
         {"\nPATH=", "\nHOME=", "\nUSER=nobody\n", "\nXDG_RUNTIME_DIR="},
         {"ROOTS_SECRET", "MIRVELANTO_BUILD_DIR", "TMPDIR"}, true},
        {"a status reported in two pieces",
         "_session_launcher='" + (bin / "own-session").string()
             + "'\necho ready\nrun_in_own_session true\necho \"status $?\"\n",
         {}, {}, 0, {"status 143"}, {}, false},
        {"a sound server that dies at once", "echo ready\nstart_sound_sink\necho \"start_sound_sink $?\"\n",
         {soundPath}, {}, 0,
         {"display-session: the sound server (pulseaudio) did not start", "  E: Failed to create secure directory",
          "start_sound_sink 1"},
         {}, false},
        {"a sound server that never answers", "echo ready\nstart_sound_sink\necho \"start_sound_sink $?\"\n",
         {soundPath, "NEVER_ANSWERS=1"}, {}, 0,
         {"display-session: the sound server (pulseaudio) did not start", "start_sound_sink 1"}, {}, false},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        if (example.asRoot && geteuid() != 0)
            continue;
        std::vector<std::string> variables = example.variables;
        variables.push_back("TMPDIR=" + temporary.string());
        ShellOnPipe shell(example.script, variables);
        ASSERT_TRUE(shell.Said("ready\n", std::chrono::seconds(30))) << shell.Said();
        for (const Signal& signal : example.signals) {
            usleep(useconds_t(signal.afterMs) * 1000);
            kill(signal.toGroup ? -shell.Pid() : shell.Pid(), signal.number);
        }
        int status = 0;
        ASSERT_TRUE(shell.Ended(std::chrono::seconds(60), status)) << shell.Said();
        EXPECT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), example.status) << shell.Said();
        for (const std::string& text : example.said)
            EXPECT_NE(shell.Said().find(text), std::string::npos) << text << " not in:\n" << shell.Said();
        for (const std::string& text : example.notSaid)
            EXPECT_EQ(shell.Said().find(text), std::string::npos) << text << " in:\n" << shell.Said();
        for (const auto& left : fs::directory_iterator(temporary))
            ADD_FAILURE() << left.path() << " left behind";
        fs::remove_all(temporary);
        fs::create_directory(temporary);
    }
}

} // namespace
