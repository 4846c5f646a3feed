#pragma once
// Unread and mention counts and the notification flags (muted, mentions-only) of every channel of
// every community server the user has looked at, one per session context. Every server's data is
// filed under its server key, the base URL of its API. Every operation names the server it means
// (its key), never the one selected when it runs. The channel list, the server rail and the home
// shell read it; socket events and the user's actions change it; it refreshes itself from
// "/channels/unread".
//
// A refresh never lowers a mention count known locally, and a channel marked read in the last 10 s
// keeps unread 0 whatever a refresh says. onChange() fires once per change a user can see.
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "core/base/json.h"
#include "core/base/optimistic.h"
#include "core/base/reactive.h"

class ApiClient;
class ApiClients;
class Clock;
class MarkReadThrottle;
class TimerHandle;
class TimerSource;
struct SessionIdentity;

struct ChannelUnread
{
    int unreadCount = 0;
    int mentionCount = 0;
    bool muted = false;
    bool mentionsOnly = false;
    bool operator==(const ChannelUnread &) const = default;
};

// When the mute and mentions-only states of each server were last loaded, per user: a refresh
// of all servers loads them at most once per kInterval. The application context keeps one, so a
// new session of the same user (an app mode switch) does not load them again.
class MuteStateReloads
{
public:
    static constexpr std::chrono::seconds kInterval{600};
    static constexpr int kMaxEntries = 1024;

    // True when the states of `serverKey` are due for `userId`; then now counts as their load.
    bool claim(const QString &userId, const QString &serverKey, qint64 nowMs);

private:
    QHash<QString, qint64> m_loadedAt; // user id + "|" + server key
};

class ReadStateService : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kMarkReadWindow{2000};
    static constexpr std::chrono::milliseconds kMarkedReadHold{10000};
    static constexpr std::chrono::milliseconds kRefreshDelay{500};

    // What it uses, all of one session but the application's clock, timers and mute-load record
    // (made on first use, so reached through a hook).
    struct Services
    {
        ApiClients &api;
        const SessionIdentity &identity;
        const Clock &clock;
        TimerSource &timers;
        std::function<MuteStateReloads &()> muteStateReloads;
    };

    explicit ReadStateService(Services services, QObject *parent = nullptr);
    ~ReadStateService() override;

    // One event per visible change (a count or flag); no payload.
    reactive::Broadcast<std::monostate> &onChange() { return m_changes; }
    // How many change events were announced so far.
    quint64 changeCount() const { return m_changeCount; }

    // The key a server's state is filed under: its API base without a trailing slash. Every
    // method that takes a key reads it through this, so "https://a/" and "https://a" are one server.
    static QString keyOf(const QString &url);

    // Refreshes from the server's unread list; failures keep the state as it was.
    QCoro::Task<> fetchUnreadCountsForServer(QString serverKey);
    // Applies one "/channels/unread" reply (its "channels" list) to a server. `askedAt` is
    // bumpSequence() when the request left: a channel counted up since then keeps the higher of
    // its own count and the reply's, since the reply may predate the message that counted it.
    void applyUnreadReply(const QString &serverKey, const Json &reply, std::optional<quint64> askedAt = std::nullopt);
    quint64 bumpSequence() const { return m_bumpSequence; }

    void incrementUnreadForServer(const QString &serverKey, const QString &channelId);
    void incrementMentionForServer(const QString &serverKey, const QString &channelId);
    void clearMentionsForServer(const QString &serverKey, const QString &channelId);

    std::optional<ChannelUnread> channel(const QString &serverKey, const QString &channelId) const;
    int getTotalMentionsForServer(const QString &serverKey) const;
    bool hasUnmutedUnreadForServer(const QString &serverKey,
                                   const std::optional<QString> &beingRead = std::nullopt) const;
    bool shouldNotify(const QString &serverKey, const QString &channelId, bool mentioned) const;

    // Zeroes the unread and mention counts and hands a mark to the throttle. A channel
    // the user marked unread is left alone unless `opened`, which also sends at once.
    void markReadForServer(const QString &serverKey, const QString &channelId,
                           const std::optional<QString> &messageId = std::nullopt, bool opened = false);
    void flushMarkReadForServer(const QString &serverKey, const QString &channelId);
    void flushMarkReads();
    // True when the server took the mark; the count then comes from the server.
    QCoro::Task<bool> markUnreadForServer(QString serverKey, QString channelId);
    QCoro::Task<> markServerRead(QString serverKey);
    // Another device of the user read the channel.
    void handleReadUpdateForServer(const QString &serverKey, const QString &channelId);

    void scheduleMentionRefreshForServer(const QString &serverKey);

    // Forgets everything of the server (held marks are dropped unsent).
    void clearForServer(const QString &serverKey);

    // ---- mute and mentions-only
    // The local change and its event come first; when the server refuses, the change is undone
    // (unless a newer switch of the same channel or server came meanwhile) and the answer is false: the caller then shows i18n::tr(kSwitchFailedKey).
    static constexpr auto kSwitchFailedKey = "action_failed";
    bool isChannelMutedForServer(const QString &serverKey, const QString &channelId) const;
    bool isChannelMentionsOnlyForServer(const QString &serverKey, const QString &channelId) const;
    QCoro::Task<bool> muteChannelForServer(QString serverKey, QString channelId);
    QCoro::Task<bool> setChannelMentionsOnlyForServer(QString serverKey, QString channelId);
    QCoro::Task<bool> unmuteChannelForServer(QString serverKey, QString channelId);
    QCoro::Task<bool> unsetChannelMentionsOnlyForServer(QString serverKey, QString channelId);
    bool isServerMuted(const QString &serverKey) const;
    bool isServerMentionsOnly(const QString &serverKey) const;
    QCoro::Task<bool> muteServer(QString serverKey);
    QCoro::Task<bool> setServerMentionsOnly(QString serverKey);
    QCoro::Task<bool> unmuteServer(QString serverKey);
    QCoro::Task<bool> unsetServerMentionsOnly(QString serverKey);
    QCoro::Task<> loadServerMuteState(QString serverKey);
    QCoro::Task<> loadServerMentionsOnlyState(QString serverKey);
    // A server's unread counts, then its mute and mentions-only states when MuteStateReloads says
    // they are due for the session's user.
    QCoro::Task<> refreshServer(QString serverKey);

    MarkReadThrottle &throttle() { return *m_throttle; }

