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

// Conversation id to the latest time the user sent there.
QHash<QString, qint64> sentToDm(const QList<RecentDestination> &recents);
// The time a conversation ranks by: its last send, else its last message's creation, else its
// last update; none when neither parses.
std::optional<qint64> dmScore(const Conversation &conversation, const QHash<QString, qint64> &sent);
// Channel recents and the dated conversations (never the user's own), newest first.
QList<RankedShareTarget> rankShareDestinations(const QList<Conversation> &conversations,
                                               const QList<RecentDestination> &recents);
// The conversations other than the user's own, newest first; undated ones last. Pointers into
// `conversations`, valid while it lives unchanged.
QList<const Conversation *> sortShareDms(const QList<Conversation> &conversations,
                                         const QList<RecentDestination> &recents);
// The recent section: the ranked targets in order, a channel target kept only when `hasChannel`
// finds it, at most kMaxRecentDestinations.
QList<RankedShareTarget>
pickRecentTargets(const QList<RankedShareTarget> &ranked,
                  const std::function<bool(const QString &serverId, const QString &channelId)> &hasChannel);

} // namespace home::share
