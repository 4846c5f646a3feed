/*
 * Builds a card from one person and the viewer's own answers: a slanted game banner that fades
 * into a body of header, answer strips and footer, with a shared-answers count lying on top. The
 * three layers are not held by a common layout; placeBackground() places them by hand on a resize,
 * and heightForWidth() has to add the same offsets for the sizes to agree. Entering or leaving
 * with the mouse runs one animation, whose level paintEvent() turns into the edge and the glow.
 * The footer buttons and the menu change nothing themselves but call the callbacks in m_actions.
 */
#include "features/people/person_card.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/people/directory_rules.h"
#include "core/services/activity/activity_service.h"
#include "core/services/cosmetics/hat_tints.h"
#include "core/theme/app_colors.h"
#include "features/people/clamped_text.h"
#include "features/people/facet_controls.h"
#include "features/people/people_chips.h"
#include "features/people/people_layouts.h"
#include "kit/controls/avatar/user_avatar.h"
#include "kit/controls/buttons/gamified_buttons.h"

namespace people_ui {

namespace {

constexpr int kCardAvatar = 32; // px
constexpr int kIconSquare = 34;   // px

// Replaces the alpha and does not multiply it: a colour that is already half transparent comes
// back with exactly a. The caller's colour is untouched, as c is a copy.
QColor withAlpha(QColor c, qreal a)
{
    c.setAlphaF(float(a));
    return c;
}

// Mixes red, green and blue in a straight line: t = 0 gives base and t = 1 gives towards. With a
// red of 0.2 going towards 0.8 at t = 0.40, the result is 0.2 + 0.6 × 0.40 = 0.44. Alpha is not
// mixed; the result is opaque.
QColor blend(const QColor &base, const QColor &towards, qreal t)
{
    return QColor::fromRgbF(float(base.redF() + (towards.redF() - base.redF()) * t),
                            float(base.greenF() + (towards.greenF() - base.greenF()) * t),
                            float(base.blueF() + (towards.blueF() - base.blueF()) * t));
}

QColor softDanger()
{
    return AppColors::pick(QColor(0xFFE57373), QColor(0xFFA8231C));
}

// A 34 × 34 square with one outlined glyph; hovering tints it.
class IconSquare : public QAbstractButton
{
public:
    IconSquare(Glyph icon, QColor hoverTint, QWidget *parent) : QAbstractButton(parent), m_icon(icon), m_tint(hoverTint)
    {
        setFixedSize(kIconSquare, kIconSquare);
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the button when the mouse enters or leaves; the tint in paintEvent()
        // depends on that, since it merely asks underMouse() at the time of painting.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            QPainterPath box;
            box.addRoundedRect(QRectF(rect()), 8, 8);
            p.fillPath(box, withAlpha(m_tint, 0.12));
        }
        glyph::paint(&p, QRectF(rect()), m_icon, 20, AppColors::textSecondary());
    }

private:
    Glyph m_icon;
    QColor m_tint;
};

// The fully rounded backing of the shared-answers count.
class CountBacking : public QWidget
{
public:
    explicit CountBacking(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath pill;
        // A radius of half the height turns the ends into half circles: a box 24 px high gets a
        // radius of 12.
        pill.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        // Nearly opaque, so the count stays readable over the banner's colours.
        p.fillPath(pill, AppColors::pick(withAlpha(Qt::black, 0.70), withAlpha(Qt::white, 0.85)));
    }
};

} // namespace

// A display name that is missing, empty or made of spaces falls back to the username. Otherwise it
// is used without its outer spaces.
QString cardShownName(const Person &person)
{
    const QString display = person.displayName().value_or(QString()).trimmed();
    return display.isEmpty() ? person.username() : display;
}

// Adds a space, a hash sign and the tag to the shown name. A tag that is present but empty counts
// as none, so no lone hash sign appears.
QString cardFullName(const Person &person)
{
    const QString name = cardShownName(person);
    return person.tag() && !person.tag()->isEmpty() ? name + QStringLiteral(" #") + *person.tag() : name;
}

// ---- GameBanner

