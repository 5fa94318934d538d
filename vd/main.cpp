// The kiosk's command-line video tool: "vdub /s <script>" joins a recording
// with a sound track as the script says. See vd/JoinScript.h for the script
// and vd/ExitCodes.h for what the exit code means.
#include "vd/ExitCodes.h"
#include "vd/FfmpegJoin.h"
#include "vd/JoinScript.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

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

bool IsRegularFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool ReadFile(const char* path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad())
        return false;
    text = content.str();
    return true;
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
    if (!ReadFile(scriptPath, text)) {
        std::fprintf(stderr, "vdub: cannot read the script %s\n", scriptPath);
        return vd::kScriptError;
    }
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
    InstallStopHandlers();
    return vd::RunFfmpegJoin(script.job, stopRequested);
}
