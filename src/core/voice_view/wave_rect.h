#pragma once
// A mutable rectangle in window coordinates, shared by the wave view, its painter and the origin
// registry: left, top, right, bottom, all 0 when made.
#include <QRectF>
#include <QString>

namespace voice_wave {

struct VoiceWaveRect
{
    double left = 0, top = 0, right = 0, bottom = 0;

    double centerX() const { return (left + right) / 2; }
    double centerY() const { return (top + bottom) / 2; }
    double width() const { return right - left; }
    double height() const { return bottom - top; }
    void set(double l, double t, double r, double b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    void set(const QRectF &rect) { set(rect.left(), rect.top(), rect.right(), rect.bottom()); }
    void copy(const VoiceWaveRect &other) { *this = other; }
    // Every edge within 0.5 of the other's.
    bool same(const VoiceWaveRect &other) const;
    QRectF toRect() const { return QRectF(QPointF(left, top), QPointF(right, bottom)); }
    // "VoiceWaveRect(l, t, r, b)".
    QString text() const;
};

} // namespace voice_wave