GameBanner::GameBanner(SessionContext &session, QList<Answer> games, QString fallbackName, QWidget *parent)
    : QWidget(parent), m_session(&session), m_games(std::move(games)), m_fallbackName(std::move(fallbackName))
{
    setObjectName(QStringLiteral("game_banner"));
    // The banner lies over the card as a child; letting the mouse through keeps it from taking
    // clicks meant for the card.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedHeight(kHeight);
    // The list is shared through the app, so a banner made after it was loaded starts no task. The
    // banner can be painted before the list arrives.
    if (!session.app().activity().allowlist().isLoaded())
        async::detach(this, loadArt(), "loading the game art list");
}

QCoro::Task<> GameBanner::loadArt()
{
    async::OwnerGuard guard(this);
    if (!m_session)
        co_return;
    auto loading = m_session->app().activity().allowlist().load();
    co_await std::move(loading);
    // The banner may have been deleted during the wait; it is asked to repaint only if it still
    // exists.
    if (guard)
        update();
}

// Makes the same call as paintEvent(), so the number matches the panels that are drawn.
int GameBanner::panelCount() const
{
    return int(people::bannerSegments(m_games).size());
}

void GameBanner::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    update();
}

void GameBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor card = AppColors::cardBackground();
    const qreal W = width();
    const qreal H = height();
    // The card's rounded top corners.
    QPainterPath clip;
    // The rounded rectangle reaches two radii below the banner, so its lower corners fall outside
    // the widget. The top corners are cut to follow the card, and the bottom stays straight.
    clip.addRoundedRect(QRectF(0, 0, W, H + PersonCard::kRadius * 2), PersonCard::kRadius, PersonCard::kRadius);
    p.setClipPath(clip);
    const QList<people::BannerSegment> segments = people::bannerSegments(m_games);
    // Segments and panels are read with the same index below, so there has to be a panel for each
    // segment, in the same order.
    const QList<people::BannerPanel> panels = people::bannerPanels(segments, W, H);
    const qreal s = people::bannerSlant(H);
    const qreal skew = 2 * s;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const people::BannerSegment &seg = segments.at(i);
        const people::BannerPanel &panel = panels.at(i);
        // A segment without a label takes its colour from the fallback name and gets no text.
        const QColor colour = UserAvatar::colorForName(seg.label.isEmpty() ? m_fallbackName : seg.label);
        const qreal ph = H - 1;
        QPainterPath shape;
        // A parallelogram whose top edge is shifted right by 2s against its bottom edge. With left
        // 0, width 100 and s = 10, the corners are (20, 0), (100, 0), (80, ph) and (0, ph).
        shape.moveTo(panel.left + skew, 0);
        shape.lineTo(panel.left + panel.width, 0);
        shape.lineTo(panel.left + panel.width - skew, ph);
        shape.lineTo(panel.left, ph);
        shape.closeSubpath();
        // Runs from the top right corner to the bottom left one, going from 40 % of the segment's
        // colour in the card colour down to 12 %.
        QLinearGradient g(panel.left + panel.width, 0, panel.left, ph);
        g.setColorAt(0, blend(card, colour, 0.40));
        g.setColorAt(1, blend(card, colour, 0.12));
        p.fillPath(shape, g);
        if (!seg.label.isEmpty() && panel.labelRight - panel.labelLeft > 0) {
            QFont f = fontOf([] {
                TextStyleSpec t;
                t.size = 9;
                t.weight = 700;
                t.letterSpacing = 0.5;
                return t;
            }());
            p.setFont(f);
            const QRectF box(panel.labelLeft, 9, panel.labelRight - panel.labelLeft, 14);
            // Put into capitals before it is measured, because capitals are usually wider;
            // shortening the original text could leave it too long for the box.
            const QString text = QFontMetricsF(f).elidedText(seg.label.toUpper(), Qt::ElideRight, box.width());
            if (!AppColors::isLight()) {
                // In the dark theme a dark copy, 1 px lower, goes under the label as a shadow. It
                // has to be drawn first, or it would cover the text.
                p.setPen(withAlpha(Qt::black, 0.8));
                p.drawText(box.translated(0, 1), Qt::AlignCenter, text);
            }
            p.setPen(AppColors::isLight() ? AppColors::onSurface70() : withAlpha(Qt::white, 0.55));
            p.drawText(box, Qt::AlignCenter, text);
        }
    }
    // The seams, leaning like a forward slash.
    p.setPen(QPen(QColor::fromRgba(0x66000000), 1.5));
    // Starts at 1 because a seam lies between two panels, so a banner with a single panel has
    // none. With seamX at 100 and s = 10 the line runs from 110 at the top to 90 at the bottom,
    // the same slant as the panel sides.
    for (qsizetype i = 1; i < panels.size(); ++i) {
        const qreal x = panels.at(i).seamX;
        p.drawLine(QPointF(x + s, 0), QPointF(x - s, H - 1));
    }
    // The fade into the card.
    QLinearGradient fade(0, 0, 0, H);
    fade.setColorAt(0, withAlpha(card, 0));
    fade.setColorAt(0.3, withAlpha(card, 0.45));
    // From 62 % of the height down, the fade is the plain card colour, so on a banner 100 px high
    // the lowest 38 px vanish completely. Drawn last, it also softens the labels and seams.
    fade.setColorAt(0.62, card);
    fade.setColorAt(1, card);
    p.fillRect(rect(), fade);
}

