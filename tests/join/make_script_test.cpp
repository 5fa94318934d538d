/*
 * Checks VideoMaker::MakeScript, which reads a template, puts escaped paths in place of
 * {IN_VIDEO}, {IN_AUDIO} and {OUT_VIDEO}, turns CRLF into LF and writes the result over the script
 * file. It also checks that a missing template still gives an empty script, and that a control
 * character in a path or an unwritable script path makes it return false without leaving a script.
 */
#include "WorkingFolder.h"
#include "pipeline/VideoMaker.h"

#include <gtest/gtest.h>

TEST(MakeScriptTest, FillsEachPlaceholderWithTheEscapedPath)
{
    struct Case {
        const char* name;
        QByteArray templateText;
        QString video, audio, output;
        QByteArray script;
    };
    // Every occurrence is replaced, and an unclosed "{IN_VIDEO" stays as text. A quote or
    // backslash in a path gets a backslash in front, and replaced text is not searched again, so
    // "x{OUT_VIDEO}" appears as given.
    const Case cases[] = {
        {"each once", "O(\"{IN_VIDEO}\") A(\"{IN_AUDIO}\") S(\"{OUT_VIDEO}\")\n", "capture.avi", "a.wav",
         "Mirvelanto.avi", "O(\"capture.avi\") A(\"a.wav\") S(\"Mirvelanto.avi\")\n"},
        {"twice", "{IN_VIDEO}|{IN_VIDEO}|{OUT_VIDEO}{OUT_VIDEO}", "v", "a", "o", "v|v|oo"},
        {"none, crlf", "no placeholders\r\n{IN_VIDEO\r\nlast\r\n", "v", "a", "o",
         "no placeholders\n{IN_VIDEO\nlast\n"},
        {"crlf around placeholders", "A(\"{IN_AUDIO}\");\r\nS(\"{OUT_VIDEO}\");\r\n", "v", "a.wav", "o.avi",
         "A(\"a.wav\");\nS(\"o.avi\");\n"},
        {"cyrillic, quote, backslash", "A(\"{IN_AUDIO}\")", "v", "клипы/звук \"1\"\\а.wav", "o",
         "A(\"клипы/звук \\\"1\\\"\\\\а.wav\")"},
        {"a path holding a placeholder stays as it is", "{IN_VIDEO}|{OUT_VIDEO}", "x{OUT_VIDEO}", "a", "o",
         "x{OUT_VIDEO}|o"},
    };
    WorkingFolder folder;
    ASSERT_TRUE(folder.IsValid());
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteBytes("join.vcf", c.templateText));
        // 200 bytes is longer than any expected script, so a file that was not truncated would
        // show leftover x's.
        ASSERT_TRUE(WriteBytes("tmp.vcf", QByteArray(200, 'x'))); // left from an earlier run
        VideoMaker maker;
        EXPECT_TRUE(maker.MakeScript(c.video, c.audio, c.output, "join.vcf", "tmp.vcf")) << c.name;
        EXPECT_EQ(ReadBytes("tmp.vcf"), c.script) << c.name;
    }
}

TEST(MakeScriptTest, AMissingTemplateGivesAnEmptyScript)
{
    WorkingFolder folder;
    ASSERT_TRUE(folder.IsValid());
    VideoMaker maker;
    EXPECT_TRUE(maker.MakeScript("v", "a", "o", "vd/join.vcf", "tmp.vcf"));
    EXPECT_TRUE(Exists("tmp.vcf"));
    EXPECT_EQ(ReadBytes("tmp.vcf"), QByteArray());
}

TEST(MakeScriptTest, RefusesControlCharactersAndAnUnwritableScript)
{
    struct Case {
        const char* name;
        QString video, audio, output;
        const char* scriptFile;
    };
    // Besides line feed and tab, DEL (0x7f) and the C1 character U+0085 count as control
    // characters; a folder in the script's place cannot be written.
    const Case cases[] = {
        {"line feed", "v", "a\n.wav", "o", "tmp.vcf"},
        {"tab", "v\t", "a", "o", "tmp.vcf"},
        {"delete", "v", "a", QString("o") + QChar(0x7f), "tmp.vcf"},
        {"next line", QString("v") + QChar(0x85), "a", "o", "tmp.vcf"},
        {"script path is a folder", "v", "a", "o", "folder"},
    };
    WorkingFolder folder;
    ASSERT_TRUE(folder.IsValid());
    ASSERT_TRUE(WriteBytes("join.vcf", "{IN_VIDEO}{IN_AUDIO}{OUT_VIDEO}"));
    QDir().mkdir("folder");
    for (const Case& c : cases) {
        VideoMaker maker;
        EXPECT_FALSE(maker.MakeScript(c.video, c.audio, c.output, "join.vcf", c.scriptFile)) << c.name;
        // A refusal must not leave a script behind, including a partly written one.
        EXPECT_FALSE(Exists("tmp.vcf")) << c.name;
    }
}
