#include "delivery/RecorderResults.h"

#include <libburn/libburn.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace recorder_results {
namespace {

enum class Said {
    DiscState,   // burn_disc_get_status after the drive was grabbed
    ErrorNumber, // the error number of a libburn message
    ScsiSense,   // key, ASC, ASCQ of a SCSI error that a libburn message quotes
};

constexpr int Sense(int key, int asc, int ascq)
{
    return key << 16 | asc << 8 | ascq;
}
constexpr int kAnyKey = 0x00ffff;
constexpr int kAnyAscq = 0xffff00;
constexpr int kExact = 0xffffff;

struct Row {
    Said said;
    int value;
    int mask; // the bits of a sense that must match
    int atDiscCheck;
    int afterWrite;
};

// libburn's states and errors and the result codes they give. A disc state is
// read only by the disc check (its write column is never used); what libburn
// cannot tell (the disc's speed, a garbled answer of the drive) is nowhere
// here and, like everything not listed, gives kOtherFailure.
const Row kTable[] = {
    // clang-format off
    // said                 value                                mask      disc check          after the write
    {Said::DiscState,   burn::BURN_DISC_BLANK,                   kExact,   kGoOn,              kOtherFailure},
    {Said::DiscState,   burn::BURN_DISC_UNREADY,                 kExact,   kGoOn,              kOtherFailure},
    {Said::DiscState,   burn::BURN_DISC_EMPTY,                   kExact,   kNoDisc,            kOtherFailure},
    {Said::DiscState,   burn::BURN_DISC_APPENDABLE,              kExact,   kNotBlank,          kOtherFailure},
    {Said::DiscState,   burn::BURN_DISC_FULL,                    kExact,   kNotBlank,          kOtherFailure},
    {Said::DiscState,   burn::BURN_DISC_UNSUITABLE,              kExact,   kNotBlank,          kOtherFailure},
    {Said::DiscState,   burn::BURN_DISC_UNGRABBED,               kExact,   kOtherFailure,      kOtherFailure},
    // "Cannot open busy device"
    {Said::ErrorNumber, 0x00020001,                              kExact,   kBusy,              kBusy},
    // "Device busy. Failed to fcntl-lock"
    {Said::ErrorNumber, 0x00020008,                              kExact,   kLocked,            kLocked},
    // "Drive is a virtual placeholder (null-drive)"
    {Said::ErrorNumber, 0x00020146,                              kExact,   kNoDisc,            kNoDisc},
    // "Pseudo-drive is a read-only file. Cannot write."
    {Said::ErrorNumber, 0x00020181,                              kExact,   kWriteProtected,    kWriteProtected},
    // "No suitable media detected"
    {Said::ErrorNumber, 0x0002013a,                              kExact,   kOtherFailure,      kNotBlank},
    // "Timeout (%d s) with asynchronous SCSI command", "Timeout exceed"
    {Said::ErrorNumber, 0x0002014f,                              kExact,   kOtherFailure,      kTimeout},
    {Said::ErrorNumber, 0x0002018a,                              kExact,   kOtherFailure,      kTimeout},
    // "Out of virtual memory"
    {Said::ErrorNumber, 0x00000003,                              kExact,   kOtherFailure,      kOutOfMemory},
    // medium not present
    {Said::ScsiSense,   Sense(0x2, 0x3a, 0x00),                  kAnyAscq, kNoDisc,            kNoDisc},
    // logical unit is in the process of becoming ready
    {Said::ScsiSense,   Sense(0x2, 0x04, 0x01),                  kExact,   kGoOn,              kBecomingReady},
    // format in progress
    {Said::ScsiSense,   Sense(0x2, 0x04, 0x04),                  kExact,   kFormatting,        kFormatting},
    // operation in progress, long write in progress
    {Said::ScsiSense,   Sense(0x2, 0x04, 0x07),                  kExact,   kBusy,              kBusy},
    {Said::ScsiSense,   Sense(0x2, 0x04, 0x08),                  kExact,   kBusy,              kBusy},
    // write protected
    {Said::ScsiSense,   Sense(0x7, 0x27, 0x00),                  kAnyAscq, kWriteProtected,    kWriteProtected},
    // incompatible medium installed
    {Said::ScsiSense,   Sense(0x5, 0x30, 0x00),                  kAnyAscq, kOtherFailure,      kIncompatibleDisc},
    // write error: loss of streaming
    {Said::ScsiSense,   Sense(0x0, 0x0c, 0x09),                  kAnyKey,  kOtherFailure,      kLossOfStreaming},
    // clang-format on
};

int Column(const Row& row, Stage stage)
{
    return stage == Stage::DiscCheck ? row.atDiscCheck : row.afterWrite;
}

// The SCSI sense a libburn message quotes as "[K AS AQ]", or -1.
int QuotedSense(const std::string& text)
{
    for (size_t at = text.find('['); at != std::string::npos; at = text.find('[', at + 1)) {
        unsigned key = 0;
        unsigned asc = 0;
        unsigned ascq = 0;
        char close = '\0';
        if (std::sscanf(text.c_str() + at, "[%x %x %x%c", &key, &asc, &ascq, &close) == 4 && close == ']'
            && key <= 0xf && asc <= 0xff && ascq <= 0xff)
            return Sense(static_cast<int>(key), static_cast<int>(asc), static_cast<int>(ascq));
    }
    return -1;
}

const Row* Find(const BurnMessage& message)
{
    int sense = QuotedSense(message.text);
    for (const Row& row : kTable) {
        if (row.said == Said::ErrorNumber && row.value == message.errorNumber)
            return &row;
        if (row.said == Said::ScsiSense && sense >= 0 && (sense & row.mask) == (row.value & row.mask))
            return &row;
    }
    return nullptr;
}

} // namespace

int ForDiscState(int discState)
{
    for (const Row& row : kTable) {
        if (row.said == Said::DiscState && row.value == discState)
            return row.atDiscCheck;
    }
    return kOtherFailure;
}

Mapped ForFailure(const std::vector<BurnMessage>& messages, Stage stage)
{
    for (const BurnMessage& message : messages) {
        if (const Row* row = Find(message))
            return {Column(*row, stage), message.errorNumber};
    }
    return {kOtherFailure, burn_messages::MostSevere(messages)};
}

} // namespace recorder_results
