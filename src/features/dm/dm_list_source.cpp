/*
 * Mirrors a conversation's message list as drawable records, index for index, and passes its
 * changes on to the list view. A change signal from the state arrives after its list has changed;
 * a handler updates the matching records, recomputes the separator where needed, and then emits
 * its own signal, so listeners read finished data. When the sizes do not fit the announced change,
 * the whole mirror is rebuilt and a reset goes out instead. The records also depend on the own
 * user id and on the names, so a change of either redraws what it touches.
 */
#include "features/dm/dm_list_source.h"

#include "core/context/session_context.h"
#include "core/dm/dm_call_text.h"
#include "core/dm/dm_chat_state.h"
#include "core/dm/dm_outbox.h"
#include "core/l10n/translations.h"

#include <utility>

namespace dm_view {

// Own messages are stepped over without counting. For senders me, A, A, me, A and unread 2, the
// walk counts index 4, skips 3, reaches 2 at index 2 and returns it. If unread exceeds the other
// side's messages in the list, the oldest row is the answer.
int unreadSeparatorIndex(const QList<DmMessage> &messages, int unread, const QString &me)
{
    if (unread <= 0 || messages.isEmpty())
        return -1;
    int count = 0;
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        if (messages[i].senderId() != me && ++count >= unread)
            return int(i);
    }
    return 0;
}

namespace {

// The channel-message record a bubble draws for `m`.
ChatMessage recordOf(const DmMessage &m, const QString &me, const Names &names)
{
    // While the own id is unknown it is empty, and no message counts as mine; the test keeps an
    // empty sender id from matching it.
    const bool mine = !me.isEmpty() && m.senderId() == me;
    const QString name = mine ? names.mine : names.title;
    const std::optional<QString> &avatar = mine ? names.myAvatarUrl : names.partnerAvatarUrl;
    return ChatMessage::fromParts(
        {.id = m.id(),
         .channelId = m.conversationId(),
         .authorId = m.senderId(),
         .content = m.isCallLine() ? dm::callLineText(m, mine, name) : m.content(),
         .attachmentUrl = m.resolvedAttachmentUrl(),
         .attachmentKey = m.attachmentKey(),
         .replyToId = m.replyToId(),
         .createdAt = m.createdAt(),
         .editedAt = m.editedAt(),
         .deletedAt = m.deletedAt(),
         .profiles = Json{{"display_name", name}, {"avatar_url", avatar ? Json(*avatar) : Json(nullptr)}},
         .isPending = m.isPending(),
         .isFailed = m.isFailed(),
         .isSystem = m.isCallLine(),
         .forwarded = m.forwarded()});
}

} // namespace

