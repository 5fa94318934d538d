/*
 * Tests the helper classes that present libburn drives through a disc-master, recorder and
 * data-format interface. The master lists the bus-scanned drives followed by the extra addresses.
 * The recorder binds one address and reports its identity, paths and exclusive access. The format
 * object writes a closed data disc through a bound recorder. Tests that need a machine without
 * real drives skip themselves when the scan finds some.
 */
#include "RecorderFixture.h"

#include "delivery/CDiscFormatData.h"
#include "delivery/DiscMasterHelper.h"
#include "delivery/DiscRecorderHelper.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

using DiscHelpersTest = RecorderFixture;

// The drives the bus scan finds on this machine (none on CI machines).
int ScannedDrives()
{
    // The extra addresses are cleared first, so the count holds only what the scan finds.
    DriveList::SetExtraAddresses({});
    DiscMasterHelper master;
    master.Initialize();
    return master.GetRecorderCount();
}

} // namespace

TEST_F(DiscHelpersTest, MasterListsScannedDrivesThenTheExtraAddresses)
{
    const int scanned = ScannedDrives();
    const std::vector<std::string> extras = {DiscAddress(), "stdio:", MissingFolderAddress()};
    DriveList::SetExtraAddresses(extras);

    DiscMasterHelper master;
    EXPECT_EQ(master.GetRecorderCount(), 0) << "not initialised";
    ASSERT_TRUE(master.Initialize()) << master.GetErrorMessage();
    // The extras come after the scanned drives, in the order given. All three are listed even
    // though two of them cannot write.
    ASSERT_EQ(master.GetRecorderCount(), scanned + 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(master.GetRecorderUniqueId(scanned + i), extras[static_cast<size_t>(i)]);

    // One past the last index gives an empty id, and an error message naming that index with the
    // code 0xffffffff.
    EXPECT_EQ(master.GetRecorderUniqueId(scanned + 3), "");
    EXPECT_EQ(master.GetErrorMessage(), "IDiscMaster2->get_Item(" + std::to_string(scanned + 3)
                                            + ") failed! - Error:0xffffffff");
}

TEST_F(DiscHelpersTest, MasterWithoutWritableDriveFailsTheEnvironmentCheck)
{
    if (ScannedDrives() > 0)
        GTEST_SKIP() << "this machine has drives of its own";
    // A drive without a disc and one that cannot be grabbed write nothing.
    DriveList::SetExtraAddresses({"stdio:", MissingFolderAddress()});
    DiscMasterHelper master;
    // Initialize fails when no listed drive can write, yet both drives still count as recorders.
    EXPECT_FALSE(master.Initialize());
    EXPECT_EQ(master.GetErrorMessage(), "There were no writable devices detected!");
    EXPECT_EQ(master.GetRecorderCount(), 2);
}

TEST_F(DiscHelpersTest, RecorderTellsItsIdentityAndPaths)
{
    DiscRecorderHelper recorder;
    EXPECT_EQ(recorder.GetInterface(), nullptr);
    // Before Initialize there is no drive to eject.
    EXPECT_FALSE(recorder.EjectMedia()) << "no drive yet";
    ASSERT_TRUE(recorder.Initialize(DiscAddress()));

    // Vendor and product are the fixed ones libburn gives its pseudo-drives. The volume name and
    // the single volume path are the file behind the address.
    EXPECT_EQ(recorder.GetVendorId(), "YOYODYNE");
    EXPECT_EQ(recorder.GetProductId(), "WARP DRIVE");
    EXPECT_FALSE(recorder.GetProductRevision().empty());
    EXPECT_EQ(recorder.GetVolumeName(), Path("disc.iso"));
    ASSERT_EQ(recorder.GetVolumePathCount(), 1);
    EXPECT_EQ(recorder.GetVolumePath(0), Path("disc.iso"));
    EXPECT_EQ(recorder.GetVolumePath(1), "") << "index equal to the count";
    EXPECT_EQ(recorder.GetLegacyDeviceNumber(), 0);

    EXPECT_TRUE(recorder.EjectMedia());
    EXPECT_TRUE(recorder.CloseTray());
    EXPECT_FALSE(recorder.EnableMcn()) << "libburn has no media change notification";
    EXPECT_FALSE(recorder.DisableMcn());
    EXPECT_FALSE(recorder.GetInterface()->IsGrabbed()) << "the drive stays free between operations";
}

TEST_F(DiscHelpersTest, RecorderThatCannotBeGrabbedFailsToInitialize)
{
    DiscRecorderHelper recorder;
    EXPECT_FALSE(recorder.Initialize(MissingFolderAddress()));
    // The last result is nonzero, and every query on the unbound recorder returns an empty or zero
    // value.
    EXPECT_NE(recorder.GetLastResult(), 0);
    EXPECT_EQ(recorder.GetInterface(), nullptr);
    EXPECT_EQ(recorder.GetVolumePathCount(), 0);
    EXPECT_EQ(recorder.GetVolumePath(0), "");
    EXPECT_EQ(recorder.GetVendorId(), "");
}

TEST_F(DiscHelpersTest, ClientNameRuleIsCheckedBeforeTheDriveIsTouched)
{
    DiscRecorderHelper recorder;
    ASSERT_TRUE(recorder.Initialize(DiscAddress()));
    BurnDrive* drive = recorder.GetInterface();

    struct Case {
        std::string name;
        bool valid;
    };
    // Names of up to 63 characters pass. A name of 64 characters, the empty name, a slash, a tab
    // and bytes outside ASCII all fail. Spaces, digits and the punctuation in the second case are
    // accepted.
    const Case cases[] = {
        {std::string(63, 'a'), true},
        {"Mirvelanto 2, disc: one; two-three_4.5", true},
        {std::string(64, 'a'), false},
        {"", false},
        {"a/b", false},
        {"tab\there", false},
        {"\xcf\xf0\xe8\xe2\xe5\xf2", false}, // letters outside ASCII
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DiscRecorderHelper::IsValidClientName(c.name), c.valid) << c.name;
        // An invalid name makes acquisition fail without grabbing the drive and leaves no owner.
        // Release then fails, since there is nothing to give back.
        EXPECT_EQ(recorder.AcquireExclusiveAccess(false, c.name), c.valid) << c.name;
        EXPECT_EQ(drive->IsGrabbed(), c.valid) << c.name;
        EXPECT_EQ(recorder.GetExclusiveAccessOwner(), c.valid ? c.name : "") << c.name;
        EXPECT_EQ(recorder.ReleaseExclusiveAccess(), c.valid) << c.name;
        EXPECT_FALSE(drive->IsGrabbed()) << c.name;
    }
    // The refused names do not leave a nonzero last result behind.
    EXPECT_EQ(recorder.GetLastResult(), 0);
}

