/*
 * Paints four widgets: a balance card, a card that opens another view, a server card and a
 * foldable header. The balance card keeps its costly background in a cached image, paints the
 * caption over it and places two child widgets, the count and the level badge, around the caption
 * line. The server card lays out real labels and a button below a tile it paints itself. The other
 * two are painted whole and answer input, one through a callback and one through its checked
 * state. Each works out mirrored positions for right-to-left layouts.
 */
#include "features/sparks/my_sparks_cards.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "core/context/ui_services.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_decorations.h"
#include "features/sparks/level_badge.h"
#include "features/sparks/sparks_count.h"
#include "features/sparks/wallet_views.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/theme/decoration_painter.h"

namespace {

constexpr int kHeroPad = 24;
constexpr int kHeroPillHeight = 26;
constexpr int kHeroCaptionPx = 16;
constexpr int kHeroCaptionHeight = 26;
constexpr int kHeroBadgeGap = 8;
constexpr Glyph kStorefront{0xea12};
constexpr int kStorefrontPx = 64;
constexpr int kForgeTitlePx = 30;
constexpr int kForgeSubtitlePx = 14;

// Replaces the colour's alpha rather than scaling it; the caller's colour is a copy and stays as
// it was.
QColor heroAlpha(QColor c, double a)
{
    c.setAlphaF(float(a));
    return c;
}

QColor heroStrongText()
{
    return AppColors::isLight() ? QColor(0x1E, 0x1F, 0x22) : QColor(Qt::white);
}

// Mixes linearly, with `t` from 0 (all `a`) to 1 (all `b`): red 0.2 and 0.6 at 0.5 give 0.4. The
// result is opaque, whatever alpha the inputs had.
QColor heroBlend(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// Sizes are in pixels because the text has to fit boxes given in pixels; the family comes from the
// widget's font.
QFont heroFont(const QFont &base, int px, QFont::Weight weight)
{
    QFont f = base;
    f.setPixelSize(px);
    f.setWeight(weight);
    return f;
}

} // namespace

SparksBalanceCard::SparksBalanceCard(SparksMotion motion, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sparks_balance_card"));
    // The badge needs some level to exist, so it takes the lowest default one and stays hidden
    // until `setState` brings a real level.
    m_badge = new SparksLevelBadge(sparks::defaultLadder().first(), {.compact = true, .onDark = true}, motion, this);
    m_badge->setObjectName(QStringLiteral("sparks_best_level"));
    m_badge->hide();
    m_count = new SparksCount(motion, 0, kCountSize, this);
}

void SparksBalanceCard::setState(qint64 balance, const QString &caption, const std::optional<SparksLevel> &level)
{
    m_balance = balance;
    m_caption = caption;
    m_level = level;
    // The badge gets its level and the count its value before they are placed, because
    // `placeBadge` and `placeCount` read their size hints.
    if (m_level)
        m_badge->setLevel(*m_level);
    m_badge->setVisible(m_level.has_value());
    m_count->setValue(m_balance);
    placeCount();
    setAccessibleName(QLocale().toString(m_balance) + QLatin1Char(' ') + m_caption +
                      (m_level ? QStringLiteral(", ") + m_level->name() : QString()));
    placeBadge();
    update();
}

// The card stops short of the widget's bottom edge, which leaves room for the shadow that `ground`
// paints below it.
QRectF SparksBalanceCard::cardRect() const
{
    return QRectF(rect()).adjusted(0, 0, 0, -kShadowRoom);
}

// The line that `placeBadge`, `placeCount` and `paintEvent` all measure from. It is fixed to the
// card's bottom: it ends 24 px above it and, being 26 px high, starts 50 px above it.
QRectF SparksBalanceCard::captionRect() const
{
    const QRectF card = cardRect();
    return {card.left() + kHeroPad, card.bottom() - kHeroPad - kHeroCaptionHeight, card.width() - 2 * kHeroPad,
            kHeroCaptionHeight};
}

void SparksBalanceCard::placeBadge()
{
    if (!m_level)
        return;
    const QRectF line = captionRect();
    const QFont f = heroFont(font(), kHeroCaptionPx, QFont::Bold);
    const QSize hint = m_badge->sizeHint();
    // Caps the caption so that the badge still fits on the line. The badge's widget is larger than
    // its pill by the glow margin, which may overlap the gap. For a line of 300, a hint of 90 and
    // a margin of 6, the cap is 300 - 90 + 6 - 8 = 208; the badge then starts at 208 + 8 - 6 = 210
    // and ends at 300. `paintEvent` must elide the caption to the same cap, or text and badge
    // overlap.
    const qreal captionWidth = std::min(QFontMetricsF(f).horizontalAdvance(m_caption),
                                        line.width() - hint.width() + sparks::kBadgeGlowMargin - kHeroBadgeGap);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal x = rtl ? line.right() - captionWidth - kHeroBadgeGap - hint.width() + sparks::kBadgeGlowMargin
                        : line.left() + captionWidth + kHeroBadgeGap - sparks::kBadgeGlowMargin;
    m_badge->setGeometry(int(x), int(line.center().y() - hint.height() / 2.0), hint.width(), hint.height());
}

void SparksBalanceCard::placeCount()
{
    const QRectF line = captionRect();
    const int w = std::min(int(line.width()), m_count->sizeHint().width());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The count stands above the caption with 2 px between them, at the line's leading end, and is
    // never wider than the line.
    m_count->setGeometry(int(rtl ? line.right() - w : line.left()), int(line.top()) - kCountSize - 2, w, kCountSize);
}

// Returns the cached background and repaints it only when its key changes. The key covers size,
// scale, two theme colours and direction, so a resize needs no reset. The pill's text is not in
// it, which is why `changeEvent` clears the key by hand.
const QImage &SparksBalanceCard::ground()
{
    const qreal dpr = devicePixelRatioF();
    const QString key = QStringLiteral("%1x%2@%3|%4|%5|%6")
                            .arg(width())
                            .arg(height())
                            .arg(dpr)
                            .arg(AppColors::primary().rgba())
                            .arg(AppColors::secondary().rgba())
                            .arg(int(layoutDirection()));
    if (key == m_groundKey && !m_ground.isNull())
        return m_ground;
    // Device pixels, rounded up so that no edge is lost: 301 px at a scale of 1.5 is 451.5 and
    // becomes 452. Setting the ratio next lets the painter below work in the widget's own
    // coordinates.
    m_ground = QImage(QSize(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr))),
                      QImage::Format_ARGB32_Premultiplied);
    m_ground.setDevicePixelRatio(dpr);
    m_ground.fill(Qt::transparent);
    QPainter p(&m_ground);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    // A deep soft shadow in the primary colour.
    decoration::paintShadow(&p, card.adjusted(8, 6, -8, 0), kRadius,
                            BoxShadow{heroAlpha(AppColors::primary(), 0.45), QPointF(0, 10), 26, 0});
    const QPainterPath shape = decoration::roundedRect(card, kRadius);
    p.fillPath(shape, AppDecorations::featuredGradient().toGradient()); // relative to the card
    // The large spark over the top end corner, cut by the card.
    p.save();
    p.setClipPath(shape);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // For a spark of 100 px, 72 lie within the card's width, 28 go past its end edge and 30 rise
    // above its top; the clip cuts off what lies outside.
    const QRectF spark(rtl ? card.left() - kSparkSize * 0.28 : card.right() - kSparkSize * 0.72,
                       card.top() - kSparkSize * 0.3, kSparkSize, kSparkSize);
    glyph::paintIconOrSpark(&p, spark, glyphs::autoAwesome, kSparkSize, QColor(255, 255, 255, 46));
    p.restore();
    // The pill.
    const QFont pillFont = heroFont(font(), 12, QFont::DemiBold);
    const QString pillText = i18n::tr(QStringLiteral("sparks_your_sparks_pill"));
    // Adds 12 px of padding on each side of the text.
    const qreal pillWidth = QFontMetricsF(pillFont).horizontalAdvance(pillText) + 24;
    const QRectF pill(rtl ? card.right() - kHeroPad - pillWidth : card.left() + kHeroPad, card.top() + kHeroPad,
                      pillWidth, kHeroPillHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 56));
    p.drawRoundedRect(pill, kHeroPillHeight / 2.0, kHeroPillHeight / 2.0);
    p.setPen(Qt::white);
    p.setFont(pillFont);
    p.drawText(pill, Qt::AlignCenter, pillText);
    p.end();
    // Stored after the painting, so the key names a finished picture.
    m_groundKey = key;
    ++m_groundsMade;
    return m_ground;
}

void SparksBalanceCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawImage(QPointF(0, 0), ground());
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF line = captionRect();
    const QFont f = heroFont(font(), kHeroCaptionPx, QFont::Bold);
    p.setFont(f);
    p.setPen(QColor(255, 255, 255, 230));
    // The same cap as in `placeBadge`, taken from the badge's real width, which was set from its
    // size hint.
    const qreal room =
        m_level ? line.width() - m_badge->width() + sparks::kBadgeGlowMargin - kHeroBadgeGap : line.width();
    p.drawText(line, Qt::AlignVCenter | Qt::AlignLeading, QFontMetricsF(f).elidedText(m_caption, Qt::ElideRight, room));
}

void SparksBalanceCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeBadge();
    placeCount();
}

void SparksBalanceCard::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LanguageChange ||
        event->type() == QEvent::LayoutDirectionChange) {
        // Forces a new background even when size, colours and direction are unchanged, as after a
        // change of language.
        m_groundKey.clear();
        placeBadge();
        placeCount();
        update();
    }
}

SparksForgeCard::SparksForgeCard(std::function<void()> onOpen, QWidget *parent)
    : QWidget(parent), m_onOpen(std::move(onOpen))
{
    setObjectName(QStringLiteral("sparks_open_forge"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The texts are painted, not held in labels, so assistive tools learn them only from here.
    setAccessibleName(i18n::tr(QStringLiteral("forge_title")));
    setAccessibleDescription(i18n::tr(QStringLiteral("forge_card_subtitle")));
}

void SparksForgeCard::setEmphasised(bool emphasised)
{
    if (m_emphasised == emphasised)
        return;
    m_emphasised = emphasised;
    update();
}

void SparksForgeCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half of the 2 px border falls outside the path, so the inset of 1 keeps it within the
    // widget.
    const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QColor gold = AppColors::goldText();
    QLinearGradient ground(card.topLeft(), card.bottomRight());
    ground.setColorAt(0, heroAlpha(gold, m_emphasised ? 0.36 : 0.28));
    ground.setColorAt(0.55, AppColors::cardBackground());
    ground.setColorAt(1, AppColors::cardBackground());
    // The gradient begins translucent, so a solid card goes under it; without that the parent
    // would show through the gold corner.
    p.setBrush(AppColors::cardBackground());
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(card, kRadius, kRadius);
    p.setBrush(ground);
    p.setPen(QPen(heroAlpha(gold, m_emphasised ? 0.8 : 0.5), 2));
    p.drawRoundedRect(card, kRadius, kRadius);
    if (hasFocus()) {
        p.setPen(QPen(AppColors::primaryLight(), 2));
        p.setBrush(Qt::NoBrush);
        // The focus ring lies 3 px inside the border, and its radius shrinks by the same 3 so that
        // the corners stay concentric.
        p.drawRoundedRect(card.adjusted(3, 3, -3, -3), kRadius - 3, kRadius - 3);
    }
    const QRectF inner = card.adjusted(kHeroPad, kHeroPad, -kHeroPad, -kHeroPad);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    glyph::paint(&p,
                 QRectF(rtl ? inner.right() - kStorefrontPx : inner.left(), inner.top(), kStorefrontPx, kStorefrontPx),
                 kStorefront, kStorefrontPx, gold);
    const QFont title = heroFont(font(), kForgeTitlePx, QFont::ExtraBold);
    const QFont subtitle = heroFont(font(), kForgeSubtitlePx, QFont::Bold);
    // Room for two lines of subtitle. The boxes are stacked from the bottom up, so the title keeps
    // its place whether the subtitle wraps or not.
    const qreal subtitleHeight = QFontMetricsF(subtitle).height() * 2;
    const qreal titleHeight = QFontMetricsF(title).height();
    const QRectF subBox(inner.left(), inner.bottom() - subtitleHeight, inner.width(), subtitleHeight);
    const QRectF titleBox(inner.left(), subBox.top() - titleHeight, inner.width(), titleHeight);
    p.setFont(title);
    p.setPen(heroStrongText());
    p.drawText(titleBox, Qt::AlignLeading | Qt::AlignBottom,
               QFontMetricsF(title).elidedText(i18n::tr(QStringLiteral("forge_title")), Qt::ElideRight, inner.width()));
    p.setFont(subtitle);
    p.setPen(heroBlend(gold, heroStrongText(), 0.45));
    p.drawText(subBox, Qt::AlignLeading | Qt::AlignTop | Qt::TextWordWrap,
               i18n::tr(QStringLiteral("forge_card_subtitle")));
}

void SparksForgeCard::mouseReleaseEvent(QMouseEvent *event)
{
    // Acts on release, so dragging off the card before letting go cancels the click. Without a
    // callback the event goes to the base class.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onOpen)
        m_onOpen();
    else
        QWidget::mouseReleaseEvent(event);
}

void SparksForgeCard::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_onOpen)
        m_onOpen();
    else
        QWidget::keyPressEvent(event);
}

