/*
 * Builds the same data on each run from index arithmetic alone, so timings compare like with like.
 * makeServer fills a Server whose parts refer to one another by id string, so an id has to be
 * spelled alike in the channels, threads, presence and unread list.
 */
#pragma once
// The server the channel list benchmarks draw: 500 channels in 40 categories, every fifth a voice
// channel with four members, every third text channel with two pinned threads, a private channel
// in nine, unread counts on most channels and a mention on some.
#include <QHash>
#include <QList>
#include <QString>

#include "core/base/json.h"
#include "core/models/category.h"
#include "core/models/channel.h"

namespace benchdata {

constexpr int kCategories = 40;
constexpr int kChannels = 500;

// Carries no prefix, so it matches only channels of a server made with the default empty one.
inline QString channelId(int i)
{
    return QStringLiteral("channel-%1").arg(i);
}

struct Server
{
    QList<Category> categories;
    QList<Channel> channels;
    // Keyed by parent channel id; channels without threads have no entry.
    QHash<QString, QList<Channel>> threads;
    QHash<QString, QList<Json>> presence;
    Json unread = Json::array(); // a "/channels/unread" list
};

// The prefix keeps category, channel and thread ids of two servers apart; user ids and names stay
// the same in both.
inline Server makeServer(const QString &prefix = QString())
{
    Server s;
    for (int k = 0; k < kCategories; ++k)
        s.categories << Category::fromJson(Json{{"id", prefix + QStringLiteral("cat-%1").arg(k)},
                                                {"name", QStringLiteral("Category %1").arg(k)},
                                                {"position", k}});
    // Channel 45 lands in cat-5 at position 1. As 40 is a multiple of 5, voice channels fill whole
    // categories (cat-4, cat-9 and so on).
    for (int i = 0; i < kChannels; ++i) {
        const bool voice = i % 5 == 4;
        const QString id = prefix + channelId(i);
        s.channels << Channel::fromJson(Json{{"id", id},
                                             {"name", QStringLiteral("channel number %1").arg(i)},
                                             {"type", voice ? "voice" : "text"},
                                             {"visibility", i % 9 == 0 ? "private" : "public"},
                                             {"category_id", prefix + QStringLiteral("cat-%1").arg(i % kCategories)},
                                             {"position", i / kCategories}});
        if (!voice && i % 3 == 0)
            for (int t = 0; t < 2; ++t)
                s.threads[id] << Channel::fromJson(Json{{"id", QStringLiteral("thread-%1-%2").arg(id).arg(t)},
                                                        {"name", QStringLiteral("thread %1").arg(t)},
                                                        {"parent_channel_id", id}});
        if (voice)
            for (int m = 0; m < 4; ++m)
                s.presence[id] << Json{{"user_id", QStringLiteral("user-%1-%2").arg(i).arg(m)},
                                       {"username", QStringLiteral("Member %1").arg(m)},
                                       {"mic_enabled", m % 2 == 0}};
        // Every channel gets an entry, even with zero counts: channel 11 has 4 unread and a
        // mention, channel 7 neither.
        s.unread.push_back(Json{{"channel_id", id}, {"unread_count", i % 7}, {"mention_count", i % 11 == 0 ? 1 : 0}});
    }
    return s;
}

} // namespace benchdata
