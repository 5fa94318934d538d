/*
 * Checks that RegisterPageImages makes each picture the pages load readable under :/page1/Images/.
 * Each must have the pixel size and alpha channel the pages expect, and calling the registration
 * twice must be harmless.
 */
#include "ui/PageImages.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QSize>

TEST(PageImagesTest, EveryPictureLoadsAtTheSizeThePagesExpect)
{
    int argc = 0;
    // A QCoreApplication exists before registering and loading. An argc of 0 with a null argv
    // gives it no arguments.
    QCoreApplication app(argc, nullptr);
    RegisterPageImages();
    RegisterPageImages(); // a second call must not disturb the first

    const struct {
        const char* name;
        QSize size;
        bool alpha;
    } pictures[] = {
        {"bg.jpg", {1600, 1200}, false},      {"minimize.png", {59, 59}, true},
        {"close.png", {60, 60}, true},        {"back.png", {107, 109}, true},
        {"next.png", {107, 110}, true},       {"zoom-in.png", {246, 246}, true},
        {"zoom-out.png", {246, 246}, true},   {"burn-cd.png", {204, 204}, true},
        {"flash-drive.png", {204, 204}, true}, {"empty.png", {1, 1}, true},
    };
    for (const auto& picture : pictures) {
        const QImage image(QStringLiteral(":/page1/Images/") + QLatin1String(picture.name));
        ASSERT_FALSE(image.isNull()) << picture.name;
        EXPECT_EQ(image.size(), picture.size) << picture.name;
        EXPECT_EQ(image.hasAlphaChannel(), picture.alpha) << picture.name;
    }

    const QImage empty(QStringLiteral(":/page1/Images/empty.png"));
    // empty.png is one fully transparent pixel whose colour channels still read red 255.
    EXPECT_EQ(qAlpha(empty.pixel(0, 0)), 0);
    EXPECT_EQ(empty.pixelColor(0, 0).toRgb().red(), 255);
}
