#include "ui/QGLImage.h"

#include "pipeline/UsableFrame.h"

#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions_1_1>

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace {

bool Is32Bit(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return true;
    default:
        return false;
    }
}

void PackRow(const uchar* in, int width, uchar* out)
{
    for (int x = 0; x < width; ++x) {
        std::uint32_t p;
        std::memcpy(&p, in + static_cast<qsizetype>(x) * 4, sizeof p);
        *out++ = static_cast<uchar>((p >> 16) & 0xFF);
        *out++ = static_cast<uchar>((p >> 8) & 0xFF);
        *out++ = static_cast<uchar>(p & 0xFF);
    }
}

// Packs the rows into out, width * 3 bytes each.
void PackRows(const uchar* bits, int width, int height, qsizetype bytesPerLine, uchar* out)
{
    for (int y = 0; y < height; ++y)
        PackRow(bits + y * bytesPerLine, width, out + static_cast<std::size_t>(y) * width * 3u);
}

// The same into a frame held already; true when that changed any byte.
bool PackChanged(const uchar* bits, int width, int height, qsizetype bytesPerLine, uchar* held)
{
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3u;
    std::vector<uchar> row(rowBytes);
    bool changed = false;
    for (int y = 0; y < height; ++y, held += rowBytes) {
        PackRow(bits + y * bytesPerLine, width, row.data());
        if (std::memcmp(held, row.data(), rowBytes) != 0) {
            std::memcpy(held, row.data(), rowBytes);
            changed = true;
        }
    }
    return changed;
}

} // namespace

cv::Mat ConvertToRGB24(const uchar* bits, int width, int height, qsizetype bytesPerLine)
{
    if (bits == nullptr || width <= 0 || height <= 0)
        return cv::Mat();
    cv::Mat rgb(height, width, CV_8UC3);
    PackRows(bits, width, height, bytesPerLine, rgb.data);
    return rgb;
}

cv::Mat QImageToRGB24(const QImage& image)
{
    if (!Is32Bit(image))
        return cv::Mat();
    return ConvertToRGB24(image.constBits(), image.width(), image.height(), image.bytesPerLine());
}

QGLImage::QGLImage(QWidget* parent) : QOpenGLWidget(parent) {}

QGLImage::~QGLImage() = default;

unsigned char* QGLImage::Hold(int width, int height)
{
    if (imageData && width == imageWidth && height == imageHeight)
        return imageData.get();
    // Two ints multiplied in 64 bits cannot overflow, nor can the factor 3.
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3u;
    // A frame too large to hold is dropped and the last one stays.
    std::unique_ptr<unsigned char[]> fresh(new (std::nothrow) unsigned char[bytes]);
    if (!fresh)
        return nullptr;
    imageData = std::move(fresh);
    imageWidth = width;
    imageHeight = height;
    return imageData.get();
}

void QGLImage::SetImage(const unsigned char* data, int width, int height)
{
    if (data == nullptr || width <= 0 || height <= 0)
        return;
    unsigned char* held = Hold(width, height);
    if (!held)
        return;
    if (data != held) // a view copying itself
        std::memcpy(held, data, static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3u);
    repaint();
}

void QGLImage::SetImage(const cv::Mat& frame)
{
    if (!IsUsableFrame(frame))
        return;
    if (frame.isContinuous()) {
        SetImage(frame.data, frame.cols, frame.rows);
    } else {
        const cv::Mat packed = frame.clone();
        SetImage(packed.data, packed.cols, packed.rows);
    }
}

void QGLImage::SetQImage(const QImage& image)
{
    if (!Is32Bit(image) || image.width() <= 0 || image.height() <= 0)
        return;
    // The mirror hands over a picture five times a second, most often the
    // same one: it is packed straight into the frame held, and drawn only
    // when that changed (what the view shows is always the frame held).
    const bool sameSize = imageData && image.width() == imageWidth && image.height() == imageHeight;
    unsigned char* held = Hold(image.width(), image.height());
    if (!held)
        return;
    if (sameSize) {
        if (!PackChanged(image.constBits(), image.width(), image.height(), image.bytesPerLine(), held))
            return;
    } else {
        PackRows(image.constBits(), image.width(), image.height(), image.bytesPerLine(), held);
    }
    repaint();
}

void QGLImage::CopyImage(const QGLImage* other)
{
    if (other != nullptr)
        SetImage(other->GetData(), other->GetWidth(), other->GetHeight());
}

void QGLImage::Clear()
{
    imageData.reset();
    imageWidth = 0;
    imageHeight = 0;
    repaint();
}

void QGLImage::initializeGL()
{
    gl = context()->versionFunctions<QOpenGLFunctions_1_1>();
    if (gl != nullptr && !gl->initializeOpenGLFunctions())
        gl = nullptr;
}

void QGLImage::resizeGL(int w, int h)
{
    if (gl == nullptr)
        return;
    const qreal ratio = devicePixelRatioF();
    gl->glMatrixMode(GL_MODELVIEW);
    gl->glLoadIdentity();
    gl->glViewport(0, 0, qRound(w * ratio), qRound(h * ratio));
}

void QGLImage::paintGL()
{
    if (gl == nullptr)
        return;
    if (!imageData) {
        // The framebuffer holds nothing meaningful before the first frame.
        gl->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    // Both matrices are identity, so (-1, 1) is the top-left corner; the
    // negative vertical zoom puts the first row at the top.
    const qreal ratio = devicePixelRatioF();
    gl->glRasterPos2d(-1.0, 1.0);
    gl->glPixelZoom(static_cast<float>(width() * ratio) / static_cast<float>(imageWidth),
                    -static_cast<float>(height() * ratio) / static_cast<float>(imageHeight));
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl->glDrawPixels(imageWidth, imageHeight, GL_RGB, GL_UNSIGNED_BYTE, imageData.get());
}
