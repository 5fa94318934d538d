#pragma once

#include <string>
#include <vector>

// The disc writers the recorder classes offer: the drives libburn's bus scan
// finds, followed by the extra addresses given to SetExtraAddresses (libburn's
// "stdio:" pseudo-drives, which the scan never lists). A drive's unique
// identifier is its libburn address.
class DriveList {
public:
    struct Drive {
        std::string address;
        bool writable = false;
    };

    // Addresses appended to every list from now on, in this order. Meant for
    // tests and for trying the recorder on a file ("stdio:/path/disc.iso").
    static void SetExtraAddresses(const std::vector<std::string>& addresses);

    // Scans anew. libburn refuses to scan while this process holds any of its
    // drives; the drives of the last scan then stand. Returns 0, or libburn's
    // error number when the scan failed.
    int Refresh();

    bool IsRefreshed() const { return refreshed; }
    // At least one drive can write.
    bool HasWritableDrive() const;
    int Count() const { return static_cast<int>(drives.size()); }
    // Empty when the index is not below Count.
    std::string Address(int index) const;

private:
    std::vector<Drive> drives;
    bool refreshed = false;
};
