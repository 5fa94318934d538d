/*
 * Checks IsoImageBuilder from the outside. Each test adds files to a builder, then saves or
 * streams the image and reads it back. The reading uses byte offsets from the ISO 9660 volume
 * descriptors and the xorriso and osirrox tools. Before each test the fixture writes a video of
 * pattern bytes into a fresh working folder, so every relative path points into that folder.
 */
#include "DeliveryFixtures.h"
#include "delivery/IsoImageBuilder.h"
#include "platform/TerminationSignals.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <libburn/libburn.h>

namespace {

// 300 KiB is exactly 150 sectors of 2048 bytes, so the extra 123 bytes make the data end part way
// into a 151st sector.
const QByteArray kVideo = PatternBytes(300 * 1024 + 123);

// The volume id of the descriptor at sector 16 (primary) or 17 (Joliet's
// supplementary one, in UCS-2 big-endian), without its padding.
QString VolumeId(const QByteArray& image, int sector)
{
    // The volume identifier is the 32 bytes at offset 40 of a 2048-byte descriptor, so sector 16
    // gives bytes 32808 to 32839.
    const QByteArray field = image.mid(sector * 2048 + 40, 32);
    if (sector == 16)
        return QString::fromLatin1(field).trimmed();
    QString text;
    // Each pair of bytes is one big-endian UCS-2 unit, so 0x00 then 0x41 gives U+0041; the i + 1
    // bound drops an odd trailing byte.
    for (int i = 0; i + 1 < field.size(); i += 2)
        text += QChar((static_cast<uchar>(field[i]) << 8) | static_cast<uchar>(field[i + 1]));
    return text.trimmed();
}

// Files of one of the image's trees, as xorriso lists them.
QByteArray ListedFiles(const QString& image, const char* tree)
{
    return RunTool("xorriso", {"-read_fs", tree, "-indev", image, "-find", "/", "-type", "f"}).out;
}

// The image's own idea of its length, from the primary volume descriptor.
qint64 VolumeSpaceBytes(const QByteArray& image)
{
    // A truncated image gives -1, which no real file size matches.
    const QByteArray field = image.mid(16 * 2048 + 80, 4); // little-endian half of a both-endian number
    if (field.size() < 4)
        return -1;
    qint64 blocks = 0;
    // Walking from index 3 down to 0 builds the little-endian value, so bytes 10 00 00 00 give 16
    // blocks, or 32768 bytes.
    for (int i = 3; i >= 0; --i)
        blocks = (blocks << 8) | static_cast<uchar>(field[i]);
    return blocks * 2048;
}

qint64 SizeOf(const QString& path)
{
    return QFileInfo(path).size();
}

class IsoImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.IsValid());
        ASSERT_TRUE(WriteBytes("Mirvelanto.avi", kVideo));
    }
    WorkingFolder folder;
};

} // namespace

TEST_F(IsoImageTest, TheImageHoldsTheFileInBothTreesUnderTheVolumeName)
{
    {
        IsoImageBuilder builder;
        ASSERT_FALSE(builder.IsNull());
        ASSERT_TRUE(builder.AddFile("Mirvelanto.avi"));
        ASSERT_TRUE(builder.SaveToFile("Mirvelanto.iso"));
    }
    const QByteArray image = ReadBytes("Mirvelanto.iso");
    ASSERT_GT(image.size(), kVideo.size());
    EXPECT_EQ(image.size(), VolumeSpaceBytes(image));
    // No name was set, so the test expects the volume id to come from the file's base name: upper
    // case in the primary descriptor, and the case as given in the Joliet one.
    EXPECT_EQ(VolumeId(image, 16), "MIRVELANTO");
    EXPECT_EQ(VolumeId(image, 17), "Mirvelanto");
    EXPECT_EQ(ListedFiles("Mirvelanto.iso", "ecma119"), QByteArray("'/MIRVELANTO.AVI'\n"));
    EXPECT_EQ(ListedFiles("Mirvelanto.iso", "norock"), QByteArray("'/Mirvelanto.avi'\n"));
    const ToolRun extract = RunTool("osirrox", {"-indev", "Mirvelanto.iso", "-extract", "/Mirvelanto.avi", "back.avi"});
    EXPECT_EQ(extract.exitCode, 0) << extract.err.toStdString();
    EXPECT_EQ(ReadBytes("back.avi"), kVideo);
    // Only the source, the image and the extract may remain, so the builder must leave no side
    // files in the folder.
    EXPECT_EQ(FolderEntries("."), QStringList({"Mirvelanto.avi", "Mirvelanto.iso", "back.avi"}));
}