namespace {

constexpr QRgb kLiveOnLight = 0xff035e44;
constexpr QRgb kLiveOnDark = 0xff10b981;
constexpr int kCardNamePx = 16;
constexpr int kCardLetterPx = 26;
constexpr int kCardChipPx = 12;
constexpr int kCardGap = 10;
constexpr int kCardWidthHint = 200;
constexpr int kTileGlowBlur = 18;
constexpr int kHistoryTitlePx = 15;
constexpr int kHistoryRadius = 16;
constexpr Glyph kExpandLess{0xe5ce};

// The status chip: its colour at 16 % behind its text, rounded; painted, not styled, so a page of
// cards costs no style sheets.
class SparksStatusChip : public QLabel
{
public:
    SparksStatusChip(const QString &text, QWidget *parent) : QLabel(text, parent) {}
    // Set by the card's `restyle`, which also runs when the theme changes.
    QColor wash;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            // This painter sits in its own block because it must end before `QLabel::paintEvent`
            // opens another on the same widget; Qt allows only one at a time.
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(wash);
            // Fully round ends up to a height of 24, then a fixed radius: 20 px high gives 10,
            // while a taller two-line chip stays at 12.
            const qreal r = std::min(12.0, height() / 2.0);
            p.drawRoundedRect(QRectF(rect()), r, r);
        }
        QLabel::paintEvent(event);
    }
};