// ---- PersonCard

PersonCard::PersonCard(SessionContext &session, Person person, PersonAnswers myAnswers, PersonCardActions actions,
                       QWidget *parent)
    : QWidget(parent), m_session(&session), m_person(std::move(person)), m_mine(std::move(myAnswers)),
      m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("person-card-") + m_person.id());
    setAttribute(Qt::WA_Hover);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Layouts ask for heightForWidth() just when the size policy says so; without this flag the
    // card would be laid out from its size hint.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    // Placed by placeBackground() and not by a layout, as are m_content and m_countBox, because
    // the three overlap.
    m_banner = new GameBanner(session, m_person.answers().games(), cardShownName(m_person), this);
    m_content = new QWidget(this);
    auto *pinned = new PinnedFooter(m_content);
    auto *body = new QWidget(m_content);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addSpacing(20);
    // Worked out once and passed to the three strips, so that their label columns and pill heights
    // line up.
    const int labelWidth = FacetStrip::labelColumnWidth();
    const int pillHeight = AnswerPill::heightFor(font());
    const QList<Person::AnswerInFacet> shared = m_person.sharedWith(m_mine);
    const QList<Person::AnswerInFacet> others = m_person.notSharedDetailWith(m_mine);
    bool first = true;
    // Sorts both lists into one strip per facet, keeping their order: a shared game goes into
    // mineOf on the game pass and is skipped on the other two. A facet without answers still gets
    // its strip.
    for (Facet f : {Facet::lang, Facet::game, Facet::interest}) {
        QList<Answer> mineOf;
        QList<Answer> restOf;
        for (const auto &[a, facet] : shared)
            if (facet == f)
                mineOf.append(a);
        for (const auto &[a, facet] : others)
            if (facet == f)
                restOf.append(a);
        if (!first)
            column->addSpacing(8);
        first = false;
        auto *strip = new FacetStrip(f, mineOf, restOf, labelWidth, pillHeight, body);
        auto *padded = new QWidget(body);
        auto *pad = new QHBoxLayout(padded);
        pad->setContentsMargins(kSide, 0, kSide, 0);
        pad->addWidget(strip);
        column->addWidget(padded);
    }
    pinned->addWidget(body);
    pinned->addWidget(buildFooter());

    // The count of shared answers, over the banner.
    const qint64 sharedCount = m_person.sharedCount();
    m_countBox = new CountBacking(this);
    auto *countRow = new QHBoxLayout(m_countBox);
    countRow->setContentsMargins(0, 0, 0, 0);
    // Below 1 the pill shows the newcomer text without highlight; from 1 up it shows the number,
    // highlighted. The number is the person's own sharedCount() and not the size of the shared
    // list above.
    const QString countText =
        sharedCount < 1 ? i18n::tr(QStringLiteral("people_new_here"))
                        : i18n::trArgs(QStringLiteral("people_shared_count"), {{QStringLiteral("n"), QString::number(sharedCount)}});
    auto *count = new CountPill(countText, sharedCount > 0, m_countBox);
    countRow->addWidget(count);
    // No layout manages the box within the card, so it gets its size here; placeBackground() moves
    // it but does not resize it.
    m_countBox->resize(count->sizeHint());

    // Gets its duration and curve here but no values: enterEvent() and leaveEvent() set the start
    // and end before each run.
    m_glow = new QVariantAnimation(this);
    m_glow->setDuration(kHoverMs);
    m_glow->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_glow, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_glowLevel = v.toReal();
        update();
    });
}