TEST_F(IsoImageTest, ImagesOfOddAndEvenSectorCountsAreWhole)
{
    // 1000 bytes fit in one sector and 3000 need two, so the file's data takes one sector in the
    // first pass and two in the second.
    for (int size : {1000, 3000}) {
        const QByteArray content = PatternBytes(size);
        ASSERT_TRUE(WriteBytes("Mirvelanto.avi", content));
        IsoImageBuilder builder;
        ASSERT_TRUE(builder.AddFile("Mirvelanto.avi"));
        ASSERT_TRUE(builder.SaveToFile("Mirvelanto.iso"));
        const QByteArray image = ReadBytes("Mirvelanto.iso");
        EXPECT_EQ(image.size(), VolumeSpaceBytes(image)) << size;
        // The file is removed first so that a copy left by the earlier pass cannot satisfy the
        // check.
        QFile::remove("back.avi");
        RunTool("osirrox", {"-indev", "Mirvelanto.iso", "-extract", "/Mirvelanto.avi", "back.avi"});
        EXPECT_EQ(ReadBytes("back.avi"), content) << size;
    }
}

TEST_F(IsoImageTest, OnlyReadableRegularFilesAreAdded)
{
    ASSERT_TRUE(QDir().mkpath("folder"));
    IsoImageBuilder builder;
    EXPECT_FALSE(builder.AddFile("missing.avi"));
    EXPECT_FALSE(builder.AddFile("folder"));
    EXPECT_FALSE(builder.AddFile(""));
    // The absolute path is accepted under its base name, so the later relative path to the same
    // file clashes with it.
    EXPECT_TRUE(builder.AddFile(QFile::encodeName(QDir::current().absoluteFilePath("Mirvelanto.avi")).constData()));
    EXPECT_FALSE(builder.AddFile("Mirvelanto.avi")) << "the name is taken";

    // What is left of a missing file is an image without it.
    IsoImageBuilder empty;
    EXPECT_FALSE(empty.AddFile("missing.avi"));
    // An empty builder still saves an image whose length matches its descriptor and whose tree
    // lists no files.
    ASSERT_TRUE(empty.SaveToFile("empty.iso"));
    EXPECT_EQ(SizeOf("empty.iso"), VolumeSpaceBytes(ReadBytes("empty.iso")));
    EXPECT_TRUE(ListedFiles("empty.iso", "norock").isEmpty());
}

TEST_F(IsoImageTest, SavingOverALongerImageLeavesTheNewLength)
{
    IsoImageBuilder builder;
    ASSERT_TRUE(builder.AddFile("Mirvelanto.avi"));
    ASSERT_TRUE(builder.SaveToFile("fresh.iso"));
    // 2 << 20 is 2 MiB, far over the image of roughly 300 KiB, so a save that kept the old tail
    // would fail the length check.
    ASSERT_TRUE(WriteBytes("Mirvelanto.iso", PatternBytes(2 << 20)));
    ASSERT_TRUE(builder.SaveToFile("Mirvelanto.iso"));
    EXPECT_EQ(SizeOf("Mirvelanto.iso"), SizeOf("fresh.iso"));
    EXPECT_EQ(ListedFiles("Mirvelanto.iso", "norock"), QByteArray("'/Mirvelanto.avi'\n"));
}

