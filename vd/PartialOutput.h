#pragma once

#include <string>

namespace vd {

// The name the tool writes under until the output is complete; it is
// renamed into place only then. It sits in the output's own folder so the
// rename is atomic. A caller that has to stop the tool removes this file.
inline std::string PartialOutputPath(const std::string& output)
{
    return output + ".part";
}

} // namespace vd
