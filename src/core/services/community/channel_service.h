#pragma once
// The channels, categories and threads of the open community server. The channel list of a
// server can be shared: loads keyed by "<community base URL>|<server id>" share one request while
// it runs, and a load that asks for sharing reuses a finished one once within kOpenReuse. One per
// session context (SessionContext::channels()).
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

#include "core/base/json.h"
#include "core/models/category.h"
#include "core/models/channel.h"

class SessionContext;

struct ChannelLoadResult
{
    QList<Channel> channels;
    bool failed = false;
    // Pinned threads by parent channel id; none when the reply had no "pinned_threads" list.
    std::optional<QHash<QString, QList<Channel>>> pinnedByParent;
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

    explicit ChannelService(SessionContext &session);
    ~ChannelService();
    ChannelService(const ChannelService &) = delete;
    ChannelService &operator=(const ChannelService &) = delete;

    // Pinned threads grouped by their parent id, in order; none when `value` is not an array.
    // Every thread's name goes into `names`.
    static std::optional<QHash<QString, QList<Channel>>> groupPinnedThreads(const Json &value,
                                                                            QHash<QString, QString> *names = nullptr);

    QCoro::Task<ChannelLoadResult> loadChannelsResult(std::optional<QString> serverId, bool shareOpen = false);
    QCoro::Task<QList<Channel>> loadChannels(std::optional<QString> serverId);
    QCoro::Task<std::optional<Channel>> getChannel(QString channelId);
    QCoro::Task<ChannelPermissionsResult> getMyChannelPermissionsResult(QString channelId);
    // Raises the request's failure.
    QCoro::Task<ChannelViewers> getChannelViewers(QString channelId);
    QCoro::Task<std::optional<Channel>> createChannel(std::optional<QString> categoryId, QString name, QString type,
                                                      QString visibility);
    // None without a request when nothing is to change.
    QCoro::Task<std::optional<Channel>> updateChannel(QString channelId, ChannelUpdate update);
    QCoro::Task<bool> deleteChannel(QString channelId);
    QCoro::Task<std::optional<QList<Category>>> loadCategoriesOrNull();
    QCoro::Task<QList<Category>> loadCategories();
    QCoro::Task<std::optional<Category>> createCategory(QString name);
    QCoro::Task<std::optional<Category>> updateCategory(QString categoryId, std::optional<QString> name,
                                                        std::optional<qint64> position);
    QCoro::Task<bool> deleteCategory(QString categoryId);
    QCoro::Task<QList<Channel>> loadThreadsForChannel(QString channelId);
    QCoro::Task<QList<Channel>> loadAllThreads();
    QCoro::Task<std::optional<Channel>> createThread(QString name, QString channelId,
                                                     std::optional<QString> threadStarterMessageId = std::nullopt);
    QCoro::Task<bool> closeThread(QString threadId);
    QCoro::Task<bool> pinThread(QString threadId, bool isPinned);

    // Channel and thread names by id, from every channel list loaded in this session.
    const QHash<QString, QString> &knownChannelNames() const;

    struct State;

private:
    SessionContext &m_session;
    std::shared_ptr<State> m_state;
};