QWidget *PersonCard::buildHeader()
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("person_card_header"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(kSide, 0, kSide, 0);
    row->setSpacing(16);
    UserAvatarSpec spec;
    spec.name = cardShownName(m_person);
    spec.userId = m_person.id();
    spec.radius = kCardAvatar;
    spec.avatarUrl = m_person.avatarUrl();
    // The clock is read while the header is built, so this status and the presence text below do
    // not move on by themselves as time passes.
    spec.status = people::actualStatus(m_person, m_session->app().clock().now());
    spec.hatId = m_person.wornHatId();
    spec.fitCosmetics = true;
    if (m_session)
        spec.hatTint = cosmetics::hatTintOf(m_session->cosmetics(), m_person.id(), QString());
    auto *avatar = new UserAvatar(m_session->app().ui().imagesPtr(), spec, header, m_session.data());
    row->addWidget(avatar, 0, Qt::AlignTop);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    TextStyleSpec nameStyle;
    nameStyle.size = 18;
    nameStyle.weight = 700;
    auto *name = new ClampedText(cardFullName(m_person), nameStyle, &AppColors::onSurface, 2, header);
    name->setObjectName(QStringLiteral("person_card_name"));
    name->setHalo(true);
    lines->addWidget(name);
    TextStyleSpec presenceStyle;
    presenceStyle.size = 13;
    auto *presence = new ClampedText(people::presenceText(m_person, m_session->app().clock().now()), presenceStyle,
                                     &AppColors::textSecondary, 2, header);
    presence->setObjectName(QStringLiteral("person_card_presence"));
    presence->setHalo(true);
    lines->addWidget(presence);
    // Takes up the spare height, so the name and presence stay at the top beside the avatar and do
    // not spread out.
    lines->addStretch(1);
    row->addLayout(lines, 1);
    m_nameText = name;
    m_presenceText = presence;
    return header;
}

// The friend state decides between a button and a chip. No tie, or a request waiting for an answer
// here, gives the button; blocked, friends and whatever state is left give the chip. So either
// m_add or m_chip is set, not both.
QWidget *PersonCard::buildFooter()
{
    auto *footer = new QWidget;
    footer->setObjectName(QStringLiteral("person_card_footer"));
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(kSide, 4, kSide, 0);
    row->setSpacing(0);
    const FriendState state = m_person.friendState();
    if (state == FriendState::none || state == FriendState::pendingIn) {
        const bool accept = state == FriendState::pendingIn;
        // One button serves two cases: for an incoming request just the label and icon change to
        // accept, and the press still calls onAddFriend.
        auto *button = new GamifiedPrimaryButton(i18n::tr(accept ? QStringLiteral("accept") : QStringLiteral("add_friend")),
                                                 [this] {
                                                     if (m_actions.onAddFriend)
                                                         m_actions.onAddFriend();
                                                 },
                                                 accept ? icons::accept : icons::personAdd, false, footer);
        button->setObjectName(QStringLiteral("person_card_add"));
        button->setInsets(QMargins(16, 10, 16, 10));
        m_add = button;
        row->addWidget(button, 1, Qt::AlignLeft);
    } else {
        const QString key = state == FriendState::blocked   ? QStringLiteral("blocked")
                            : state == FriendState::friends ? QStringLiteral("friends")
                                                            : QStringLiteral("people_request_sent");
        m_chip = new QLabel(i18n::tr(key), footer);
        m_chip->setObjectName(QStringLiteral("person_card_chip"));
        m_chip->setTextFormat(Qt::PlainText);
        m_chip->setStyleSheet(QStringLiteral("QLabel { border: 1px solid palette(mid); border-radius: 13px; padding: 6px 12px; }"));
        QFont f = m_chip->font();
        f.setPixelSize(14);
        f.setWeight(QFont::DemiBold);
        m_chip->setFont(f);
        row->addWidget(m_chip, 1, Qt::AlignLeft);
    }
    // Offgrid nothing could be sent: no flag.
    if (m_actions.onReport && m_session && !m_session->app().offgridMode()) {
        // The condition is tested once, while the card is built. When it fails there is no flag
        // and m_report is not set here.
        auto *report = new IconSquare(icons::flag, softDanger(), footer);
        report->setObjectName(QStringLiteral("person_card_report"));
        report->setToolTip(i18n::tr(QStringLiteral("report")));
        connect(report, &QAbstractButton::clicked, this, [this] {
            if (m_actions.onReport)
                m_actions.onReport();
        });
        m_report = report;
        row->addWidget(report);
        row->addSpacing(4);
    }
    auto *menu = new IconSquare(icons::moreVert, AppColors::onSurface(), footer);
    menu->setObjectName(QStringLiteral("person_card_menu"));
    menu->setToolTip(i18n::tr(QStringLiteral("more_options")));
    connect(menu, &QAbstractButton::clicked, this, [this] { openMenu(); });
    // Kept because openMenu() uses this button as the anchor for its popup.
    m_menu = menu;
    row->addWidget(menu);
    return footer;
}

