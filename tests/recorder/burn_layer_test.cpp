/*
 * Tests the libburn wrapper layer against pseudo-drives made of files. Each test builds a library,
 * then an acquired and grabbed drive, then a DataDiscWrite bound to that drive. The cases cover
 * progress reporting and refusal when the disc lacks room or is closed. They also cover how a
 * file's contents decide the reported disc state, addresses that must not be taken for drives, and
 * the one-line-per-message description of libburn messages.
 */
#include "RecorderFixture.h"

#include "delivery/BurnDrive.h"
#include "delivery/BurnLibrary.h"
#include "delivery/DataDiscWrite.h"
#include "delivery/DiscRecorderHelper.h"
#include "support/FifoInPlace.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <regex>

namespace {

using BurnLayerTest = RecorderFixture;

// More than libburn ever reports free on a disc: it curbs a file's room to
// 0x7ffffff0 sectors.
constexpr off_t kMoreThanAnyDisc = 0x7ffffff0LL * 2048 + 1;

} // namespace

TEST_F(BurnLayerTest, WriteReportsProgressAndRefusesADiscWithoutRoomBeforeWriting)
{
    // 10000 bytes fill four 2048-byte sectors and 1808 bytes of a fifth. A written disc therefore
    // holds the data followed by 240 zero bytes, up to 10240 bytes.
    const std::string data = MakeData("video.avi", 10000);
    const struct {
        off_t required;
        bool written;
    } cases[] = {
        {0, true},
        {10000, true},
        {kMoreThanAnyDisc, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.required);
        // Each case writes to its own file, so a refused write can be shown to leave that disc
        // empty.
        const std::string disc = Path("disc" + std::to_string(c.required) + ".iso");
        // Library, drive, write and source are declared in this order, so they are destroyed in
        // reverse and the library goes last.
        BurnLibrary library;
        ASSERT_TRUE(library.IsReady());
        BurnDrive drive;
        ASSERT_EQ(drive.Acquire("stdio:" + disc), 0);
        ASSERT_EQ(drive.Grab(false), 0);
        DataDiscWrite write;
        ASSERT_TRUE(write.SetDrive(drive.Drive()));
        // A required space of 0, or of exactly the data's size, is accepted. More than any disc
        // reports must fail before any byte is written or any progress is reported.
        write.SetRequiredSpace(c.required);
        std::vector<int> progress;
        write.SetProgress([&progress](int percent) { progress.push_back(percent); });
        FileSource source(Path("video.avi"));

        EXPECT_EQ(write.Write(source.get()), c.written) << burn_messages::Describe(write.Messages());
        if (c.written) {
            EXPECT_EQ(write.LastFailure(), DataDiscWrite::Failure::kNone);
            EXPECT_EQ(ReadFile(disc), data + std::string(240, '\0'));
            ASSERT_FALSE(progress.empty());
            EXPECT_EQ(progress.front(), 0);
            EXPECT_EQ(progress.back(), 100);
            // Progress starts at 0, ends at 100 and never goes backwards.
            EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        } else {
            EXPECT_EQ(write.LastFailure(), DataDiscWrite::Failure::kNoRoom);
            EXPECT_EQ(ReadFile(disc), "") << "nothing written";
            EXPECT_TRUE(progress.empty());
        }
    }
}

