/*
 * Checks vd::ParseJoinScript, which reads a script of VirtualDub statements into a JoinJob of
 * picture, sound and output names, or fails with a line number and a message. The first test feeds
 * accepted forms and compares the three names. The second feeds scripts that each break one rule
 * and checks the reported line and a key phrase of the error.
 */
#include "vd/JoinScript.h"

#include <gtest/gtest.h>

TEST(JoinScriptTest, ReadsTheJoinFromTheStatements)
{
    struct Case {
        const char* name;
        std::string text;
        vd::JoinJob job;
    };
    const Case cases[] = {
        {"shipped form",
         "// comment\n"
         "VirtualDub.Open(\"capture.avi\");\n"
         "VirtualDub.audio.SetSource(\"clips/a.wav\");\n"
         "VirtualDub.video.SetMode(0);\n"
         "VirtualDub.audio.SetMode(1);\n"
         "VirtualDub.SaveAVI(\"Mirvelanto.avi\");\n",
         {"capture.avi", "clips/a.wav", "Mirvelanto.avi"}},
        {"crlf, blanks, indentation, modes left out",
         "\r\n  VirtualDub.Open( \"v.avi\" ) ;\r\n\t\r\nVirtualDub.audio.SetSource(\"a.wav\");\r\n"
         "VirtualDub.SaveAVI(\"o.avi\");",
         {"v.avi", "a.wav", "o.avi"}},
        {"escapes and eight-bit text",
         "VirtualDub.Open(\"a\\\\b \\\"c\\\".avi\");\n"
         "VirtualDub.audio.SetSource(\"звук, (1); // x.wav\");\n"
         "VirtualDub.SaveAVI(\"-y:out.avi\");\n",
         {"a\\b \"c\".avi", "звук, (1); // x.wav", "-y:out.avi"}},
    };
    for (const Case& c : cases) {
        const vd::ScriptResult result = vd::ParseJoinScript(c.text);
        // ASSERT ends the test at the first failing case, printing where and why the parser
        // stopped.
        ASSERT_TRUE(result.ok) << c.name << ": line " << result.line << ": " << result.error;
        EXPECT_EQ(result.job.video, c.job.video) << c.name;
        EXPECT_EQ(result.job.audio, c.job.audio) << c.name;
        EXPECT_EQ(result.job.output, c.job.output) << c.name;
    }
}

TEST(JoinScriptTest, RejectsWhatItDoesNotUnderstandWithTheLine)
{
    // Three well-formed statements that each case joins around one broken or misplaced statement,
    // so the expected line number points at that statement.
    const std::string open = "VirtualDub.Open(\"v.avi\");\n";
    const std::string sound = "VirtualDub.audio.SetSource(\"a.wav\");\n";
    const std::string save = "VirtualDub.SaveAVI(\"o.avi\");\n";
    struct Case {
        std::string text;
        int line;
        const char* error;
    };
    const Case cases[] = {
        {open + "VirtualDub.Close();\n" + sound + save, 2, "unknown statement"},
        {open + sound + "VirtualDub.SaveAVI(\"o.avi\")\n", 3, "expected ';'"},
        {open + sound + "VirtualDub.SaveAVI(\"o.avi);\n", 3, "unterminated string"},
        {"VirtualDub.Open(\"v\\n.avi\");\n" + sound + save, 1, "unknown escape"},
        {"VirtualDub.Open(\"v\t.avi\");\n" + sound + save, 1, "control character"},
        {open + "VirtualDub.audio.SetSource(\"\");\n" + save, 2, "empty file name"},
        {open + "VirtualDub.audio.SetSource(3);\n" + save, 2, "takes one string"},
        {open + open + sound + save, 2, "given twice"},
        {open + sound + "VirtualDub.video.SetMode(1);\n" + save, 3, "video mode"},
        {open + sound + "VirtualDub.audio.SetMode(0);\n" + save, 3, "audio mode"},
        {open + sound + "VirtualDub.SaveAVI(\"o.avi\"); x\n", 3, "after ';'"},
        {open + save, 2, "sound file"},
        {sound + save, 2, "picture file"},
        {open + sound + save + "VirtualDub.video.SetMode(0);\n", 4, "follow SaveAVI"},
        {open + sound, 0, "SaveAVI is missing"},
        {"", 0, "SaveAVI is missing"},
    };
    for (const Case& c : cases) {
        const vd::ScriptResult result = vd::ParseJoinScript(c.text);
        EXPECT_FALSE(result.ok) << c.text;
        EXPECT_EQ(result.line, c.line) << c.text;
        // Matched as a substring, so the wording around the key phrase may change without breaking
        // the test.
        EXPECT_NE(result.error.find(c.error), std::string::npos) << c.text << " -> " << result.error;
    }
}