private:
    struct ServerState
    {
        QHash<QString, ChannelUnread> channels;
        QSet<QString> muted;
        QSet<QString> mentionsOnly;
        QSet<QString> markedRead;
        std::optional<QSet<QString>> listed; // none: every channel counts
        QSet<QString> held;                  // marked unread by the user
        QHash<QString, std::shared_ptr<TimerHandle>> markedReadTimers;
        QHash<QString, quint64> bumpedAt; // bumpSequence() of a channel's last local count-up
    };
    // What a user can see of one server; compared before and after each change.
    struct Visible
    {
        QHash<QString, ChannelUnread> channels;
        QSet<QString> muted;
        QSet<QString> mentionsOnly;
        bool serverMuted = false;
        bool serverMentionsOnly = false;
        bool operator==(const Visible &) const = default;
    };
    enum class ChannelFlag { muted, mentionsOnly };
    enum class ServerFlag { muted, mentionsOnly };

    Visible visible(const QString &serverKey) const;
    void notifyIfChanged(const QString &serverKey, const Visible &before);
    bool isListed(const QString &serverKey, const QString &channelId) const;
    std::shared_ptr<ApiClient> apiFor(const QString &serverKey);
    void sendMarkRead(const QString &serverKey, const QString &channelId, const std::optional<QString> &messageId);
    void holdMarkedRead(const QString &serverKey, const QString &channelId);
    QCoro::Task<bool> switchChannelFlag(QString serverKey, QString channelId, ChannelFlag flag, bool on);
    QCoro::Task<bool> switchServerFlag(QString serverKey, ServerFlag flag, bool on);
    QCoro::Task<> loadServerFlag(QString serverKey, ServerFlag flag);

    Services m_services;
    QHash<QString, ServerState> m_servers;
    QSet<QString> m_serverMuted;
    QSet<QString> m_serverMentionsOnly;
    // Mute and mentions-only switches under way, by server key or server key and channel id.
    optimistic::Ledger<QString> m_flagChanges;
    std::unique_ptr<MarkReadThrottle> m_throttle;
    QHash<QString, std::shared_ptr<TimerHandle>> m_refreshTimers;
    reactive::Broadcast<std::monostate> m_changes;
    quint64 m_changeCount = 0;
    quint64 m_bumpSequence = 0;
};
