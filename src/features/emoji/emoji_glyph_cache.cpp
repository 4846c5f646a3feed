/*
 * Renders each combination of text, size and device pixel ratio once and serves copies of the
 * pixmap afterwards. A list holds the entries in order of use and a hash maps each key to its list
 * node, so the two must change together. paint goes through glyph and so shares its entries.
 */
#include "features/emoji/emoji_glyph_cache.h"

#include <QFont>
#include <QPainter>

#include <cmath>

namespace {

// The colour emoji font of the system (fonts-noto-color-emoji); other fonts fill in through Qt's
// fallback when it lacks a glyph.
QFont emojiFont(int pixelSize)
{
    QFont font(QStringLiteral("Noto Color Emoji"));
    font.setPixelSize(pixelSize);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

} // namespace

EmojiGlyphCache &EmojiGlyphCache::instance()
{
    static EmojiGlyphCache cache;
    return cache;
}

QPixmap EmojiGlyphCache::glyph(const QString &text, int pixelSize, qreal devicePixelRatio)
{
    const QString key = text + QLatin1Char('\x1f') + QString::number(pixelSize) + QLatin1Char('@') +
                        QString::number(devicePixelRatio, 'f', 2);
    if (const auto it = m_index.constFind(key); it != m_index.cend()) {
        // splice moves the node without invalidating iterators, so the index entry stays correct.
        m_entries.splice(m_entries.begin(), m_entries, *it);
        return (*it)->pixmap;
    }
    // Room around the glyph: colour emoji are a little wider than their pixel size.
    const int edge = int(std::ceil(pixelSize * 1.4));
    // Allocated in device pixels: pixel size 24 gives an edge of 34, hence 68 x 68 at ratio 2.
    QPixmap pixmap(QSize(edge, edge) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    {
        // The inner scope ends painting before the pixmap is copied into the cache.
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setFont(emojiFont(pixelSize));
        p.setPen(Qt::black);
        p.drawText(QRectF(0, 0, edge, edge), Qt::AlignCenter, text);
    }
    ++m_renders;
    m_entries.push_front({key, pixmap});
    m_index.insert(key, m_entries.begin());
    while (int(m_entries.size()) > kMaxEntries) {
        // The index goes first, since the key is read from the node about to be freed.
        m_index.remove(m_entries.back().key);
        m_entries.pop_back();
    }
    return pixmap;
}

void EmojiGlyphCache::paint(QPainter *painter, const QRectF &box, const QString &text, int pixelSize)
{
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap = glyph(text, pixelSize, dpr);
    const QSizeF size = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
    // Whole coordinates avoid a blurred blit: a 34 wide glyph in a 41 wide box starts at 4, not
    // 3.5.
    const QPointF topLeft(std::round(box.center().x() - size.width() / 2), std::round(box.center().y() - size.height() / 2));
    painter->drawPixmap(topLeft, pixmap);
}

void EmojiGlyphCache::clear()
{
    m_entries.clear();
    m_index.clear();
}
