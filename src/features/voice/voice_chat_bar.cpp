/*
 * Lays out a fixed-height row holding the call and chat switch between a blank spacer and the
 * activity slot, and paints a divider along its bottom edge. The constructor builds the row from
 * start to end, and refreshBadge() then creates the count badge, which floats over the switch
 * outside the layout. Afterwards read-state changes refresh the badge, resizes run placeSlot(),
 * and a language change rebuilds the switch. Flipping the switch only reports through the
 * callback: m_chatOpen keeps the value given at construction.
 */
#include "features/voice/voice_chat_bar.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPainter>

#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/messaging/read_state_service.h"
#include "core/voice_view/room_badges.h"
#include "core/theme/app_colors.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/settings/segmented_tabs.h"

namespace {
constexpr int kToggleWidth = 240;  // px
constexpr int kToggleHeight = 36;  // px
constexpr int kSideMargin = 12;    // px
constexpr int kSlotWidth = 96;     // px, as much as stands on the start side to keep the switch centred
constexpr Glyph kSpeaker{0xe050};  // the icon font's volume_up
constexpr Glyph kChat{0xe0b7};     // the icon font's chat
} // namespace

namespace {

// The count badge over the chat segment's end corner; it takes no input.
class ChatCountBadge : public QWidget
{
public:
    explicit ChatCountBadge(QWidget *parent) : QWidget(parent)
    {
        // The badge overlaps the switch, so clicks on it have to fall through to the segment
        // underneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("voice_chat_toggle_badge"));
    }
    // Empty text hides the badge, so paintEvent() does not run with nothing to show.
    void set(const QString &text, bool mentions)
    {
        m_text = text;
        m_mentions = mentions;
        setVisible(!text.isEmpty());
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The pill grows inwards from the corner: leftwards from the right edge, or rightwards
        // from 0 in a right-to-left layout.
        paintVoiceCountBadge(p, QPointF(layoutDirection() == Qt::RightToLeft ? 0 : width(), 0), m_text, m_mentions,
                             layoutDirection() == Qt::RightToLeft);
    }

private:
    QString m_text;
    bool m_mentions = false;
};

} // namespace

VoiceChatBar::VoiceChatBar(bool chatOpen, std::function<void(bool)> onChanged, QWidget *parent, VoiceChatCounts counts,
                           SessionContext *session)
    : QWidget(parent), m_chatOpen(chatOpen), m_onChanged(std::move(onChanged)), m_counts(std::move(counts))
{
    setObjectName(QStringLiteral("voice_chat_bar"));
    setFixedHeight(kHeight);
    m_row = new QHBoxLayout(this);
    // The bottom margin of 1 keeps children off the pixel row where paintEvent() draws the
    // divider.
    m_row->setContentsMargins(kSideMargin, 0, kSideMargin, 1);
    m_row->setSpacing(0);
    // What balances the slot on the start side, so the switch stays in the middle.
    auto *balance = new QWidget(this);
    balance->setFixedWidth(kSlotWidth);
    m_row->addWidget(balance);
    m_row->addStretch(1);
    // On this first call m_toggle is null, so the switch is appended here, between the two
    // stretches.
    buildToggle();
    m_row->addStretch(1);
    // An empty box until an activity fills it.
    m_slot = new QWidget(this);
    m_slot->setObjectName(QStringLiteral("activity_header_slot"));
    m_slot->setFixedWidth(kSlotWidth);
    m_row->addWidget(m_slot);
    placeSlot();
    // Without a session nothing calls refreshBadge() again, and the badge keeps the counts read
    // just below.
    if (session)
        m_changes = session->readState().onChange().listen(this, [this](const std::monostate &) { refreshBadge(); });
    refreshBadge();
}

void VoiceChatBar::refreshBadge()
{
    // A missing counts callback reads as no unread messages and no mentions.
    const auto [unread, mentions] = m_counts ? m_counts() : std::pair{0, 0};
    const std::optional<voice_view::CountBadge> badge = voice_view::countBadge(m_chatOpen, unread, mentions);
    m_badge = badge ? voice_view::countText(badge->count) : QString();
    m_mentions = badge && badge->mentions;
    if (!m_badgeView)
        m_badgeView = new ChatCountBadge(this);
    // The cast holds because m_badgeView is assigned only here; the field is a plain QWidget since
    // the badge class is local to this source file.
    static_cast<ChatCountBadge *>(m_badgeView)->set(m_badge, m_mentions);
    placeSlot();
}

// Segment labels are translated when the list is built, so new texts need a new switch. Segment 0
// is the call and segment 1 the chat, both for the initial selection and for the index reported
// back.
void VoiceChatBar::buildToggle()
{
    const QList<Segment> segments{{i18n::tr(QStringLiteral("voice_view_call")), kSpeaker},
                                  {i18n::tr(QStringLiteral("voice_view_chat")), kChat}};
    auto *toggle = new SegmentedTabs(
        m_chatOpen ? 1 : 0, segments,
        [this](int index) {
            if (m_onChanged)
                m_onChanged(index == 1);
        },
        kToggleHeight, {}, this);
    toggle->setObjectName(QStringLiteral("voice_chat_toggle"));
    toggle->setFixedWidth(kToggleWidth);
    if (m_toggle) {
        // replaceWidget() keeps the position between the stretches, where addWidget() would put
        // the new switch after the slot. The layout does not delete the old widget, hence the
        // second delete.
        delete m_row->replaceWidget(m_toggle, toggle); // the replaced layout item is ours
        delete m_toggle;
    } else {
        m_row->addWidget(toggle);
    }
    m_toggle = toggle;
}

void VoiceChatBar::placeSlot()
{
    m_slot->setVisible(!m_chatOpen && width() >= kSlotMinWidth);
    if (m_badgeView && m_toggle) {
        // Over the top end corner of the chat segment.
        const QRect tabs = m_toggle->geometry();
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // A switch at left 100 and 240 wide has right() 339, so x is 305 and the 40 px badge ends
        // at 345, a little past the switch. A pill 16 px high with up to 32 px of text fits the
        // box.
        const int x = rtl ? tabs.left() - 6 : tabs.right() - 34;
        m_badgeView->setGeometry(x, tabs.top() - 6, 40, 16);
        m_badgeView->raise();
    }
}

void VoiceChatBar::changeEvent(QEvent *event)
{
    // The event can only be acted on once a switch exists to be replaced.
    if (event->type() == QEvent::LanguageChange && m_toggle)
        buildToggle();
    QWidget::changeEvent(event);
}

void VoiceChatBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeSlot();
}

void VoiceChatBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), AppColors::divider());
}

// The column is returned without a parent, so the caller has to place or own it. The bar stays at
// its fixed height and `centre`, reparented by the layout, takes the rest through its stretch of
// 1.
QWidget *VoiceChatBar::above(QWidget *centre, bool chatOpen, std::function<void(bool)> onChanged,
                             VoiceChatCounts counts, SessionContext *session)
{
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("voice_chat_bar_column"));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new VoiceChatBar(chatOpen, std::move(onChanged), column, std::move(counts), session));
    layout->addWidget(centre, 1);
    return column;
}
