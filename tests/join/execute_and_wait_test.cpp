#include "WorkingFolder.h"
#include "pipeline/ExecuteAndWait.h"

#include <gtest/gtest.h>

TEST(ExecuteAndWaitTest, ArgumentsArriveAsGivenAndNoLimitWaitsForTheEnd)
{
    WorkingFolder folder;
    ASSERT_TRUE(folder.IsValid());
    ASSERT_TRUE(WriteScript("program", "sleep 0.3\nprintf '%s\\n' \"$@\" > args.txt\nexit 3\n"));
    const std::vector<std::string> arguments = {"two words", "\"quoted\"", "$(touch expanded)", "; touch x", "*",
                                                "-v", ""};
    for (int limitMs : {0, -1, 30000}) {
        QFile::remove("args.txt");
        EXPECT_TRUE(ExecuteAndWait("./program", arguments, limitMs)) << limitMs;
        EXPECT_EQ(ReadBytes("args.txt"), "two words\n\"quoted\"\n$(touch expanded)\n; touch x\n*\n-v\n\n") << limitMs;
    }
    EXPECT_FALSE(Exists("expanded"));
    EXPECT_FALSE(Exists("x"));
}
