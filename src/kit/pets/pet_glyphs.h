#pragma once
// The pet screens' small vector art: the glyphs (heart, paw, bowl, moon, shield) drawn from
// paths in a 24-unit design square, and the dashed rounded outline.
#include <QColor>
#include <QRectF>
#include <QWidget>

#include <functional>

class QPainter;
class QPainterPath;

enum class PetGlyphKind { heart, heartOutline, paw, bowl, moon, shield };

// The glyph's path in the 24 by 24 design square.
QPainterPath petGlyphPath(PetGlyphKind kind);
// Paints the glyph scaled into `box`: strokes 2.2 units wide with round caps and joins; the heart
// filled then outlined, the paw filled, the others outlined.
void paintPetGlyph(QPainter *painter, const QRectF &box, PetGlyphKind kind, const QColor &color);
// A 1 px dashed outline along `box` inset by 0.5 with corner radius `radius`: dashes 5 px long
// every 9 px, from the outline's start.
void paintPetDashedRect(QPainter *painter, const QRectF &box, qreal radius, const QColor &color);

// A square of `size` with a glyph in a colour read at paint time (the theme's, so it follows a
// change of palette).
class PetGlyph : public QWidget
{
    Q_OBJECT
public:
    using ColorRole = std::function<QColor()>;
    PetGlyph(PetGlyphKind kind, ColorRole color, int size, QWidget *parent = nullptr);
    void setKind(PetGlyphKind kind);
    PetGlyphKind kind() const { return m_kind; }
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PetGlyphKind m_kind;
    ColorRole m_color;
    int m_size;
};
