#include "features/chat/chat_list_model.h"

#include <QLocale>

#include "core/base/clock.h"
#include "core/chat/channel_chat_state.h"
#include "core/chat/chat_grouping.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/utils/text/message_helpers.h"

namespace chat_view {

QString dateSeparatorLabel(const QDateTime &time, const QDateTime &now)
{
    const int days = messages::calendarDaysAgo(time, now);
    if (days < 1)
        return i18n::tr(QStringLiteral("today"));
    if (days == 1)
        return i18n::tr(QStringLiteral("yesterday"));
    return QLocale(i18n::getDateLocale()).toString(time.toLocalTime(), QStringLiteral("d MMMM yyyy"));
}

} // namespace chat_view

namespace {

// A JSON value's hash, read in place (no text is made for it).
size_t hashOf(const Json &value)
{
    return value.is_null() || value.empty() ? 0 : std::hash<Json>{}(value);
}

// What a row draws of its message besides the fields its content holds: a message replaced in
// place (a link unfurled, an upload done, a profile come) draws differently with the same text.
size_t drawnFields(const ChatMessage &m, size_t seed)
{
    seed = qHashMulti(seed, m.attachmentUrl().value_or(QString()), m.attachmentKey().value_or(QString()),
                      m.editedAt() ? m.editedAt()->text() : QString(), m.isPinned(), m.forwarded(), m.isSystem(),
                      m.replyToId().value_or(QString()), m.welcomeUserId().value_or(QString()),
                      m.invokedBy().value_or(QString()), m.invokedCommand().value_or(QString()));
    return qHashMulti(seed, hashOf(m.rawEmbeds()), hashOf(m.rawComponents()), hashOf(m.persona()),
                      hashOf(m.rawSticker()), hashOf(m.attachmentPreview()), hashOf(m.rawPetEvent()),
                      hashOf(m.rawWelcomeOverlay()), m.profiles() ? hashOf(*m.profiles()) : 0);
}

// What a reply's quote shows of the message it answers (none listed: an empty quote).
size_t quoted(const ChatMessage *target)
{
    if (!target)
        return 0;
    return qHashMulti(1, target->id(), target->authorDisplayName(), target->content(), target->deletedAt().has_value(),
                      hashOf(target->rawSticker()));
}

} // namespace

ChatListModel::ChatListModel(ChannelChatState &state, QObject *parent)
    : ChatListModel(*new ChannelChatSource(state, &state), parent)
{}

ChatListModel::ChatListModel(ChatListSource &source, QObject *parent) : QAbstractListModel(parent), m_source(&source)
{
    rebuild();
    connect(&source, &ChatListSource::messageIdChanged, this, &ChatListModel::renameRow);
    connect(&source, &ChatListSource::changed, this, [this] {
        if (sameIds()) {
            // Only what the rows show changed (send state, a flag, the separator): no reset, so
            // the view keeps its heights and re-measures just the rows near the viewport.
            m_contents.clear();
            m_separatorIndex = m_source->unreadSeparatorIndex();
            if (m_count > 0)
                Q_EMIT dataChanged(index(0), index(m_count - 1));
            return;
        }
        beginResetModel();
        rebuild();
        endResetModel();
    });
}

void ChatListModel::rebuild()
{
    m_contents.clear();
    m_indexOfId.clear();
    m_ids.clear();
    m_count = m_source ? int(m_source->messages().size()) : 0;
    if (!m_source)
        return;
    const auto &messages = m_source->messages();
    m_indexOfId.reserve(m_count);
    m_ids.reserve(m_count);
    for (int i = 0; i < m_count; ++i) {
        m_ids.append(messages[i].id());
        m_indexOfId.insert(m_ids.last(), i);
    }
    m_separatorIndex = m_source->unreadSeparatorIndex();
}

void ChatListModel::renameRow(const QString &from, const QString &to)
{
    const int k = m_indexOfId.value(from, -1);
    if (k < 0 || m_indexOfId.contains(to))
        return;
    // The row stays where it is under its new id, so the change that follows resets nothing.
    m_indexOfId.remove(from);
    m_indexOfId.insert(to, k);
    m_ids[k] = to;
    m_contents.remove(rowOf(k));
    Q_EMIT rowIdChanged(from, to);
}

bool ChatListModel::sameIds() const
{
    if (!m_source || m_source->messages().size() != m_ids.size())
        return false;
    const auto &messages = m_source->messages();
    for (qsizetype i = 0; i < m_ids.size(); ++i)
        if (messages[i].id() != m_ids[i])
            return false;
    return true;
}

int ChatListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_count;
}