DmListSource::DmListSource(SessionContext &session, dm::DmChatState &state, QObject *parent)
    : ChatListSource(parent), m_state(&state), m_session(&session)
{
    // The fallback names must be set before the rebuild, since they are written into the records.
    m_names.mine = i18n::tr(QStringLiteral("dm_me"));
    m_names.title = i18n::tr(QStringLiteral("user"));
    rebuild();
    connect(&state, &dm::DmChatState::listReset, this, [this] {
        rebuild();
        Q_EMIT listReset();
    });
    connect(&state, &dm::DmChatState::messagesInserted, this, [this](int at, int count) {
        if (resetIfSignedInAnew())
            return;
        // The state already holds the new rows: with 20 records and count 2 it must have 22. Any
        // other size means the mirror missed something, and inserting by index would pair records
        // with the wrong messages.
        if (at < 0 || at > m_messages.size() || m_state->messages().size() != m_messages.size() + count) {
            rebuild();
            Q_EMIT listReset();
            return;
        }
        // Ascending order matters: after j inserts, position at + j in the mirror is where the
        // state's message of the same index belongs.
        for (int j = 0; j < count; ++j)
            m_messages.insert(at + j, recordAt(at + j));
        placeSeparator();
        Q_EMIT messagesInserted(at, count);
    });
    connect(&state, &dm::DmChatState::messagesPrepended, this, [this](int count) {
        if (resetIfSignedInAnew())
            return;
        if (m_state->messages().size() != m_messages.size() + count) {
            rebuild();
            Q_EMIT listReset();
            return;
        }
        // Empty records are inserted in one go and then filled, so the existing rows shift once
        // and not once per message.
        m_messages.insert(0, count, ChatMessage());
        for (int j = 0; j < count; ++j)
            m_messages[j] = recordAt(j);
        placeSeparator();
        Q_EMIT messagesPrepended(count);
    });
    connect(&state, &dm::DmChatState::messagesTrimmed, this, [this](int count) {
        if (resetIfSignedInAnew())
            return;
        if (count <= 0 || count > m_messages.size() || m_state->messages().size() != m_messages.size() - count) {
            rebuild();
            Q_EMIT listReset();
            return;
        }
        // Trimming takes the oldest rows, at the front, so the remaining indices drop by count and
        // the separator has to be placed again.
        m_messages.remove(0, count);
        placeSeparator();
        Q_EMIT messagesTrimmed(count);
    });
    connect(&state, &dm::DmChatState::messageIdChanged, this, [this](const QString &from, const QString &to) {
        // The record takes the new id first: the list looks the renamed message up by it.
        const int at = recordIndexOf(from);
        // The old id is looked up in the mirror and the new one in the state. The record is
        // replaced just when both give the same row; the signal goes out either way.
        const int now = m_state->indexOf(to);
        if (at >= 0 && at == now)
            m_messages[at] = recordAt(at);
        Q_EMIT messageIdChanged(from, to);
    });
    connect(&state, &dm::DmChatState::messageChanged, this, [this](const QString &id) {
        if (resetIfSignedInAnew())
            return;
        const int at = m_state->indexOf(id);
        if (at < 0 || at >= m_messages.size())
            return;
        m_messages[at] = recordAt(at);
        placeSeparator();
        Q_EMIT messageChanged(id);
    });
    connect(&state, &dm::DmChatState::messageRemoved, this, [this](const QString &id) {
        if (resetIfSignedInAnew())
            return;
        // The state has already dropped the message, so its row can be found in the mirror alone.
        // The size test expects the state to be exactly one shorter.
        const int at = recordIndexOf(id);
        if (at < 0 || m_state->messages().size() != m_messages.size() - 1) {
            rebuild();
            Q_EMIT listReset();
            return;
        }
        m_messages.removeAt(at);
        placeSeparator();
        Q_EMIT messageRemoved(id);
    });
    connect(&state, &dm::DmChatState::scrollToNewestRequested, this, &ChatListSource::scrollToNewestRequested);
}

// True means the list was rebuilt from the state, with the pending change already in it, and
// listReset was sent. The caller must then stop, as applying its change again would duplicate or
// lose rows.
bool DmListSource::resetIfSignedInAnew()
{
    // Whose messages are "mine" decides every record: another own id draws the whole list anew.
    const QString me = m_session ? m_session->dms().ownUserId().value_or(QString()) : QString();
    if (me == m_me)
        return false;
    rebuild();
    Q_EMIT listReset();
    return true;
}

// The index refers to the state's list and must be valid there; the state must still exist.
ChatMessage DmListSource::recordAt(int index) const
{
    return recordOf(m_state->messages().at(index), m_me, m_names);
}

int DmListSource::recordIndexOf(const QString &messageId) const
{
    // From the newest: what goes is mostly recent.
    for (qsizetype i = m_messages.size() - 1; i >= 0; --i)
        if (m_messages[i].id() == messageId)
            return int(i);
    return -1;
}

