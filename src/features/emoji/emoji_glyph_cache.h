#pragma once
// Unicode emoji drawn once per size into pixmaps. The colour emoji font is a bitmap font: scaling
// its glyphs on every paint costs far more than copying a ready pixmap, so grids and footers blit
// from here. Bounded (least recently used dropped first); UI thread only.
#include <QHash>
#include <QPixmap>
#include <QString>

#include <list>

class QPainter;
class QRectF;

class EmojiGlyphCache
{
public:
    static constexpr int kMaxEntries = 4000;

    static EmojiGlyphCache &instance();

    // The emoji `text` at `pixelSize` logical pixels for `devicePixelRatio`, drawn on first use.
    QPixmap glyph(const QString &text, int pixelSize, qreal devicePixelRatio);
    // Draws the glyph centred in `box`.
    void paint(QPainter *painter, const QRectF &box, const QString &text, int pixelSize);

    int size() const { return int(m_entries.size()); }
    int renders() const { return m_renders; }
    void clear();

private:
    struct Entry
    {
        QString key;
        QPixmap pixmap;
    };
    std::list<Entry> m_entries; // most recent first
    QHash<QString, std::list<Entry>::iterator> m_index;
    int m_renders = 0;
};
