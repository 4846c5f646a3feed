/*
 * Paints icons as single characters of two fonts, one for general icons and one for brands. Each
 * family name is looked up on first use and then kept; a missing font leaves it empty, and
 * paintIn() draws nothing. The sparkle glyph can take another path: paintIconOrSpark() gives it to
 * an installed painter function and sends the rest to paint().
 */
#include "kit/controls/buttons/glyph.h"

#include <QFile>
#include <QFontDatabase>
#include <QPainter>

#include "kit/controls/buttons/brand_glyph.h"

namespace {

constexpr auto kIconFontPath = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";
constexpr auto kIconFontFamily = "Material Icons";
constexpr auto kBrandFontPath = "/usr/share/fonts/truetype/fork-awesome/forkawesome-webfont.ttf";
constexpr auto kBrandFontFamily = "ForkAwesome";

// The family of an installed font, loaded from `path` when the system does not list it; empty
// when it is missing.
QString loadedFamily(const char *family, const char *path)
{
    const QString wanted = QString::fromLatin1(family);
    if (QFontDatabase::families().contains(wanted))
        return wanted;
    const QString file = QString::fromLatin1(path);
    if (!QFile::exists(file))
        return QString();
    const int id = QFontDatabase::addApplicationFont(file);
    const QStringList loaded = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    // Uses the name stated in the loaded file, which need not equal the one asked for.
    return loaded.isEmpty() ? QString() : loaded.front();
}

QFont glyphFont(const QString &family, qreal pixelSize)
{
    QFont f(family);
    // Qt does not accept a pixel size of 0 or less, so a size of 0.3 becomes 1.
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    // Without this, a character the font lacks could be taken from another font and show an
    // unrelated sign.
    f.setStyleStrategy(QFont::NoFontMerging);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

void paintIn(QPainter *painter, const QString &family, const QRectF &box, Glyph g, qreal size, const QColor &color)
{
    if (g.isNull() || family.isEmpty())
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    painter->setFont(glyphFont(family, size));
    painter->setPen(color);
    const QRectF square(box.center().x() - size / 2.0, box.center().y() - size / 2.0, size, size);
    painter->drawText(square, Qt::AlignCenter, QString(QChar(g.code)));
    painter->restore();
}

glyph::SparkPainter &sparkPainter()
{
    // Built on the first call, so a painter can be installed without depending on the
    // initialisation order of globals.
    static glyph::SparkPainter painter;
    return painter;
}

} // namespace

Glyph glyphs::levelIcon(QStringView name)
{
    for (const NamedGlyph &g : kLevelIcons)
        if (name == QLatin1String(g.name))
            return g.glyph;
    return {};
}

namespace glyph {

QString iconFamily()
{
    // An empty result is kept as well, so a font installed later is not picked up by the running
    // program.
    static const QString family = loadedFamily(kIconFontFamily, kIconFontPath);
    return family;
}

QString brandFamily()
{
    static const QString family = loadedFamily(kBrandFontFamily, kBrandFontPath);
    return family;
}

QFont iconFont(qreal pixelSize)
{
    return glyphFont(iconFamily(), pixelSize);
}

void paint(QPainter *painter, const QRectF &box, Glyph g, qreal size, const QColor &color)
{
    paintIn(painter, iconFamily(), box, g, size, color);
}

void paintBrand(QPainter *painter, const QRectF &box, Glyph g, qreal size, const QColor &color)
{
    paintIn(painter, brandFamily(), box, g, size, color);
}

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
        // Keeps changes the installed function makes to pen, brush or transform from leaking into
        // the caller's painting.
        painter->save();
        sparkPainter()(painter, square, color);
        painter->restore();
        return;
    }
    paint(painter, box, g, size, color);
}

} // namespace glyph