void PersonCard::openMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("person_card_menu_popup"));
    // A new menu is made for each opening. Without this attribute the closed ones would pile up as
    // children of the card until it is deleted.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setMinimumWidth(224);
    menu->setMaximumWidth(260);
    const QString name = cardShownName(m_person);
    // The callback is copied into the connection, since the action is triggered after this method
    // has returned. An entry with an empty callback is still listed, and choosing it does nothing.
    const auto add = [&](const QString &value, const QString &text, const std::function<void()> &run, bool danger) {
        QAction *a = menu->addAction(text);
        a->setData(value);
        a->setObjectName(QStringLiteral("person_menu_") + value);
        if (danger)
            a->setProperty("danger", true);
        connect(a, &QAction::triggered, this, [run] {
            if (run)
                run();
        });
    };
    add(QStringLiteral("profile"), i18n::tr(QStringLiteral("people_view_profile")), m_actions.onViewProfile, false);
    add(QStringLiteral("copy"), i18n::tr(QStringLiteral("people_copy_username")), m_actions.onCopyUsername, false);
    add(QStringLiteral("hide"), i18n::trArgs(QStringLiteral("people_dont_show"), {{QStringLiteral("name"), name}}),
        m_actions.onHide, false);
    menu->addSeparator();
    add(QStringLiteral("block"), i18n::trArgs(QStringLiteral("people_block_name"), {{QStringLiteral("name"), name}}),
        m_actions.onBlock, true);
    // Opens at the button's lower left corner in screen coordinates, and Qt shifts the menu if it
    // would leave the screen. popup() returns at once and does not wait for a choice.
    menu->popup(m_menu->mapToGlobal(QPoint(0, m_menu->height())));
}

QString PersonCard::chipText() const
{
    // The chip exists just for the states without an add or accept button; for the others the text
    // is empty.
    return m_chip ? m_chip->text() : QString();
}

QString PersonCard::presenceText() const
{
    return m_presenceText ? m_presenceText->text() : QString();
}

QString PersonCard::countText() const
{
    const auto *pill = m_countBox->findChild<CountPill *>();
    return pill ? pill->label() : QString();
}

bool PersonCard::countHighlighted() const
{
    const auto *pill = m_countBox->findChild<CountPill *>();
    return pill && pill->highlighted();
}

// The name text sets its own tooltip, so this reports the present state of that widget and can
// change after a resize.
bool PersonCard::nameHasTooltip() const
{
    return m_nameText && !m_nameText->toolTip().isEmpty();
}

