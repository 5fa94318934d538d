// The kiosk's command-line video tool: "vdub /s <script>" joins a recording
// with a sound track as the script says. See vd/JoinScript.h for the script
// and vd/ExitCodes.h for what the exit code means.
#include "vd/ExitCodes.h"
#include "vd/FfmpegJoin.h"
#include "vd/JoinScript.h"
#include "vd/PartialOutput.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<bool> stopRequested{false};

void RequestStop(int)
{
    stopRequested.store(true);
}

void InstallStopHandlers()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signalNumber, &action, nullptr);
}

// Thousands of times the shipped template; anything larger is no script of
// the kiosk's and is not read into memory.
constexpr off_t kMaxScriptBytes = 1024 * 1024;

bool IsRegularFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Whether two names lead to one file: through another path, a symbolic or
// a hard link.
bool IsSameFile(const std::string& first, const std::string& second)
{
    struct stat a, b;
    return stat(first.c_str(), &a) == 0 && stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev
        && a.st_ino == b.st_ino;
}

// Reads the script; false with the message printed when it cannot be read,
// is not a regular file or is too large.
bool ReadScript(const char* path, std::string& text)
{
    // Not blocking: a named pipe given as the script must not hang the tool.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "vdub: cannot read the script %s\n", path);
        return false;
    }
    struct stat info;
    bool ok = false;
    if (fstat(fd, &info) != 0) {
        std::fprintf(stderr, "vdub: cannot read the script %s\n", path);
    } else if (!S_ISREG(info.st_mode)) {
        std::fprintf(stderr, "vdub: the script %s is not a regular file\n", path);
    } else {
        text.clear();
        char chunk[65536];
        ok = true;
        for (;;) {
            const ssize_t got = read(fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                std::fprintf(stderr, "vdub: cannot read the script %s\n", path);
                ok = false;
                break;
            }
            if (got == 0)
                break;
            text.append(chunk, static_cast<size_t>(got));
            // Checked while reading: the file may grow after fstat.
            if (text.size() > static_cast<size_t>(kMaxScriptBytes)) {
                std::fprintf(stderr, "vdub: the script %s is larger than 1 MB\n", path);
                ok = false;
                break;
            }
        }
    }
    close(fd);
    return ok;
}

// The output, or the partial file written before it, must not be one of
// the inputs: writing it would destroy that input.
bool OverwritesAnInput(const vd::JoinJob& job)
{
    for (const std::string& written : {job.output, vd::PartialOutputPath(job.output)}) {
        for (const std::string* input : {&job.video, &job.audio}) {
            if (IsSameFile(written, *input)) {
                std::fprintf(stderr, "vdub: the output %s would overwrite the input file %s\n", written.c_str(),
                             input->c_str());
                return true;
            }
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
    if (argc != 3 || std::strcmp(argv[1], "/s") != 0) {
        std::fprintf(stderr, "usage: vdub /s <script>\n");
        return vd::kUsageError;
    }
    const char* scriptPath = argv[2];
    std::string text;
    if (!ReadScript(scriptPath, text))
        return vd::kScriptError;
    const vd::ScriptResult script = vd::ParseJoinScript(text);
    if (!script.ok) {
        if (script.line > 0)
            std::fprintf(stderr, "vdub: %s:%d: %s\n", scriptPath, script.line, script.error.c_str());
        else
            std::fprintf(stderr, "vdub: %s: %s\n", scriptPath, script.error.c_str());
        return vd::kScriptError;
    }
    for (const std::string* input : {&script.job.video, &script.job.audio}) {
        if (!IsRegularFile(*input)) {
            std::fprintf(stderr, "vdub: no such file: %s\n", input->c_str());
            return vd::kMissingInput;
        }
    }
    if (OverwritesAnInput(script.job))
        return vd::kScriptError;
    InstallStopHandlers();
    return vd::RunFfmpegJoin(script.job, stopRequested);
}
