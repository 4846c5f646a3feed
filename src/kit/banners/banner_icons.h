#pragma once
// Small line glyphs drawn with QPainter for the shell banners and the mode switch (no icon font
// or image files needed), and a widget that shows one in a colour read at paint time.
#include <QColor>
#include <QIcon>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

// Drawing helpers of the shell banners (kept in their own namespace: other controls have glyphs too).
namespace banners {

enum class BannerGlyph { cloudDownload, systemUpdate, restore, warning, cloudOff, refresh, server, cloud, close };

// Draws `glyph` filling `rect` (square) with strokes in `color`.
void paintGlyph(QPainter *painter, const QRectF &rect, BannerGlyph glyph, const QColor &color);
// An icon of the glyph at `size` px (for buttons).
QIcon glyphIcon(BannerGlyph glyph, const QColor &color, int size = 18);

class BannerGlyphView : public QWidget
{
    Q_OBJECT
public:
    BannerGlyphView(BannerGlyph glyph, std::function<QColor()> color, int size, QWidget *parent = nullptr);
    void setGlyph(BannerGlyph glyph);
    void setColor(std::function<QColor()> color);
    BannerGlyph glyph() const { return m_glyph; }
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    BannerGlyph m_glyph;
    std::function<QColor()> m_color;
    int m_size;
};

// A small busy ring that turns while visible.
class BusySpinner : public QWidget
{
    Q_OBJECT
public:
    explicit BusySpinner(int size = 16, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    int m_size;
    int m_angle = 0;
    int m_timer = 0;
};

// A text button drawn in an ink of its caller's choice (the style's text buttons always use the
// primary colour), with an optional leading glyph.
class InkButton : public QPushButton
{
    Q_OBJECT
public:
    InkButton(std::optional<BannerGlyph> glyph, std::function<QColor()> ink, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<BannerGlyph> m_glyph;
    std::function<QColor()> m_ink;
};

} // namespace banners
