#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <system_error>
#include <vector>

// A field of /proc/<pid>/stat, counted from 1 as proc(5) does (field 3, the
// state, is the first after the program's name); empty when there is none.
inline std::string StatField(pid_t pid, int field)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const size_t name = text.rfind(')');
    if (name == std::string::npos)
        return std::string();
    std::istringstream rest(text.substr(name + 1));
    std::string value;
    for (int i = 3; i <= field && rest >> value; ++i) {
        if (i == field)
            return value;
    }
    return std::string();
}

// A process that no longer runs; one waiting to be reaped counts, since
// the init process of a container may never reap orphans.
inline bool ProcessGone(pid_t pid)
{
    const std::string state = StatField(pid, 3);
    return state.empty() || state == "Z" || state == "X";
}

// The same for an id as text (read from a file, say); no id: gone.
inline bool ProcessGone(const std::string& pid)
{
    const char* digits = pid.c_str() + std::min(pid.size(), pid.find_first_not_of(" \t\r\n"));
    char* end = nullptr;
    const long id = std::strtol(digits, &end, 10);
    return end == digits || id <= 0 || ProcessGone(pid_t(id));
}

// Processes that still run (zombies do not count) whose stat field holds
// the id given: field 4 for a parent's children, 6 for a session's members.
inline std::vector<pid_t> LiveProcessesWith(int field, pid_t id)
{
    std::vector<pid_t> live;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = pid_t(std::stol(name));
        if (StatField(pid, field) == std::to_string(id) && !ProcessGone(pid))
            live.push_back(pid);
    }
    return live;
}

// The live processes started by the one given, its children's children
// too, as long as their parent still runs.
inline std::vector<pid_t> LiveDescendants(pid_t ancestor)
{
    std::vector<pid_t> found = LiveProcessesWith(4, ancestor);
    for (size_t next = 0; next < found.size(); ++next) {
        for (pid_t child : LiveProcessesWith(4, found[next]))
            found.push_back(child);
    }
    return found;
}
