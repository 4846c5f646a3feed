/*
 * Builds its widgets from plain Qt controls and passes clicks on to callbacks given at
 * construction. A card is a button that paints its own ground under labels held in a layout;
 * hovering flips a flag which the painting reads. The landing stacks a greeting and two such cards
 * in a centred column. The banner has no layout: it places its label and button by hand, once at
 * construction and again on each resize, and picks texts and sizes from the width.
 */
#include "features/home/welcome_landing.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "kit/theme/style_roles.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"

namespace {
constexpr int kHeroTile = 64;   // px
constexpr int kCardTile = 40;   // px
constexpr int kWelcomeLandingCardRadius = 12; // px
constexpr int kWelcomeLandingGap = 8;         // px between the banner's text and button
} // namespace

// ---- WelcomeCard

WelcomeCard::WelcomeCard(const QString &icon, const QString &label, QWidget *parent) : QPushButton(parent)
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    auto *tile = new QLabel(icon, this);
    tile->setFixedSize(kCardTile, kCardTile);
    tile->setAlignment(Qt::AlignCenter);
    row->addWidget(tile);
    auto *text = new QLabel(label, this);
    QFont font = text->font();
    font.setBold(true);
    text->setFont(font);
    row->addWidget(text, 1);
    row->addWidget(new QLabel(QStringLiteral("›"), this));
    // The labels cover much of the button. Letting the mouse through them makes presses and clicks
    // on the icon or text reach the button itself.
    for (QWidget *child : findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A QPushButton takes its size hint from its own text, which is empty here, so the height is
    // set by hand: the 40 px tile plus 10 px above and below gives 60 px.
    setMinimumHeight(kCardTile + 20);
}

void WelcomeCard::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QPushButton::enterEvent(event);
}

void WelcomeCard::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QPushButton::leaveEvent(event);
}

// Does not call the base class, so the style's button look is not drawn; the labels paint
// themselves on top afterwards.
void WelcomeCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = AppColors::primary();
    p.setPen(QPen(m_hovered ? colors::withAlpha(accent, 0.4) : AppColors::divider(), 1));
    p.setBrush(m_hovered ? colors::withAlpha(accent, 0.08) : AppColors::cardBackground());
    // The half pixel inset puts the 1 px outline on whole pixels and keeps it inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kWelcomeLandingCardRadius, kWelcomeLandingCardRadius);
    // Item 0 must stay the icon label, since the tinted square is painted behind whatever comes
    // first in the row.
    const QRect tile = layout()->itemAt(0)->geometry();
    p.setPen(Qt::NoPen);
    p.setBrush(colors::withAlpha(accent, 0.15));
    p.drawRoundedRect(QRectF(tile), 10, 10);
}

// ---- WelcomeLanding