// Only `live` has a colour of its own, in a darker shade on light themes; any other status gets
// gold.
QColor statusColour(SparksServerCard::Status status)
{
    if (status == SparksServerCard::Status::live)
        return QColor::fromRgba(AppColors::isLight() ? kLiveOnLight : kLiveOnDark);
    return AppColors::goldText();
}

} // namespace

SparksServerCard::SparksServerCard(RemoteImages *images, const QString &name, const QString &iconUrl, Status status,
                                   const QString &statusText, bool canGive, std::function<void()> onGive,
                                   QWidget *parent)
    : QWidget(parent), m_name(name), m_status(status)
{
    setObjectName(QStringLiteral("sparks_server_card"));
    setAccessibleName(name);
    auto *column = new QVBoxLayout(this);
    // The top margin keeps the layout clear of the tile, which `paintEvent` draws and the layout
    // knows nothing about.
    column->setContentsMargins(kPad, kPad + kTile + kCardGap, kPad, kPad);
    column->setSpacing(8);
    m_nameLabel = new QLabel(this);
    m_nameLabel->setObjectName(QStringLiteral("sparks_server_name"));
    m_nameLabel->setFont(heroFont(font(), kCardNamePx, QFont::DemiBold));
    // Shown literally, so markup in a server's name is not interpreted.
    m_nameLabel->setTextFormat(Qt::PlainText);
    // Otherwise the label would ask for the width of its current text and keep the card from
    // shrinking, and `restyle` could not elide the name any further.
    m_nameLabel->setMinimumWidth(1);
    column->addWidget(m_nameLabel);
    // `m_chip` stays null without a status or a text; `restyle` and `statusText` both test for
    // that.
    if (status != Status::none && !statusText.isEmpty()) {
        const QFont chipFont = heroFont(font(), kCardChipPx, QFont::DemiBold);
        m_chip = new SparksStatusChip(statusText, this);
        m_chip->setContentsMargins(10, 4, 10, 4);
        m_chip->setObjectName(QStringLiteral("sparks_server_status"));
        m_chip->setTextFormat(Qt::PlainText);
        m_chip->setWordWrap(true);
        m_chip->setFont(chipFont);
        m_chip->setMinimumHeight(24);
        // With a line spacing of 15 this allows 40 px: two lines, the 4 px margins above and
        // below, and 2 to spare.
        m_chip->setMaximumHeight(QFontMetrics(chipFont).lineSpacing() * 2 + 10); // two lines at most
        column->addWidget(m_chip, 0, Qt::AlignLeading);
    }
    // Takes the spare height, so the button stays at the card's bottom with or without a chip.
    column->addStretch(1);
    m_give = new QPushButton(i18n::tr(QStringLiteral("sparks_give")), this);
    m_give->setObjectName(QStringLiteral("sparks_give"));
    m_give->setEnabled(canGive);
    connect(m_give, &QPushButton::clicked, this, [onGive = std::move(onGive)] {
        if (onGive)
            onGive();
    });
    column->addWidget(m_give);
    // Needed once here: the name label has no text and the chip no colours until this runs.
    restyle();
    if (images && !iconUrl.isEmpty())
        images->fetch(QUrl(iconUrl), this, [this](const QImage &image) {
            // A null picture changes nothing, and the tile goes on showing the letter.
            if (image.isNull())
                return;
            m_icon = image;
            // Only the tile changes, so the rest of the card is not repainted.
            update(tileRect().toAlignedRect().adjusted(-2, -2, 2, 2));
        });
}

