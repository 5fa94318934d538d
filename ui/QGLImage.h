#pragma once

#include <QOpenGLWidget>
#include <opencv2/core.hpp>

#include <memory>

class QImage;
class QOpenGLFunctions_1_1;

// Packs 32-bit pixels, each a native word 0xAARRGGBB, into an 8-bit
// 3-channel frame in red, green, blue order. Alpha is dropped and
// premultiplied colours are copied as they are. Empty for non-positive sizes.
cv::Mat ConvertToRGB24(const uchar* bits, int width, int height, qsizetype bytesPerLine);

// The same for a toolkit image; empty unless the image is one of the 32-bit
// formats RGB32, ARGB32 and ARGB32_Premultiplied.
cv::Mat QImageToRGB24(const QImage& image);

// Shows the last frame handed to it, stretched over the whole widget without
// regard to aspect ratio. Every hand-over repaints before it returns, except
// a picture (SetQImage) equal to the frame held, which is on show already.
class QGLImage : public QOpenGLWidget {
    Q_OBJECT

public:
    explicit QGLImage(QWidget* parent = nullptr);
    ~QGLImage() override;

    // Packed RGB24: width * 3 bytes per row, rows top to bottom with no
    // padding. Null data or a non-positive size leaves the view as it is.
    void SetImage(const unsigned char* data, int width, int height);
    // An 8-bit 3-channel frame in RGB order; padded rows are packed first.
    // Frames of any other type are ignored.
    void SetImage(const cv::Mat& frame);
    // Images that are not 32-bit are ignored. A picture equal to the frame
    // held is not drawn again.
    void SetQImage(const QImage& image);
    void CopyImage(const QGLImage* other);
    // Drops the frame held: the view is empty again and draws black until
    // the next frame.
    void Clear();

    const unsigned char* GetData() const { return imageData.get(); } // null when empty
    int GetWidth() const { return imageWidth; }
    int GetHeight() const { return imageHeight; }

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    // The frame buffer for a frame of that size: the one held when the size
    // is the same, else a new one; null (the old one kept) when there is no
    // memory for it.
    unsigned char* Hold(int width, int height);

    std::unique_ptr<unsigned char[]> imageData;
    int imageWidth = 0;
    int imageHeight = 0;
    QOpenGLFunctions_1_1* gl = nullptr; // null when the context offers no fixed pipeline
};
