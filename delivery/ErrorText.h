#pragma once

#include <cstdio>
#include <string>

// An error text of the recorder wrappers: a printf-style format filled into
// a buffer of 200 characters, as the callers expect them.
template <typename... Values>
std::string ErrorText(const char* format, Values... values)
{
    char text[200];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}
