#pragma once

#include "delivery/BurnLibrary.h"

#include <vector>

// Result codes of DiskRecorder::Write and how libburn's drive and disc states
// and error numbers map onto them (the table in RecorderResults.cpp).
namespace recorder_results {

constexpr int kWritten = 0;
constexpr int kNoRecorder = -1;
constexpr int kOtherFailure = -2;
constexpr int kNoDisc = -3;
constexpr int kFormatting = -4;
constexpr int kBusy = -5;
constexpr int kWriteProtected = -6;
constexpr int kSpeedMismatch = -7;
constexpr int kLocked = -8;
constexpr int kTimeout = -9;
constexpr int kInvalidResponse = -10;
constexpr int kBecomingReady = -11;
constexpr int kLossOfStreaming = -12;
constexpr int kIncompatibleDisc = -13;
constexpr int kOutOfMemory = -14;
constexpr int kNotBlank = -15;

// Not a result: the disc check lets the write go on.
constexpr int kGoOn = 1;

enum class Stage { DiscCheck, Write };

// During the disc check: the code for the disc state libburn reports
// (burn_disc_get_status), or kGoOn.
int ForDiscState(int discState);

struct Mapped {
    int code;
    // libburn's error number that gave the code, as the platform result.
    int platformResult;
};

// The code for a failed step, from libburn's messages about it: the oldest
// message the table knows decides; without one the code is kOtherFailure
// and the platform result the most severe message's error number.
Mapped ForFailure(const std::vector<BurnMessage>& messages, Stage stage);

} // namespace recorder_results
