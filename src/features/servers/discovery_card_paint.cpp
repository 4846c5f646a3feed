/*
 * Lays out and paints one discovery card, and reports where its tappable zones lie. The same
 * measuring helpers (joinBox, staffBox, placeChips, blockOf) feed both cardZones and
 * paintCardBody, so what is drawn and what reacts to a press stay in step; a size changed in one
 * place has to go through these helpers. metricsOf gives the numbers for each card size, and the
 * rest is derived from them and the card's width and height. paintCardBody works from back to
 * front: banner, badges, pet, flag, avatar, texts, chips, then the bottom line. The plain frame is
 * painted apart from the body and PlainFrames keeps it as a picture.
 */
#include "features/servers/discovery_card_paint.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

#include "core/l10n/translations.h"
#include "core/servers/discovery_card.h"
#include "core/servers/server_tint.h"
#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"
#include "features/servers/brazle_paint.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/cosmetics/banner_painter.h"
#include "kit/cosmetics/banner_views.h"
#include "kit/pets/pet_peek.h"
#include "kit/theme/app_theme.h"

namespace discovery_ui {
namespace {

constexpr Glyph kVerifiedMark{0xef76};
constexpr Glyph kBlocked{0xe14b};
constexpr Glyph kGroupOff{0xe747};
constexpr Glyph kPeople{0xe7ef};
constexpr Glyph kGavel{0xe90e};
constexpr Glyph kShield{0xe9e0};
constexpr int kChipHeight = 24;
constexpr int kChipPad = 10;
constexpr int kChipGap = 6;
// Height of the slot at the card's bottom that the join area's states share; the 28 px pills are
// centred in it.
constexpr int kJoinHeight = 36;
constexpr int kJoinMinWidth = 56;
constexpr int kJoinPad = 14;
constexpr int kBottomGap = 10;
constexpr int kStaffSide = 30;
constexpr int kEdge = 6;
constexpr QRgb kOfficialBlue = 0xFF1DA1F2;
constexpr qreal kFlagRadius = 4.5;    // px, the banner's corners
constexpr qreal kFlagFrame = 2.5;     // px of card colour around it
constexpr qreal kFlagFrameRadius = 7; // px
constexpr double kFlagWave = 0.7;     // the cloth's wave, of its full strength

QFont fontOf(qreal size, int weight)
{
    return TextStyleSpec{size, weight}.font();
}

// The button state leaves the switch and takes the text after it, so the function returns a label
// even for a value the switch does not list.
QString pillText(discovery::JoinArea area)
{
    switch (area) {
    case discovery::JoinArea::banned:
        return i18n::tr(QStringLiteral("banned_badge"));
    case discovery::JoinArea::joined:
        return i18n::tr(QStringLiteral("joined_badge"));
    case discovery::JoinArea::full:
        return i18n::tr(QStringLiteral("server_full"));
    case discovery::JoinArea::button:
        break;
    }
    return i18n::tr(QStringLiteral("join"));
}

bool hasIconInPill(discovery::JoinArea area)
{
    return area == discovery::JoinArea::banned || area == discovery::JoinArea::full;
}

// The join area's box at the end of the bottom line.
QRect joinBox(const CardInput &card, QSize size)
{
    // Used for painting, for the press zone and for the room left to the activity text, so a
    // change here moves these three together.
    const CardMetrics m = metricsOf(card.size);
    const discovery::JoinArea area =
        discovery::joinAreaOf(card.server, card.member, card.banned, card.full);
    const QFontMetricsF fm(fontOf(13, 700));
    // The text is rounded up to whole pixels before the padding is added. A label 41.3 px wide
    // gives 42 + 28 = 70, and 88 once the 18 px for an icon are added.
    int width = int(std::ceil(fm.horizontalAdvance(pillText(area)))) + 2 * kJoinPad;
    if (hasIconInPill(area))
        width += 18;
    width = std::max(width, kJoinMinWidth);
    // The outlined button fills the 36 px slot, while the other states are 28 px pills.
    const int height = area == discovery::JoinArea::button ? kJoinHeight : 28;
    const int bottom = size.height() - kBottomGap;
    // On a card 218 px high, bottom is 208: the button starts at 172, and a pill at 172 + (36 -
    // 28) / 2 = 176, so both share one middle line.
    return QRect(size.width() - m.sidePadding - width, bottom - kJoinHeight + (kJoinHeight - height) / 2, width, height);
}

// A 30 px square, 6 px from the top and right edges: on a card 250 px wide its left side is at
// 214.
QRect staffBox(QSize size)
{
    return QRect(size.width() - kEdge - kStaffSide, kEdge, kStaffSide, kStaffSide);
}

// Where the name starts: 6 px under the avatar, whose centre sits on the banner's lower edge. A
// regular card gives 52 + 18 + 6 = 76, a featured one 84 + 22 + 6 = 112.
qreal bodyTop(const CardMetrics &m)
{
    return m.bannerHeight + m.avatarRadius + 6;
}

// Heights and tops of the text rows, in px from the card's top. The chips' top depends on how many
// lines the description takes, so it has to be measured before chips can be placed.
struct TextBlock
{
    qreal nameHeight;
    qreal descriptionTop;
    qreal descriptionHeight;
    qreal chipsTop;
};

// Measures the texts without painting. `width` must be the card's width less both side paddings,
// as both callers pass it; another width would wrap the description differently and shift the
// chips.
TextBlock blockOf(const CardInput &card, qreal width)
{
    const CardMetrics m = metricsOf(card.size);
    // Value-initialised, so descriptionHeight stays 0 when there is no description.
    TextBlock b{};
    const QFontMetricsF name(fontOf(m.nameSize, 800));
    b.nameHeight = std::ceil(name.height());
    b.descriptionTop = bodyTop(m) + b.nameHeight + 3;
    const QString description = card.server.description().value_or(QString()).trimmed();
    if (!description.isEmpty()) {
        const QFontMetricsF fm(fontOf(13, 400));
        QTextLayout layout(description, fontOf(13, 400));
        layout.beginLayout();
        int lines = 0;
        // Stops at the size's line limit or when the text runs out, which createLine reports with
        // an invalid line.
        while (lines < m.descriptionLines) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            // The width decides how much text this line takes, so it has to be set before the next
            // createLine call.
            line.setLineWidth(width);
            ++lines;
        }
        layout.endLayout();
        b.descriptionHeight = lines * std::ceil(fm.lineSpacing());
    }
    // With a name 20 px high and two description lines of 17 px on a regular card, the description
    // starts at 76 + 20 + 3 = 99 and the chips at 99 + 34 + 6 = 139. Without a description they
    // move up to 76 + 20 + 6 = 102.
    b.chipsTop = (description.isEmpty() ? bodyTop(m) + b.nameHeight : b.descriptionTop + b.descriptionHeight) + 6;
    return b;
}

struct PlacedChip
{
    discovery::CardChip chip;
    QRectF box;
};

// Places the chips from left to right on one line. The result is a prefix of discovery::cardChips,
// so a position in it is also the index in that list; cardZones hands this index out.
QList<PlacedChip> placeChips(const CardInput &card, QSize size)
{
    const CardMetrics m = metricsOf(card.size);
    const TextBlock block = blockOf(card, size.width() - 2 * m.sidePadding);
    const QFontMetricsF fm(fontOf(12, 700));
    QList<PlacedChip> out;
    qreal x = m.sidePadding;
    const qreal end = size.width() - m.sidePadding;
    for (const discovery::CardChip &chip : discovery::cardChips(card.server)) {
        const qreal w = std::ceil(fm.horizontalAdvance(chip.label)) + 2 * kChipPad;
        // The first chip that does not fit ends the line, even if a later one is narrower;
        // skipping it instead would break the match of indexes. On a 250 px regular card with
        // chips of 90, 80 and 60 px, the first two start at 10 and 106, and the third would run
        // from 192 to 252, past 240.
        if (x + w > end)
            break; // the line is cut off
        out.append({chip, QRectF(x, block.chipsTop, w, kChipHeight)});
        x += w + kChipGap;
    }
    return out;
}

// Text cut to one line of `width` with an ellipsis.
QString elided(const QFont &font, const QString &text, qreal width)
{
    return QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
}

// Scales the image to cover the box, keeping its proportions, and cuts off what sticks out.
// `alignY` runs from -1 (top) through 0 (middle) to 1 (bottom).
void paintCovering(QPainter &p, const QRectF &box, const QImage &image, double alignY)
{
    const QSizeF scaled = QSizeF(image.size() / image.devicePixelRatio()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    const qreal x = box.left() + (box.width() - scaled.width()) / 2;
    // A 500 by 250 picture in a 250 by 52 box is scaled to 250 by 125. The spare height is -73, so
    // y is 0 for -1, -36.5 for 0 and -73 for 1.
    const qreal y = box.top() + (box.height() - scaled.height()) * (alignY + 1) / 2;
    p.save();
    // Intersecting keeps the clip that the caller has set, such as the card's rounded corners or
    // the avatar's circle.
    p.setClipRect(box, Qt::IntersectClip);
    p.drawImage(QRectF(QPointF(x, y), scaled), image);
    p.restore();
}

// Draws three quarters of a circle, turned clockwise by `phase` of a full turn.
void paintSpinner(QPainter &p, const QRectF &box, qreal phase, const QColor &color)
{
    p.save();
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // QPainter counts angles in sixteenths of a degree, anticlockwise, hence the minus sign. A
    // phase of 0.25 gives -1440, a quarter turn clockwise.
    const int start = int(-phase * 360 * 16);
    // Inset by half the 2 px pen, so that the stroke stays inside the box.
    p.drawArc(box.adjusted(1, 1, -1, -1), start, 270 * 16);
    p.restore();
}

// Paints the box that joinBox measured. It changes the painter's font, pen and brush and does not
// put them back; paintCardBody restores them right after the call.
void paintJoinArea(QPainter &p, const CardInput &card, QSize size, qreal spinnerPhase)
{
    const discovery::JoinArea area = discovery::joinAreaOf(card.server, card.member, card.banned, card.full);
    const QRectF box = joinBox(card, size);
    const QFont font = fontOf(13, 700);
    p.setFont(font);
    QPainterPath pill;
    // The half-pixel inset puts the 1 px outline on whole pixels instead of smearing it over two.
    pill.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), box.height() / 2, box.height() / 2);
    QColor ink;
    switch (area) {
    case discovery::JoinArea::banned: {
        ink = AppColors::isLight() ? QColor::fromRgba(0xFFB42318) : QColor::fromRgba(0xFFF44336);
        p.fillPath(pill, AppColors::cardBackground());
        p.setPen(QPen(AppColors::divider(), 1));
        p.drawPath(pill);
        break;
    }
    case discovery::JoinArea::joined:
        ink = AppColors::textSecondary();
        p.fillPath(pill, AppColors::onSurfaceAlpha(0.10));
        break;
    case discovery::JoinArea::full: {
        const QColor orange = QColor::fromRgba(0xFFFF9800);
        ink = AppColors::statusText(orange);
        p.fillPath(pill, colors::withAlpha(orange, 0.15));
        break;
    }
    // The button paints its own shape and leaves the function here; the other states go on to the
    // shared icon and label below.
    case discovery::JoinArea::button: {
        QPainterPath button;
        button.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        p.setPen(QPen(card.joining ? AppColors::onSurfaceAlpha(0.2) : AppColors::primary(), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(button);
        // The spinner takes the label's place in a box still measured from the label, so the
        // button keeps its size while joining.
        if (card.joining) {
            paintSpinner(p, QRectF(box.center() - QPointF(7, 7), QSizeF(14, 14)), spinnerPhase, AppColors::primary());
            return;
        }
        p.setPen(AppColors::primary());
        p.drawText(box, Qt::AlignCenter, pillText(area));
        return;
    }
    }
    QRectF text = box.adjusted(kJoinPad, 0, -kJoinPad, 0);
    if (hasIconInPill(area)) {
        glyph::paint(&p, QRectF(text.left(), box.center().y() - 7, 14, 14), area == discovery::JoinArea::banned ? kBlocked : kGroupOff,
                     14, ink);
        // 14 px of icon and a gap of 4 px, the same 18 px that joinBox added to the width, which
        // leaves the label the room it was measured with.
        text.setLeft(text.left() + 18);
    }
    p.setPen(ink);
    p.drawText(text, Qt::AlignCenter, pillText(area));
}

} // namespace

// The values follow the field order of CardMetrics: banner height, avatar radius, side padding,
// name size, description lines. Reordering the struct would silently swap them here.
CardMetrics metricsOf(CardSize size)
{
    switch (size) {
    case CardSize::featured:
        return {84, 22, 12, 16, 2};
    case CardSize::featuredDense:
        return {60, 20, 12, 16, 1};
    case CardSize::regular:
        break;
    }
    return {52, 18, 10, 15, 2};
}

QRectF clanFlagRect(const CardInput &card, QSize size)
{
    // An empty rectangle contains no point, so a caller can test the pointer against it without
    // asking for a flag first.
    if (!discovery::clanFlagOf(card.server))
        return {};
    const CardMetrics m = metricsOf(card.size);
    const QSizeF flag = card.size == CardSize::featured ? QSizeF(48, 30) : QSizeF(40, 25);
    const bool rtl = QGuiApplication::isRightToLeft();
    const qreal left = rtl ? m.sidePadding : size.width() - m.sidePadding - flag.width();
    // On a regular card 250 px wide in a left-to-right layout, the flag starts at x = 250 - 10 -
    // 40 = 200 and y = 52 - 12.5 = 39.5.
    return QRectF(QPointF(left, m.bannerHeight - flag.height() / 2), flag);
}

// Can be laid over a body that already shows the flag: the frame is filled again first, so the new
// cloth replaces the old one.
void paintClanFlag(QPainter &p, const CardInput &card, QSize size, double time)
{
    const cosmetics::BannerItem *flag = discovery::clanFlagOf(card.server);
    if (!flag)
        return;
    const QRectF box = clanFlagRect(card, size);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::cardBackground());
    // The frame's radius of 7 is the cloth's 4.5 plus the 2.5 of frame, which keeps the two
    // outlines parallel around the corners.
    p.drawRoundedRect(box.adjusted(-kFlagFrame, -kFlagFrame, kFlagFrame, kFlagFrame), kFlagFrameRadius,
                      kFlagFrameRadius);
    QPainterPath cloth;
    cloth.addRoundedRect(box, kFlagRadius, kFlagRadius);
    // Cuts the banner to the flag's rounded corners within the caller's clip; the restore below
    // lifts it again.
    p.setClipPath(cloth, Qt::IntersectClip);
    cosmetics::paintBanner(p, box, *flag, time, kFlagWave);
    p.restore();
}

