#pragma once
// The voice channel's side-chat controls: the button at the end of the room's header on a wide
// window (a filled chat icon on a faint highlight while the chat shows, outlined otherwise) and
// the count badge they carry: the channel's mentions in red when there are any, else its unread
// count; none while the chat shows. Both follow the read state's changes.
#include <QPushButton>
#include <QPointer>

#include <functional>
#include <utility>

#include "core/base/reactive.h"

class SessionContext;

// Unread and mention counts of the channel, read when the read state changes.
using VoiceChatCounts = std::function<std::pair<int, int>()>;

class VoiceChatButton : public QPushButton
{
    Q_OBJECT
public:
    VoiceChatButton(bool chatShown, VoiceChatCounts counts, SessionContext *session, QWidget *parent = nullptr);

    // The badge's text ("" without one) and whether it counts mentions.
    QString badgeText() const;
    bool badgeMentions() const { return m_mentions; }
    void refresh();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_chatShown;
    VoiceChatCounts m_counts;
    QString m_badge;
    bool m_mentions = false;
    reactive::Subscription m_changes;
};

// Paints the count badge with its right (or, right to left, left) edge at `corner`.
void paintVoiceCountBadge(QPainter &p, const QPointF &corner, const QString &text, bool mentions, bool rightToLeft);
