#pragma once

#include <climits>

// A time in milliseconds as the trace log and the frame buffer keep it:
// truncated toward zero, held within int.
inline int TruncatedMs(double ms)
{
    if (!(ms > INT_MIN))
        return ms != ms ? 0 : INT_MIN; // NaN counts as 0
    if (ms >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(ms);
}