WelcomeLanding::WelcomeLanding(std::function<void()> onFindFriends, std::function<void()> onDiscoverServers,
                               QWidget *parent)
    : QWidget(parent),
      m_friends(new WelcomeCard(QStringLiteral("🔍"), i18n::tr(QStringLiteral("find_friends_cta")), this)),
      m_discover(new WelcomeCard(QStringLiteral("🧭"), i18n::tr(QStringLiteral("discover_servers_cta")), this))
{
    setObjectName(QStringLiteral("welcome_landing"));
    auto *outer = new QHBoxLayout(this);
    auto *column = new QVBoxLayout;
    column->setSpacing(12);
    column->addStretch(1);
    auto *hero = new QLabel(QStringLiteral("👋"), this);
    hero->setFixedSize(kHeroTile, kHeroTile);
    hero->setAlignment(Qt::AlignCenter);
    QFont heroFont = hero->font();
    heroFont.setPixelSize(30);
    hero->setFont(heroFont);
    QPalette heroPalette = hero->palette();
    heroPalette.setColor(QPalette::Window, colors::withAlpha(AppColors::primary(), 0.16));
    hero->setAutoFillBackground(true);
    hero->setPalette(heroPalette);
    column->addWidget(hero, 0, Qt::AlignHCenter);
    auto *title = new QLabel(i18n::tr(QStringLiteral("welcome_to_vebrin")), this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(24);
    titleFont.setWeight(QFont::Black);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    auto *subtitle = new QLabel(i18n::tr(QStringLiteral("welcome_subtitle")), this);
    subtitle->setAlignment(Qt::AlignHCenter);
    subtitle->setWordWrap(true);
    QPalette subPalette = subtitle->palette();
    subPalette.setColor(QPalette::WindowText, AppColors::textSecondary());
    subtitle->setPalette(subPalette);
    column->addWidget(subtitle);
    m_friends->setObjectName(QStringLiteral("find_friends_cta"));
    m_discover->setObjectName(QStringLiteral("discover_servers_cta"));
    column->addWidget(m_friends);
    column->addWidget(m_discover);
    column->addStretch(1);
    auto *box = new QWidget(this);
    box->setMaximumWidth(kMaxWidth);
    // Moves the labels and cards, created as children of the landing, under the box, so its
    // maximum width bounds them together.
    box->setLayout(column);
    outer->addWidget(box, 0, Qt::AlignHCenter);
    connect(m_friends, &QPushButton::clicked, this, [onFindFriends] {
        // Calling an empty std::function would throw, so a missing callback makes the click do
        // nothing.
        if (onFindFriends)
            onFindFriends();
    });
    connect(m_discover, &QPushButton::clicked, this, [onDiscoverServers] {
        if (onDiscoverServers)
            onDiscoverServers();
    });
}

// ---- GuestBannerContent

GuestBannerContent::GuestBannerContent(std::function<void()> onUpgrade, QWidget *parent)
    : QWidget(parent), m_text(new QLabel(this)),
      m_button(new QPushButton(i18n::tr(QStringLiteral("upgrade_account_cta")), this))
{
    setObjectName(QStringLiteral("guest_banner"));
    m_button->setObjectName(QStringLiteral("guest_upgrade"));
    setButtonVariant(m_button, ButtonVariant::text);
    m_text->setWordWrap(true);
    connect(m_button, &QPushButton::clicked, this, [onUpgrade] {
        if (onUpgrade)
            onUpgrade();
    });
    // Gives the label its text and both children a geometry before the first resize event, so
    // shownText() has something to return at once.
    layOut(width());
}

QString GuestBannerContent::shownText() const
{
    return m_text->text();
}

void GuestBannerContent::resizeEvent(QResizeEvent *event)
{
    layOut(event->size().width());
    QWidget::resizeEvent(event);
}

// Splits the width between text and button. Narrow example: at 300 px the button gets (300 - 8) *
// 2 / 3 = 194 px, the text 300 - 8 - 194 = 98 px, and the button starts at x = 106 and ends at
// 300.
void GuestBannerContent::layOut(int width)
{
    m_wide = width >= kWideFrom;
    const QString text = i18n::tr(m_wide ? QStringLiteral("guest_post_join_prompt") : QStringLiteral("guest_badge"));
    const int buttonWidth = m_wide ? m_button->sizeHint().width() : (width - kWelcomeLandingGap) * 2 / 3;
    // Clamped because the button and gap can need more than the whole width; the text then gets no
    // room.
    const int textWidth = std::max(0, width - kWelcomeLandingGap - buttonWidth);
    const QFontMetrics metrics(m_text->font());
    // The long prompt takes at most two lines; the badge one.
    m_text->setWordWrap(m_wide);
    m_text->setText(m_wide ? text : metrics.elidedText(text, Qt::ElideRight, textWidth));
    // Must come before setGeometry(), which cuts the full height asked for there to this maximum,
    // so the text stays at the top of the banner.
    m_text->setMaximumHeight(metrics.lineSpacing() * (m_wide ? 2 : 1));
    m_text->setGeometry(0, 0, textWidth, height());
    // Keeps 16 px of the button's width free of text: a 194 px button elides its label at 178 px.
    m_button->setText(m_button->fontMetrics().elidedText(i18n::tr(QStringLiteral("upgrade_account_cta")),
                                                         Qt::ElideRight, std::max(0, buttonWidth - 16)));
    m_button->setGeometry(textWidth + kWelcomeLandingGap, 0, buttonWidth, height());
}