// The same sum as in placeBackground(): the content gets the full width, with kBodyTop above it
// and kBodyBottom below. Changing an offset in one place alone would cut the content or leave a
// gap. The banner and the count lie over the card and add no height.
int PersonCard::heightForWidth(int width) const
{
    return kBodyTop + m_content->layout()->heightForWidth(width) + kBodyBottom;
}

QSize PersonCard::sizeHint() const
{
    return QSize(people::kCardWidth, heightForWidth(people::kCardWidth));
}

void PersonCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeBackground();
}

void PersonCard::placeBackground()
{
    m_banner->setGeometry(1, 1, width() - 2, GameBanner::kHeight); // inside the edge line
    // Until a layout has given the card its height it can be smaller than the two offsets
    // together; max() then yields 0 and not a negative height.
    m_content->setGeometry(0, kBodyTop, width(), std::max(0, height() - kBodyTop - kBodyBottom));
    const QSize count = m_countBox->size();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Keeps 12 px from the trailing edge. A box 80 px wide on a card of 300 px goes to x = 300 -
    // 12 - 80 = 208, and in a right-to-left layout it goes to x = 12.
    m_countBox->move(rtl ? 12 : width() - 12 - count.width(), 22);
    m_countBox->raise();
}

void PersonCard::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    m_banner->setHovered(true);
    m_glow->stop();
    // Starts from the present level and not from 0, so coming back during a fade-out does not make
    // the glow jump: left at 0.6, it goes from 0.6 to 1. The run takes the full kHoverMs even over
    // such a shorter way.
    m_glow->setStartValue(m_glowLevel);
    m_glow->setEndValue(1.0);
    m_glow->start();
    QWidget::enterEvent(event);
}

// The reverse of enterEvent(), again from the present level. Once the level is back at 0,
// paintEvent() skips the rings altogether.
void PersonCard::leaveEvent(QEvent *event)
{
    m_hovered = false;
    m_banner->setHovered(false);
    m_glow->stop();
    m_glow->setStartValue(m_glowLevel);
    m_glow->setEndValue(0.0);
    m_glow->start();
    QWidget::leaveEvent(event);
}

void PersonCard::paintEvent(QPaintEvent *)
{
    ++m_paints;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half of the widest edge pen, which is 1.5 px when fully hovered, so that the line
    // ends at the widget's border and is not cut.
    const QRectF frame = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath shape;
    shape.addRoundedRect(frame, kRadius, kRadius);
    p.fillPath(shape, AppColors::cardBackground());
    const QColor accent = AppColors::primary();
    // The hover glow: the accent at a quarter, a few soft rings inside the edge.
    if (m_glowLevel > 0) {
        for (int i = 0; i < 4; ++i) {
            QPainterPath ring;
            // The radius shrinks by as much as the inset, which keeps the rings concentric. Each
            // lies 2 px further in than the one before and the pen is 2 px wide, so they join
            // without gaps.
            ring.addRoundedRect(frame.adjusted(i * 2, i * 2, -i * 2, -i * 2), kRadius - i * 2, kRadius - i * 2);
            // Fades inwards: at full level the four rings get an alpha of 0.125, 0.094, 0.063 and
            // 0.031, and at half level half of that.
            p.setPen(QPen(withAlpha(accent, 0.25 * m_glowLevel * (4 - i) / 8.0), 2));
            p.drawPath(ring);
        }
    }
    // The edge: a quiet line at rest (the card stands out on a ground of its own colour), the
    // accent at half strength while hovered.
    const QColor rest = AppColors::divider();
    const QColor hover = withAlpha(accent, 0.5);
    const qreal t = m_glowLevel;
    // Mixes alpha as well, which blend() does not do: the hover colour is half transparent, so an
    // opaque mix would end too strong.
    const QColor edge = QColor::fromRgbF(float(rest.redF() + (hover.redF() - rest.redF()) * t),
                                         float(rest.greenF() + (hover.greenF() - rest.greenF()) * t),
                                         float(rest.blueF() + (hover.blueF() - rest.blueF()) * t),
                                         float(rest.alphaF() + (hover.alphaF() - rest.alphaF()) * t));
    p.setPen(QPen(edge, 1 + 0.5 * t));
    p.drawPath(shape);
}

} // namespace people_ui