// Must give the same circle that paintCardBody leaves free for an overlaid icon. On a regular card
// it is a 36 px square at (10, 34), its centre on the banner's edge at 52.
QRectF avatarRect(CardSize cardSize, QSize)
{
    const CardMetrics m = metricsOf(cardSize);
    return QRectF(m.sidePadding, m.bannerHeight - m.avatarRadius, 2 * m.avatarRadius, 2 * m.avatarRadius);
}

QImage roundIcon(const QImage &icon, int diameter, qreal dpr)
{
    // Whole device pixels, rounded up: 36 logical px at a ratio of 1.25 give 45.
    const int side = int(std::ceil(diameter * dpr));
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is changed and returned.
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath circle;
        circle.addEllipse(QRectF(0, 0, side, side));
        p.setClipPath(circle);
        // An icon with transparent parts shows the card's colour through them, not whatever lies
        // beneath the picture.
        p.fillRect(out.rect(), AppColors::cardBackground());
        const QSizeF scaled = QSizeF(icon.size()).scaled(QSizeF(side, side), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(QPointF((side - scaled.width()) / 2, (side - scaled.height()) / 2), scaled), icon);
    }
    // Set only after painting: the drawing above counts in device pixels, and a painter opened on
    // an image with a ratio would scale its coordinates by it.
    out.setDevicePixelRatio(dpr);
    return out;
}

