#include "delivery/DataDiscWrite.h"

#include <libburn/libburn.h>

#include <chrono>
#include <thread>

namespace {

// How often the blocking write looks whether libburn's write thread is done.
constexpr std::chrono::milliseconds kPollInterval(50);

void WaitUntilIdle(burn::burn_drive* drive)
{
    while (burn::burn_drive_get_status(drive, nullptr) != burn::BURN_DRIVE_IDLE)
        std::this_thread::sleep_for(kPollInterval);
}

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

bool DataDiscWrite::Failed()
{
    messages = burn_messages::Take();
    return false;
}

bool DataDiscWrite::CreateDisc()
{
    FreeDisc();
    burn_messages::Clear();
    disc = burn::burn_disc_create();
    session = burn::burn_session_create();
    if (!disc || !session || !burn::burn_disc_add_session(disc, session, BURN_POS_END))
        return Failed();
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
        return Failed();
    messages.clear();
    return true;
}

void DataDiscWrite::SetCloseDisc(bool close)
{
    if (options)
        burn::burn_write_opts_set_multi(options, close ? 0 : 1);
}

bool DataDiscWrite::Write(burn::burn_source* data)
{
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
        return Failed();
    }
    burn::burn_track_define_data(track, 0, 0, 1, BURN_MODE1);
    bool ok = burn::burn_track_set_source(track, data) == burn::BURN_SOURCE_OK
              && burn::burn_session_add_track(session, track, BURN_POS_END);
    if (ok) {
        char reasons[BURN_REASONS_LEN];
        ok = burn::burn_write_opts_auto_write_type(options, disc, reasons, 0) != burn::BURN_WRITE_NONE;
        if (ok) {
            burn::burn_disc_write(options, disc);
            WaitUntilIdle(drive);
            ok = burn::burn_drive_wrote_well(drive) == 1;
        }
    }
    burn::burn_track_free(track);
    FreeDisc();
    if (!ok)
        return Failed();
    messages.clear();
    return true;
}
