// Paints the page pictures into a folder: make_images <folder>. Its output
// is committed under ui/page1/Images and compiled into the kiosk; run it
// again after changing the artwork.
#include "Artwork.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include <cstdio>
#include <functional>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.exists()) {
        std::fprintf(stderr, "%s: no such folder\n", argv[1]);
        return 1;
    }

    struct Picture {
        const char* name;
        std::function<QImage()> paint;
        int quality; // -1: the writer's default
    };
    const Picture pictures[] = {
        {"bg.jpg", Artwork::Background, 90},
        {"minimize.png", Artwork::Minimize, -1},
        {"close.png", Artwork::Close, -1},
        {"back.png", Artwork::Back, -1},
        {"next.png", Artwork::Next, -1},
        {"zoom-in.png", Artwork::ZoomIn, -1},
        {"zoom-out.png", Artwork::ZoomOut, -1},
        {"burn-cd.png", Artwork::BurnCd, -1},
        {"flash-drive.png", Artwork::FlashDrive, -1},
        {"empty.png", Artwork::Empty, -1},
    };
    for (const Picture& picture : pictures) {
        QImage image = picture.paint();
        // Straight alpha in the files: an empty pixel keeps its colour.
        if (image.hasAlphaChannel())
            image = image.convertToFormat(QImage::Format_ARGB32);
        const QString path = folder.filePath(QString::fromLatin1(picture.name));
        if (!image.save(path, nullptr, picture.quality)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
