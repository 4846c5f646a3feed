/*
 * Answers questions about direct-message conversations by handing them to the session's service,
 * which is held through a weak pointer. Each forwarding method tests that pointer first, so after
 * the service is destroyed a list load reports an ended session, lookups give none and nothing
 * counts as muted. The unread total works on top of the virtual mute check, and a separate parser
 * turns a settings reply into the set of muted ids.
 */
#include "core/home/conversations_source.h"

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_errors.h"
#include "core/base/log.h"
#include "core/base/session_ended.h"
#include "core/dm/dm_service.h"
#include "core/models/record_rules.h"
#include "core/services/app_mode.h"

#include <algorithm>
#include <limits>

namespace home {
namespace {

const QString kMutePrefix = QStringLiteral("mute_conv_");

} // namespace

int ConversationsSource::pingingUnread(const QList<Conversation> &conversations) const
{
    // Added up in 64 bits and clamped afterwards, so large counts cannot overflow the int; a
    // negative total gives 0.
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
        // The value must be the JSON string "true"; a JSON boolean true does not mute.
        if (!key || !value || !value->is_string() || rules::plainText(*value) != QLatin1String("true"))
            continue;
        // The key "mute_conv_42" yields the id "42"; other settings keys are passed over.
        const QString text = rules::plainText(*key);
        if (text.startsWith(kMutePrefix))
            out.insert(text.mid(kMutePrefix.size()));
    }
    return out;
}

CentralConversationsSource::CentralConversationsSource(dm::DMService &dms) : m_dms(&dms) {}

QCoro::Task<ListLoad<Conversation>> CentralConversationsSource::loadConversations()
{
    if (!m_dms)
        co_return ListLoad<Conversation>::failedWith(describeFailure(std::make_exception_ptr(SessionEnded())));
    auto loading = m_dms->loadConversations();
    co_return co_await std::move(loading);
}

QCoro::Task<std::optional<Conversation>> CentralConversationsSource::conversationById(QString id)
{
    if (!m_dms)
        co_return std::nullopt;
    // Asks the service for the list on every call and scans it, so a failure is not told apart
    // from an absent id.
    auto loading = m_dms->loadConversations();
    const ListLoad<Conversation> list = co_await std::move(loading);
    for (const Conversation &conversation : list.items)
        if (conversation.id() == id)
            co_return conversation;
    co_return std::nullopt;
}

QCoro::Task<std::optional<Conversation>> CentralConversationsSource::ownConversation()
{
    if (!m_dms)
        co_return std::nullopt;
    auto making = m_dms->getOrCreateSelfConversation();
    co_return co_await std::move(making);
}

QCoro::Task<> CentralConversationsSource::loadMutedConversations()
{
    if (!m_dms)
        co_return;
    auto loading = m_dms->loadMutedConversations();
    co_await std::move(loading);
}

bool CentralConversationsSource::isConversationMuted(const QString &id) const
{
    return m_dms && m_dms->isConversationMuted(id);
}

} // namespace home
