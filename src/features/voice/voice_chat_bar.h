#pragma once
// The bar above a voice channel's centre on a narrow window: the switch between the room and the
// channel's text chat (VoiceChatToggle, the chat's segment with the unread or mention badge),
// centred, and at its end the slot where a running in-voice activity puts its header actions. The
// slot is left out while the chat shows and when the bar is narrower than 360 px. The window swaps
// the centre below when the switch is flipped.
#include <QWidget>

#include <functional>

#include "core/base/reactive.h"
#include "features/voice/voice_chat_button.h"

class QHBoxLayout;
class SegmentedTabs;
class SessionContext;

class VoiceChatBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSlotMinWidth = 360; // px
    static constexpr int kHeight = 52;        // px

    // `onChanged` gets whether the chat should show; `counts` and `session` feed the badge.
    VoiceChatBar(bool chatOpen, std::function<void(bool chatOpen)> onChanged, QWidget *parent = nullptr,
                 VoiceChatCounts counts = {}, SessionContext *session = nullptr);

    SegmentedTabs *toggle() const { return m_toggle; }
    // The chat segment's badge ("" without one) and whether it counts mentions.
    QString badgeText() const { return m_badge; }
    bool badgeMentions() const { return m_mentions; }
    QWidget *activitySlot() const { return m_slot; }

    // `centre` below the bar, in one column that owns both.
    static QWidget *above(QWidget *centre, bool chatOpen, std::function<void(bool chatOpen)> onChanged,
                          VoiceChatCounts counts = {}, SessionContext *session = nullptr);

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void buildToggle();
    void placeSlot();
    void refreshBadge();

    bool m_chatOpen;
    std::function<void(bool)> m_onChanged;
    QHBoxLayout *m_row = nullptr;
    SegmentedTabs *m_toggle = nullptr;
    QWidget *m_slot = nullptr;
    QWidget *m_badgeView = nullptr;
    VoiceChatCounts m_counts;
    QString m_badge;
    bool m_mentions = false;
    reactive::Subscription m_changes;
};
