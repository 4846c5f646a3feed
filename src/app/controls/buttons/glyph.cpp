/*
 * Paints icons as characters of an icon font, looked up once and shared by all calls. One glyph,
 * autoAwesome, can instead be drawn by a painter function registered at run time; paintIconOrSpark
 * makes that choice and otherwise falls through to paint.
 */
#include "app/controls/buttons/glyph.h"

#include <QFile>
#include <QFontDatabase>
#include <QPainter>

namespace {

constexpr auto kIconFontPath = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";
constexpr auto kIconFontFamily = "Material Icons";

glyph::SparkPainter &sparkPainter()
{
    static glyph::SparkPainter painter;
    return painter;
}

} // namespace

namespace glyph {

QString iconFamily()
{
    // Resolved on the first call and kept for the whole process, including an empty result, so a
    // font that becomes available later is not noticed. An installed family is preferred over
    // loading the file.
    static const QString family = [] {
        const QString wanted = QString::fromLatin1(kIconFontFamily);
        if (QFontDatabase::families().contains(wanted))
            return wanted;
        const QString path = QString::fromLatin1(kIconFontPath);
        if (!QFile::exists(path))
            return QString();
        // addApplicationFont returns -1 on failure, which ends up as an empty family.
        const int id = QFontDatabase::addApplicationFont(path);
        const QStringList loaded = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        return loaded.isEmpty() ? QString() : loaded.front();
    }();
    return family;
}

QFont iconFont(qreal pixelSize)
{
    QFont f(iconFamily());
    // Qt rejects pixel sizes of zero or less, so a size of 0.4 becomes 1.
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    // Stops Qt from taking a missing character from some other font.
    f.setStyleStrategy(QFont::NoFontMerging);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

void paint(QPainter *painter, const QRectF &box, Glyph g, qreal size, const QColor &color)
{
    // Without the icon font nothing is drawn, rather than a wrong character in a fallback font.
    if (g.isNull() || iconFamily().isEmpty())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    painter->setFont(iconFont(size));
    painter->setPen(color);
    // Centred on the box whatever its shape: size 16 in a 40 by 20 box at the origin gives a
    // square at (12, 2).
    const QRectF square(box.center().x() - size / 2.0, box.center().y() - size / 2.0, size, size);
    painter->drawText(square, Qt::AlignCenter, QString(QChar(g.code)));
    painter->restore();
}

// Passing an empty function removes the painter and brings the font glyph back.
void setSparkPainter(SparkPainter painter)
{
    sparkPainter() = std::move(painter);
}

bool hasSparkPainter()
{
    return bool(sparkPainter());
}

void paintIconOrSpark(QPainter *painter, const QRectF &box, Glyph g, qreal size, const QColor &color)
{
    if (g == glyphs::autoAwesome && sparkPainter()) {
        const QRectF square(box.center().x() - size / 2.0, box.center().y() - size / 2.0, size, size);
        painter->save();
        sparkPainter()(painter, square, color);
        painter->restore();
        return;
    }
    paint(painter, box, g, size, color);
}

} // namespace glyph
