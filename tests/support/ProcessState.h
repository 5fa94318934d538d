#pragma once

#include <fstream>
#include <string>

// A process that no longer runs; one waiting to be reaped counts, since
// the init process of a container may never reap orphans.
inline bool ProcessGone(const std::string& pid)
{
    const size_t digits = pid.find_first_not_of(" \t\r\n");
    if (digits == std::string::npos)
        return true;
    std::ifstream stat("/proc/" + pid.substr(digits, pid.find_last_not_of(" \t\r\n") + 1 - digits) + "/stat");
    std::string text;
    if (!std::getline(stat, text))
        return true;
    const size_t state = text.rfind(')') + 2;
    return state < text.size() && (text[state] == 'Z' || text[state] == 'X');
}
