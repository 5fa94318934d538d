#include "platform/ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Runs the program and returns what it writes to its standard output.
std::string OutputOf(const std::string& program, const std::vector<std::string>& arguments)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return "";
    platform::ChildProcess child;
    platform::ChildProcess::Options options;
    options.searchPath = true;
    options.outputFd = ends[1];
    const bool started = child.Start(program, arguments, options);
    close(ends[1]);
    std::string output;
    char chunk[4096];
    ssize_t got;
    while (started && (got = read(ends[0], chunk, sizeof chunk)) > 0)
        output.append(chunk, static_cast<size_t>(got));
    close(ends[0]);
    if (started)
        child.Wait();
    return output;
}

} // namespace

TEST(ChildProcessTest, TheChildInheritsNoDescriptorAboveStandardError)
{
    // Left inheritable on purpose, as a library might leave a device open.
    char name[] = "/tmp/mirvelanto-inherited-XXXXXX";
    const int leaked = mkstemp(name);
    ASSERT_GE(leaked, 0);
    ASSERT_EQ(fcntl(leaked, F_SETFD, 0), 0);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);

    // "ls" lists its own descriptors: besides 0 to 2 only the one it reads
    // the listing from.
    std::istringstream lines(OutputOf("ls", {"-l", "/proc/self/fd"}));
    close(leaked);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    unlink(name);

    int listed = 0;
    std::string line;
    while (std::getline(lines, line)) {
        const size_t arrow = line.find(" -> ");
        if (arrow == std::string::npos)
            continue;
        ++listed;
        const size_t number = line.rfind(' ', arrow - 1) + 1;
        const int fd = std::stoi(line.substr(number, arrow - number));
        const std::string target = line.substr(arrow + 4);
        if (fd > 2) {
            EXPECT_EQ(target.rfind("/proc/", 0), 0u) << line;
        }
    }
    EXPECT_GE(listed, 3);
}
