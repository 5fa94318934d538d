/*
 * Tests the top-level recorder, which picks a drive from the drive list by index and writes a data
 * source to it. It returns a recorder_results code and passes the libburn value behind it out
 * through an optional pointer. Each write that reaches a drive adds lines to the trace log. Line
 * builds the expected text, and the fixture strips the time stamps before comparing.
 */
#include "RecorderFixture.h"

#include "delivery/DiskRecorder.h"
#include "delivery/RecorderResults.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

using DiskRecorderTest = RecorderFixture;
using namespace recorder_results;

std::string Line(const std::string& message, int value)
{
    // Builds one log line as it reads after the fixture strips its time stamp and clock. It holds
    // the DiskRecorder tag, two zero fields, the message, its value and two empty fields.
    return "DiskRecorder;0;0;" + message + ";" + std::to_string(value) + ";;";
}

// Selects the last extra address, behind the drives the bus scan found.
bool SelectLastExtra(DiskRecorder& recorder)
{
    recorder.GetRecorderCount(); // reads the list anew
    DriveList drives;
    drives.Refresh();
    // The extra addresses sit at the end of the list, so the last index is the last extra.
    return recorder.SelectRecorder(drives.Count() - 1);
}

} // namespace

TEST_F(DiskRecorderTest, WriteBeforeSelectRecorderIsRefusedWithoutLogLine)
{
    DriveList::SetExtraAddresses({DiscAddress()});
    MakeData("video.avi", 4096);
    FileSource source(Path("video.avi"));
    DiskRecorder recorder;
    ASSERT_FALSE(recorder.IsNull());
    EXPECT_EQ(recorder.GetRecorder(), nullptr);
    // The sentinel shows that the platform result is left untouched when the write is refused.
    int platformResult = 12345;
    EXPECT_EQ(recorder.Write(source.get(), &platformResult), kNoRecorder);
    EXPECT_EQ(platformResult, 12345);

    ASSERT_TRUE(SelectLastExtra(recorder));
    EXPECT_EQ(recorder.Write(nullptr, &platformResult), kOtherFailure) << "no data";
    EXPECT_EQ(platformResult, 12345);
    // Neither refusal writes a log line.
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(DiskRecorderTest, NamesAndSelectionFollowTheDriveList)
{
    DriveList::SetExtraAddresses({DiscAddress(), MissingFolderAddress()});
    DiskRecorder recorder;
    const int count = recorder.GetRecorderCount();
    ASSERT_GE(count, 2);
    const int disc = count - 2;
    const int missing = count - 1;

    // A drive's name is its vendor followed directly by its product, with no separator.
    EXPECT_EQ(recorder.GetRecorderName(disc), "YOYODYNEWARP DRIVE");
    EXPECT_EQ(recorder.GetRecorderName(missing), "") << "cannot be grabbed";
    EXPECT_EQ(recorder.GetRecorderName(count), "") << "past the last drive";
    EXPECT_EQ(recorder.GetRecorderName(-1), "");

    ASSERT_TRUE(recorder.SelectRecorder(disc));
    ASSERT_NE(recorder.GetRecorder(), nullptr);
    EXPECT_EQ(recorder.GetRecorder()->GetUniqueId(), DiscAddress());
    EXPECT_EQ(recorder.GetRecorderName(disc), "YOYODYNEWARP DRIVE") << "the selected drive names itself";

    EXPECT_FALSE(recorder.SelectRecorder(missing));
    EXPECT_EQ(recorder.GetRecorder(), nullptr) << "a failed selection leaves none";
    EXPECT_FALSE(recorder.SelectRecorder(count));
    MakeData("video.avi", 4096);
    FileSource source(Path("video.avi"));
    // With no recorder selected, Write returns kNoRecorder and accepts a null result pointer.
    EXPECT_EQ(recorder.Write(source.get(), nullptr), kNoRecorder);
}

TEST_F(DiskRecorderTest, CountIsZeroWithoutWritableDrive)
{
    DriveList::SetExtraAddresses({});
    DiskRecorder probe;
    if (probe.GetRecorderCount() != 0)
        GTEST_SKIP() << "this machine has drives of its own";
    DriveList::SetExtraAddresses({"stdio:", MissingFolderAddress()});
    DiskRecorder recorder;
    // The count holds only drives that can write, so a drive without a disc and one that cannot be
    // grabbed give 0.
    EXPECT_EQ(recorder.GetRecorderCount(), 0);
    EXPECT_TRUE(recorder.SelectRecorder(0)) << "the drive is there, it only cannot write";
}

TEST_F(DiskRecorderTest, DriveWithoutDiscGivesNoDisc)
{
    DriveList::SetExtraAddresses({"stdio:"});
    MakeData("video.avi", 4096);
    FileSource source(Path("video.avi"));
    DiskRecorder recorder;
    ASSERT_TRUE(SelectLastExtra(recorder));
    int platformResult = 12345;
    EXPECT_EQ(recorder.Write(source.get(), &platformResult), kNoDisc);
    // The libburn disc status is passed out as the platform result and logged as the only line.
    EXPECT_EQ(platformResult, burn::BURN_DISC_EMPTY);
    EXPECT_EQ(LogLines(), std::vector<std::string>{Line("GetDiscInformation", burn::BURN_DISC_EMPTY)});
}

TEST_F(DiskRecorderTest, WriteFillsTheDiscThenAClosedDiscIsRefused)
{
    const std::string data = MakeData("video.avi", 10000);
    DriveList::SetExtraAddresses({DiscAddress()});
    DiskRecorder recorder;
    ASSERT_TRUE(SelectLastExtra(recorder));
    FileSource source(Path("video.avi"));
    int platformResult = 12345;
    ASSERT_EQ(recorder.Write(source.get(), &platformResult), kWritten);
    EXPECT_EQ(platformResult, 0);
    // A successful write logs these four steps in this order, each with the value 0.
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              Line("GetDiscInformation", burn::BURN_DISC_BLANK),
                              Line("Create writer", 0),
                              Line("Put recorder", 0),
                              Line("Write", 0),
                          }));
    const std::string disc = ReadFile(Path("disc.iso"));
    ASSERT_EQ(disc.size(), 10240u);
    EXPECT_EQ(disc.substr(0, data.size()), data);
    EXPECT_FALSE(recorder.GetRecorder()->GetInterface()->IsGrabbed()) << "given back (ejected)";

    // libburn takes a regular file for rewritable media, blank at every
    // grab, so a file cannot hold a closed disc. A read-only file is what
    // libburn reports as a written, closed disc (BURN_DISC_FULL).
    int readOnly = open(Path("disc.iso").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(readOnly, 0);
    // Read-only drives are allowed only around selecting and writing the descriptor drive.
    burn::burn_allow_drive_role_4(1);
    DriveList::SetExtraAddresses({"stdio:/dev/fd/" + std::to_string(readOnly)});
    ASSERT_TRUE(SelectLastExtra(recorder));
    FileSource again(Path("video.avi"));
    const int second = recorder.Write(again.get(), &platformResult);
    burn::burn_allow_drive_role_4(0);
    // Selecting -1 leaves no recorder selected before the descriptor is closed.
    recorder.SelectRecorder(-1);
    close(readOnly);

    // The full disc is refused as not blank. Its state comes back as the platform result and as
    // the last log line, and the file keeps the first write's bytes.
    EXPECT_EQ(second, kNotBlank);
    EXPECT_EQ(platformResult, burn::BURN_DISC_FULL);
    EXPECT_EQ(LogLines().back(), Line("GetDiscInformation", burn::BURN_DISC_FULL));
    EXPECT_EQ(ReadFile(Path("disc.iso")), disc);
}
