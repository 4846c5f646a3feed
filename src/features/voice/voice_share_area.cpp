#include "features/voice/voice_share_area.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/voice_view/member_video.h"
#include "features/voice/voice_room_paint.h"

using namespace voice_view;

namespace {

constexpr int kPad = 8;
constexpr int kStripHeight = 110;
constexpr int kStripTile = 190;
constexpr int kGridInset = 4;

} // namespace

VoiceShareArea::VoiceShareArea(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("voice-share-area"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void VoiceShareArea::setShares(const QStringList &sharers, const QStringList &names, const QString &own,
                               StreamWatch *watch)
{
    m_sharers = sharers;
    m_names = names;
    m_own = own;
    if (watch != m_watch) {
        disconnect(m_watchChanged);
        m_watch = watch;
        if (m_watch)
            m_watchChanged = connect(m_watch, &StreamWatch::changed, this, [this] {
                relayout();
                update();
            });
    }
    relayout();
    update();
}

bool VoiceShareArea::watched(const QString &identity) const
{
    return identity == m_own || (m_watch && m_watch->isWatching(identity));
}

void VoiceShareArea::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void VoiceShareArea::relayout()
{
    m_tiles.clear();
    const QRect area = rect().adjusted(kPad, kPad, -kPad, -kPad);
    const ShareArea places = shareArea(m_sharers, m_watch ? m_watch->focused() : std::nullopt);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (places.focused) {
        const int stripHeight = places.strip.isEmpty() ? 0 : kStripHeight + kPad;
        m_tiles.append({*places.focused, area.adjusted(0, 0, 0, -stripHeight), true, false});
        int x = 0;
        for (const QString &id : places.strip) {
            QRect box(area.left() + x, area.bottom() - kStripHeight + 1, kStripTile, kStripHeight);
            if (rtl)
                box.moveRight(area.right() - x);
            m_tiles.append({id, box, false, true});
            x += kStripTile + kPad;
        }
        return;
    }
    if (places.columns == 0)
        return;
    const GridShape shape{places.columns, places.rows};
    for (int i = 0; i < places.grid.size(); ++i)
        m_tiles.append({places.grid[i],
                        gridTile(i, shape, QRectF(area), rtl)
                            .toAlignedRect()
                            .adjusted(kGridInset, kGridInset, -kGridInset, -kGridInset),
                        false, places.grid.size() > 2});
}

QRect VoiceShareArea::tileRect(const QString &identity) const
{
    for (const Tile &t : m_tiles)
        if (t.identity == identity)
            return t.box;
    return {};
}

QRect VoiceShareArea::watchButtonRect(const QString &identity) const
{
    const QRect box = tileRect(identity);
    if (box.isEmpty() || watched(identity))
        return {};
    const int w = std::min(box.width() - 16, 180);
    return {box.center().x() - w / 2, box.center().y() + (box.height() > 140 ? 24 : 8), w, 32};
}

void VoiceShareArea::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_watch) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    for (const Tile &t : std::as_const(m_tiles)) {
        if (!t.box.contains(at))
            continue;
        if (!watched(t.identity)) {
            if (watchButtonRect(t.identity).contains(at))
                watchFromCard(*m_watch, t.identity, t.compact);
        } else {
            m_watch->setFocused(t.focused ? std::nullopt : std::optional<QString>(t.identity));
        }
        event->accept();
        return;
    }
}

void VoiceShareArea::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    for (const Tile &t : std::as_const(m_tiles))
        if (t.box.contains(at) && watched(t.identity)) {
            Q_EMIT openRequested(t.identity);
            return;
        }
}

void VoiceShareArea::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (const Tile &t : std::as_const(m_tiles)) {
        const int index = int(m_sharers.indexOf(t.identity));
        QString name = m_names.value(index);
        const QRectF box(t.box);
        if (!watched(t.identity)) {
            // The card: icon, name, watch button.
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::cardBackground());
            p.drawRoundedRect(box, 12, 12);
            const int icon = t.compact ? 22 : 40;
            const double top = box.center().y() - (t.compact ? 36 : 56);
            glyph::paint(&p, QRectF(box.center().x() - icon / 2.0, top, icon, icon), voice_paint::kShareGlyph, icon,
                         AppColors::textSecondary());
            QFont f = font();
            f.setPixelSize(t.compact ? 12 : 15);
            f.setWeight(QFont::Bold);
            p.setFont(f);
            p.setPen(AppColors::onSurface());
            p.drawText(QRectF(box.left() + 8, top + icon + 4, box.width() - 16, 20), Qt::AlignCenter,
                       p.fontMetrics().elidedText(name, Qt::ElideRight, int(box.width()) - 16));
            const QRectF button(watchButtonRect(t.identity));
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::primary());
            p.drawRoundedRect(button, 8, 8);
            f.setPixelSize(13);
            f.setWeight(QFont::DemiBold);
            p.setFont(f);
            const QColor ink = AppColors::onFill(AppColors::primary());
            const QString label = i18n::tr(QStringLiteral("watch_stream"));
            const double w = p.fontMetrics().horizontalAdvance(label) + 22;
            const double x = button.center().x() - w / 2;
            glyph::paint(&p, QRectF(x, button.center().y() - 8, 16, 16), voice_paint::kEyeGlyph, 16, ink);
            p.setPen(ink);
            p.drawText(QRectF(x + 22, button.top(), w, button.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
            continue;
        }
        // A watched share: its place on black, the border and the name label.
        p.setPen(QPen(t.focused ? AppColors::primary() : voice_paint::watchBlue(), 2));
        p.setBrush(Qt::black);
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 12, 12);
        glyph::paint(&p, QRectF(box.center().x() - 24, box.center().y() - 24, 48, 48), voice_paint::kShareGlyph, 48,
                     QColor(0xFF9E9E9E));
        QFont f = font();
        f.setPixelSize(t.compact ? 11 : 13);
        f.setWeight(QFont::Bold);
        p.setFont(f);
        const QString shown = p.fontMetrics().elidedText(name, Qt::ElideRight, int(box.width()) - 48);
        const double w = p.fontMetrics().horizontalAdvance(shown) + (t.compact ? 28 : 34);
        QRectF label(box.left() + 8, box.bottom() - 8 - (t.compact ? 20 : 26), w, t.compact ? 20 : 26);
        if (layoutDirection() == Qt::RightToLeft)
            label.moveRight(box.right() - 8);
        p.setPen(Qt::NoPen);
        p.setBrush(voice_paint::alpha(Qt::black, 0.6));
        p.drawRoundedRect(label, 8, 8);
        const int icon = t.compact ? 12 : 16;
        glyph::paint(&p, QRectF(label.left() + 6, label.center().y() - icon / 2.0, icon, icon), voice_paint::kShareGlyph,
                     icon, QColor(0xFF81D4FA));
        p.setPen(Qt::white);
        p.drawText(label.adjusted(icon + 10, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, shown);
    }
}