// Zones come in the order join, staff, chips, and the grid takes the first one that contains the
// pointer.
QList<CardZone> cardZones(const CardInput &card, QSize size)
{
    QList<CardZone> out;
    // The joined, full and banned pills take no press, so they add no zone.
    if (discovery::joinAreaOf(card.server, card.member, card.banned, card.full) == discovery::JoinArea::button)
        out.append({CardZone::Kind::join, -1, joinBox(card, size), {}});
    if (card.staff)
        out.append({CardZone::Kind::staff, -1, staffBox(size),
                    i18n::tr(card.server.publicListingBanned() ? QStringLiteral("staff_lift_listing_ban")
                                                               : QStringLiteral("staff_ban_listing"))});
    // The "+n" chip is left out of the zones, but `i` still counts it, so the remaining indexes
    // stay valid for discovery::cardChips.
    const QList<PlacedChip> chips = placeChips(card, size);
    for (int i = 0; i < chips.size(); ++i)
        if (chips[i].chip.kind != discovery::CardChip::Kind::more)
            out.append({CardZone::Kind::chip, i, chips[i].box.toAlignedRect(), {}});
    return out;
}

// Paints around `box` as well as on its edge: the halo reaches 6 px out, and the shadow 7 px
// below. PlainFrames::kMargin has to stay at least that large or the picture would cut them off.
void paintPlainFrame(QPainter &p, const QRectF &box, bool hovered)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
    if (hovered) {
        // Three faint layers reach 6, 4 and 2 px out. They overlap, so the glow is one layer deep
        // at its rim and three layers deep next to the card.
        for (int i = 3; i >= 1; --i) {
            QPainterPath halo;
            halo.addRoundedRect(box.adjusted(-i * 2, -i * 2, i * 2, i * 2), kCardRadius + i * 2, kCardRadius + i * 2);
            p.fillPath(halo, AppColors::glowPrimary(0.06));
        }
        p.setPen(QPen(colors::withAlpha(AppColors::primary(), 0.6), 1.5));
    } else {
        // A soft shadow below: a few offset outlines in place of a blur.
        for (int i = 1; i <= 3; ++i) {
            QPainterPath shade;
            shade.addRoundedRect(box.translated(0, 4).adjusted(-i, -i + 1, i, i), kCardRadius + i, kCardRadius + i);
            // The alpha falls with the distance: 64 / 4 = 16, 64 / 6 = 10 and 64 / 8 = 8 for the
            // three layers, in whole numbers.
            p.fillPath(shade, QColor(0, 0, 0, 0x40 / (2 * i + 2)));
        }
        p.setPen(QPen(AppColors::divider(), 1));
    }
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.restore();
}

