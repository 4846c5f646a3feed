/*
 * Measures and paints a short tag in a rounded box whose padding, corners and text all scale with
 * the font size. The free functions do the work, so lists that paint their own rows and the
 * ClanTagChip widget get the same look. The widget adds only state: a change of clan or language
 * renews its texts, and a new clan also renews its layout and picture.
 */
#include "kit/cosmetics/clan_tag_chip.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"
#include "kit/theme/app_theme.h"

namespace cosmetics {

namespace {
constexpr double kSidePad = 0.4;     // × the font size
constexpr double kTopPad = 0.05;     // × the font size
constexpr double kTagSpacing = 0.08; // × the font size
constexpr double kTagLine = 1.25;    // line height
constexpr double kWashAlpha = 0.14;
constexpr double kBorderAlpha = 0.45;

QFont tagFontOf(double size)
{
    return TextStyleSpec{size, 700, kTagSpacing * size, kTagLine}.font();
}
} // namespace

void paintClanTagChipBox(QPainter &p, const QRectF &box, double fontSize)
{
    const QColor accent = AppColors::primaryLight();
    // Half a pixel in, so the 1 px line fills the outermost pixels instead of straddling the edge.
    const QRectF inside = box.adjusted(0.5, 0.5, -0.5, -0.5);
    // ClanTagChip::radius() repeats this factor, so the two must change together.
    const double radius = 0.35 * fontSize;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colors::scaleAlpha(accent, kBorderAlpha), 1));
    p.setBrush(colors::scaleAlpha(accent, kWashAlpha));
    p.drawRoundedRect(inside, radius, radius);
    p.restore();
}

QSizeF clanTagChipSize(const QString &tag, double fontSize)
{
    const QFontMetricsF metrics(tagFontOf(fontSize));
    // The extra 2 px are the border on both sides. At font size 10 the height is (1.25 + 0.1) × 10
    // + 2 = 15.5, rounded up to 16.
    return {std::ceil(metrics.horizontalAdvance(tag) + 2 * kSidePad * fontSize + 2),
            std::ceil((kTagLine + 2 * kTopPad) * fontSize + 2)};
}

void paintClanTagChip(QPainter &p, const QRectF &box, const QString &tag, double fontSize)
{
    paintClanTagChipBox(p, box, fontSize);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(AppColors::primaryLight());
    p.setFont(tagFontOf(fontSize));
    p.drawText(box.adjusted(0.5, 0.5, -0.5, -0.5), Qt::AlignCenter, tag);
    p.restore();
}

ClanTagChip::ClanTagChip(std::optional<ClanTag> clan, double fontSize, QWidget *parent)
    : QWidget(parent), m_clan(std::move(clan)), m_size(fontSize)
{
    setObjectName(QStringLiteral("clan_tag_chip"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    relabel();
}

void ClanTagChip::setClan(const std::optional<ClanTag> &clan)
{
    if (clan == m_clan)
        return;
    m_clan = clan;
    relabel();
    // The size hint depends on the tag, and the fixed size policy makes the layout follow it. The
    // update() is still needed for a new tag of equal size.
    updateGeometry();
    update();
}

void ClanTagChip::relabel()
{
    const bool named = m_clan && !m_clan->serverName.isEmpty();
    const QString from =
        named ? i18n::trArgs(QStringLiteral("clan_tag_from"), {{QStringLiteral("server"), m_clan->serverName}})
              : QString();
    setToolTip(from);
    // A clan without a server name has no tooltip and is announced by its tag; without a clan both
    // texts are empty.
    setAccessibleName(named ? from : (m_clan ? m_clan->tag : QString()));
}

QMarginsF ClanTagChip::padding() const
{
    return QMarginsF(kSidePad * m_size, kTopPad * m_size, kSidePad * m_size, kTopPad * m_size);
}

QSize ClanTagChip::sizeHint() const
{
    return m_clan ? clanTagChipSize(m_clan->tag, m_size).toSize() : QSize(0, 0);
}

void ClanTagChip::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        relabel();
}

void ClanTagChip::paintEvent(QPaintEvent *)
{
    if (!m_clan)
        return;
    QPainter p(this);
    paintClanTagChip(p, rect(), m_clan->tag, m_size);
}

} // namespace cosmetics