QString SparksServerCard::tileLetter(const QString &name)
{
    return sparks::avatarLetter(name);
}

QString SparksServerCard::statusText() const
{
    return m_chip ? m_chip->text() : QString();
}

QSize SparksServerCard::sizeHint() const
{
    // A fixed width hint, so that cards do not grow with their server's name; the height still
    // comes from the layout.
    return {kCardWidthHint, QWidget::sizeHint().height()};
}

QSize SparksServerCard::minimumSizeHint() const
{
    return {kTile + 2 * kPad, QWidget::minimumSizeHint().height()};
}

QRectF SparksServerCard::tileRect() const
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    return {rtl ? width() - kPad - double(kTile) : double(kPad), double(kPad), double(kTile), double(kTile)};
}

// Brings the chip's colours and the shown name up to date. It runs from the constructor, on each
// resize and on a palette or direction change.
void SparksServerCard::restyle()
{
    if (m_chip) {
        const QColor c = statusColour(m_status);
        static_cast<SparksStatusChip *>(m_chip)->wash = heroAlpha(c, 0.16);
        QPalette pal = m_chip->palette();
        pal.setColor(QPalette::WindowText, AppColors::statusText(c));
        m_chip->setPalette(pal);
        m_chip->update();
    }
    // Elides from the full `m_name`, not from the label's text, so a card that grows wider shows
    // the cut part again. The width is kept at 1 or more for a card narrower than its padding.
    m_nameLabel->setText(
        QFontMetrics(m_nameLabel->font()).elidedText(m_name, Qt::ElideRight, std::max(1, width() - 2 * kPad)));
    m_nameLabel->setToolTip(m_name);
}

const QImage &SparksServerCard::tileGlow()
{
    // One picture for every card of a size and colour (the UI thread's only).
    static QImage glow;
    // Names the one picture held; another scale or colour replaces it.
    static QString made;
    const qreal dpr = devicePixelRatioF();
    const QString key =
        QStringLiteral("%1|%2|%3").arg(dpr).arg(AppColors::primary().rgba()).arg(AppColors::primaryLight().rgba());
    if (key == made && !glow.isNull())
        return glow;
    // Leaves twice the blur, 36 px, free on each side, so the glow can fade out within the
    // picture: a tile of 50 gives a side of 122.
    const int side = kTile + 4 * kTileGlowBlur;
    glow = QImage(QSize(int(std::ceil(side * dpr)), int(std::ceil(side * dpr))), QImage::Format_ARGB32_Premultiplied);
    glow.setDevicePixelRatio(dpr);
    glow.fill(Qt::transparent);
    QPainter p(&glow);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(2 * kTileGlowBlur, 2 * kTileGlowBlur, kTile, kTile);
    decoration::paintShadow(&p, tile, kRadius,
                            BoxShadow{heroAlpha(AppColors::primary(), 0.6), QPointF(), kTileGlowBlur, 0});
    p.end();
    made = key;
    ++s_glowsMade;
    return glow;
}

void SparksServerCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(AppColors::divider(), 1));
    p.setBrush(AppColors::cardBackground());
    p.drawRoundedRect(card, kRadius, kRadius);

    const QRectF tile = tileRect();
    const bool live = m_status == Status::live;
    // Drawn before the tile, which then covers the glow's middle. Shifting by the same 36 px
    // margin that `tileGlow` leaves puts the glow exactly around the tile.
    if (live)
        p.drawImage(tile.topLeft() - QPointF(2 * kTileGlowBlur, 2 * kTileGlowBlur), tileGlow());
    const QPainterPath shape = decoration::roundedRect(tile, kRadius);
    // Lies behind the picture too, and shows through where that is transparent.
    p.fillPath(shape, heroAlpha(AppColors::primary(), 0.28));
    if (!m_icon.isNull()) {
        // Cover: the picture's middle, as large as the tile's shorter side needs.
        const QSizeF src = m_icon.size();
        // The larger ratio fills the tile and crops the longer side. A 200x100 picture in a 50x50
        // tile gives max(0.25, 0.5) = 0.5, so 100x100 source pixels are shown, starting at x = 50,
        // y = 0.
        const qreal scale = std::max(tile.width() / src.width(), tile.height() / src.height());
        const QSizeF shown(tile.width() / scale, tile.height() / scale);
        const QRectF from(QPointF((src.width() - shown.width()) / 2, (src.height() - shown.height()) / 2), shown);
        // The clip must be lifted again before the ring is drawn over the tile's edge.
        p.save();
        p.setClipPath(shape);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(tile, m_icon, from);
        p.restore();
    } else {
        p.setFont(heroFont(font(), kCardLetterPx, QFont::ExtraBold));
        p.setPen(heroStrongText());
        p.drawText(tile, Qt::AlignCenter, tileLetter(m_name));
    }
    if (live) {
        p.setPen(QPen(AppColors::primaryLight(), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(tile.adjusted(1, 1, -1, -1), kRadius - 1, kRadius - 1);
    }
}

void SparksServerCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The name was elided for the old width.
    restyle();
}

void SparksServerCard::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LayoutDirectionChange) {
        restyle();
        // The card paints the tile itself, and its side depends on the direction, so updating the
        // labels alone is not enough.
        update();
    }
}

SparksHistoryHeader::SparksHistoryHeader(QWidget *parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("my_sparks_history"));
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setText(i18n::tr(QStringLiteral("sparks_history_title")));
    setAccessibleName(text());
    connect(this, &QAbstractButton::toggled, this, [this] { update(); });
}

void SparksHistoryHeader::keyPressEvent(QKeyEvent *event)
{
    // Return and Enter toggle the header through `click()` and stop here, so the base class does
    // not act on the same key press.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

QSize SparksHistoryHeader::sizeHint() const
{
    return {200, kHeight};
}

void SparksHistoryHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(hasFocus() ? AppColors::primaryLight() : AppColors::divider(), hasFocus() ? 2 : 1));
    p.setBrush(AppColors::cardBackground());
    p.drawRoundedRect(box, kHistoryRadius, kHistoryRadius);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF inner = box.adjusted(16, 0, -16, 0);
    constexpr int chevron = 22;
    // The chevron sits at the trailing end, centred on the height: on the right normally, on the
    // left in right-to-left layouts.
    const QRectF mark(rtl ? inner.left() : inner.right() - chevron, box.center().y() - chevron / 2.0, chevron, chevron);
    // Checked shows the upward mark; unchecked shows one that points to the trailing end.
    glyph::paint(&p, mark, isChecked() ? kExpandLess : glyph::chevronToEnd(layoutDirection()), chevron,
                 AppColors::onSurface70());
    const QFont f = heroFont(font(), kHistoryTitlePx, QFont::Bold);
    p.setFont(f);
    p.setPen(heroStrongText());
    // Gives up the chevron's 22 px and a gap of 8 on its side, so an inner width of 300 leaves 270
    // for the title, which is elided to that.
    const QRectF title = rtl ? inner.adjusted(chevron + 8, 0, 0, 0) : inner.adjusted(0, 0, -chevron - 8, 0);
    p.drawText(title, Qt::AlignVCenter | Qt::AlignLeading,
               QFontMetricsF(f).elidedText(text(), Qt::ElideRight, title.width()));
}
