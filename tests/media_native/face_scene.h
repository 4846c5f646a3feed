#pragma once
// A camera frame for the background effects' tests and figures: a fine checkerboard (sharp
// everywhere) with, when asked, a drawn person in front (face, eyes, brows, nose, mouth, hair and
// shoulders: enough for the frontal-face detector), as the I420 block a capture hands over.
#include <QByteArray>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdint>

#include "effects.h"

namespace facescene {

inline constexpr int kWidth = 640;
inline constexpr int kHeight = 360;
inline const QPoint kFaceCentre(320, 160);
inline constexpr int kFaceSize = 60; // half the face's width, near enough

// One I420 frame in one block, as a capture hands it over.
struct Frame
{
    int width = 0, height = 0;
    QByteArray bytes;

    std::uint8_t *plane(int i)
    {
        auto *base = reinterpret_cast<std::uint8_t *>(bytes.data());
        const qsizetype luma = qsizetype(width) * height;
        return i == 0 ? base : i == 1 ? base + luma : base + luma + luma / 4;
    }
    int luma(int x, int y) const { return quint8(bytes[qsizetype(y) * width + x]); }

    media::gst::FaceMaskEffect::Outcome through(media::gst::FaceMaskEffect &effect)
    {
        return effect.process(plane(0), width, plane(1), width / 2, plane(2), width / 2, width, height);
    }

    static Frame of(const QImage &image)
    {
        Frame f{image.width(), image.height(), QByteArray(image.width() * image.height() * 3 / 2, '\0')};
        const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) {
                const QRgb c = rgb.pixel(x, y);
                const double r = qRed(c), g = qGreen(c), b = qBlue(c);
                f.plane(0)[y * f.width + x] = quint8(std::lround(16 + 0.257 * r + 0.504 * g + 0.098 * b));
                if (x % 2 == 0 && y % 2 == 0) {
                    const int at = (y / 2) * (f.width / 2) + x / 2;
                    f.plane(1)[at] = quint8(std::lround(128 - 0.148 * r - 0.291 * g + 0.439 * b));
                    f.plane(2)[at] = quint8(std::lround(128 + 0.439 * r - 0.368 * g - 0.071 * b));
                }
            }
        return f;
    }
};

inline QImage scene(bool person)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB888);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            image.setPixel(x, y, ((x / 8) + (y / 8)) % 2 ? qRgb(160, 180, 200) : qRgb(100, 80, 60));
    if (!person)
        return image;
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QPointF c = kFaceCentre;
    const double s = kFaceSize;
    const auto ellipse = [&](QPointF centre, double rx, double ry, QColor colour) {
        p.setBrush(colour);
        p.drawEllipse(centre, rx, ry);
    };
    ellipse(c + QPointF(0, 2.6 * s), 2.2 * s, 1.2 * s, QColor(40, 60, 90)); // shoulders
    ellipse(c, 0.85 * s, 1.1 * s, QColor(210, 170, 150));                   // face
    p.setBrush(QColor(40, 30, 30));
    p.drawChord(QRectF(c.x() - 0.9 * s, c.y() - 1.2 * s, 1.8 * s, 0.9 * s), 0, 180 * 16); // hair
    for (int side : {-1, 1}) {
        const QPointF eye = c + QPointF(side * 0.35 * s, -0.15 * s);
        ellipse(eye, 0.17 * s, 0.08 * s, QColor(245, 245, 245));
        ellipse(eye, 0.07 * s, 0.07 * s, QColor(20, 20, 30));
        p.setPen(QPen(QColor(50, 40, 40), std::max(2.0, 0.06 * s)));
        p.drawLine(eye + QPointF(-0.18 * s, -0.2 * s), eye + QPointF(0.18 * s, -0.22 * s)); // brow
        p.setPen(Qt::NoPen);
    }
    p.setPen(QPen(QColor(170, 130, 110), 2));
    p.drawLine(c + QPointF(0, -0.05 * s), c + QPointF(-0.08 * s, 0.3 * s)); // nose
    p.setPen(Qt::NoPen);
    ellipse(c + QPointF(0, 0.55 * s), 0.3 * s, 0.1 * s, QColor(140, 60, 60)); // mouth
    p.end();
    // A camera's softness, so the drawing's hard edges do not decide the detection.
    QImage soft = image.scaled(kWidth / 2, kHeight / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return soft;
}

} // namespace facescene
