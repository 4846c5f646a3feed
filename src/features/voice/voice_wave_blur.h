#pragma once
// A soft glow for the wave view: strokes are drawn into a half-size layer, which is box-blurred
// three times (close to a Gaussian of the given sigma) and drawn back at full size. The layer and
// its scratch rows are made once per size and reused frame after frame; only the band that was
// drawn into is blurred.
#include <QImage>
#include <QPainter>
#include <QRectF>

#include <cstdint>
#include <vector>

class WaveBlurLayer
{
public:
    explicit WaveBlurLayer(double sigma) : m_sigma(sigma) {}

    // Starts a frame for a target of `size` (logical px): clears the band drawn last time and
    // readies the painter, which draws in full-size coordinates.
    QPainter &begin(const QSize &size);
    // Widens the band to blur by a stroke's bounds (full-size coordinates).
    void touch(const QRectF &bounds);
    // Ends drawing, blurs the band and draws the layer onto `target` at (0, 0).
    void composite(QPainter &target);
    bool empty() const { return m_band.isEmpty(); }
    const QImage &image() const { return m_image; }

private:
    void blurRows(int top, int bottom, int left, int right, int radius);
    void blurColumns(int top, int bottom, int left, int right, int radius);

    double m_sigma;
    QImage m_image;
    QPainter m_painter;
    QRect m_band;     // half-size pixels drawn into this frame
    QRect m_lastBand; // to clear at the next begin
    std::vector<std::uint32_t> m_line;
};
