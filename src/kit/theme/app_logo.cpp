/*
 * Draws the logo by filling the three colour slots of an SVG template and rendering the result
 * into a pixmap. AppLogo keeps the last pixmap and renders again only when the palette or the
 * screen's pixel ratio has changed, so ordinary repaints just copy it.
 */
#include "kit/theme/app_logo.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include "core/theme/app_icon.h"
#include "core/theme/theme_state.h"

// Q_INIT_RESOURCE must not be used inside a namespace, so this stays outside the anonymous one
// below.
static void initBrandingResources()
{
    Q_INIT_RESOURCE(branding);
}

namespace {

const QByteArray &logoTemplate()
{
    // Read once for the whole process; a failed open leaves it empty from then on.
    static const QByteArray text = [] {
        initBrandingResources();
        QFile file(QStringLiteral(":/branding/vebrin_logo.svg"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    return text;
}

} // namespace

QByteArray vebrinLogoSvg(const QColor &plate, const QColor &primary, const QColor &secondary)
{
    // A copy: the replacements below detach it and leave the shared template's slots intact.
    QByteArray svg = logoTemplate();
    svg.replace("{{plate}}", hexRgb(plate).toLatin1());
    svg.replace("{{primary}}", hexRgb(primary).toLatin1());
    svg.replace("{{secondary}}", hexRgb(secondary).toLatin1());
    return svg;
}

QPixmap renderLogo(const ThemePalette &palette, int size, qreal devicePixelRatio)
{
    // Physical pixels: size 40 at ratio 1.5 gives 60. The floor of 1 avoids a null pixmap.
    const int px = qMax(1, qRound(size * devicePixelRatio));
    QPixmap pixmap(px, px);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(vebrinLogoSvg(logoPlateFor(palette), palette.primary, palette.secondary));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, px, px));
    painter.end();
    // Set only after painting, because the rectangle above is in physical pixels and would
    // otherwise be scaled a second time.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

AppLogo::AppLogo(int size, ThemeState &theme, std::optional<ThemePalette> palette, QWidget *parent)
    : QWidget(parent), m_theme(theme), m_size(size), m_palette(std::move(palette))
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
    // A logo with its own palette ignores theme changes.
    m_theme.theme().provider().listen(this, [this](const AppThemeConfig &) {
        if (!m_palette)
            update();
    });
}

void AppLogo::setPalette(std::optional<ThemePalette> palette)
{
    m_palette = std::move(palette);
    update();
}

ThemePalette AppLogo::effectivePalette() const
{
    return m_palette ? *m_palette : m_theme.theme().state().resolve(false);
}

void AppLogo::paintEvent(QPaintEvent *)
{
    const ThemePalette palette = effectivePalette();
    const qreal dpr = devicePixelRatioF();
    if (m_cache.isNull() || !(m_cachedFor == palette) || m_cache.devicePixelRatio() != dpr) {
        m_cache = renderLogo(palette, m_size, dpr);
        m_cachedFor = palette;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_cache);
}
