// The grid's cards: their kept body pictures and round icons, a card's paint from them, and the
// bodies of the cards just off screen made ahead, one at a time while the loop is idle, so a row
// scrolled into view is drawn from pictures instead of from its text and chips.
#include <QGuiApplication>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

#include "core/context/app_context.h"
#include "core/context/ui_services.h"
#include "core/servers/discovery_card.h"
#include "core/servers/discovery_state.h"
#include "core/theme/app_colors.h"
#include "features/servers/discovery_grid.h"
#include "features/servers/discovery_pictures.h"
#include "kit/controls/buttons/spinner_animation.h"
#include "kit/cosmetics/banner_views.h"
#include "kit/desktop/reduced_motion.h"

namespace discovery_ui {
namespace {
constexpr int kBannerWidth = 480; // the banner's picture is asked for at this logical width
constexpr int kFlagFrameReach = 4; // px around a clan flag that its frame and edges cover
} // namespace

QRect DiscoveryGrid::flagBox() const
{
    if (m_hovered < 0 || m_hovered >= m_cards.size())
        return {};
    const QRect box = viewRect(m_cards[m_hovered]);
    const QRectF flag = clanFlagRect(inputOf(m_cards[m_hovered]), box.size());
    if (flag.isEmpty())
        return {};
    return flag.toAlignedRect()
        .adjusted(-kFlagFrameReach, -kFlagFrameReach, kFlagFrameReach, kFlagFrameReach)
        .translated(box.topLeft());
}

void DiscoveryGrid::syncFlagTicker()
{
    const bool wanted = !desktop::reducedMotion() && isVisible() && window()->isActiveWindow() && !flagBox().isEmpty();
    if (wanted && !m_flagTimer.isActive()) {
        m_flagTime = cosmetics::bannerStillTime(m_cards[m_hovered].server.clanBannerId().value_or(QString()));
        m_flagLastMs = m_ringClock.elapsed();
        m_flagTimer.start();
    } else if (!wanted && m_flagTimer.isActive()) {
        m_flagTimer.stop();
        viewport()->update(flagBox()); // back to the still frame of the body
    }
}

void DiscoveryGrid::tickFlag(qint64 ms)
{
    m_flagTime += double(ms) / 1000.0;
    viewport()->update(flagBox());
}

CardPictures DiscoveryGrid::picturesOf(const Placed &placed)
{
    const qreal dpr = devicePixelRatioF();
    const CardMetrics m = metricsOf(placed.size);
    CardPictures pictures{m_pictures->image(discovery::bannerUrlOf(placed.server), kBannerWidth, dpr),
                          m_pictures->image(discovery::iconUrlOf(placed.server), 2 * m.avatarRadius, dpr)};
    pictures.iconOverlaid = true;
    if (m_app)
        pictures.pets = &m_app->ui().pets();
    return pictures;
}

QString DiscoveryGrid::bodyKey(const Placed &placed, const CardPictures &pictures) const
{
    return placed.key + QLatin1Char('|') + QString::number(m_pictures->serial(discovery::bannerUrlOf(placed.server))) +
           QLatin1Char('.') + QString::number(pictures.icon.isNull()) + QLatin1Char('|') +
           QString::number(AppColors::cardBackground().rgba()) + QString::number(AppColors::primary().rgba()) +
           QLatin1Char('|') + QString::number(int(devicePixelRatioF() * 100)) + QLatin1Char('|') +
           placed.server.petCoat().value_or(QString()) + QLatin1Char('|') +
           placed.server.clanBannerId().value_or(QString()) + QString::number(int(QGuiApplication::isRightToLeft()));
}

QPixmap DiscoveryGrid::bodyOf(const Placed &placed, const CardInput &input, const CardPictures &pictures)
{
    const QString key = bodyKey(placed, pictures);
    if (const QPixmap *kept = m_bodies.find(key))
        return *kept;
    const qreal dpr = devicePixelRatioF();
    QPixmap body(QSize(int(std::ceil(placed.rect.width() * dpr)), int(std::ceil(placed.rect.height() * dpr))));
    body.setDevicePixelRatio(dpr);
    body.fill(Qt::transparent);
    {
        QPainter p(&body);
        paintCardBody(p, input, placed.rect.size(), pictures, 0);
    }
    ++m_madeBodies;
    return m_bodies.insert(key, body);
}

const QImage &DiscoveryGrid::iconOf(const Placed &placed, const CardPictures &pictures)
{
    const QString url = discovery::iconUrlOf(placed.server);
    const int diameter = int(avatarRect(placed.size, placed.rect.size()).width());
    const quint64 serial = m_pictures->serial(url);
    RoundIcon *kept = m_icons.find(url);
    if (!kept || kept->serial != serial || kept->diameter != diameter)
        kept = &m_icons.insert(url, RoundIcon{serial, diameter, roundIcon(pictures.icon, diameter, devicePixelRatioF())});
    return kept->image;
}

void DiscoveryGrid::paintCard(QPainter &p, int index, const QRect &area)
{
    const Placed &placed = m_cards[index];
    const QRect box = viewRect(placed);
    const bool hovered = index == m_hovered;
    const bool brazled = placed.server.brazled();
    if (brazled) {
        const int margin = brazle::glowMargin(hovered);
        const QRect glowArea = area & box.adjusted(-margin, -margin, margin, margin);
        if (!glowArea.isEmpty() && !box.contains(glowArea))
            p.drawImage(box.topLeft() - QPoint(margin, margin),
                        m_glows.image(box.size(), kCardRadius, hovered, AppColors::primary(), devicePixelRatioF()));
    } else {
        p.drawImage(box.topLeft() - QPoint(PlainFrames::kMargin, PlainFrames::kMargin),
                    m_frames.image(box.size(), hovered, devicePixelRatioF()));
    }
    // A neighbour's glow or shadow may reach into the area where its body and ring do not.
    const QRect inner = brazled ? brazle::borderBounds(QRectF(box)).toAlignedRect() : box;
    if (!area.intersects(inner))
        return;
    const CardInput input = inputOf(placed);
    if (input.joining) {
        // A card whose join runs turns its spinner: painted live.
        CardPictures pictures = picturesOf(placed);
        pictures.iconOverlaid = false;
        p.save();
        p.translate(box.topLeft());
        paintCardBody(p, input, box.size(), pictures, m_spinner->phase());
        p.restore();
    } else {
        const CardPictures pictures = picturesOf(placed);
        p.drawPixmap(box.topLeft(), bodyOf(placed, input, pictures));
        // The icon over the body: a playing icon repaints its circle, never the card.
        if (!pictures.icon.isNull())
            p.drawImage(avatarRect(placed.size, box.size()).translated(box.topLeft()).topLeft(), iconOf(placed, pictures));
    }
    // The hovered card's flag waves over the still one of the body.
    if (hovered && m_flagTimer.isActive() && area.intersects(flagBox())) {
        p.save();
        p.translate(box.topLeft());
        paintClanFlag(p, input, box.size(), m_flagTime);
        p.restore();
    }
    if (brazled) {
        if (m_rings.size() > 8)
            m_rings.clear();
        m_rings[{box.width(), box.height()}].paint(p, QRectF(box), m_turn, AppColors::primary(), devicePixelRatioF(),
                                                   QRectF(area));
    }
}

void DiscoveryGrid::prepareAhead()
{
    // Half a screen above and below what shows: the rows a scroll reaches next.
    const QRect view = viewport()->rect();
    const QRect ahead = view.adjusted(0, -view.height() / 2, 0, view.height() / 2);
    for (const Placed &placed : std::as_const(m_cards)) {
        const QRect box = viewRect(placed);
        if (!box.intersects(ahead) || box.intersects(view))
            continue;
        const CardInput input = inputOf(placed);
        if (input.joining)
            continue;
        const CardPictures pictures = picturesOf(placed);
        const bool bodyKept = m_bodies.contains(bodyKey(placed, pictures));
        if (bodyKept && (pictures.icon.isNull() || m_icons.contains(discovery::iconUrlOf(placed.server))))
            continue;
        // One card a slice: the loop stays free for input between them.
        bodyOf(placed, input, pictures);
        if (!pictures.icon.isNull())
            iconOf(placed, pictures);
        m_prepareTimer.start();
        return;
    }
}

} // namespace discovery_ui
