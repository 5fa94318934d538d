// The ThreadSanitizer suppressions leave out the report they are written
// for and nothing of ours: a probe makes one report of each kind under the
// suppressions every sanitized test reads (TSAN_OPTIONS, set by the build).
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryFile>

namespace {

struct ProbeCase {
    const char* kind;
    bool reported;
};

struct ProbeRun {
    bool finished;
    int exitCode;
    QString output;
};

ProbeRun RunProbe(const char* kind, const QString& sanitizerOptions)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TSAN_OPTIONS", sanitizerOptions);
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(TSAN_PROBE, {kind});
    const bool finished = probe.waitForFinished(60000);
    return {finished, probe.exitCode(), QString::fromLocal8Bit(probe.readAll())};
}

TEST(TsanSuppressionsTest, OnlyTheLibrariesOwnReportsAreLeftOut)
{
    const QString options = qEnvironmentVariable("TSAN_OPTIONS");
    ASSERT_TRUE(options.contains("suppressions="));
    const ProbeCase cases[] = {
        {"descriptor-reuse", false},
        {"display-descriptor-reuse", false},
        {"close-of-received-descriptor", true},
        {"race-with-allocator-copy", true},
        {"race-on-allocator-block", true},
    };
    for (const ProbeCase& c : cases) {
        const ProbeRun run = RunProbe(c.kind, options);
        ASSERT_TRUE(run.finished) << c.kind;
        ASSERT_NE(run.exitCode, 2) << c.kind << ": " << run.output.toStdString();
        EXPECT_EQ(run.output.contains("WARNING: ThreadSanitizer: data race"), c.reported)
            << c.kind << ":\n" << run.output.toStdString();
    }
}

// The X server's descriptor is left out by its own line, not because the
// probe missed the reuse: without that line the probe is reported as the
// burner was, a thread's open against libxcb's recvmsg.
TEST(TsanSuppressionsTest, TheDisplaysDescriptorReuseIsReportedWithoutItsLine)
{
    const QString options = qEnvironmentVariable("TSAN_OPTIONS");
    const QRegularExpressionMatch named = QRegularExpression("suppressions=([^:]+)").match(options);
    ASSERT_TRUE(named.hasMatch()) << options.toStdString();
    QFile suppressions(named.captured(1));
    ASSERT_TRUE(suppressions.open(QIODevice::ReadOnly)) << named.captured(1).toStdString();
    QByteArray others;
    bool found = false;
    for (const QByteArray& line : suppressions.readAll().split('\n')) {
        if (line == "race:libxcb.so")
            found = true;
        else
            others += line + '\n';
    }
    ASSERT_TRUE(found) << "no line race:libxcb.so";
    QTemporaryFile reduced;
    ASSERT_TRUE(reduced.open() && reduced.write(others) == others.size() && reduced.flush());
    QString reducedOptions = options;
    reducedOptions.replace(named.captured(0), "suppressions=" + reduced.fileName());

    const ProbeRun run = RunProbe("display-descriptor-reuse", reducedOptions);
    ASSERT_TRUE(run.finished);
    const QRegularExpression openAgainstRecvmsg(
        "Write of size 8[^\\n]*\\n\\s+#0 open .*Previous write of size 8[^\\n]*\\n\\s+#0 recvmsg [^\\n]*\\n"
        "\\s+#1 [^\\n]*libxcb\\.so",
        QRegularExpression::DotMatchesEverythingOption);
    EXPECT_TRUE(run.output.contains(openAgainstRecvmsg)) << run.output.toStdString();
}

} // namespace