TEST_F(BurnLayerTest, AClosedDiscHasNoWayOfWritingAndLibburnSaysWhy)
{
    MakeData("video.avi", 4096);
    const std::string closed = MakeData("closed.iso", 10240);
    // A read-only file is what libburn takes for a written, closed disc.
    int readOnly = open(Path("closed.iso").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(readOnly, 0);
    {
        // Read-only drives are allowed only inside this block. The destructor turns them off again
        // even when an assertion returns early.
        struct ReadOnlyDrives {
            ReadOnlyDrives() { burn::burn_allow_drive_role_4(1); }
            ~ReadOnlyDrives() { burn::burn_allow_drive_role_4(0); }
        } allowed;
        BurnLibrary library;
        BurnDrive drive;
        // The drive reaches the already-open read-only descriptor through /dev/fd, so libburn sees
        // a file it cannot write.
        ASSERT_EQ(drive.Acquire("stdio:/dev/fd/" + std::to_string(readOnly)), 0);
        ASSERT_EQ(drive.Grab(false), 0);
        EXPECT_EQ(drive.DiscState(), burn::BURN_DISC_FULL);
        DataDiscWrite write;
        ASSERT_TRUE(write.SetDrive(drive.Drive()));
        FileSource source(Path("video.avi"));
        EXPECT_FALSE(write.Write(source.get()));
        // A full disc offers no write type, and both the failure kind and libburn's reasons are
        // kept.
        EXPECT_EQ(write.LastFailure(), DataDiscWrite::Failure::kNoWriteType);
        EXPECT_FALSE(write.Reasons().empty());
    }
    close(readOnly);
    // The closed disc's bytes are unchanged after the refused write.
    EXPECT_EQ(ReadFile(Path("closed.iso")), closed);
}

TEST_F(BurnLayerTest, AFileThatHoldsDataIsAWrittenDiscAndKeepsItsData)
{
    // libburn itself takes every regular file for a blank disc.
    const std::string held = MakeData("held.iso", 100);
    // A zero-byte file and a missing file both read as blank. Only a file that already holds data
    // reads as full.
    MakeData("empty.iso", 0);
    const struct {
        const char* name;
        int state;
    } cases[] = {
        {"held.iso", burn::BURN_DISC_FULL},
        {"empty.iso", burn::BURN_DISC_BLANK},
        {"new.iso", burn::BURN_DISC_BLANK},
    };
    BurnLibrary library;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BurnDrive drive;
        ASSERT_EQ(drive.Acquire(DiscAddress(c.name)), 0);
        ASSERT_EQ(drive.Grab(false), 0);
        EXPECT_EQ(drive.DiscState(), c.state);
    }
    // Grabbing a file that holds data must not truncate it.
    EXPECT_EQ(ReadFile(Path("held.iso")), held);
}

TEST_F(BurnLayerTest, AddressesThatNameNoDrive)
{
    // A FIFO, a socket and a link to a character device are made in the temporary folder. They
    // join /dev/null and an address as long as libburn's address buffer.
    ASSERT_TRUE(MakeFifo(Path("disc.fifo")));
    SocketInPlace socket(Path("disc.socket"));
    ASSERT_TRUE(socket.IsValid());
    ASSERT_EQ(symlink("/dev/zero", Path("zero.link").c_str()), 0);
    const struct {
        const char* name;
        std::string address;
    } cases[] = {
        // libburn would cut it short and hand out a drive without a disc.
        {"too long for libburn", "stdio:" + Path(std::string(BURN_DRIVE_ADR_LEN, 'a'))},
        // libburn would take them for blank discs, and its write would wait
        // in open for a reader for good.
        {"a FIFO", DiscAddress("disc.fifo")},
        {"a socket", DiscAddress("disc.socket")},
        // libburn would take them for blank discs that keep nothing.
        {"a character device", "stdio:/dev/null"},
        {"a character device reached through a link", DiscAddress("zero.link")},
    };
    for (const auto& c : cases) {
        DiscRecorderHelper recorder;
        // Initialize refuses each address, reports no libburn error number and leaves no drive
        // interface behind.
        EXPECT_FALSE(recorder.Initialize(c.address)) << c.name;
        EXPECT_EQ(recorder.GetLastResult(), burn_messages::kNoErrorNumber) << c.name;
        EXPECT_EQ(recorder.GetInterface(), nullptr) << c.name;
    }
}

TEST_F(BurnLayerTest, MessagesAreDescribedOneALineWithTheirSeverity)
{
    BurnLibrary library;
    BurnDrive drive;
    // An address inside a missing folder cannot be acquired, and the failure leaves libburn
    // messages on the drive.
    ASSERT_NE(drive.Acquire(MissingFolderAddress()), 0);
    ASSERT_FALSE(drive.Messages().empty());
    const std::string text = burn_messages::Describe(drive.Messages());
    const std::regex line("(SORRY|FAILURE|FATAL|ABORT): [^\n]+");
    size_t lines = 0;
    // The loop also visits the text after the last newline, so each message counts as one line. A
    // trailing newline would yield an empty piece that fails the match.
    for (size_t at = 0; at <= text.size(); ++lines) {
        const size_t end = std::min(text.find('\n', at), text.size());
        EXPECT_TRUE(std::regex_match(text.substr(at, end - at), line)) << text;
        at = end + 1;
    }
    EXPECT_EQ(lines, drive.Messages().size());
    // An empty message list is described as an empty string.
    EXPECT_EQ(burn_messages::Describe({}), "");
}