int ChatListModel::messageIndex(int row) const
{
    return row >= 0 && row < m_count ? m_count - 1 - row : -1;
}

int ChatListModel::rowOf(int messageIndex) const
{
    return messageIndex >= 0 && messageIndex < m_count ? m_count - 1 - messageIndex : -1;
}

int ChatListModel::rowOfId(const QString &id) const
{
    return rowOf(m_indexOfId.value(id, -1));
}

QString ChatListModel::idAt(int row) const
{
    const int k = messageIndex(row);
    return k >= 0 ? m_ids.at(k) : QString();
}

const ChatRowContent &ChatListModel::content(int row) const
{
    auto it = m_contents.find(row);
    if (it != m_contents.end())
        return *it;
    ChatRowContent c;
    const int k = messageIndex(row);
    if (k < 0 || !m_source)
        return *m_contents.insert(row, c);
    const SessionContext *session = m_source->session();
    const QDateTime now = session ? session->app().clock().now() : QDateTime::currentDateTime();
    const auto &messages = m_source->messages();
    const ChatMessage &m = messages[k];
    const ChatMessage *previous = k > 0 ? &messages[k - 1] : nullptr;
    c.id = m.id();
    c.author = m.authorDisplayName();
    c.time = m.createdAtDt() ? messages::formatMessageTime(m.displayCreatedAt(), now) : QString();
    c.deleted = m.deletedAt().has_value();
    c.body = c.deleted ? QString() : m.content();
    c.edited = m.editedAt().has_value();
    c.pending = m.isPending();
    c.failed = m.isFailed();
    c.canRetry = c.failed && m_source->canRetry(m.id());
    c.system = m.isSystem() || m.content().startsWith(QLatin1String("[tiphat"));
    c.header = chat_grouping::drawsAuthorHeader(m) && chat_grouping::startsAuthorBlock(m, previous);
    c.spaceAbove = c.header && k > 0;
    c.highlighted = m_source->highlightedMessageId() == m.id();
    if (const auto &at = m.createdAtDt()) {
        if (k == m_separatorIndex && m_source->unreadAtOpen() > 0 && !m_source->unreadDismissed()) {
            c.separator = ChatRowContent::Separator::unread;
            c.separatorText = i18n::tr(QStringLiteral("unread_new"));
        } else if (k == 0 || (previous->createdAtDt() &&
                              previous->createdAtDt()->toLocalTime().date() != at->toLocalTime().date())) {
            c.separator = ChatRowContent::Separator::date;
            c.separatorText = chat_view::dateSeparatorLabel(*at, now);
        }
    }
    // Reactions are drawn with the message, so they are part of its revision.
    size_t reactions = 0;
    for (const Json &reaction : m_source->reactionsOf(m.id()))
        reactions = qHashMulti(reactions, QByteArray::fromStdString(reaction.dump()));
    // So are the tips of a welcome message.
    if (const ChannelChatState *channel = m_source->channelState())
        for (const Tipper &tipper : channel->tipsOf(m.id()))
            reactions = qHashMulti(reactions, tipper.userId(), tipper.hatId().value_or(QString()));
    // The quote of the message it answers, which may be edited, named or fetched later.
    size_t quote = 0;
    if (const auto &replyId = m.replyToId()) {
        const int t = m_indexOfId.value(*replyId, -1);
        if (t >= 0 && t < messages.size() && messages[t].id() == *replyId)
            quote = quoted(&messages[t]);
        else if (const std::optional<ChatMessage> remembered = m_source->replyTargetOf(*replyId))
            quote = quoted(&*remembered);
    }
    const size_t drawn = qHashMulti(drawnFields(m, reactions), quote);
    c.revision = qHashMulti(drawn, c.system, c.author, c.time, c.body, c.header, c.spaceAbove, c.pending, c.failed,
                            c.canRetry, c.deleted, c.edited, c.highlighted, int(c.separator), c.separatorText);
    return *m_contents.insert(row, c);
}

QVariant ChatListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_count)
        return {};
    const ChatRowContent &c = content(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return c.body;
    case IdRole:
        return c.id;
    case AuthorRole:
        return c.author;
    case TimeRole:
        return c.time;
    case PendingRole:
        return c.pending;
    case FailedRole:
        return c.failed;
    default:
        return {};
    }
}

QHash<int, QByteArray> ChatListModel::roleNames() const
{
    return {{Qt::DisplayRole, "body"}, {IdRole, "id"},           {AuthorRole, "author"},
            {TimeRole, "time"},        {PendingRole, "pending"}, {FailedRole, "failed"}};
}
