/*
 * Builds and paints the card that announces friend requests, and places its parts by hand instead
 * of through a layout. The constructor creates avatars, texts and the two buttons; each resize
 * then runs arrange(), which picks one of two arrangements by width and sets the minimum height
 * that the content needs. sizeHint() reports that same minimum height, so the parent layout
 * follows it. paintEvent() draws only the card shape behind the children, and its offsets must
 * match those in arrange().
 */
#include "features/people/invitation_banner.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/people/directory_rules.h"
#include "core/theme/app_colors.h"
#include "features/people/people_chips.h"
#include "kit/controls/avatar/user_avatar.h"
#include "kit/controls/buttons/gamified_buttons.h"

namespace people_ui {

namespace {

constexpr int kAvatarStep = 28;   // px between the banner's avatars
constexpr int kBannerAvatar = 18; // px radius

QLabel *bannerText(const QString &text, int px, int weight = 400, QWidget *parent = nullptr)
{
    // Plain text matters because the line holds people's names: QLabel's automatic detection would
    // otherwise render a name containing markup as rich text.
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    label->setFont(f);
    return label;
}

} // namespace
// ---- InvitationBanner

InvitationBanner::InvitationBanner(SessionContext &session, const QList<Friend> &requests,
                                   std::function<void()> onReview, std::function<void()> onDismiss,
                                   int horizontalMargin, QWidget *parent)
    : QWidget(parent), m_line(people::invitationLine(requests)), m_margin(horizontalMargin)
{
    setObjectName(QStringLiteral("people_invitation_banner"));
    m_avatars = new QWidget(this);
    // With no requests this is 0, and the strip still keeps the width of one avatar, 40 px. Three
    // avatars give 36 + 2 * 28 + 4 = 96 px. The step is smaller than the 36 px diameter, so
    // neighbours overlap by 8 px.
    const int shown = std::min<int>(3, int(requests.size()));
    m_avatars->setFixedSize(2 * kBannerAvatar + std::max(0, shown - 1) * kAvatarStep + 4, 2 * kBannerAvatar + 4);
    for (int i = 0; i < shown; ++i) {
        const Friend &f = requests.at(i);
        UserAvatarSpec spec;
        const QString display = f.friendProfile() ? f.friendProfile()->displayName().value_or(QString()) : QString();
        const QString username = f.friendProfile() ? f.friendProfile()->username() : QString();
        // Falls back from display name to username to a question mark, which also covers a request
        // without a profile.
        spec.name = !display.isEmpty() ? display : !username.isEmpty() ? username : QStringLiteral("?");
        spec.radius = kBannerAvatar;
        if (f.friendProfile()) {
            spec.userId = f.friendProfile()->id();
            spec.avatarUrl = f.friendProfile()->avatarUrl();
        }
        auto *avatar = new UserAvatar(session.app().ui().imagesPtr(), spec, m_avatars, &session);
        avatar->move(i * kAvatarStep, 0);
    }
    m_texts = new QWidget(this);
    auto *lines = new QVBoxLayout(m_texts);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    auto *first = bannerText(m_line, 14, 700);
    first->setObjectName(QStringLiteral("people_invites_line"));
    first->setWordWrap(true);
    lines->addWidget(first);
    auto *second = bannerText(i18n::tr(QStringLiteral("people_invites_waiting")), 12);
    {
        QPalette pal = second->palette();
        pal.setColor(QPalette::WindowText, AppColors::textSecondary());
        second->setPalette(pal);
    }
    lines->addWidget(second);
    auto *review = new GamifiedPrimaryButton(i18n::tr(QStringLiteral("people_review_requests")), std::move(onReview),
                                             icons::accept, true, this);
    review->setObjectName(QStringLiteral("people_review_requests"));
    review->setInsets(QMargins(14, 8, 14, 8));
    m_review = review;
    auto *close = new QPushButton(QString(QChar(icons::close.code)), this);
    close->setObjectName(QStringLiteral("people_invites_close"));
    close->setFont(glyph::iconFont(18));
    close->setFlat(true);
    close->setFixedSize(32, 32);
    close->setToolTip(i18n::tr(QStringLiteral("close")));
    // The click only reports to the host; the banner does not hide itself. An empty callback is
    // allowed.
    connect(close, &QPushButton::clicked, this, [onDismiss] {
        if (onDismiss)
            onDismiss();
    });
    m_close = close;
    // A provisional height until the first resize, when arrange() replaces it with the real one.
    setMinimumHeight(72);
}

void InvitationBanner::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void InvitationBanner::arrange()
{
    // Only the width of this card is used below, never its bottom edge. That keeps the computed
    // height independent of the current height, which the guard at the end relies on.
    const QRect card = rect().adjusted(m_margin, 16, -m_margin, 0);
    const int pad = 16;
    m_oneRow = width() >= kOneRowFrom;
    int x = card.left() + pad;
    const int top = card.top() + pad;
    m_avatars->move(x, top);
    x += m_avatars->width() + 12;
    const QSize review = m_review->sizeHint();
    const int closeX = card.right() - pad - m_close->width();
    // In one row the text ends exactly where the review button begins. At width 600, margin 16,
    // three avatars and a 120 px button: closeX is 583 - 16 - 32 = 535, the button starts at 403,
    // and the text runs from 140 to 403.
    const int textRight = m_oneRow ? closeX - review.width() - 12 : closeX - 8;
    const int textWidth = std::max(40, textRight - x);
    // The first label wraps, so the height has to be asked for at the final width.
    const int textHeight = m_texts->layout()->heightForWidth(textWidth);
    m_texts->setGeometry(x, top, textWidth, std::max(textHeight, m_texts->sizeHint().height()));
    m_close->move(closeX, top);
    // The close button can be left out, as its 32 px are less than the 40 px of the avatar strip
    // beside it.
    int bottom = std::max(m_texts->geometry().bottom(), m_avatars->geometry().bottom());
    if (m_oneRow) {
        m_review->setGeometry(closeX - 12 - review.width(), top, review.width(), review.height());
        bottom = std::max(bottom, m_review->geometry().bottom());
    } else {
        m_review->setGeometry(card.left() + pad, bottom + 10, review.width(), review.height());
        bottom = m_review->geometry().bottom();
    }
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1. If the avatars are
    // lowest, 71 + 16 + 1 gives 88.
    const int wanted = bottom + pad + 1;
    // Raising the minimum can resize the widget and call arrange() again; the second pass finds
    // the same value and stops here.
    if (minimumHeight() != wanted) {
        setMinimumHeight(wanted);
        updateGeometry();
    }
}

void InvitationBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset of 0.75 is half the pen width, so the stroke stays inside the card area.
    const QRectF card = QRectF(rect()).adjusted(m_margin + 0.75, 16.75, -m_margin - 0.75, -0.75);
    QPainterPath shape;
    shape.addRoundedRect(card, 18, 18);
    p.fillPath(shape, AppColors::cardBackground());
    QColor glow = AppColors::primary();
    glow.setAlphaF(0.5f);
    p.setPen(QPen(glow, 1.5));
    p.drawPath(shape);
}

} // namespace people_ui
