#include "delivery/DataDiscWrite.h"

#include <libburn/libburn.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// How often the blocking write looks whether libburn's write thread is done.
constexpr std::chrono::milliseconds kPollInterval(50);
// How long a write thread may take after its drive went idle: libburn's
// failed writes wait half a second there. A write that libburn refused has
// no thread, and no note that one ended, so it is waited for only briefly.
constexpr std::chrono::seconds kThreadEndLimit(60);
constexpr std::chrono::seconds kRefusedWriteLimit(2);

} // namespace

DataDiscWrite::~DataDiscWrite()
{
    FreeDisc();
    if (options)
        burn::burn_write_opts_free(options);
}

void DataDiscWrite::FreeDisc()
{
    if (session)
        burn::burn_session_free(session);
    if (disc)
        burn::burn_disc_free(disc);
    session = nullptr;
    disc = nullptr;
}

bool DataDiscWrite::Failed(Failure why)
{
    failure = why;
    messages = std::move(heard);
    heard.clear();
    for (BurnMessage& message : burn_messages::Take())
        messages.push_back(std::move(message));
    return false;
}

bool DataDiscWrite::CreateDisc()
{
    FreeDisc();
    burn_messages::Clear();
    disc = burn::burn_disc_create();
    session = burn::burn_session_create();
    if (!disc || !session || !burn::burn_disc_add_session(disc, session, BURN_POS_END))
        return Failed(Failure::kSetUp);
    messages.clear();
    return true;
}

bool DataDiscWrite::SetDrive(burn::burn_drive* target)
{
    burn_messages::Clear();
    if (options)
        burn::burn_write_opts_free(options);
    drive = target;
    options = drive ? burn::burn_write_opts_new(drive) : nullptr;
    if (!options)
        return Failed(Failure::kSetUp);
    messages.clear();
    return true;
}

void DataDiscWrite::SetCloseDisc(bool close)
{
    if (options)
        burn::burn_write_opts_set_multi(options, close ? 0 : 1);
}

void DataDiscWrite::SetPowerCalibration(bool perform)
{
    if (options)
        burn::burn_write_opts_set_perform_opc(options, perform ? 1 : 0);
}

void DataDiscWrite::SetUnderrunProof(bool on)
{
    if (options)
        burn::burn_write_opts_set_underrun_proof(options, on ? 1 : 0);
}

bool DataDiscWrite::HasRoom()
{
    if (requiredBytes <= 0)
        return true;
    const off_t sectors = (requiredBytes + kSectorBytes - 1) / kSectorBytes;
    return burn::burn_disc_available_space(drive, options) >= sectors * kSectorBytes;
}

void DataDiscWrite::WaitUntilWritten(bool threadStarted)
{
    while (burn::burn_drive_get_status(drive, nullptr) == burn::BURN_DRIVE_SPAWNING)
        std::this_thread::sleep_for(kPollInterval);
    int shown = 0;
    burn::burn_progress state;
    while (burn::burn_drive_get_status(drive, &state) != burn::BURN_DRIVE_IDLE) {
        if (progress && state.sectors > 0) {
            const int percent = static_cast<int>(std::min<long long>(99, 100LL * state.sector / state.sectors));
            if (percent > shown) {
                progress(percent);
                shown = percent;
            }
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    // A pseudo-drive is idle again before its write thread is through: that
    // thread still reports and frees what it used, and would crash in a
    // drive given back or a library shut down meanwhile.
    burn_messages::AwaitNote(burn_messages::kWriteThreadEnded, threadStarted ? kThreadEndLimit : kRefusedWriteLimit,
                             heard);
}

bool DataDiscWrite::Write(burn::burn_source* data)
{
    failure = Failure::kSetUp;
    reasons.clear();
    heard.clear();
    if (!options || !data)
        return false;
    // A session holds the track of one write: every write gets a disc of its
    // own. (libburn cannot take the only track out of a session again: the
    // session's track list would be freed twice.)
    if (!session && !CreateDisc())
        return false;
    burn_messages::Clear();
    burn::burn_track* track = burn::burn_track_create();
    if (!track) {
        FreeDisc();
        return Failed(Failure::kSetUp);
    }
    burn::burn_track_define_data(track, 0, 0, 1, BURN_MODE1);
    Failure why = Failure::kNone;
    if (burn::burn_track_set_source(track, data) != burn::BURN_SOURCE_OK
        || !burn::burn_session_add_track(session, track, BURN_POS_END)) {
        why = Failure::kSetUp;
    } else {
        char said[BURN_REASONS_LEN] = "";
        if (burn::burn_write_opts_auto_write_type(options, disc, said, 0) == burn::BURN_WRITE_NONE) {
            why = Failure::kNoWriteType;
            reasons = said;
        } else if (!HasRoom()) {
            why = Failure::kNoRoom;
        } else {
            if (progress)
                progress(0);
            burn::burn_disc_write(options, disc);
            // libburn marks the drive busy before it starts the write thread
            // and leaves it idle when it refuses the write.
            WaitUntilWritten(burn::burn_drive_get_status(drive, nullptr) != burn::BURN_DRIVE_IDLE);
            if (burn::burn_drive_wrote_well(drive) != 1)
                why = Failure::kWrite;
        }
    }
    burn::burn_track_free(track);
    FreeDisc();
    if (why != Failure::kNone)
        return Failed(why);
    messages.clear();
    heard.clear();
    failure = Failure::kNone;
    if (progress)
        progress(100);
    return true;
}
