// What scripts/display-session gives the programs it starts and leaves
// behind: their output shown as text, a program that outlives the shell
// that started it, no descriptor of the shell's for the sound server, and
// nothing run or made elsewhere when no temporary folder can be made.

#include "ShellOnPipe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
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

} // namespace
