/*
 * Paints each kiosk picture into a QImage from gradients, paths and strokes, at fixed pixel sizes
 * set in the code. The anonymous helpers hold the shared steps: a transparent canvas,
 * antialiasing, a glossy rounded tile for window buttons, a round-capped pen, and the two picture
 * families that differ only by a flag (arrows mirrored, magnifiers with plus or minus). Each
 * public function owns one QPainter on a fresh image and returns that image. Drawing order matters
 * throughout: later shapes cover earlier ones, so shadows, handles and bodies come before rims,
 * glosses and signs.
 */
#include "Artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QConicalGradient>

#include <algorithm>

namespace Artwork {
namespace {

QImage Canvas(int width, int height)
{
    // A new QImage's pixels are uninitialised; the transparent fill makes every pixel not painted
    // afterwards fully clear.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Render hints only affect what is drawn after them, so each picture calls this right after
// opening its painter.
void Smooth(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
}

// A glossy rounded tile: the window buttons.
void Tile(QPainter& p, const QRectF& r, const QColor& top, const QColor& bottom)
{
    // The corner radius scales with the tile: the 53-pixel minimize tile gets about 11.7-pixel
    // corners, the 54-pixel close tile about 11.9.
    const qreal radius = r.width() * 0.22;
    QLinearGradient fill(r.topLeft(), r.bottomLeft());
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    p.setPen(QPen(QColor(255, 255, 255, 170), 1.5));
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);

    // Gloss over the upper half.
    QRectF gloss(r.left() + 3, r.top() + 3, r.width() - 6, r.height() * 0.45);
    // The gloss is inset 3 pixels to stay inside the white outline and covers 45% of the height:
    // 23.85 pixels on the 53-pixel tile.
    QLinearGradient shine(gloss.topLeft(), gloss.bottomLeft());
    shine.setColorAt(0, QColor(255, 255, 255, 110));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shine);
    p.drawRoundedRect(gloss, radius * 0.8, radius * 0.8);
}

// Round caps and joins keep the ends of thick signs and crosses soft rather than square.
QPen Stroke(const QColor& colour, qreal width)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A round green button with a white arrow pointing right, or left when
// mirrored: the page navigation arrows.
QImage Arrow(int width, int height, bool pointsRight)
{
    QImage image = Canvas(width, height);
    QPainter p(&image);
    Smooth(p);
    // The disc fits the smaller side less 6 pixels, leaving room for the shadow: Back at 107 x 109
    // gets a 101-pixel disc centred at (53.5, 54.5).
    const qreal size = std::min(width, height) - 6.0;
    const QRectF disc((width - size) / 2, (height - size) / 2, size, size);
    const QPointF c = disc.center();

    // Soft drop shadow.
    QRadialGradient shadow(c + QPointF(0, 3), size / 2 + 3);
    // The stop at 0.85 pads inwards, so the shadow is flat translucent dark up to 85% of its
    // radius, then fades out; the disc covers its middle.
    shadow.setColorAt(0.85, QColor(0, 0, 0, 90));
    shadow.setColorAt(1, QColor(0, 0, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    p.drawEllipse(c + QPointF(0, 3), size / 2 + 3, size / 2 + 3);

    QLinearGradient body(disc.topLeft(), disc.bottomLeft());
    body.setColorAt(0, QColor(96, 222, 110));
    body.setColorAt(1, QColor(10, 128, 42));
    p.setPen(QPen(Qt::white, 4));
    p.setBrush(body);
    // Inset by 2 so the 4-pixel white outline, centred on the ellipse, reaches the disc's edge
    // without leaving it.
    p.drawEllipse(disc.adjusted(2, 2, -2, -2));

    QPainterPath gloss;
    // The gloss ellipse sits 14 pixels in from each side and 8 down, covering the upper 45% of the
    // disc.
    gloss.addEllipse(QRectF(disc.left() + 14, disc.top() + 8, disc.width() - 28, disc.height() * 0.45));
    QLinearGradient shine(disc.topLeft(), QPointF(disc.left(), disc.top() + disc.height() * 0.5));
    shine.setColorAt(0, QColor(255, 255, 255, 120));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shine);
    p.drawPath(gloss);

    // Arrow drawn pointing right about the centre, mirrored for "back".
    p.translate(c);
    // Scaling by -1 after moving the origin to the centre flips the arrow about the disc's
    // vertical axis, so Back points left in the same place.
    if (!pointsRight)
        p.scale(-1, 1);
    // Coordinates are hundredths of the disc size, so the shape scales with it: tail at -28, tip
    // at 32, shaft 20 high, head 52 high.
    const qreal u = size / 100.0;
    QPolygonF arrow;
    arrow << QPointF(-28 * u, -10 * u) << QPointF(2 * u, -10 * u) << QPointF(2 * u, -26 * u)
          << QPointF(32 * u, 0) << QPointF(2 * u, 26 * u) << QPointF(2 * u, 10 * u) << QPointF(-28 * u, 10 * u);
    p.setPen(QPen(QColor(0, 70, 20, 120), 2 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    p.drawPolygon(arrow);
    return image;
}

// A magnifying glass with a plus or a minus in its lens.
QImage Magnifier(bool plus)
{
    // A fixed 246-pixel square; the lens sits off-centre at (100, 100) to leave the lower right
    // for the handle.
    const int size = 246;
    QImage image = Canvas(size, size);
    QPainter p(&image);
    Smooth(p);
    const QPointF lens(100, 100);
    const qreal radius = 74;

    // Handle first, so the rim covers its end.
    p.setPen(Stroke(QColor(40, 40, 48), 40));
    // A dark 40-wide stroke with a lighter, shorter 22-wide one inside gives the handle an edge;
    // the rim drawn later hides its upper end.
    p.drawLine(QPointF(160, 160), QPointF(222, 222));
    p.setPen(Stroke(QColor(90, 90, 104), 22));
    p.drawLine(QPointF(166, 166), QPointF(218, 218));

    // The gradient centre lies 25 pixels up-left of the lens centre, so the glass brightens
    // towards its upper left.
    QRadialGradient glass(lens - QPointF(25, 25), radius * 1.4);
    glass.setColorAt(0, QColor(235, 248, 255, 235));
    glass.setColorAt(1, QColor(150, 200, 235, 235));
    p.setPen(Qt::NoPen);
    p.setBrush(glass);
    p.drawEllipse(lens, radius, radius);

    QLinearGradient rim(lens - QPointF(radius, radius), lens + QPointF(radius, radius));
    rim.setColorAt(0, QColor(150, 160, 175));
    rim.setColorAt(1, QColor(45, 50, 62));
    p.setPen(QPen(QBrush(rim), 20));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(lens, radius, radius);

    p.setPen(Stroke(QColor(255, 255, 255, 200), 9));
    // Angles are in sixteenths of a degree: a 60-degree highlight from 100 to 160 degrees,
    // counter-clockwise from three o'clock, in the lens's upper left.
    p.drawArc(QRectF(lens.x() - 50, lens.y() - 50, 100, 100), 100 * 16, 60 * 16);

    const QColor sign = plus ? QColor(20, 140, 50) : QColor(200, 40, 40);
    p.setPen(Stroke(sign, 24));
    p.drawLine(lens + QPointF(-38, 0), lens + QPointF(38, 0));
    // The horizontal bar alone is the minus; plus adds the vertical one.
    if (plus)
        p.drawLine(lens + QPointF(0, -38), lens + QPointF(0, 38));
    return image;
}

// A flame of height h standing on base: the left curve bulges 0.55h out to the tip 0.1h left and h
// up, a second curve dips to a lick 0.2h right and 0.75h up, and the last returns to base.
QPainterPath Flame(const QPointF& base, qreal h)
{
    QPainterPath path;
    path.moveTo(base);
    path.cubicTo(base + QPointF(-0.55 * h, 0), base + QPointF(-0.55 * h, -0.55 * h), base + QPointF(-0.1 * h, -h));
    path.cubicTo(base + QPointF(-0.05 * h, -0.65 * h), base + QPointF(0.15 * h, -0.6 * h),
                 base + QPointF(0.2 * h, -0.75 * h));
    path.cubicTo(base + QPointF(0.45 * h, -0.5 * h), base + QPointF(0.55 * h, 0), base);
    path.closeSubpath();
    return path;
}

} // namespace

QImage Background()
{
    const int w = 1600;
    const int h = 1200;
    // Opaque RGB32, since it is the back layer and is written as JPEG; the first fillRect paints
    // every pixel, so no clear is needed.
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    Smooth(p);

    // Deep at the top, where the green headings stand; a calm mid-blue body
    // that keeps both black and bright green captions readable.
    QLinearGradient sky(0, 0, 0, h);
    // Stops crowd into the top tenth so the sky darkens quickly there and stays near even from 30%
    // to 70% of the height.
    sky.setColorAt(0.00, QColor(8, 18, 44));
    sky.setColorAt(0.10, QColor(16, 34, 70));
    sky.setColorAt(0.30, QColor(60, 108, 148));
    sky.setColorAt(0.70, QColor(74, 124, 160));
    sky.setColorAt(1.00, QColor(34, 64, 102));
    p.fillRect(image.rect(), sky);

    // Two soft stage lights from above, falling towards the middle.
    struct Light {
        qreal x;
        qreal towards; // horizontal shift of the beam's foot
        QColor colour;
    };
    // Each beam is a trapezoid 60 pixels wide above the top edge and 500 at the bottom, its foot
    // shifted 170 towards the middle: the left one runs from x 288 to a foot centred at 458.
    for (const Light& light : {Light{w * 0.18, 170, QColor(120, 200, 255, 60)},
                               Light{w * 0.82, -170, QColor(170, 140, 255, 50)}}) {
        QPolygonF beam;
        beam << QPointF(light.x - 30, -40) << QPointF(light.x + 30, -40)
             << QPointF(light.x + light.towards + 250, h) << QPointF(light.x + light.towards - 250, h);
        QLinearGradient fade(QPointF(light.x, 0), QPointF(light.x, h));
        fade.setColorAt(0, light.colour);
        // Only alpha drops, so the beam keeps its hue as it fades instead of darkening.
        fade.setColorAt(1, QColor(light.colour.red(), light.colour.green(), light.colour.blue(), 0));
        p.setPen(Qt::NoPen);
        p.setBrush(fade);
        p.drawPolygon(beam);
    }

    // A gentle glow in the middle and darker corners.
    QRadialGradient glow(QPointF(w / 2.0, h * 0.55), w * 0.55);
    glow.setColorAt(0, QColor(255, 255, 255, 28));
    glow.setColorAt(0.6, QColor(255, 255, 255, 0));
    glow.setColorAt(1, QColor(0, 0, 20, 90));
    p.setBrush(glow);
    // The pen is still NoPen from the beams, so the full-image rect gets no outline.
    p.drawRect(image.rect());

    // A few faint light dots along the floor.
    const QPointF dots[] = {{180, 1010}, {420, 1080}, {700, 1040}, {960, 1100}, {1240, 1030}, {1450, 1090},
                            {300, 930},  {1120, 950}};
    for (const QPointF& d : dots) {
        // Each dot is a 46-pixel radial fade from faint white to clear.
        QRadialGradient bokeh(d, 46);
        bokeh.setColorAt(0, QColor(255, 255, 255, 36));
        bokeh.setColorAt(1, QColor(255, 255, 255, 0));
        p.setBrush(bokeh);
        p.drawEllipse(d, 46, 46);
    }
    return image;
}

QImage Minimize()
{
    QImage image = Canvas(59, 59);
    QPainter p(&image);
    Smooth(p);
    // A 53-pixel tile inset 3 pixels; the bar sits low, at y 39.
    Tile(p, QRectF(3, 3, 53, 53), QColor(112, 130, 150), QColor(40, 54, 70));
    p.setPen(Stroke(Qt::white, 7));
    p.drawLine(QPointF(17, 39), QPointF(42, 39));
    return image;
}

QImage Close()
{
    QImage image = Canvas(60, 60);
    QPainter p(&image);
    Smooth(p);
    Tile(p, QRectF(3, 3, 54, 54), QColor(240, 96, 86), QColor(160, 24, 20));
    p.setPen(Stroke(Qt::white, 7));
    // The cross joins the corners of a 20-pixel square centred on (30, 30).
    p.drawLine(QPointF(20, 20), QPointF(40, 40));
    p.drawLine(QPointF(40, 20), QPointF(20, 40));
    return image;
}

QImage Back()
{
    // Both arrows size their disc from the 107-pixel width; the heights 109 and 110 only change
    // the vertical margin.
    return Arrow(107, 109, false);
}

QImage Next()
{
    return Arrow(107, 110, true);
}

QImage ZoomIn()
{
    return Magnifier(true);
}

QImage ZoomOut()
{
    return Magnifier(false);
}

QImage BurnCd()
{
    const int size = 204;
    QImage image = Canvas(size, size);
    QPainter p(&image);
    Smooth(p);
    // The centre (96, 96) lies up-left of the canvas centre, leaving the lower right for the
    // flame; the disc spans 6 to 186.
    const QPointF c(96, 96);
    const qreal outer = 90;
    const qreal hole = 14;

    QPainterPath disc;
    disc.addEllipse(c, outer, outer);
    disc.addEllipse(c, hole, hole);
    // Odd-even fill leaves the inner circle unpainted, so the hole stays transparent.
    disc.setFillRule(Qt::OddEvenFill);

    QRadialGradient silver(c, outer);
    silver.setColorAt(0, QColor(250, 250, 252));
    silver.setColorAt(1, QColor(196, 202, 212));
    p.setPen(Qt::NoPen);
    p.setBrush(silver);
    p.drawPath(disc);

    // The rainbow sheen of the data side.
    QConicalGradient sheen(c, 30);
    const QColor tints[] = {QColor(255, 120, 160, 120), QColor(255, 230, 110, 120), QColor(120, 240, 160, 120),
                            QColor(110, 190, 255, 120), QColor(190, 130, 255, 120)};
    // Eleven stops at tenths cycle the five tints twice, and the last repeats tint 0 so the
    // colours meet where the cone closes.
    for (int i = 0; i <= 10; ++i)
        sheen.setColorAt(i / 10.0, tints[i % 5]);
    p.setBrush(sheen);
    p.drawPath(disc);

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 160), 10));
    // Two 50-degree arcs on opposite sides, at 110 and 290 degrees, make the reflection; NoBrush
    // is set first so only strokes are drawn.
    p.drawArc(QRectF(c.x() - 62, c.y() - 62, 124, 124), 110 * 16, 50 * 16);
    p.drawArc(QRectF(c.x() - 62, c.y() - 62, 124, 124), 290 * 16, 50 * 16);

