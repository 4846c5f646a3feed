#pragma once
// Where shared content may go, ranked: the recent places of the share sheet (channels the user
// sent to, conversations by their last send or last activity, newest first) and the order of its
// direct-message section. Pure; the sheet resolves channel ids against loaded channel lists.
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "core/models/conversation.h"
#include "core/services/messaging/recent_destinations.h"

namespace home::share {

inline constexpr int kMaxRecentDestinations = 8;

// Conversations are not copied: a target points into the list that was ranked, and is valid while
// that list lives unchanged (a ranking of 1,000 conversations would otherwise copy each record).
struct RankedShareTarget
{
    const Conversation *conversation = nullptr; // a conversation target
    QString serverId;                           // a channel target
    QString channelId;
    qint64 atMs = 0;

    bool isChannel() const { return !conversation; }
};

// A conversation other than the user's own with the time it ranks by (none when undated).
struct ScoredConversation
{
    const Conversation *conversation = nullptr;
    std::optional<qint64> atMs;
};

// Conversation id to the latest time the user sent there.
QHash<QString, qint64> sentToDm(const QList<RecentDestination> &recents);
// The time a conversation ranks by: its last send, else its last message's creation, else its
// last update; none when neither parses.
std::optional<qint64> dmScore(const Conversation &conversation, const QHash<QString, qint64> &sent);
// The conversations other than the user's own, each scored once, newest first; an undated one
// counts as the epoch, and equal times keep the list's order. The ranking and the
// direct-message order below both read this, so a sheet that shows both scores and sorts once.
// Pointers into `conversations`, valid while it lives unchanged.
QList<ScoredConversation> scoreConversations(const QList<Conversation> &conversations,
                                             const QList<RecentDestination> &recents);
// Channel recents and the dated conversations (never the user's own), newest first; at equal
// times a channel comes first.
QList<RankedShareTarget> rankShareDestinations(const QList<ScoredConversation> &scored,
                                               const QList<RecentDestination> &recents);
QList<RankedShareTarget> rankShareDestinations(const QList<Conversation> &conversations,
                                               const QList<RecentDestination> &recents);
// The conversations other than the user's own, newest first; undated ones last.
QList<const Conversation *> sortShareDms(const QList<ScoredConversation> &scored);
QList<const Conversation *> sortShareDms(const QList<Conversation> &conversations,
                                         const QList<RecentDestination> &recents);
// The recent section: the ranked targets in order, a channel target kept only when `hasChannel`
// finds it, at most kMaxRecentDestinations.
QList<RankedShareTarget>
pickRecentTargets(const QList<RankedShareTarget> &ranked,
                  const std::function<bool(const QString &serverId, const QString &channelId)> &hasChannel);

} // namespace home::share
