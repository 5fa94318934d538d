/*
 * Tests QGLImage, a view that holds one frame of packed 3-byte RGB pixels and draws it stretched
 * over the whole widget. Frames come in as raw bytes, cv::Mat or QImage, or are copied from
 * another view. Each test checks what the view then holds, read back through GetData with the
 * size, or what it draws, grabbed from its framebuffer. Tests that draw first show the view and
 * wait until it is exposed. SmallFrame gives a 2x3 frame of six distinct colours, and the two
 * Bytes helpers turn a view and a matrix into byte vectors that QCOMPARE can match.
 */
#include "ui/QGLImage.h"

#include <QImage>
#include <QTest>

#include <climits>
#include <vector>

// QTest data columns and QFETCH need the column's type registered as a metatype, so setQImage can
// run a row for each format.
Q_DECLARE_METATYPE(QImage::Format)

namespace {

// Three pixels per row, so a row is 9 bytes and no row starts on a 4-byte
// boundary after the first.
const cv::Vec3b kColours[2][3] = {
    {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
    {{255, 255, 0}, {0, 255, 255}, {40, 80, 120}},
};

// Gives a new 3-column, 2-row matrix of 8-bit, 3-channel pixels where pixel (y, x) is
// kColours[y][x], in the byte order stored.
cv::Mat SmallFrame()
{
    cv::Mat frame(2, 3, CV_8UC3);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            frame.at<cv::Vec3b>(y, x) = kColours[y][x];
    return frame;
}

// Copies width * height * 3 bytes from the view's buffer, so it reads the buffer as packed rows.
// An empty view gives an empty vector, which matches no frame. For SmallFrame that is 3 * 2 * 3 =
// 18 bytes.
std::vector<unsigned char> Bytes(const QGLImage& view)
{
    const unsigned char* data = view.GetData();
    if (data == nullptr)
        return {};
    return std::vector<unsigned char>(data, data + view.GetWidth() * view.GetHeight() * 3);
}

// Takes every byte from the first row to the end of the last, which is just the pixels only when
// the matrix is continuous.
std::vector<unsigned char> Bytes(const cv::Mat& frame)
{
    return std::vector<unsigned char>(frame.datastart, frame.dataend);
}

} // namespace

class FrameViewTest : public QObject {
    Q_OBJECT

private slots:
    // The same six-colour frame, given as raw bytes, as a matrix, or as a region of a wider
    // matrix.
    void drawsTheFrameUprightOverTheWholeView_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("packed bytes") << "bytes";
        QTest::newRow("frame") << "mat";
        QTest::newRow("frame with padded rows") << "padded";
    }