TEST_F(IsoImageTest, AFailedSaveLeavesNoImageAndKeepsAnOldOne)
{
    IsoImageBuilder builder;
    ASSERT_TRUE(builder.AddFile("Mirvelanto.avi"));
    {
        // The video alone is over 300 KiB, so writing stops long before the image is complete
        // while the limit object lives.
        FileSizeLimit full(128 * 1024); // the image does not fit
        EXPECT_FALSE(builder.SaveToFile("Mirvelanto.iso"));
    }
    EXPECT_EQ(FolderEntries("."), QStringList({"Mirvelanto.avi"}));

    const QByteArray old = PatternBytes(8192);
    ASSERT_TRUE(WriteBytes("Mirvelanto.iso", old));
    {
        FileSizeLimit full(128 * 1024);
        EXPECT_FALSE(builder.SaveToFile("Mirvelanto.iso"));
    }
    EXPECT_EQ(ReadBytes("Mirvelanto.iso"), old);
    EXPECT_EQ(FolderEntries("."), QStringList({"Mirvelanto.avi", "Mirvelanto.iso"}));

    // The kiosk asked to end stops the image as a full disk does.
    platform::RequestTermination();
    EXPECT_FALSE(builder.SaveToFile("Mirvelanto.iso"));
    // The request is cleared at once so that it cannot fail the saves that follow.
    platform::ClearTerminationRequest();
    EXPECT_EQ(ReadBytes("Mirvelanto.iso"), old);
    EXPECT_EQ(FolderEntries("."), QStringList({"Mirvelanto.avi", "Mirvelanto.iso"}));

    // A folder in the target's place fails the save, and so does a path whose folder does not
    // exist.
    ASSERT_TRUE(QDir().mkpath("taken.iso"));
    EXPECT_FALSE(builder.SaveToFile("taken.iso"));
    EXPECT_FALSE(builder.SaveToFile("nowhere/Mirvelanto.iso"));
}

TEST_F(IsoImageTest, AFileThatCannotBeReadWhileTheImageIsWrittenFailsTheSave)
{
    IsoImageBuilder builder;
    ASSERT_TRUE(builder.AddFile("Mirvelanto.avi"));
    // Removing the file after AddFile makes the save fail and leaves no image, so the file is read
    // when the image is saved.
    ASSERT_TRUE(QFile::remove("Mirvelanto.avi"));
    EXPECT_FALSE(builder.SaveToFile("Mirvelanto.iso"));
    EXPECT_FALSE(Exists("Mirvelanto.iso"));

    IsoImageBuilder shrunk;
    ASSERT_TRUE(WriteBytes("Mirvelanto.avi", kVideo));
    ASSERT_TRUE(shrunk.AddFile("Mirvelanto.avi"));
    // Shrinking the file to 1000 bytes after it was added also fails the save, so the size seen at
    // AddFile must still hold when saving.
    ASSERT_TRUE(WriteBytes("Mirvelanto.avi", kVideo.left(1000)));
    EXPECT_FALSE(shrunk.SaveToFile("Mirvelanto.iso"));
    EXPECT_FALSE(Exists("Mirvelanto.iso"));
}

TEST_F(IsoImageTest, TheImageStreamIsTheSameImageForLibburn)
{
    IsoImageBuilder builder;
    ASSERT_TRUE(builder.AddFile("Mirvelanto.avi"));
    // The name is set after the file is added, yet it must reach both the saved image and the
    // stream.
    builder.SetVolumeName("Other");
    ASSERT_TRUE(builder.SaveToFile("Mirvelanto.iso"));
    burn::burn_source* stream = builder.GetImageStream();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->get_size(stream), SizeOf("Mirvelanto.iso"));
    QByteArray streamed;
    unsigned char block[2048];
    int got;
    // The loop reads 2048-byte blocks until read_xt returns zero or less.
    while ((got = stream->read_xt(stream, block, sizeof block)) > 0)
        streamed.append(reinterpret_cast<const char*>(block), got);
    burn::burn_source_free(stream);
    EXPECT_EQ(streamed.size(), SizeOf("Mirvelanto.iso"));
    EXPECT_EQ(VolumeId(streamed, 17), "Other");
    EXPECT_EQ(VolumeId(ReadBytes("Mirvelanto.iso"), 17), "Other");
}
