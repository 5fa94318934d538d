#include "delivery/IsoImageBuilder.h"

#include "platform/TerminationSignals.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <libburn/libburn.h>
#include <libisofs/libisofs.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kVolumeName = "Mirvelanto";
constexpr int kBlockSize = 4096;
constexpr int kSectorSize = 2048;

// libisofs is set up once per process and stays up.
bool LibisofsReady()
{
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] {
        // Flag bit 0: leave the process's locale alone; names on disk are
        // UTF-8 whatever it says.
        ready = iso_init_with_flag(1) >= 0;
        if (!ready)
            return;
        iso_set_local_charset(const_cast<char*>("UTF-8"), 0);
        iso_set_msgs_severities(const_cast<char*>("NEVER"), const_cast<char*>("SORRY"),
                                const_cast<char*>("libisofs: "));
        // A file that cannot be read (or changed its size) while the image
        // is written would otherwise be filled with zeros, with only a
        // message to tell: stop the image instead.
        iso_set_abort_severity(const_cast<char*>("SORRY"));
    });
    return ready;
}

::burn_source* CreateImageSource(IsoImage* image)
{
    IsoWriteOpts* options = nullptr;
    if (iso_write_opts_new(&options, 0) < 0)
        return nullptr;
    iso_write_opts_set_iso_level(options, 2);
    iso_write_opts_set_joliet(options, 1);
    ::burn_source* source = nullptr;
    const int created = iso_image_create_burn_source(image, options, &source);
    iso_write_opts_free(options);
    return created < 0 ? nullptr : source;
}

// The libisofs side and the libburn side name one C struct.
burn::burn_source* AsBurnSource(::burn_source* source)
{
    return reinterpret_cast<burn::burn_source*>(source);
}

// Ends the image's writer thread when the copy stops early, then frees it.
class ImageSource {
public:
    explicit ImageSource(::burn_source* source) : source(source) {}
    ~ImageSource()
    {
        if (!source)
            return;
        burn::burn_source* s = AsBurnSource(source);
        if (!finished && !s->read && s->cancel)
            s->cancel(s);
        burn::burn_source_free(s);
    }
    ImageSource(const ImageSource&) = delete;
    ImageSource& operator=(const ImageSource&) = delete;

    // Bytes read, 0 at the end, -1 on failure.
    int Read(unsigned char* buffer, int size)
    {
        burn::burn_source* s = AsBurnSource(source);
        // A source of the first version has read; later ones read_xt.
        const int got = s->read ? s->read(s, buffer, size) : s->read_xt(s, buffer, size);
        if (got == 0)
            finished = true;
        return got;
    }
    off_t Size()
    {
        burn::burn_source* s = AsBurnSource(source);
        return s->get_size(s);
    }
    // Whether the image was made whole. An image whose making was stopped
    // by an error ends like a whole one, early but with a read of 0 bytes;
    // the state of the image's buffer tells them apart.
    bool Complete()
    {
        size_t capacity = 0;
        size_t freeBytes = 0;
        const int state = iso_ring_buffer_get_status(source, &capacity, &freeBytes);
        return finished && (state == 2 || state == 6); // "ending" or "ended", without an input error
    }

private:
    ::burn_source* source;
    bool finished = false;
};

std::string FileName(const char* path)
{
    const std::string text(path);
    const size_t slash = text.find_last_of('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

} // namespace

IsoImageBuilder::IsoImageBuilder()
{
    if (!LibisofsReady())
        return;
    IsoImage* made = nullptr;
    if (iso_image_new(kVolumeName, &made) < 0 || !made)
        return;
    image = made;
    root = iso_image_get_root(image);
    iso_image_set_volume_id(image, kVolumeName);
}

IsoImageBuilder::~IsoImageBuilder()
{
    root = nullptr;
    if (image)
        iso_image_unref(image);
    image = nullptr;
}

bool IsoImageBuilder::AddFile(const char* path)
{
    if (!root || !path)
        return false;
    const std::string name = FileName(path);
    if (name.empty() || name == "." || name == "..")
        return false;
    // libisofs wants the file's absolute path; a link is followed here, so
    // the image gets the content, not the link.
    char* real = realpath(path, nullptr);
    if (!real)
        return false;
    const std::string absolute(real);
    std::free(real);
    const int fd = open(absolute.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    close(fd);
    if (!regular)
        return false;
    return iso_tree_add_new_node(image, root, name.c_str(), absolute.c_str(), nullptr) >= 0;
}

bool IsoImageBuilder::SaveToFile(const char* fileName)
{
    if (!image || !fileName)
        return false;
    ::burn_source* made = CreateImageSource(image);
    if (!made)
        return false;
    ImageSource source(made);
    QSaveFile out(QFile::decodeName(fileName));
    if (!out.open(QIODevice::WriteOnly))
        return false;

    // The image is read a sector at a time, as libburn reads it: a read of
    // more than one sector that reaches the end of an image with an odd
    // number of sectors delivers nothing instead of the last sector.
    const off_t expected = source.Size();
    off_t copied = 0;
    unsigned char block[kBlockSize];
    bool ended = false;
    while (!ended) {
        // An image of gigabytes takes many seconds: the kiosk that is asked
        // to end stops making it, and the unfinished file goes with `out`.
        if (platform::TerminationRequested())
            return false;
        int filled = 0;
        while (filled < kBlockSize) {
            const int got = source.Read(block + filled, std::min(kSectorSize, kBlockSize - filled));
            if (got < 0)
                return false; // the unfinished temporary file goes with `out`
            if (got == 0) {
                ended = true;
                break;
            }
            filled += got;
        }
        if (filled > 0 && out.write(reinterpret_cast<const char*>(block), filled) != filled)
            return false;
        copied += filled;
    }
    if (copied != expected || !source.Complete())
        return false;
    if (!out.flush() || fsync(out.handle()) != 0)
        return false;
    return out.commit();
}

bool IsoImageBuilder::IsNull() const
{
    return root == nullptr;
}

burn::burn_source* IsoImageBuilder::GetImageStream()
{
    return image ? AsBurnSource(CreateImageSource(image)) : nullptr;
}

void IsoImageBuilder::SetVolumeName(const char* name)
{
    if (image && name)
        iso_image_set_volume_id(image, name);
}
