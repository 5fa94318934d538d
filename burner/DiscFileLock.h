#pragma once

#include <string>

namespace burner {

// Holds a file that stands in for a disc ("stdio:<file>") for one burner
// alone. libburn checks such a disc and writes it without holding it: two
// burners started at one moment both find it blank and write over each
// other. A real drive needs none of this, libburn opens it exclusively.
// The hold is an advisory lock, which only other burners honour, and which
// the system drops when its burner ends, however it ends.
class DiscFileLock {
public:
    DiscFileLock() = default;
    ~DiscFileLock();
    DiscFileLock(const DiscFileLock&) = delete;
    DiscFileLock& operator=(const DiscFileLock&) = delete;

    // Takes the file of a "stdio:" drive before libburn looks at it. False
    // when another burner holds it. True when it is held now, and also when
    // there is nothing to hold: another kind of drive, or a file that is not
    // a regular one or cannot be made (libburn judges those).
    bool Take(const std::string& driveAddress);

private:
    int fd = -1;
};

} // namespace burner