void DmListSource::setNames(const Names &names)
{
    if (names == m_names)
        return;
    const bool mine = names.mine != m_names.mine || names.myAvatarUrl != m_names.myAvatarUrl;
    const bool theirs = names.title != m_names.title || names.partnerAvatarUrl != m_names.partnerAvatarUrl;
    // The names are stored before the sign-in check, because a rebuild in there already draws with
    // them.
    m_names = names;
    if (!m_state || resetIfSignedInAnew())
        return;
    const QList<DmMessage> &messages = m_state->messages();
    // The loop below uses one index for both lists, so differing lengths lead to a rebuild.
    if (messages.size() != m_messages.size()) {
        rebuild();
        Q_EMIT listReset();
        return;
    }
    // Only the rows of the side whose name or picture changed draw anew.
    QStringList touched;
    // If just the title changed, mine is false and theirs true, so own rows are skipped and the
    // other side's are renewed.
    for (qsizetype i = 0; i < messages.size(); ++i)
        if (const bool own = !m_me.isEmpty() && messages[i].senderId() == m_me; own ? mine : theirs) {
            m_messages[i] = recordAt(int(i));
            touched.append(messages[i].id());
        }
    // Signals wait until the records are done, and go by collected ids, so a listener that changes
    // the list does not disturb the loop above.
    for (const QString &id : touched)
        Q_EMIT messageChanged(id);
}

void DmListSource::dismissUnread()
{
    if (m_unreadDismissed)
        return;
    // Nothing here sets this back to false. The separator index stays as it is; the view learns of
    // the dismissal through unreadDismissed().
    m_unreadDismissed = true;
    Q_EMIT chromeChanged();
}

void DmListSource::setHighlighted(const std::optional<QString> &messageId)
{
    if (m_highlighted == messageId)
        return;
    m_highlighted = messageId;
    Q_EMIT chromeChanged();
}

// Emits nothing, so callers outside the constructor send listReset themselves. If the state is
// gone, the mirror ends up empty.
void DmListSource::rebuild()
{
    m_messages.clear();
    if (!m_state)
        return;
    // The own id is renewed before the records are made, since it decides whose name and picture
    // they get.
    m_me = m_session ? m_session->dms().ownUserId().value_or(QString()) : QString();
    const QList<DmMessage> &messages = m_state->messages();
    m_messages.reserve(messages.size());
    for (const DmMessage &m : messages)
        m_messages.append(recordOf(m, m_me, m_names));
    placeSeparator();
}

// Needs a living state: it runs from the state's own signals or after rebuild() has checked the
// pointer.
bool DmListSource::placeSeparator()
{
    const QList<DmMessage> &messages = m_state->messages();
    int separator = dm_view::unreadSeparatorIndex(messages, m_state->unreadAtOpen(), m_me);
    // Call lines never carry the separator.
    if (separator >= 0 && messages[separator].isCallLine())
        separator = -1;
    // Stores the new index and compares the old one with it: from -1 to 3 gives true, from 3 to 3
    // false.
    return std::exchange(m_separator, separator) != separator;
}

int DmListSource::indexOf(const QString &messageId) const
{
    // From here on, calls go straight to the state, and once it is destroyed they return neutral
    // values or do nothing.
    return m_state ? m_state->indexOf(messageId) : -1;
}

QList<Json> DmListSource::reactionsOf(const QString &messageId) const
{
    return m_state ? m_state->reactionsOf(messageId) : QList<Json>();
}

bool DmListSource::canRetry(const QString &messageId) const
{
    return m_state && m_state->canRetry(messageId);
}

void DmListSource::retry(const QString &messageId)
{
    if (m_state)
        m_state->retry(messageId);
}

int DmListSource::unreadAtOpen() const
{
    return m_state ? m_state->unreadAtOpen() : 0;
}

bool DmListSource::scrolledAway() const
{
    return m_state && !m_state->isFollowingNewest();
}

ScrollAnchorKeeper &DmListSource::anchor()
{
    // A reference has to be returned even without a state, so the source keeps a spare keeper of
    // its own for that case.
    return m_state ? m_state->anchor() : m_noAnchor;
}

void DmListSource::onScroll(double offset, double maxExtent)
{
    if (m_state)
        m_state->onScroll(offset, maxExtent);
}

} // namespace dm_view