// Returns a picture larger than the card by kMargin on each side, so it has to be drawn that much
// up and left of the card's corner.
QImage PlainFrames::image(QSize size, bool hovered, qreal dpr)
{
    // The two theme colours are part of the key, so a changed theme finds no old frame. The ratio
    // is kept in hundredths, 1.25 as 125, which avoids comparing floating-point numbers.
    const Key key{size, hovered, AppColors::divider().rgba(), AppColors::primary().rgba(), int(std::lround(dpr * 100))};
    if (const auto it = m_kept.constFind(key); it != m_kept.cend())
        return *it;
    const QSize outer = size + QSize(2 * kMargin, 2 * kMargin);
    // A 250 by 218 card becomes 266 by 234, and at a ratio of 1.25 a picture of 333 by 293 device
    // pixels, rounded up so that the edge is not lost.
    QImage image(QSize(int(std::ceil(outer.width() * dpr)), int(std::ceil(outer.height() * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        paintPlainFrame(painter, QRectF(QPointF(kMargin, kMargin), QSizeF(size)), hovered);
    }
    // Bounds the store to eight pictures. It is emptied as a whole rather than by age, and the
    // frames still in use are painted anew when next asked for.
    if (m_kept.size() >= 8)
        m_kept.clear();
    m_kept.insert(key, image);
    return image;
}

// Paints at the origin in logical px; a caller who wants the card elsewhere has to translate the
// painter. The painter's state is saved at the start and restored at the end.
void paintCardBody(QPainter &p, const CardInput &card, QSize size, const CardPictures &pictures, qreal spinnerPhase)
{
    const CardMetrics m = metricsOf(card.size);
    const Server &server = card.server;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF whole(0, 0, size.width(), size.height());
    QPainterPath frame;
    frame.addRoundedRect(whole, kCardRadius, kCardRadius);
    // The clip rounds the corners of what follows. Later clips inside this function must intersect
    // with it, since replacing it would let pictures spill over the corners.
    p.setClipPath(frame);
    p.fillRect(whole, AppColors::cardBackground());

    // Banner
    const servers::ServerTint tint = servers::ServerTint::of(server.id());
    const QRectF banner(0, 0, size.width(), m.bannerHeight);
    // Without a picture the banner is the tint's first colour at 35 percent, blended with the
    // card's colour beforehand so that the fill is opaque.
    if (!pictures.banner.isNull())
        paintCovering(p, banner, pictures.banner, server.bannerAlignment().y);
    else
        p.fillRect(banner, colors::over(colors::withAlpha(tint.bannerColors()[0], 0.35), AppColors::cardBackground()));
    if (server.brazled())
        brazle::paintBadge(p, QRectF(kEdge, kEdge, brazle::kBadgeSide, brazle::kBadgeSide));
    // The same box that cardZones reports. The icon follows the action in the tip: a gavel while
    // the listing is banned, a shield otherwise.
    if (card.staff) {
        const QRectF staff = staffBox(size);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, int(0.45 * 255)));
        p.drawEllipse(staff);
        if (server.publicListingBanned())
            glyph::paint(&p, staff, kGavel, 18, AppColors::statusText(QColor::fromRgba(0xFFE57373)));
        else
            glyph::paint(&p, staff, kShield, 18, Qt::white);
    }

    // The server's pet peeking at the banner's end, standing on its lower edge.
    if (pictures.pets && discovery::showsPet(server)) {
        // 4 px less than the banner: on a regular card the pet is 48 px high and moved down by 4,
        // so it ends exactly on the banner's lower edge at 52.
        const double height = m.bannerHeight - 4;
        const QSizeF peek = petPeekSize(true, height);
        const bool rtl = QGuiApplication::isRightToLeft();
        p.save();
        p.translate(rtl ? kEdge : size.width() - kEdge - peek.width(), m.bannerHeight - height);
        // Dereferencing petCoat() relies on the showsPet test above.
        paintPetPeek(p, *pictures.pets, petCoatOr(*server.petCoat()), tint.bannerColors(), height, rtl);
        p.restore();
    }

    // The clan's flag on the banner's lower edge, at its still frame.
    if (const cosmetics::BannerItem *flag = discovery::clanFlagOf(server))
        paintClanFlag(p, card, size, cosmetics::bannerStillTime(flag->id));

    // Avatar with its ring in the card colour
    const QPointF centre(m.sidePadding + m.avatarRadius, m.bannerHeight);
    // A disc 3 px wider than the avatar, painted first, so that its rim remains as the ring and
    // also covers the banner behind a transparent icon.
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::cardBackground());
    p.drawEllipse(centre, m.avatarRadius + 3.0, m.avatarRadius + 3.0);
    const QRectF avatar(centre.x() - m.avatarRadius, centre.y() - m.avatarRadius, 2 * m.avatarRadius, 2 * m.avatarRadius);
    // Both conditions matter: if the caller promised to draw the icon but there is none yet, the
    // letter is still painted.
    if (pictures.iconOverlaid && !pictures.icon.isNull()) {
        // The caller draws the icon over the body.
    } else if (!pictures.icon.isNull()) {
        p.save();
        QPainterPath circle;
        circle.addEllipse(avatar);
        p.setClipPath(circle, Qt::IntersectClip);
        paintCovering(p, avatar, pictures.icon, 0);
        p.restore();
    } else {
        p.setBrush(tint.avatarBackground());
        p.drawEllipse(avatar);
        p.setPen(tint.avatarForeground());
        p.setFont(fontOf(0.9 * m.avatarRadius, 700));
        p.drawText(avatar, Qt::AlignCenter, discovery::avatarLetter(server.name()));
    }

    // Name and the official badge
    const qreal textWidth = size.width() - 2.0 * m.sidePadding;
    // The same width that placeChips uses, so the description painted here ends where the chips
    // expect it to.
    const TextBlock block = blockOf(card, textWidth);
    const QFont nameFont = fontOf(m.nameSize, 800);
    QString badge;
    qreal badgeWidth = 0;
    const QFont badgeFont = fontOf(11, 700);
    if (server.isOfficial()) {
        badge = i18n::tr(QStringLiteral("official_badge"));
        // In order: the gap before the pill, its left padding, the icon, the gap after it, the
        // label and the right padding. A 40 px label needs 73 px, of which the pill itself takes
        // 67; from a 230 px line the name keeps 157.
        badgeWidth = 6 + 4 + 14 + 3 + std::ceil(QFontMetricsF(badgeFont).horizontalAdvance(badge)) + 6;
    }
    const QString name = elided(nameFont, server.name(), std::max<qreal>(0, textWidth - badgeWidth));
    const qreal nameTop = bodyTop(m);
    p.setFont(nameFont);
    p.setPen(server.nameColorValue().value_or(AppColors::onSurface()));
    const QRectF nameBox(m.sidePadding, nameTop, textWidth, block.nameHeight);
    p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, name);
    if (server.isOfficial()) {
        // Measured on the shortened name, so the pill follows the text that is visible, not the
        // full name.
        const qreal x = m.sidePadding + QFontMetricsF(nameFont).horizontalAdvance(name) + 6;
        const QRectF pill(x, nameBox.center().y() - 10, badgeWidth - 6, 20);
        const QColor blue = QColor::fromRgba(kOfficialBlue);
        QPainterPath shape;
        shape.addRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        p.fillPath(shape, colors::withAlpha(blue, 0.15));
        p.setPen(QPen(colors::withAlpha(blue, 0.40), 1));
        p.drawPath(shape);
        glyph::paint(&p, QRectF(pill.left() + 4, pill.center().y() - 7, 14, 14), kVerifiedMark, 14, blue);
        p.setFont(badgeFont);
        p.setPen(blue);
        p.drawText(pill.adjusted(4 + 14 + 3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, badge);
    }

    // Description
    const QString description = server.description().value_or(QString()).trimmed();
    if (!description.isEmpty()) {
        const QFont font = fontOf(13, 400);
        const QFontMetricsF fm(font);
        // Repeats the wrapping of blockOf with the same font, width and line limit. The two must
        // change together, or the text would no longer match the height reserved for it.
        QTextLayout layout(description, font);
        layout.beginLayout();
        QList<QTextLine> lines;
        while (lines.size() < m.descriptionLines) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(textWidth);
            lines.append(line);
        }
        layout.endLayout();
        p.setFont(font);
        p.setPen(AppColors::textSecondary());
        const qreal step = std::ceil(fm.lineSpacing());
        for (int i = 0; i < lines.size(); ++i) {
            QString text = description.mid(lines[i].textStart(), lines[i].textLength());
            // The last line takes the rest of the text, cut with an ellipsis.
            if (i == lines.size() - 1)
                text = fm.elidedText(description.mid(lines[i].textStart()).simplified(), Qt::ElideRight, textWidth);
            p.drawText(QRectF(m.sidePadding, block.descriptionTop + i * step, textWidth, step),
                       Qt::AlignLeft | Qt::AlignVCenter, text.trimmed());
        }
    }

    // Chips
    const QFont chipFont = fontOf(12, 700);
    p.setFont(chipFont);
    // Placed by the same call as the press zones; a chip that did not fit is neither drawn nor
    // tappable.
    for (const PlacedChip &chip : placeChips(card, size)) {
        QPainterPath shape;
        shape.addRoundedRect(chip.box, kChipHeight / 2.0, kChipHeight / 2.0);
        const bool emphasised = chip.chip.kind == discovery::CardChip::Kind::category;
        p.fillPath(shape, emphasised ? colors::withAlpha(AppColors::primary(), 0.20) : AppColors::onSurfaceAlpha(0.06));
        p.setPen(emphasised ? AppColors::primaryLight() : AppColors::textSecondaryHigh());
        p.drawText(chip.box, Qt::AlignCenter, chip.chip.label);
    }

    // Bottom line: activity, then the join area
    const QRect join = joinBox(card, size);
    const qreal lineTop = size.height() - kBottomGap - kJoinHeight;
    // Ends 6 px before the join area: with a 70 px button on a 250 px card, join.left() is 170 and
    // the activity runs from 10 to 164.
    const QRectF activityBox(m.sidePadding, lineTop, join.left() - 6 - m.sidePadding, kJoinHeight);
    const discovery::Activity activity = discovery::activityOf(server);
    qreal x = activityBox.left();
    const qreal midY = activityBox.center().y();
    switch (activity.marker) {
    case discovery::Activity::Marker::onlineDot:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0xFF23A55A));
        p.drawEllipse(QPointF(x + 3.5, midY), 3.5, 3.5);
        x += 7;
        break;
    case discovery::Activity::Marker::offlineDot:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0xFF9E9E9E));
        p.drawEllipse(QPointF(x + 3.5, midY), 3.5, 3.5);
        x += 7;
        break;
    case discovery::Activity::Marker::people:
        glyph::paint(&p, QRectF(x, midY - 7, 14, 14), kPeople, 14, AppColors::textSecondaryHigh());
        x += 14;
        break;
    }
    // After the marker's own width, 7 px for a dot or 14 for the icon, comes a 5 px gap: on a
    // regular card the text starts at 22 or 29.
    x += 5;
    const QFont activityFont = fontOf(12, 500);
    p.setFont(activityFont);
    p.setPen(AppColors::textSecondaryHigh());
    // A wide join pill may leave no room at all; the lower bound of 0 keeps the width from turning
    // negative.
    p.drawText(QRectF(x, lineTop, std::max<qreal>(0, activityBox.right() - x), kJoinHeight),
               Qt::AlignLeft | Qt::AlignVCenter, elided(activityFont, activity.text, std::max<qreal>(0, activityBox.right() - x)));
    paintJoinArea(p, card, size, spinnerPhase);
    p.restore();
}

} // namespace discovery_ui
