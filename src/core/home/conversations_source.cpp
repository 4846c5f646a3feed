#include "core/home/conversations_source.h"

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_errors.h"
#include "core/base/log.h"
#include "core/context/session_context.h"
#include "core/models/record_rules.h"
#include "core/services/app_mode.h"

#include <algorithm>
#include <limits>

namespace home {
namespace {

using namespace std::chrono_literals;
constexpr auto kMuteLoadTimeout = 2000ms;
const QString kMutePrefix = QStringLiteral("mute_conv_");

QCoro::Task<std::optional<QList<Conversation>>> fetchConversations(std::shared_ptr<ApiClient> core)
{
    if (!core)
        throw NetworkException(QStringLiteral("no client"));
    const Json reply = co_await core->get(QStringLiteral("/dm/conversations"));
    QList<Conversation> list;
    const Json *items = rules::value(reply, "conversations");
    if (items && items->is_array())
        for (const Json &item : *items)
            list.append(Conversation::fromJson(item));
    co_return list;
}

QCoro::Task<std::optional<Conversation>> createOwnConversation(std::shared_ptr<ApiClient> core, QString ownId)
{
    if (!core)
        throw NetworkException(QStringLiteral("no client"));
    Json body = Json::object();
    body["participant_ids"] = Json::array({ownId.toStdString()});
    const Json reply = co_await core->post(QStringLiteral("/dm/conversations"), std::move(body));
    if (!rules::flag(reply, "is_self"))
        co_return std::nullopt;
    co_return Conversation::fromJson(reply);
}

QCoro::Task<Json> fetchSettings(std::shared_ptr<ApiClient> core)
{
    if (!core)
        throw NetworkException(QStringLiteral("no client"));
    co_return co_await core->get(QStringLiteral("/settings"), {}, kMuteLoadTimeout);
}

} // namespace

int ConversationsSource::pingingUnread(const QList<Conversation> &conversations) const
{
    qint64 sum = 0;
    for (const Conversation &conversation : conversations)
        if (!isConversationMuted(conversation.id()))
            sum += conversation.unreadCount();
    return int(std::clamp<qint64>(sum, 0, std::numeric_limits<int>::max()));
}

QSet<QString> mutedConversationIds(const Json &settingsReply)
{
    QSet<QString> out;
    const Json *entries = rules::value(settingsReply, "data");
    if (!entries || !entries->is_array())
        return out;
    for (const Json &entry : *entries) {
        if (!entry.is_object())
            continue;
        const Json *key = rules::value(entry, "key");
        const Json *value = rules::value(entry, "value");
        if (!key || !value || !value->is_string() || rules::plainText(*value) != QLatin1String("true"))
            continue;
        const QString text = rules::plainText(*key);
        if (text.startsWith(kMutePrefix))
            out.insert(text.mid(kMutePrefix.size()));
    }
    return out;
}

CentralConversationsSource::CentralConversationsSource(SessionContext &session) : m_session(&session) {}

QCoro::Task<std::optional<QList<Conversation>>> CentralConversationsSource::loadConversations()
{
    if (AppModeController::current() == AppMode::offgrid)
        co_return QList<Conversation>();
    const std::shared_ptr<ApiClient> core = m_session ? m_session->api().coreApi : nullptr;
    auto call = coreOnlyCall<std::optional<QList<Conversation>>>(
        std::nullopt, [core] { return fetchConversations(core); }, QStringLiteral("loadConversations"));
    co_return co_await std::move(call);
}

QCoro::Task<std::optional<Conversation>> CentralConversationsSource::conversationById(QString id)
{
    auto loading = loadConversations();
    const std::optional<QList<Conversation>> list = co_await std::move(loading);
    if (!list)
        co_return std::nullopt;
    for (const Conversation &conversation : *list)
        if (conversation.id() == id)
            co_return conversation;
    co_return std::nullopt;
}

QCoro::Task<std::optional<Conversation>> CentralConversationsSource::ownConversation()
{
    const std::optional<QString> ownId = m_session ? m_session->identity().userId : std::nullopt;
    if (!ownId || ownId->isEmpty())
        co_return std::nullopt;
    const std::shared_ptr<ApiClient> core = m_session->api().coreApi;
    const QString id = *ownId;
    auto call = coreOnlyCall<std::optional<Conversation>>(
        std::nullopt, [core, id] { return createOwnConversation(core, id); },
        QStringLiteral("getOrCreateSelfConversation"));
    co_return co_await std::move(call);
}

QCoro::Task<> CentralConversationsSource::loadMutedConversations()
{
    if (AppModeController::current() == AppMode::offgrid || !m_session)
        co_return;
    const std::shared_ptr<ApiClient> core = m_session->api().coreApi;
    const std::shared_ptr<QSet<QString>> muted = m_muted;
    std::optional<Json> reply;
    std::exception_ptr error;
    try {
        auto fetching = fetchSettings(core);
        Json value = co_await std::move(fetching);
        reply.emplace(std::move(value));
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        qCInfo(lcApi).noquote() << QStringLiteral("Mute state unavailable, DM list renders unmuted: ") +
                                       failureText(error);
        co_return;
    }
    *muted = mutedConversationIds(*reply);
}

} // namespace home
