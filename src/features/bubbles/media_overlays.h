#pragma once
// The live media widgets of the message list: an inline video over each video box, an animated
// GIF over each GIF picture, an audio card over each audio row and a file card over each file
// row, for the rows on screen only. After each paint of the viewport
// the set is brought in line with the visible rows' layouts: widgets of rows that left are deleted (an audio that
// played stops), new rows get theirs, and every widget follows its row.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "core/bubbles/media_player.h"

class Clock;
class TimerSource;

class ChatListModel;
class ChatListView;
class MediaVolume;
class QNetworkAccessManager;
class RemoteImages;

namespace bubbles {

class BubbleRowPainter;

class MediaOverlays : public QObject
{
    Q_OBJECT

public:
    struct Services
    {
        MediaPlayerFactory players;
        MediaVolume *volume = nullptr;
        QNetworkAccessManager *client = nullptr; // downloads
        LivePlayers *live = nullptr;             // none: the process's
        std::shared_ptr<RemoteImages> images;    // GIFs (none: they stay still)
        TimerSource *timers = nullptr;           // the GIF stall watch (none: not watched)
        const Clock *clock = nullptr;            // its clock (none: not watched)
        std::function<bool()> backgrounded;      // whether the program is in the background
        // A row's attachment address as it is fetched (a server's relative path made whole);
        // none: as it is.
        std::function<QString(const QString &)> resolve;
    };

    MediaOverlays(ChatListView &view, ChatListModel &model, BubbleRowPainter &painter, Services services,
                  QObject *parent = nullptr);

    // Replaces the players of every view from now on, those on screen included (tests).
    void setPlayers(MediaPlayerFactory players) { *m_players = std::move(players); }
    // Brings the widgets in line with the rows on screen now.
    void sync();
    // The widget over attachment `address` of message `messageId` (null when that row is not
    // on screen).
    QWidget *widgetFor(const QString &messageId, const QString &address) const;
    int count() const { return int(m_widgets.size()); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scheduleSync();

    ChatListView &m_view;
    ChatListModel &m_model;
    BubbleRowPainter &m_painter;
    Services m_services;
    // The video controls' timers when none were given.
    std::unique_ptr<TimerSource> m_ownTimers;
    // Shared with the views, which ask it each time they set a player up.
    std::shared_ptr<MediaPlayerFactory> m_players;
    QHash<QString, QPointer<QWidget>> m_widgets; // by messageId + "\n" + address
    bool m_scheduled = false;
};

} // namespace bubbles
