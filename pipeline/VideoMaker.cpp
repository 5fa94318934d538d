/*
 * Joins a recording and a sound track by running an external tool on a generated script. MakeVideo
 * removes any old output, has MakeScript fill the template with escaped paths, pauses kPauseMs,
 * and runs the tool under the time limit. It then removes the script and, after a timeout, the
 * tool's partial and final output. A LogHold keeps the shared trace log for the whole join.
 */
#include "pipeline/VideoMaker.h"

#include "core/FullLog.h"
#include "core/UserMessages.h"
#include "pipeline/ExecuteAndWait.h"
#include "platform/Clock.h"
#include "vd/PartialOutput.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <string>
#include <vector>

namespace {

const char kTag[] = "MakeVideo";
const char kTool[] = "vd/vdub";
const char kTemplate[] = "vd/join.vcf";
const char kScript[] = "tmp.vcf";

// Holds the shared trace log for the length of a join.
class LogHold {
public:
    // The log is taken here and released in the destructor, so every return from MakeVideo gives
    // it back.
    LogHold() : log(FullLog::GetInstance()) {}
    ~LogHold() { FullLog::Release(false); }
    FullLog* operator->() const { return log; }

private:
    FullLog* log;
};

bool IsThere(const QString& path)
{
    const QFileInfo info(path);
    // A dangling symbolic link counts as present, since exists() follows the link and would call
    // it missing.
    return info.exists() || info.isSymLink();
}

// The path as the inside of a double-quoted script string; false for a path
// with a control character, which no script line could hold.
bool QuoteForScript(const QString& path, QByteArray& quoted)
{
    for (const QChar c : path) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    const QByteArray utf8 = path.toUtf8();
    quoted.clear();
    // Backslash and double quote each get a backslash in front, so a"b\c becomes a\"b\\c. UTF-8
    // bytes of other characters are never these two and pass unchanged.
    for (const char c : utf8) {
        if (c == '\\' || c == '"')
            quoted += '\\';
        quoted += c;
    }
    return true;
}

// One pass over the template, so that a path which happens to contain a
// placeholder's text is never replaced in its turn.
QByteArray FillPlaceholders(const QByteArray& text, const QByteArray (&names)[3], const QByteArray (&values)[3])
{
    QByteArray filled;
    int pos = 0;
    while (pos < text.size()) {
        bool replaced = false;
        // Only a '{' can start a placeholder; otherwise exactly one byte is copied and the scan
        // moves on.
        if (text[pos] == '{') {
            for (int i = 0; i < 3; ++i) {
                // Near the end, mid returns fewer bytes than the name, which never compare equal,
                // so a cut-off placeholder is copied as it is.
                if (text.mid(pos, names[i].size()) == names[i]) {
                    filled += values[i];
                    pos += names[i].size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            filled += text[pos++];
    }
    return filled;
}

} // namespace

bool VideoMaker::RemoveFile(const QString& path)
{
    // The result of remove is not used: the second check decides, so a file that vanished
    // meanwhile still counts as removed.
    if (IsThere(path))
        QFile::remove(path);
    return !IsThere(path);
}

bool VideoMaker::MakeScript(const QString& inVideo, const QString& inAudio, const QString& outVideo,
                            const QString& templateFile, const QString& scriptFile)
{
    QByteArray values[3];
    if (!QuoteForScript(inVideo, values[0]) || !QuoteForScript(inAudio, values[1])
        || !QuoteForScript(outVideo, values[2]))
        return false;

    QByteArray text;
    QFile in(templateFile);
    if (in.open(QIODevice::ReadOnly))
        text = in.readAll();
    // Converting CR LF to LF before filling gives the written script LF line ends whatever the
    // template used.
    text.replace("\r\n", "\n");

    static const QByteArray names[3] = {"{IN_VIDEO}", "{IN_AUDIO}", "{OUT_VIDEO}"};
    const QByteArray script = FillPlaceholders(text, names, values);

    QFile out(scriptFile);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write and an error raised while flushing on close both count as failure.
    const bool written = out.write(script) == script.size();
    out.close();
    return written && out.error() == QFileDevice::NoError;
}

bool VideoMaker::MakeVideo(const QString& inVideo, const QString& inAudio, const QString& outVideo)
{
    LogHold log;
    if (IsThere(outVideo)) {
        log->AddLine(kTag, 0, 0, "Удаляем файл: " + outVideo.toStdString());
        if (!RemoveFile(outVideo)) {
            ShowError(QStringLiteral("Ошибка при удалении файла: ") + outVideo);
            return false;
        }
    }

    if (!MakeScript(inVideo, inAudio, outVideo, kTemplate, kScript)) {
        log->AddLine(kTag, 0, 0, std::string("Ошибка при создании файла: ") + kScript, -1);
        // A partly written script is removed so that a failed attempt leaves no stale file.
        RemoveFile(kScript);
        return false;
    }

    platform::SleepMs(kPauseMs);

    const bool endedInTime = ExecuteAndWait(kTool, {"/s", kScript}, timeLimitMs);
    // The logged code is 0 when the tool ended in time and -1 on a timeout.
    log->AddLine(kTag, 0, 0, std::string(kTool) + " /s " + kScript, endedInTime ? 0 : -1);
    if (!endedInTime) {
        // Whatever a stopped tool left is not the visitor's video.
        RemoveFile(QString::fromStdString(vd::PartialOutputPath(outVideo.toStdString())));
        RemoveFile(outVideo);
    }
    // The script is removed on every path once it has been written.
    RemoveFile(kScript);
    // Ending in time is not enough: the tool's exit code is not checked, so the output must also
    // exist.
    return endedInTime && IsThere(outVideo);
}
