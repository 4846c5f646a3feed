#pragma once
// The conversation sidebar without widgets: loads the list from the direct-message service and
// keeps it fresh, counts unread messages between loads from the core socket, keeps the partners'
// presence from a profile refresh, and runs the row actions (open, mute, accept and decline a
// request, open the notes to self). The view reads rows() and repaints on changed().
//
// Loads never overlap: a trigger while one runs leaves one trailing load that runs after it, so a
// burst of socket frames costs two loads, and only a load newer than the list shown applies. Any
// number of changes within one turn of the event loop map the rows once.
//
// Timing runs on the application context's clock and TimerSource: failed loads retry on their own
// after 2, 4, 6, 8 and 10 s, presence refreshes every 30 s and retries after 2, 4, 8, 16, 30 s.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

#include "core/base/reactive.h"
#include "core/dm/dm_service.h"
#include "core/dm/dm_sidebar_rows.h"

class Clock;
class FriendStore;
class ProfileService;
class TimerHandle;
class TimerSource;

namespace dm {

class DmSidebarState : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRetryStep{2000}; // the n-th retry waits n times this
    static constexpr int kMaxRetries = 5;
    static constexpr std::chrono::milliseconds kPresenceEvery{30000};
    static constexpr std::chrono::milliseconds kPresenceRetryFirst{2000};
    static constexpr std::chrono::milliseconds kPresenceRetryMax{30000};

    // What the sidebar uses, all of one session (its clients and encryption come through the
    // direct-message service); the timers and clock are the application's.
    struct Services
    {
        DMService &dms;
        FriendStore &friends;
        ProfileService &profiles;
        TimerSource &timers;
        const Clock &clock;
    };

    explicit DmSidebarState(Services services, QObject *parent = nullptr);
    ~DmSidebarState() override;

    // The first load and every subscription.
    void start();

    // --- What the view shows ---
    const QList<SidebarRow> &rows() const { return m_rows; }
    const SidebarRow *row(const QString &id) const;
    // A visible load runs and no row came yet.
    bool loading() const { return m_loading; }
    // The last load failed and nothing was ever loaded: the list says so and offers a retry (the
    // silent retries go on until one loads or they run out).
    bool loadFailed() const { return m_loadFailed; }
    bool loadedOnce() const { return m_loadedOnce; }
    int incomingFriendRequests() const;
    // Times the rows were mapped (several changes in one turn map once).
    int mapCount() const { return m_mapCount; }

    // --- Inputs from the host ---
    void setSelected(const std::optional<QString> &conversationId);
    const std::optional<QString> &selected() const { return m_selected; }
    // The last fallback for the notes-to-self row's name (the host's idea of the user's name).
    void setOwnName(const QString &name);

    // --- Actions ---
    // Maps the rows again (their texts follow the language).
    void refreshTexts() { markDirty(); }
    // Runs a load now, or once after the one running (`silent`: no loader over the list).
    void requestLoad(bool silent = true);
    // The conversation for the host, with the badge's count; clears the row's badge. None for the
    // pending self row (openPendingSelf makes it) and for headings.
    std::optional<OpenedConversation> open(const QString &id);
    QCoro::Task<std::optional<OpenedConversation>> openPendingSelf();
    QCoro::Task<> toggleMute(QString conversationId);
    QCoro::Task<> acceptRequest(QString conversationId);
    QCoro::Task<> declineRequest(QString conversationId);

    // --- Core socket frames (public so tests feed them) ---
    void onNewMessage(const Json &frame);

Q_SIGNALS:
    void changed();
    // After every successful load, with the rows.
    void loaded();
    // A short notice by translation key.
    void notice(const QString &key);
    // Every conversation that may ring has been read (opened, or a load said so): the host's
    // count of unread direct messages goes to 0.
    void unreadSeen();
    // A partner's profile the presence refresh fetched, as the service read it.
    void partnerProfile(const QString &userId, const User &user);

private:
    QCoro::Task<> runLoad();
    void scheduleRetry();
    QCoro::Task<> refreshPresence();
    void schedulePresenceRetry();
    void startPresenceTimer();
    void markDirty();
    void remap();
    // Tells the host when no conversation that may ring is left unread.
    void tellIfAllSeen();
    QSet<QString> blockedIds() const;
    std::optional<QString> me() const;

    FriendStore &m_friends;
    ProfileService &m_profiles;
    TimerSource &m_timers;
    const Clock &m_clock;
    // The session's liveness as well: the services above go with it.
    QPointer<DMService> m_service;
    QList<Conversation> m_conversations;
    QList<SidebarRow> m_rows;
    QHash<QString, int> m_unread;
    QHash<QString, User> m_presence;
    std::optional<QString> m_selected;
    QString m_blockedSig;
    QString m_ownName;

    bool m_loading = true;
    bool m_loadFailed = false;
    bool m_loadedOnce = false;
    bool m_loadRunning = false;
    bool m_trailingLoad = false;
    bool m_trailingVisible = false;
    quint64 m_loadGeneration = 0;
    quint64 m_appliedGeneration = 0;
    int m_retryCount = 0;
    std::shared_ptr<TimerHandle> m_retryTimer;

    std::shared_ptr<TimerHandle> m_presenceTimer;
    std::shared_ptr<TimerHandle> m_presenceRetryTimer;
    std::chrono::milliseconds m_presenceRetryDelay = kPresenceRetryFirst;
    bool m_presenceRunning = false;

    bool m_openingSelf = false;
    bool m_mapQueued = false;
    int m_mapCount = 0;
    std::vector<reactive::Subscription> m_subscriptions;
    reactive::Subscription m_profileUpdates; // a partner's profile read again: name and picture
};

} // namespace dm
