#pragma once
// The channels, categories and threads of a community server. Every call names its server (a
// CommunityTarget the caller decides on when the user acts), so a switch of the selected server
// while a call waits never moves it elsewhere. The channel list of a server can be shared: loads
// keyed by "<server base URL>|<server id>" share one request while it runs, and a load that asks
// for sharing reuses a finished one once within kOpenReuse. List loads answer a ListLoad (or a
// ChannelLoadResult) that says when they failed, never an empty list passing for a loaded one.
// One per session context (SessionContext::channels()).
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

#include "core/api/request_failure.h"
#include "core/base/json.h"
#include "core/models/category.h"
#include "core/models/channel.h"

class ApiClients;
class Clock;
struct CommunityTarget;

struct ChannelLoadResult
{
    QList<Channel> channels;
    // Pinned threads by parent channel id; none when the reply had no "pinned_threads" list.
    std::optional<QHash<QString, QList<Channel>>> pinnedByParent;
    // Set when the load failed (then there are no channels).
    std::optional<RequestFailure> failure;

    bool failed() const { return failure.has_value(); }
};

struct ChannelPermissionsResult
{
    qint64 permissions = 0;
    bool failed = false;
};

struct ChannelViewers
{
    bool all = false;
    QSet<QString> userIds; // empty when `all`
};

// The fields of a channel to change; only the given ones are sent.
struct ChannelUpdate
{
    std::optional<QString> name;
    std::optional<QString> visibility;
    std::optional<QString> categoryId; // "" moves the channel out of its category
    std::optional<qint64> position;
    std::optional<QString> topic;

    // In the order name, visibility, category_id, position, topic; none when nothing is given.
    std::optional<Json> toJson() const;
};

class ChannelService
{
public:
    static constexpr std::chrono::milliseconds kOpenReuse{3000};
    // A thread list holds at most kMaxThreads threads, and a channel shows at most
    // kMaxPinnedPerChannel pinned ones: a reply past either is broken there and its rest dropped.
    static constexpr std::size_t kMaxThreads = 1000;
    static constexpr qsizetype kMaxPinnedPerChannel = 50;

    // All of one session but the application's parts; `owner` is the session, whose end stops
    // what still runs.
    ChannelService(ApiClients &api, const Clock &clock, QObject &owner);
    ~ChannelService();
    ChannelService(const ChannelService &) = delete;
    ChannelService &operator=(const ChannelService &) = delete;

    // Pinned threads grouped by their parent id, in order; none when `value` is not an array.
    // Every kept thread's name goes into `names`.
    static std::optional<QHash<QString, QList<Channel>>> groupPinnedThreads(const Json &value,
                                                                            QHash<QString, QString> *names = nullptr);

    // The server's channels; shared by "<base URL>|<server id>" as above when `target` names its
    // server id (else every call loads).
    QCoro::Task<ChannelLoadResult> loadChannelsResult(const CommunityTarget &target, bool shareOpen = false);
    QCoro::Task<ListLoad<Channel>> loadChannels(const CommunityTarget &target);
    QCoro::Task<std::optional<Channel>> getChannel(const CommunityTarget &target, QString channelId);
    QCoro::Task<ChannelPermissionsResult> getMyChannelPermissionsResult(const CommunityTarget &target,
                                                                        QString channelId);
    // Raises the request's failure.
    QCoro::Task<ChannelViewers> getChannelViewers(const CommunityTarget &target, QString channelId);
    QCoro::Task<std::optional<Channel>> createChannel(const CommunityTarget &target, std::optional<QString> categoryId,
                                                      QString name, QString type, QString visibility);
    // None without a request when nothing is to change.
    QCoro::Task<std::optional<Channel>> updateChannel(const CommunityTarget &target, QString channelId,
                                                      ChannelUpdate update);
    QCoro::Task<bool> deleteChannel(const CommunityTarget &target, QString channelId);
    QCoro::Task<ListLoad<Category>> loadCategories(const CommunityTarget &target);
    QCoro::Task<std::optional<Category>> createCategory(const CommunityTarget &target, QString name);
    QCoro::Task<std::optional<Category>> updateCategory(const CommunityTarget &target, QString categoryId,
                                                        std::optional<QString> name, std::optional<qint64> position);
    QCoro::Task<bool> deleteCategory(const CommunityTarget &target, QString categoryId);
    // The pinned threads of one channel.
    QCoro::Task<ListLoad<Channel>> loadThreadsForChannel(const CommunityTarget &target, QString channelId);
    QCoro::Task<ListLoad<Channel>> loadAllThreads(const CommunityTarget &target);
    QCoro::Task<std::optional<Channel>> createThread(const CommunityTarget &target, QString name, QString channelId,
                                                     std::optional<QString> threadStarterMessageId = std::nullopt);
    QCoro::Task<bool> closeThread(const CommunityTarget &target, QString threadId);
    QCoro::Task<bool> pinThread(const CommunityTarget &target, QString threadId, bool isPinned);

    // Channel and thread names by id, from every channel list loaded in this session.
    const QHash<QString, QString> &knownChannelNames() const;

    struct State;

private:
    ApiClients &m_api;
    const Clock &m_clock;
    QObject &m_owner;
    std::shared_ptr<State> m_state;
};
