#include "features/sparks/my_sparks_cards.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_decorations.h"
#include "features/sparks/level_badge.h"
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

QColor heroAlpha(QColor c, double a)
{
    c.setAlphaF(float(a));
    return c;
}

QColor heroStrongText()
{
    return AppColors::isLight() ? QColor(0x1E, 0x1F, 0x22) : QColor(Qt::white);
}

QColor heroBlend(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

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
    m_badge = new SparksLevelBadge(sparks::defaultLadder().first(), {.compact = true, .onDark = true}, motion, this);
    m_badge->setObjectName(QStringLiteral("sparks_best_level"));
    m_badge->hide();
}

void SparksBalanceCard::setState(qint64 balance, const QString &caption, const std::optional<SparksLevel> &level)
{
    m_balance = balance;
    m_caption = caption;
    m_level = level;
    if (m_level)
        m_badge->setLevel(*m_level);
    m_badge->setVisible(m_level.has_value());
    setAccessibleName(QLocale().toString(m_balance) + QLatin1Char(' ') + m_caption +
                      (m_level ? QStringLiteral(", ") + m_level->name() : QString()));
    placeBadge();
    update();
}

QRectF SparksBalanceCard::cardRect() const
{
    return QRectF(rect()).adjusted(0, 0, 0, -kShadowRoom);
}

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
    const qreal captionWidth = std::min(QFontMetricsF(f).horizontalAdvance(m_caption),
                                        line.width() - hint.width() + sparks::kBadgeGlowMargin - kHeroBadgeGap);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal x = rtl ? line.right() - captionWidth - kHeroBadgeGap - hint.width() + sparks::kBadgeGlowMargin
                        : line.left() + captionWidth + kHeroBadgeGap - sparks::kBadgeGlowMargin;
    m_badge->setGeometry(int(x), int(line.center().y() - hint.height() / 2.0), hint.width(), hint.height());
}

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
    const QRectF spark(rtl ? card.left() - kSparkSize * 0.28 : card.right() - kSparkSize * 0.72,
                       card.top() - kSparkSize * 0.3, kSparkSize, kSparkSize);
    glyph::paintIconOrSpark(&p, spark, glyphs::autoAwesome, kSparkSize, QColor(255, 255, 255, 46));
    p.restore();
    // The pill.
    const QFont pillFont = heroFont(font(), 12, QFont::DemiBold);
    const QString pillText = i18n::tr(QStringLiteral("sparks_your_sparks_pill"));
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
    const QFont count = heroFont(font(), kCountSize, QFont::Black);
    const qreal countHeight = QFontMetricsF(count).height();
    p.setFont(count);
    p.setPen(Qt::white);
    const QRectF countBox(line.left(), line.top() - countHeight, line.width(), countHeight);
    p.drawText(countBox, Qt::AlignVCenter | Qt::AlignLeading,
               QFontMetricsF(count).elidedText(QLocale().toString(m_balance), Qt::ElideRight, countBox.width()));
    const QFont f = heroFont(font(), kHeroCaptionPx, QFont::Bold);
    p.setFont(f);
    p.setPen(QColor(255, 255, 255, 230));
    const qreal room =
        m_level ? line.width() - m_badge->width() + sparks::kBadgeGlowMargin - kHeroBadgeGap : line.width();
    p.drawText(line, Qt::AlignVCenter | Qt::AlignLeading, QFontMetricsF(f).elidedText(m_caption, Qt::ElideRight, room));
}

void SparksBalanceCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeBadge();
}

void SparksBalanceCard::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LanguageChange ||
        event->type() == QEvent::LayoutDirectionChange) {
        m_groundKey.clear();
        placeBadge();
        update();
    }
}

SparksForgeCard::SparksForgeCard(std::function<void()> onOpen, QWidget *parent)
    : QWidget(parent), m_onOpen(std::move(onOpen))
{
    setObjectName(QStringLiteral("sparks_open_forge"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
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
    const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QColor gold = AppColors::goldText();
    QLinearGradient ground(card.topLeft(), card.bottomRight());
    ground.setColorAt(0, heroAlpha(gold, m_emphasised ? 0.36 : 0.28));
    ground.setColorAt(0.55, AppColors::cardBackground());
    ground.setColorAt(1, AppColors::cardBackground());
    p.setBrush(AppColors::cardBackground());
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(card, kRadius, kRadius);
    p.setBrush(ground);
    p.setPen(QPen(heroAlpha(gold, m_emphasised ? 0.8 : 0.5), 2));
    p.drawRoundedRect(card, kRadius, kRadius);
    if (hasFocus()) {
        p.setPen(QPen(AppColors::primaryLight(), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(card.adjusted(3, 3, -3, -3), kRadius - 3, kRadius - 3);
    }
    const QRectF inner = card.adjusted(kHeroPad, kHeroPad, -kHeroPad, -kHeroPad);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    glyph::paint(&p,
                 QRectF(rtl ? inner.right() - kStorefrontPx : inner.left(), inner.top(), kStorefrontPx, kStorefrontPx),
                 kStorefront, kStorefrontPx, gold);
    const QFont title = heroFont(font(), kForgeTitlePx, QFont::ExtraBold);
    const QFont subtitle = heroFont(font(), kForgeSubtitlePx, QFont::Bold);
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