TEST_F(DiscHelpersTest, ExclusiveAccessOutlivesTrayOperations)
{
    DiscRecorderHelper recorder;
    ASSERT_TRUE(recorder.Initialize(DiscAddress()));
    ASSERT_TRUE(recorder.AcquireExclusiveAccess(true, "Mirvelanto"));
    // Tray operations keep a grab taken through exclusive access, unlike the free drive in the
    // identity test.
    EXPECT_TRUE(recorder.EjectMedia());
    EXPECT_TRUE(recorder.GetInterface()->IsGrabbed()) << "eject keeps the access";
    EXPECT_TRUE(recorder.CloseTray());
    EXPECT_EQ(recorder.GetExclusiveAccessOwner(), "Mirvelanto");
    EXPECT_TRUE(recorder.ReleaseExclusiveAccess());
    EXPECT_FALSE(recorder.ReleaseExclusiveAccess()) << "nothing left to release";
}

TEST_F(DiscHelpersTest, FormatInitializeRefusesWhatCannotWrite)
{
    CDiscFormatData format;
    // Initialize is refused for a null recorder, for a recorder never initialized and for a drive
    // without a disc. The last two give the same message.
    EXPECT_FALSE(format.Initialize(nullptr, "Mirvelanto"));
    EXPECT_EQ(format.GetErrorMessage(), "Error - CDiscFormatData::Initialize - pDiscRecorder is NULL");

    DiscRecorderHelper unbound;
    EXPECT_FALSE(format.Initialize(&unbound, "Mirvelanto"));
    EXPECT_EQ(format.GetErrorMessage(), "Recorder not supported");

    DiscRecorderHelper noDisc;
    ASSERT_TRUE(noDisc.Initialize("stdio:"));
    EXPECT_FALSE(format.Initialize(&noDisc, "Mirvelanto"));
    EXPECT_EQ(format.GetErrorMessage(), "Recorder not supported");
    // Write refuses null data.
    EXPECT_FALSE(format.Write(nullptr));
}

TEST_F(DiscHelpersTest, FormatWritesAClosedDataDisc)
{
    const std::string data = MakeData("video.avi", 10000);
    DiscRecorderHelper recorder;
    ASSERT_TRUE(recorder.Initialize(DiscAddress()));
    CDiscFormatData format;
    ASSERT_TRUE(format.Initialize(&recorder, "Mirvelanto")) << format.GetErrorMessage();
    EXPECT_EQ(format.GetMediaTypeCount(), 0u) << "pseudo-drives list no media profiles";
    EXPECT_EQ(format.GetMediaType(0), 0);

    FileSource source(Path("video.avi"));
    ASSERT_TRUE(format.Write(source.get())) << format.GetErrorMessage();
    EXPECT_EQ(format.GetLastResult(), 0);
    const std::string disc = ReadFile(Path("disc.iso"));
    ASSERT_EQ(disc.size(), 10240u) << "whole 2048-byte sectors";
    EXPECT_EQ(disc.substr(0, data.size()), data);
    EXPECT_EQ(disc.substr(data.size()), std::string(240, '\0'));
    EXPECT_FALSE(recorder.GetInterface()->IsGrabbed()) << "given back after the write";
}

TEST_F(DiscHelpersTest, FormatWriteThatFailsReturnsFalseAndKeepsTheReason)
{
    DiscRecorderHelper recorder;
    ASSERT_TRUE(recorder.Initialize(DiscAddress()));
    // Exclusive access is taken before the write, so the test can check that a failed write leaves
    // it in place.
    ASSERT_TRUE(recorder.AcquireExclusiveAccess(false, "Mirvelanto"));
    CDiscFormatData format;
    ASSERT_TRUE(format.Initialize(&recorder, "Mirvelanto"));

    // Data that cannot be read: a folder announced as 64 KiB.
    int folder = open(dir.path().toStdString().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    burn::burn_source* unreadable = burn::burn_fd_source_new(folder, -1, 65536); // closes the folder when freed
    ASSERT_NE(unreadable, nullptr);
    // Reading from a directory descriptor fails, so Write returns false.
    EXPECT_FALSE(format.Write(unreadable));
    burn::burn_source_free(unreadable);

    // rfind at position 0 checks that the message starts with the prefix, which is followed by the
    // error code.
    EXPECT_EQ(format.GetErrorMessage().rfind("IDiscFormat2Data->Write Failed! Error:0x", 0), 0u) << format.GetErrorMessage();
    EXPECT_NE(format.GetLastResult(), 0);
    EXPECT_TRUE(recorder.GetInterface()->IsGrabbed()) << "the caller's exclusive access stays";
}