    // Clear hub around the hole.
    QPainterPath hub;
    hub.addEllipse(c, 34, 34);
    hub.addEllipse(c, hole, hole);
    hub.setFillRule(Qt::OddEvenFill);
    p.setPen(QPen(QColor(150, 156, 168), 2));
    p.setBrush(QColor(232, 236, 242, 230));
    p.drawPath(hub);

    p.setPen(QPen(QColor(110, 116, 130), 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, outer, outer);

    // A flame: this disc gets written.
    const QPainterPath flame = Flame(QPointF(160, 198), 92);
    QLinearGradient fire(QPointF(160, 198), QPointF(160, 106));
    fire.setColorAt(0, QColor(230, 40, 20));
    fire.setColorAt(0.6, QColor(255, 140, 20));
    fire.setColorAt(1, QColor(255, 220, 60));
    p.setPen(QPen(QColor(140, 20, 10), 3));
    p.setBrush(fire);
    p.drawPath(flame);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 236, 140));
    p.drawPath(Flame(QPointF(160, 194), 44));
    return image;
}

QImage FlashDrive()
{
    const int size = 204;
    QImage image = Canvas(size, size);
    QPainter p(&image);
    Smooth(p);
    // Drawn upright about the centre, then tilted so the plug points up right.
    p.translate(102, 102);
    // In Qt's downward y a positive angle turns clockwise, tipping the plug, at negative y, to the
    // upper right; every corner stays within about 100 pixels of the centre, so none leaves the
    // 204-pixel canvas.
    p.rotate(40);

    // The plug ends at y -44, overlapping the body's top at -48, and is drawn first so the body
    // covers the seam.
    const QRectF plug(-26, -96, 52, 52);
    QLinearGradient metal(plug.topLeft(), plug.topRight());
    metal.setColorAt(0, QColor(150, 156, 166));
    metal.setColorAt(0.45, QColor(245, 246, 250));
    metal.setColorAt(1, QColor(130, 136, 146));
    p.setPen(QPen(QColor(80, 86, 96), 3));
    p.setBrush(metal);
    p.drawRect(plug);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(50, 54, 62));
    p.drawRect(QRectF(-15, -84, 11, 11));
    p.drawRect(QRectF(4, -84, 11, 11));

    const QRectF body(-38, -48, 76, 140);
    QLinearGradient shell(body.topLeft(), body.topRight());
    shell.setColorAt(0, QColor(20, 90, 200));
    shell.setColorAt(0.4, QColor(70, 150, 250));
    shell.setColorAt(1, QColor(12, 60, 150));
    p.setPen(QPen(QColor(8, 36, 100), 3));
    p.setBrush(shell);
    p.drawRoundedRect(body, 16, 16);

    // Label area, activity light and lanyard hole.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawRoundedRect(QRectF(-24, -30, 48, 80), 8, 8);
    QRadialGradient led(QPointF(0, 68), 9);
    led.setColorAt(0, QColor(200, 255, 200));
    led.setColorAt(1, QColor(20, 200, 70));
    p.setBrush(led);
    p.drawEllipse(QPointF(0, 68), 7, 7);
    p.setBrush(QColor(8, 36, 100));
    p.drawEllipse(QPointF(0, 84), 4, 4);
    return image;
}

QImage Empty()
{
    // Straight rather than premultiplied ARGB, so the transparent pixel keeps its white colour
    // values; premultiplied, they would be stored as zero.
    QImage image(1, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 255, 255, 0));
    return image;
}

} // namespace Artwork
