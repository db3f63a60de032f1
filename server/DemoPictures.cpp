/*
 * Paints five synthetic scenes with Qt for the demo pictures. Every coordinate is a fraction of
 * the width or height, so any size keeps the same layout. drawDemoPicture picks a scene by index
 * modulo 5 and paints it into an RGB32 image. It then saves the image as PNG or JPEG according to
 * the path's suffix.
 */
#include "server/Demo.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>
#include <cmath>

namespace zumoserver {

namespace {

// The sun is a radial gradient that fades to transparent, so its edge blends into the sky. The
// hills' outline runs along 72% of the height plus two sine waves, so at x = 0 with h = 1000 it
// sits at y = 720.
void sunset(QPainter& p, int w, int h) {
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(40, 30, 90));
    sky.setColorAt(0.55, QColor(240, 120, 60));
    sky.setColorAt(1, QColor(255, 210, 120));
    p.fillRect(0, 0, w, h, sky);
    QRadialGradient sun(w * 0.6, h * 0.62, h * 0.18);
    sun.setColorAt(0, QColor(255, 250, 210));
    sun.setColorAt(1, QColor(255, 170, 60, 0));
    p.setBrush(sun);
    // Shapes are filled without outlines, and this pen setting also applies to the hills drawn
    // below.
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(w * 0.6, h * 0.62), h * 0.18, h * 0.18);
    QPainterPath hills;
    // The path starts and ends at the bottom corners, so filling it closes the area under the
    // ridge.
    hills.moveTo(0, h);
    for (int x = 0; x <= w; x += 8)
        hills.lineTo(x, h * 0.72 + std::sin(x * 0.006) * h * 0.06 + std::sin(x * 0.017) * h * 0.02);
    hills.lineTo(w, h);
    p.setBrush(QColor(45, 25, 60));
    p.drawPath(hills);
}

void ocean(QPainter& p, int w, int h) {
    QLinearGradient water(0, 0, 0, h);
    water.setColorAt(0, QColor(150, 210, 250));
    water.setColorAt(0.4, QColor(40, 120, 200));
    water.setColorAt(1, QColor(10, 40, 90));
    p.fillRect(0, 0, w, h, water);
    // With no brush, the wave paths are only stroked and never filled.
    p.setBrush(Qt::NoBrush);
    // The 14 rows start at 35% of the height and are 5% apart, so row 13 lands on the bottom edge.
    // Going down, amplitude grows from 3 to 16 px, alpha from 60 to 164 and pen width from 2 to
    // 5.9.
    for (int row = 0; row < 14; ++row) {
        QPainterPath wave;
        const double y0 = h * 0.35 + row * h * 0.05;
        wave.moveTo(0, y0);
        for (int x = 0; x <= w; x += 6)
            wave.lineTo(x, y0 + std::sin(x * 0.03 + row) * (3 + row));
        p.setPen(QPen(QColor(255, 255, 255, 60 + row * 8), 2 + row * 0.3));
        p.drawPath(wave);
    }
}

void circles(QPainter& p, int w, int h) {
    p.fillRect(0, 0, w, h, QColor(250, 246, 238));
    const QColor colors[] = {QColor(230, 80, 90, 150), QColor(60, 160, 200, 150),
                             QColor(250, 190, 60, 150), QColor(90, 190, 120, 150),
                             QColor(150, 90, 200, 150)};
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 24; ++i) {
        // Two unrelated low-discrepancy sequences spread the circles over the picture.
        const double cx = w * (0.1 + 0.8 * std::fmod(i * 0.618034, 1.0));
        const double cy = h * (0.1 + 0.8 * std::fmod(0.3 + i * 0.754878, 1.0));
        const double r = h * (0.06 + 0.12 * std::fmod(i * 0.2718, 1.0));
        QRadialGradient g(cx, cy, r);
        // The five colours repeat in cycles, and each circle is lighter at its centre.
        g.setColorAt(0, colors[i % 5].lighter(140));
        g.setColorAt(1, colors[i % 5]);
        p.setBrush(g);
        p.drawEllipse(QPointF(cx, cy), r, r);
    }
}

void mountains(QPainter& p, int w, int h) {
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor(110, 170, 230));
    sky.setColorAt(1, QColor(225, 240, 250));
    p.fillRect(0, 0, w, h, sky);
    p.setPen(Qt::NoPen);
    const QColor layers[] = {QColor(120, 140, 170), QColor(80, 100, 130), QColor(40, 70, 60)};
    // Three ridges are drawn back to front with bases at 45%, 60% and 75% of the height. Each
    // later, darker ridge covers the lower part of the one behind it. Peaks rise up to 22% of the
    // height, with a 6 px ripple on top.
    for (int layer = 0; layer < 3; ++layer) {
        QPainterPath ridge;
        ridge.moveTo(0, h);
        const double base = h * (0.45 + layer * 0.15);
        for (int x = 0; x <= w; x += 10) {
            const double peak = std::abs(std::sin(x * (0.004 + layer * 0.002) + layer)) * h * 0.22;
            ridge.lineTo(x, base - peak + std::sin(x * 0.05) * 6);
        }
        ridge.lineTo(w, h);
        p.setBrush(layers[layer]);
        p.drawPath(ridge);
    }
}

void beach(QPainter& p, int w, int h) {
    QLinearGradient sky(0, 0, 0, h * 0.5);
    sky.setColorAt(0, QColor(70, 160, 230));
    sky.setColorAt(1, QColor(190, 230, 250));
    // The bands use integer rows: sky in the top half, sea from h/2 for h/5 + 1 rows, sand from
    // h*7/10. With h = 900, the sea covers rows 450 to 630 and the sand starts at 630, so no gap
    // is left.
    p.fillRect(0, 0, w, h / 2, sky);
    QLinearGradient sea(0, h * 0.5, 0, h * 0.7);
    sea.setColorAt(0, QColor(20, 110, 170));
    sea.setColorAt(1, QColor(60, 190, 200));
    p.fillRect(0, h / 2, w, h / 5 + 1, sea);
    QLinearGradient sand(0, h * 0.7, 0, h);
    sand.setColorAt(0, QColor(240, 220, 170));
    sand.setColorAt(1, QColor(210, 180, 120));
    p.fillRect(0, h * 7 / 10, w, h - h * 7 / 10, sand);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 240, 150));
    p.drawEllipse(QPointF(w * 0.8, h * 0.15), h * 0.07, h * 0.07);
    p.setBrush(QColor(220, 60, 60));
    // Angles are in sixteenths of a degree, so 0 to 180*16 draws the upper half of the ellipse.
    p.drawPie(QRectF(w * 0.25, h * 0.6, w * 0.2, h * 0.2), 0, 180 * 16);
}

} // namespace

bool drawDemoPicture(int index, int width, int height, const std::string& path) {
    QImage image(width, height, QImage::Format_RGB32);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // A negative index gives a negative remainder and falls through to the default scene.
        switch (index % 5) {
        case 0:
            sunset(painter, width, height);
            break;
        case 1:
            ocean(painter, width, height);
            break;
        case 2:
            circles(painter, width, height);
            break;
        case 3:
            mountains(painter, width, height);
            break;
        default:
            beach(painter, width, height);
            break;
        }
    }
    const QString file = QString::fromStdString(path);
    // The ".png" check ignores case. Any other suffix, or none, is saved as JPEG at quality 88. A
    // failed save returns false.
    return file.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) ? image.save(file, "PNG")
                                                                     : image.save(file, "JPEG", 88);
}

} // namespace zumoserver