    void drawsTheFrameUprightOverTheWholeView()
    {
        QFETCH(QString, source);
        QGLImage view;
        view.resize(300, 200); // each source pixel becomes a 100 x 100 block
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        const cv::Mat frame = SmallFrame();
        // The wide matrix is 5 pixels across, so the region taken from it has 15-byte rows around
        // 9 bytes of pixels. The "padded" row checks that the view follows the matrix's row step
        // and does not read the grey 9s as pixels.
        cv::Mat wide(2, 5, CV_8UC3, cv::Scalar(9, 9, 9));
        frame.copyTo(wide(cv::Rect(1, 0, 3, 2)));
        if (source == "bytes")
            view.SetImage(frame.data, 3, 2);
        else if (source == "mat")
            view.SetImage(frame);
        else
            view.SetImage(wide(cv::Rect(1, 0, 3, 2)));

        QCOMPARE(view.GetWidth(), 3);
        QCOMPARE(view.GetHeight(), 2);
        const QImage shot = view.grabFramebuffer();
        QCOMPARE(shot.size(), QSize(300, 200));
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                const cv::Vec3b c = kColours[y][x];
                // The frame's first byte is compared as red, so the view takes bytes as RGB. For
                // example, kColours[1][2] = {40, 80, 120} must show as red 40, green 80, blue 120
                // in block (2, 1).
                const QRgb want = qRgb(c[0], c[1], c[2]);
                // Centre and inner corners of the block.
                for (const QPoint& p : {QPoint(x * 100 + 50, y * 100 + 50), QPoint(x * 100 + 2, y * 100 + 2),
                                        QPoint(x * 100 + 97, y * 100 + 97)}) {
                    // For block (1, 0) the points are (150, 50), (102, 2) and (197, 97).
                    QVERIFY2(shot.pixel(p) == want, qPrintable(QStringLiteral("block %1,%2 at %3,%4 is %5")
                                                                  .arg(x)
                                                                  .arg(y)
                                                                  .arg(p.x())
                                                                  .arg(p.y())
                                                                  .arg(shot.pixel(p), 8, 16)));
                }
            }
        }
    }

    // A view that was never given a frame has no buffer and a size of 0 x 0, and its centre pixel
    // (20, 15) is drawn black.
    void anEmptyViewHoldsNothingAndShowsBlack()
    {
        QGLImage view;
        view.resize(40, 30);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.GetData(), nullptr);
        QCOMPARE(view.GetWidth(), 0);
        QCOMPARE(view.GetHeight(), 0);
        QCOMPARE(view.grabFramebuffer().pixel(20, 15), qRgb(0, 0, 0));
    }

    // Each row starts with the view holding the 3x2 SmallFrame and then offers 18 bytes of 77 with
    // the size given. "taken" says whether the view should swap frames.
    void setImageKeepsOrReplacesTheFrame_data()
    {
        QTest::addColumn<bool>("nullData");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("taken");
        QTest::newRow("null data") << true << 3 << 2 << false;
        QTest::newRow("zero width") << false << 0 << 2 << false;
        QTest::newRow("zero height") << false << 3 << 0 << false;
        QTest::newRow("negative width") << false << -3 << 2 << false;
        QTest::newRow("negative size") << false << -3 << -2 << false;
        // Sizes whose bytes wrap to 3 and 9 in int arithmetic: far too large
        // to hold, so the frame is dropped.
        QTest::newRow("width times height overflows an int") << false << INT_MAX << INT_MAX << false;
        QTest::newRow("overflow, another") << false << INT_MAX << INT_MAX - 2 << false;
        QTest::newRow("same size") << false << 3 << 2 << true;
        // A 2x1 frame takes only the first 6 of the 18 bytes.
        QTest::newRow("other size") << false << 2 << 1 << true;
    }

    void setImageKeepsOrReplacesTheFrame()
    {
        QFETCH(bool, nullData);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, taken);
        QGLImage view;
        const cv::Mat first = SmallFrame();
        view.SetImage(first.data, 3, 2);
        // Kept so that the same-size case can check that the view reused this buffer.
        const unsigned char* buffer = view.GetData();

        const std::vector<unsigned char> next(18, 77);
        view.SetImage(nullData ? nullptr : next.data(), width, height);

        // A rejected frame leaves the old one in place, both its size and its bytes.
        if (!taken) {
            QCOMPARE(view.GetWidth(), 3);
            QCOMPARE(view.GetHeight(), 2);
            QCOMPARE(Bytes(view), std::vector<unsigned char>(first.data, first.data + 18));
            return;
        }
        QCOMPARE(view.GetWidth(), width);
        QCOMPARE(view.GetHeight(), height);
        QCOMPARE(Bytes(view), std::vector<unsigned char>(width * height * 3, 77));
        if (width == 3 && height == 2)
            QCOMPARE(view.GetData(), buffer); // no allocation while the size stays
    }

    // None of these frames has 8-bit, 3-channel pixels: one has four channels, one has one, and
    // one is empty. None is taken, so a new view keeps no buffer.
    void setImageIgnoresFramesOfAnotherType()
    {
        QGLImage view;
        view.SetImage(cv::Mat(2, 2, CV_8UC4, cv::Scalar::all(1)));
        view.SetImage(cv::Mat(2, 2, CV_8UC1, cv::Scalar::all(1)));
        view.SetImage(cv::Mat());
        QCOMPARE(view.GetData(), nullptr);
    }

    // Only the 32-bit RGB formats are taken. Every other format, 24-bit RGB888 included, leaves
    // the held frame as it was.
    void setQImage_data()
    {
        QTest::addColumn<QImage::Format>("format");
        QTest::addColumn<bool>("taken");
        QTest::newRow("RGB32") << QImage::Format_RGB32 << true;
        QTest::newRow("ARGB32") << QImage::Format_ARGB32 << true;
        QTest::newRow("ARGB32 premultiplied") << QImage::Format_ARGB32_Premultiplied << true;
        QTest::newRow("indexed 8-bit") << QImage::Format_Indexed8 << false;
        QTest::newRow("RGB16") << QImage::Format_RGB16 << false;
        QTest::newRow("RGB888") << QImage::Format_RGB888 << false;
        QTest::newRow("RGBA8888") << QImage::Format_RGBA8888 << false;
    }

    void setQImage()
    {
        QFETCH(QImage::Format, format);
        QFETCH(bool, taken);
        QImage image(3, 2, QImage::Format_ARGB32);
        image.fill(qRgba(0x11, 0x22, 0x33, 0xFF));
        image.setPixel(2, 1, qRgba(0x44, 0x55, 0x66, 0xFF));
        // The picture is drawn in ARGB32 and then converted, so every row holds the same colours
        // in the format under test. The odd pixel (2, 1) is the last one in the frame.
        image = image.convertToFormat(format);

        QGLImage view;
        // A 4x1 frame of 5s, which an image in a refused format must leave as it is.
        const std::vector<unsigned char> held(4 * 1 * 3, 5);
        view.SetImage(held.data(), 4, 1);
        view.SetQImage(image);

        if (!taken) {
            QCOMPARE(view.GetWidth(), 4);
            QCOMPARE(Bytes(view), held);
            return;
        }
        QCOMPARE(view.GetWidth(), 3);
        QCOMPARE(view.GetHeight(), 2);
        const std::vector<unsigned char> bytes = Bytes(view);
        // The first three bytes are the top-left pixel, in the order red, green, blue. The last
        // three bytes are the odd bottom-right pixel.
        QCOMPARE(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 3),
                 (std::vector<unsigned char>{0x11, 0x22, 0x33}));
        QCOMPARE(std::vector<unsigned char>(bytes.end() - 3, bytes.end()),
                 (std::vector<unsigned char>{0x44, 0x55, 0x66}));
    }

    // The mirror hands its page over five times a second, mostly unchanged:
    // only a change is drawn, and every change is.
    void aPictureIsDrawnOnlyWhenItDiffersFromTheFrameHeld()
    {
        QGLImage view;
        view.resize(60, 40);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        int drawn = 0;
        // frameSwapped fires once for each frame the widget finishes drawing, so "drawn" counts
        // draws.
        connect(&view, &QOpenGLWidget::frameSwapped, [&drawn] { ++drawn; });

        QImage picture(3, 2, QImage::Format_RGB32);
        picture.fill(qRgb(10, 20, 30));
        QImage changed = picture;
        changed.setPixel(2, 1, qRgb(40, 50, 60));
        const struct {
            const char* step;
            QImage image;
            bool draws;
        } steps[] = {
            {"the first picture", picture, true},
            {"the same again", picture, false},
            {"one pixel changed", changed, true},
            {"a copy of the same", changed.copy(), false},
            {"back to the first", picture, true},
            {"the same in another 32-bit format", picture.convertToFormat(QImage::Format_ARGB32), false},
        };
        for (const auto& step : steps) {
            const int before = drawn;
            view.SetQImage(step.image);
            // Gives the view time to repaint before the count is read.
            QTest::qWait(50);
            // A step draws only when its pixels differ from those held. The ARGB32 copy of the
            // same picture does not draw, so the test compares pixels, not image formats.
            QVERIFY2((drawn > before) == step.draws, step.step);
            // Drawn or not, the view ends up holding the step's picture converted to RGB.
            QCOMPARE(Bytes(view), Bytes(QImageToRGB24(step.image)));
        }
        // After a frame of another size the same picture is a change.
        view.SetImage(SmallFrame().rowRange(0, 1));
        const int before = drawn;
        view.SetQImage(picture);
        QTest::qWait(50);
        QVERIFY(drawn > before);
    }

    void conversionCopiesColoursAsStoredAndFollowsTheRowLength()
    {
        // Premultiplied values are taken as they are; alpha is dropped.
        QImage translucent(1, 1, QImage::Format_ARGB32_Premultiplied);
        // Read as ARGB this is alpha 0x80, red 0x40, green 0x20 and blue 0x10. The colours must
        // come back unchanged, not divided by alpha.
        translucent.setPixel(0, 0, 0x80402010u);
        const cv::Mat one = QImageToRGB24(translucent);
        QCOMPARE(one.at<cv::Vec3b>(0, 0), cv::Vec3b(0x40, 0x20, 0x10));

        // An image over a buffer whose rows are longer than its pixels.
        std::vector<quint32> buffer = {0xFF010203u, 0xFF040506u, 0xDEADBEEFu, 0xFF070809u, 0xFF0A0B0Cu, 0xDEADBEEFu};
        // Each row is 12 bytes, three 32-bit words, for two pixels, so the third word of each row
        // is filler. Row 1 starts at buffer[3], which gives 0x070809 at (1, 0).
        const QImage strided(reinterpret_cast<const uchar*>(buffer.data()), 2, 2, 12, QImage::Format_RGB32);
        const cv::Mat rgb = QImageToRGB24(strided);
        QCOMPARE(rgb.at<cv::Vec3b>(1, 0), cv::Vec3b(0x07, 0x08, 0x09));
        QCOMPARE(rgb.at<cv::Vec3b>(1, 1), cv::Vec3b(0x0A, 0x0B, 0x0C));

        // A null QImage converts to an empty matrix.
        QVERIFY(QImageToRGB24(QImage()).empty());
    }

    void copyImage()
    {
        QGLImage empty;
        QGLImage source;
        const cv::Mat frame = SmallFrame();
        source.SetImage(frame);

        QGLImage target;
        // Copying from a view with no frame leaves a new target with no buffer.
        target.CopyImage(&empty);
        QCOMPARE(target.GetData(), nullptr);

        target.CopyImage(&source);
        QCOMPARE(Bytes(target), Bytes(source));
        // The copy gets a buffer of its own and does not share the source's.
        QVERIFY(target.GetData() != source.GetData());

        target.CopyImage(&empty); // an empty view leaves the frame alone
        // Copying a view onto itself keeps its frame.
        target.CopyImage(&target);
        QCOMPARE(Bytes(target), Bytes(source));
    }
};

QTEST_MAIN(FrameViewTest)
#include "frame_view_test.moc"
