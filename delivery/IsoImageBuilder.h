#pragma once

// libburn's data source, as libburn declares it for C++.
namespace burn {
struct burn_source;
}
struct Iso_Image;
struct Iso_Dir;

// Makes a disc image with ISO 9660 and Joliet file systems and the volume
// name "Mirvelanto" out of files put at its root, with libisofs. One builder
// per image: construct, add files, save, destroy. Paths are file names
// (UTF-8 on disk), relative to the working directory unless absolute.
//
// The ISO 9660 tree keeps to its own character set: the primary volume id
// reads "MIRVELANTO" and names are upper-cased ("MIRVELANTO.AVI", up to 31
// characters); the Joliet tree keeps them as given.
class IsoImageBuilder {
public:
    IsoImageBuilder();
    ~IsoImageBuilder();
    IsoImageBuilder(const IsoImageBuilder&) = delete;
    IsoImageBuilder& operator=(const IsoImageBuilder&) = delete;

    // Puts the file at the image's root under its file name. False when it
    // is not a readable regular file or the image already holds that name.
    bool AddFile(const char* path);

    // Lays the image out and writes it to fileName. The image goes to a
    // temporary file beside it that takes the name only once the whole image
    // is on disk, so a failure (a short write, a full disk, an added file
    // that can no longer be read) returns false and leaves an older file of
    // that name as it was. So does a termination request
    // (platform/TerminationSignals.h), which stops the making.
    bool SaveToFile(const char* fileName);

    // True when the builder could not be set up; it then adds nothing.
    bool IsNull() const;

    // The image laid out anew, as a libburn data source that produces it
    // while it is read (for writing it to a disc directly). The caller owns
    // it and gives it back with burn_source_free. Null when it cannot be made.
    burn::burn_source* GetImageStream();

    void SetVolumeName(const char* name);

private:
    Iso_Dir* root = nullptr;
    Iso_Image* image = nullptr;
};
