// The ThreadSanitizer suppressions leave out the report they are written
// for and nothing of ours: a probe makes one report of each kind under the
// suppressions every sanitized test reads (TSAN_OPTIONS, set by the build).
#include <gtest/gtest.h>

#include <QProcess>
#include <QString>

namespace {

struct ProbeCase {
    const char* kind;
    bool reported;
};

TEST(TsanSuppressionsTest, OnlyTheLibrariesOwnReportsAreLeftOut)
{
    ASSERT_TRUE(qEnvironmentVariable("TSAN_OPTIONS").contains("suppressions="));
    const ProbeCase cases[] = {
        {"descriptor-reuse", false},
        {"race-with-allocator-copy", true},
        {"race-on-allocator-block", true},
    };
    for (const ProbeCase& c : cases) {
        QProcess probe;
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.start(TSAN_PROBE, {c.kind});
        ASSERT_TRUE(probe.waitForFinished(60000)) << c.kind;
        const QString output = QString::fromLocal8Bit(probe.readAll());
        ASSERT_NE(probe.exitCode(), 2) << c.kind << ": " << output.toStdString();
        EXPECT_EQ(output.contains("WARNING: ThreadSanitizer: data race"), c.reported)
            << c.kind << ":\n" << output.toStdString();
    }
}

} // namespace
