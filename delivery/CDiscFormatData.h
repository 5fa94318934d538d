#pragma once

#include "delivery/BurnLibrary.h"
#include "delivery/DataDiscWrite.h"

#include <memory>
#include <string>
#include <vector>

class DiscRecorderHelper;

namespace burn {
struct burn_source;
} // namespace burn

// Writes data as a data disc on the drive of one DiscRecorderHelper. The
// helper must outlive this object. The supported media are libburn's profile
// numbers of the drive (MMC profiles, e.g. 0x09 CD-R); pseudo-drives list none.
class CDiscFormatData {
public:
    CDiscFormatData();
    ~CDiscFormatData();
    CDiscFormatData(const CDiscFormatData&) = delete;
    CDiscFormatData& operator=(const CDiscFormatData&) = delete;

    bool Initialize(DiscRecorderHelper* recorder, const std::string& clientName);
    unsigned GetMediaTypeCount();
    // 0 when the index is not below the count.
    int GetMediaType(unsigned index);
    // Writes the data (a libburn data source; read once, the caller keeps its
    // reference) and blocks until the disc is written. The drive is grabbed
    // for the write unless the helper holds exclusive access already. False
    // when the write failed; the reason is then in the error message and the
    // last result.
    bool Write(burn::burn_source* data);

    // libburn's error number of the last failure the object tested.
    int GetLastResult() const { return lastResult; }
    const std::string& GetErrorMessage() const { return errorMessage; }

private:
    bool Fail(const char* format, int result);

    std::unique_ptr<BurnLibrary> library;
    std::unique_ptr<DataDiscWrite> discFormatData;
    std::vector<int> mediaTypes;
    int lastResult = 0;
    std::string errorMessage;
    bool closeMedia = true;
    burn::burn_source* dataStream = nullptr;
    DiscRecorderHelper* recorder = nullptr;
};
