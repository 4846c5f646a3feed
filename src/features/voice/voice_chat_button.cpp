/*
 * Paints a chat icon button with its count badge, and provides the pill drawing that the chat
 * bar's badge uses too. refresh() reads the counts, caches the badge's text and kind and requests
 * a repaint, so painting never calls the counts callback. It runs once at construction and then on
 * read-state changes if a session was given; without one, later counts show only after a call to
 * refresh().
 */
#include "features/voice/voice_chat_button.h"

#include <QPainter>

#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/messaging/read_state_service.h"
#include "core/theme/app_colors.h"
#include "core/voice_view/room_badges.h"
#include "kit/controls/buttons/glyph.h"

namespace {

constexpr int kSize = 36;
constexpr Glyph kChatFilled{0xe0b7};
constexpr Glyph kChatOutline{0xe0ca};

} // namespace

VoiceChatButton::VoiceChatButton(bool chatShown, VoiceChatCounts counts, SessionContext *session, QWidget *parent)
    : QPushButton(parent), m_chatShown(chatShown), m_counts(std::move(counts))
{
    setObjectName(QStringLiteral("voice_chat_button"));
    setToolTip(i18n::tr(QStringLiteral("voice_view_chat")));
    // The button has no text of its own, so the tooltip doubles as its name for assistive tools.
    setAccessibleName(toolTip());
    setCursor(Qt::PointingHandCursor);
    setFlat(true);
    if (session)
        m_changes = session->readState().onChange().listen(this, [this](const std::monostate &) { refresh(); });
    refresh();
}

void VoiceChatButton::refresh()
{
    const auto [unread, mentions] = m_counts ? m_counts() : std::pair{0, 0};
    const std::optional<voice_view::CountBadge> badge = voice_view::countBadge(m_chatShown, unread, mentions);
    m_badge = badge ? voice_view::countText(badge->count) : QString();
    m_mentions = badge && badge->mentions;
    update();
}

QString VoiceChatButton::badgeText() const
{
    return m_badge;
}

QSize VoiceChatButton::sizeHint() const
{
    // The 8 px beyond the icon box let the badge overhang it. Left to right, at the hinted width
    // of 44, a 16 px pill covers 28 to 44 while the box ends at 36.
    return {kSize + 8, kSize};
}

void VoiceChatButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, kSize, kSize);
    if (m_chatShown) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::onSurface10());
        p.drawRoundedRect(box, 8, 8);
    }
    // Insetting the 36 px box by 7 on each side leaves exactly the 22 px of the glyph.
    glyph::paint(&p, box.adjusted(7, 7, -7, -7), m_chatShown ? kChatFilled : kChatOutline, 22,
                 m_chatShown ? AppColors::onSurface() : AppColors::onSurface70());
    if (!m_badge.isEmpty())
        paintVoiceCountBadge(p, QPointF(layoutDirection() == Qt::RightToLeft ? 0 : width(), 0), m_badge, m_mentions,
                             layoutDirection() == Qt::RightToLeft);
}

void paintVoiceCountBadge(QPainter &p, const QPointF &corner, const QString &text, bool mentions, bool rightToLeft)
{
    // Font, pen and brush are changed below, so the caller's painter state is saved and put back.
    p.save();
    QFont f = p.font();
    f.setPixelSize(10);
    f.setWeight(QFont::Bold);
    p.setFont(f);
    // Measured after setFont(), since the metrics follow the painter's current font. Text 6 px
    // wide would give 14 and is raised to 16, a full circle; text 20 px wide gives 28.
    const double w = std::max(16.0, double(p.fontMetrics().horizontalAdvance(text)) + 8);
    const QRectF pill(rightToLeft ? corner.x() : corner.x() - w, corner.y(), w, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(mentions ? AppColors::pick(QColor(0xFFF44336), QColor(0xFFB42318)) : AppColors::secondary());
    p.drawRoundedRect(pill, 8, 8);
    p.setPen(Qt::white);
    p.drawText(pill, Qt::AlignCenter, text);
    p.restore();
}
