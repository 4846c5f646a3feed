/*
 * Presents a message list, which its source keeps oldest first, as rows with the newest at row 0.
 * The model holds its own list of ids and a map from id to place, and works out a row's content
 * when first asked, caching it by id. Signals of the source become row insertions and removals;
 * each handler then drops the cached rows that depend on the change and reports them together
 * through signalRows(). When the counts do not fit the signal, the handlers fall back to
 * onChanged(), which compares ids and resets the model if they differ.
 */
#include "features/chat/chat_list_model.h"

#include <QLocale>

#include <algorithm>

#include "core/base/clock.h"
#include "core/cache/cache_manager.h"
#include "core/chat/channel_chat_state.h"
#include "core/chat/chat_grouping.h"
#include "core/chat/hat_tip_marker.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/utils/text/message_helpers.h"

namespace chat_view {

QString dateSeparatorLabel(const QDateTime &time, const QDateTime &now)
{
    const int days = messages::calendarDaysAgo(time, now);
    // Also takes a negative difference, so a message stamped ahead of the local clock still reads
    // as today.
    if (days < 1)
        return i18n::tr(QStringLiteral("today"));
    if (days == 1)
        return i18n::tr(QStringLiteral("yesterday"));
    return QLocale(i18n::getDateLocale()).toString(time.toLocalTime(), QStringLiteral("d MMMM yyyy"));
}

} // namespace chat_view

// Wraps the channel's state and session in a source; from here on the model reads both through
// ChatListSource.
ChatListModel::ChatListModel(ChannelChatState &state, SessionContext &session, QObject *parent)
    : ChatListModel(*new ChannelChatSource(state, session, &state), parent)
{}

ChatListModel::ChatListModel(ChatListSource &source, QObject *parent) : QAbstractListModel(parent), m_source(&source)
{
    // Picks up messages that are already loaded. No reset signals are needed, as no view can be
    // attached yet.
    rebuild();
    connect(&source, &ChatListSource::messageIdChanged, this, &ChatListModel::renameRow);
    connect(&source, &ChatListSource::changed, this, &ChatListModel::onChanged);
    connect(&source, &ChatListSource::listReset, this, [this] {
        beginResetModel();
        rebuild();
        endResetModel();
    });
    connect(&source, &ChatListSource::messagesInserted, this, &ChatListModel::onInserted);
    connect(&source, &ChatListSource::messagesPrepended, this, [this](int count) { onInserted(0, count); });
    connect(&source, &ChatListSource::messagesTrimmed, this, &ChatListModel::onTrimmed);
    connect(&source, &ChatListSource::messageChanged, this, &ChatListModel::onMessageChanged);
    connect(&source, &ChatListSource::messageRemoved, this, &ChatListModel::onRemoved);
    connect(&source, &ChatListSource::chromeChanged, this, &ChatListModel::syncChrome);
    // A profile that comes later names its author's rows, and the hat-tip lines naming them.
    if (SessionContext *session = source.session())
        m_users = session->caches().userChanged.listen(this, [this](const QString &userId) {
            // The first id put in an empty set queues one call, and ids that follow before the
            // event loop runs just join the set. Thirty profiles arriving in one burst cost one
            // pass over the messages, not thirty. The exchange empties the set, so the next id
            // queues a new call.
            if (m_pendingAuthors.isEmpty())
                QMetaObject::invokeMethod(
                    this, [this] { invalidateAuthors(std::exchange(m_pendingAuthors, {})); }, Qt::QueuedConnection);
            // Has to follow the test above; inserted earlier, the set would never be empty there
            // and no call would be queued.
            m_pendingAuthors.insert(userId);
        });
}

ChatListModel::~ChatListModel()
{
    m_users.cancel();
}

// Fills ids, places and the reply index from the source and drops all content. Once views are
// attached it must run between beginResetModel() and endResetModel().
void ChatListModel::rebuild()
{
    m_contents.clear();
    m_placeOfId.clear();
    m_ids.clear();
    m_repliesTo.clear();
    m_firstPlace = 0;
    if (!m_source)
        return;
    const auto &messages = m_source->messages();
    m_placeOfId.reserve(messages.size());
    m_ids.reserve(messages.size());
    for (qsizetype i = 0; i < messages.size(); ++i) {
        m_ids.append(messages[i].id());
        m_placeOfId.insert(m_ids.last(), i);
        noteReply(messages[i]);
    }
    // Separator and highlight are remembered as last applied, so that syncChrome() can tell which
    // rows a change touches.
    m_separatorIndex = m_source->unreadSeparatorIndex();
    m_separatorShown = m_source->unreadAtOpen() > 0 && !m_source->unreadDismissed();
    m_highlighted = m_source->highlightedMessageId().value_or(QString());
}

// Places are fixed numbers, and an index is the place less m_firstPlace. Take three messages at
// places 0 to 2: after two older ones are put in front, m_firstPlace is -2 and the message at
// place 0 has index 0 - (-2) = 2. Returns -1 for an unknown id.
int ChatListModel::indexOfId(const QString &id) const
{
    const auto it = m_placeOfId.constFind(id);
    return it == m_placeOfId.constEnd() ? -1 : int(*it - m_firstPlace);
}

void ChatListModel::renameRow(const QString &from, const QString &to)
{
    const int k = indexOfId(from);
    // If the new id already has a row, renaming would leave two rows with one id, so nothing is
    // changed.
    if (k < 0 || m_placeOfId.contains(to))
        return;
    // The row stays where it is under its new id; the change of its content follows.
    m_placeOfId.insert(to, m_placeOfId.take(from));
    // A temporary reply keeps answering the same message under its new id.
    if (const int at = m_source ? m_source->indexOf(to) : -1; at >= 0)
        noteReply(m_source->messages().at(at));
    m_ids[k] = to;
    // The cache is keyed by id and the content carries the id as well, so the old entry can no
    // longer be used.
    m_contents.remove(from);
    Q_EMIT rowIdChanged(from, to);
}

// Compares the order as well as the set of ids; a pure reordering counts as different and leads to
// a reset.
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

// Handles a change of unknown extent and serves as the fallback of the finer handlers. A reset is
// kept for lists that really differ, because it makes a view discard what it knows about its rows.
void ChatListModel::onChanged()
{
    if (!sameIds()) {
        beginResetModel();
        rebuild();
        endResetModel();
        return;
    }
    // The same messages: every row is worked out again, the view measures those it shows.
    m_contents.clear();
    m_separatorIndex = m_source->unreadSeparatorIndex();
    m_separatorShown = m_source->unreadAtOpen() > 0 && !m_source->unreadDismissed();
    m_highlighted = m_source->highlightedMessageId().value_or(QString());
    if (!m_ids.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_ids.size()) - 1));
}

void ChatListModel::onInserted(int at, int count)
{
    const int n = int(m_ids.size());
    // The source has already changed when its signal arrives. If its size is not exactly the old
    // one plus `count`, the positions in the signal cannot be relied on.
    if (!m_source || count <= 0 || at < 0 || at > n || m_source->messages().size() != n + count) {
        onChanged();
        return;
    }
    const auto &messages = m_source->messages();
    // With 5 messages, one added at the end (at = 5) becomes row 0, a page at the front (at = 0)
    // starts at row 5, and two put in at 3 become rows 2 and 3.
    const int first = n - at; // the rows of the new messages, counted from the newest
    beginInsertRows({}, first, first + count - 1);
    QSet<QString> added;
    if (at == 0) {
        // An older page: its messages go in front, each one place before the oldest.
        for (int j = count - 1; j >= 0; --j) {
            m_ids.prepend(messages[j].id());
            // Starting from 0 with a page of three, messages 2, 1 and 0 get the places -1, -2 and
            // -3. Entries already in the map keep theirs, so a page costs only its own length
            // here.
            m_placeOfId.insert(m_ids.first(), --m_firstPlace);
            added.insert(m_ids.first());
            noteReply(messages[j]);
        }
    } else {
        // In the middle or at the end the new ids are only put in the list; the loop below gives
        // places to them and to those behind them.
        for (int j = 0; j < count; ++j) {
            const QString &id = messages[at + j].id();
            m_ids.insert(at + j, id);
            added.insert(id);
            noteReply(messages[at + j]);
        }
        // Later messages move on by `count` places.
        for (int k = at; k < int(m_ids.size()); ++k)
            m_placeOfId.insert(m_ids[k], m_firstPlace + k);
    }
    endInsertRows();
    // From here on rows count in the new numbering, which dataChanged() has to use; hence this
    // follows endInsertRows().
    QList<int> rows;
    // The message after the new ones has another one before it now.
    neighbourChanged(at + count, rows);
    // A reply may have been loaded before the message it answers; it is drawn anew now that the
    // message is here.
    invalidateQuotes(added, rows);
    signalRows(rows);
    // The separator is held as an index, which an insertion before it moves.
    syncChrome();
}

void ChatListModel::onTrimmed(int count)
{
    const int n = int(m_ids.size());
    count = std::min(count, n);
    if (!m_source || count <= 0 || m_source->messages().size() != n - count) {
        onChanged();
        return;
    }
    // The oldest messages are the last rows: trimming 3 of 10 removes rows 7 to 9.
    beginRemoveRows({}, n - count, n - 1);
    for (int k = 0; k < count; ++k) {
        m_placeOfId.remove(m_ids[k]);
        m_contents.remove(m_ids[k]);
    }
    m_ids.remove(0, count);
    // The remaining places stay valid: after 3 are trimmed from a list starting at 0, the message
    // at place 3 has index 3 - 3 = 0.
    m_firstPlace += count;
    endRemoveRows();
    QList<int> rows;
    neighbourChanged(0, rows); // the oldest now starts the list
    signalRows(rows);
    syncChrome();
}

void ChatListModel::onMessageChanged(const QString &id)
{
    const int k = indexOfId(id);
    if (k < 0)
        return;
    QList<int> rows;
    invalidateIndex(k, rows);
    // The message after it groups with it (a system row draws no author line), replies quote it.
    neighbourChanged(k + 1, rows);
    invalidateQuotes({id}, rows);
    signalRows(rows);
    syncChrome();
}

void ChatListModel::onRemoved(const QString &id)
{
    const int k = indexOfId(id);
    const int n = int(m_ids.size());
    if (k < 0 || !m_source || m_source->messages().size() != n - 1) {
        onChanged();
        return;
    }
    // Counted with the old size, as the removal has to be announced in the old numbering: with 5
    // messages, index 1 is row 3.
    const int row = n - 1 - k;
    beginRemoveRows({}, row, row);
    m_ids.removeAt(k);
    m_placeOfId.remove(id);
    m_contents.remove(id);
    // The messages after the removed one move down by one place; those before it keep theirs.
    for (int j = k; j < int(m_ids.size()); ++j)
        m_placeOfId.insert(m_ids[j], m_firstPlace + j);
    endRemoveRows();
    QList<int> rows;
    neighbourChanged(k, rows); // the message after it has another one before it now
    invalidateQuotes({id}, rows);
    signalRows(rows);
    syncChrome();
}

// Brings the unread separator and the highlight up to date by dropping the row that had them and
// the row that has them now. An index of -1, for none or a message not in the list, is skipped by
// invalidateIndex().
void ChatListModel::syncChrome()
{
    if (!m_source)
        return;
    const int separator = m_source->unreadSeparatorIndex();
    const bool shown = m_source->unreadAtOpen() > 0 && !m_source->unreadDismissed();
    const QString highlighted = m_source->highlightedMessageId().value_or(QString());
    QList<int> rows;
    if (separator != m_separatorIndex || shown != m_separatorShown) {
        invalidateIndex(m_separatorIndex, rows);
        invalidateIndex(separator, rows);
        // Stored before signalRows(): a view may ask for content during dataChanged(), and build()
        // reads this member.
        m_separatorIndex = separator;
        m_separatorShown = shown;
    }
    if (highlighted != m_highlighted) {
        invalidateIndex(indexOfId(m_highlighted), rows);
        invalidateIndex(indexOfId(highlighted), rows);
        m_highlighted = highlighted;
    }
    signalRows(rows);
}

// Drops the cached content and notes the row once in `rows`, but signals nothing; the caller must
// pass `rows` to signalRows().
void ChatListModel::invalidateIndex(int k, QList<int> &rows)
{
    if (k < 0 || k >= m_ids.size())
        return;
    m_contents.remove(m_ids[k]);
    const int row = rowOf(k);
    if (!rows.contains(row))
        rows.append(row);
}

void ChatListModel::noteReply(const ChatMessage &m)
{
    // Recorded even if the answered message is not loaded, so that its later arrival finds this
    // reply.
    if (const auto &to = m.replyToId(); to && !to->isEmpty())
        m_repliesTo[*to].append(m.id());
}

void ChatListModel::invalidateQuotes(const QSet<QString> &ids, QList<int> &rows)
{
    // Replies that went or took another id are simply not found.
    for (const QString &id : ids)
        if (const auto it = m_repliesTo.constFind(id); it != m_repliesTo.constEnd())
            for (const QString &reply : *it)
                invalidateIndex(indexOfId(reply), rows);
}

// Joins neighbouring rows into one signal each: 7, 2, 3, 4 gives 2 to 4 and then 7. Expects no
// duplicates, which invalidateIndex() ensures.
void ChatListModel::signalRows(QList<int> rows)
{
    std::sort(rows.begin(), rows.end());
    for (qsizetype i = 0; i < rows.size();) {
        qsizetype j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
        Q_EMIT dataChanged(index(rows[i]), index(rows[j]));
        i = j + 1;
    }
}

void ChatListModel::invalidateIds(const QSet<QString> &ids)
{
    QList<int> rows;
    for (const QString &id : ids)
        invalidateIndex(indexOfId(id), rows);
    signalRows(rows);
}

void ChatListModel::invalidateAuthors(const QSet<QString> &userIds)
{
    if (!m_source || userIds.isEmpty())
        return;
    const auto &messages = m_source->messages();
    QList<int> rows;
    // Bounded by both lists, because k indexes the source's messages here and m_ids in
    // invalidateIndex().
    for (qsizetype k = 0; k < messages.size() && k < m_ids.size(); ++k) {
        const ChatMessage &m = messages[k];
        bool names = userIds.contains(m.authorId());
        // The prefix test is cheap and spares ordinary messages the parsing.
        if (!names && m.content().startsWith(QLatin1String("[tiphat")))
            if (const auto marker = HatTipMarker::parse(m.content()))
                names = marker->targetUserId && userIds.contains(*marker->targetUserId);
        if (names)
            invalidateIndex(int(k), rows);
    }
    signalRows(rows);
}

int ChatListModel::rowCount(const QModelIndex &parent) const
{
    // Counts m_ids and not the source's messages: the source is already changed when it signals,
    // while views must see the old count until the begin and end calls have run.
    return parent.isValid() ? 0 : int(m_ids.size());
}

// Turns a row into an index, as rowOf() does the other way: of 5 messages, row 0 is index 4 and
// row 4 is index 0. Out of range gives -1.
int ChatListModel::messageIndex(int row) const
{
    const int n = int(m_ids.size());
    return row >= 0 && row < n ? n - 1 - row : -1;
}

int ChatListModel::rowOf(int messageIndex) const
{
    const int n = int(m_ids.size());
    return messageIndex >= 0 && messageIndex < n ? n - 1 - messageIndex : -1;
}

int ChatListModel::rowOfId(const QString &id) const
{
    return rowOf(indexOfId(id));
}

QString ChatListModel::idAt(int row) const
{
    const int k = messageIndex(row);
    return k >= 0 ? m_ids.at(k) : QString();
}

// Returns a reference into the cache, or to a shared empty content for a row without a message.
// Use or copy it before the model is called again, since even another content() call can clear or
// grow the cache.
const ChatRowContent &ChatListModel::content(int row) const
{
    const qint64 nowMs = this->nowMs();
    // Times and date separators say "today" and "yesterday": a new day works every row out again.
    if (nowMs < m_contentsDayFromMs || nowMs >= m_contentsDayToMs) {
        const QDate today = QDateTime::fromMSecsSinceEpoch(nowMs).date();
        if (today != m_contentsDay) {
            m_contents.clear();
            m_contentsDay = today;
        }
        m_contentsDayFromMs = today.startOfDay().toMSecsSinceEpoch();
        // The start of the next day is asked for rather than 24 hours added, because a day on
        // which the clocks change is 23 or 25 hours long.
        m_contentsDayToMs = today.addDays(1).startOfDay().toMSecsSinceEpoch();
    }
    const int k = messageIndex(row);
    static const ChatRowContent none;
    if (k < 0 || !m_source || k >= m_source->messages().size())
        return none;
    const QString &id = m_source->messages()[k].id();
    auto it = m_contents.find(id);
    if (it != m_contents.end())
        return *it;
    ChatRowContent c = build(k, QDateTime::fromMSecsSinceEpoch(nowMs));
    // Goes up with every content put in the cache, so two contents of one row can be told apart by
    // number without comparing their fields.
    c.revision = ++m_nextRevision;
    return *m_contents.insert(id, std::move(c));
}

QDateTime ChatListModel::now() const
{
    return QDateTime::fromMSecsSinceEpoch(nowMs());
}

qint64 ChatListModel::nowMs() const
{
    const SessionContext *session = m_source ? m_source->session() : nullptr;
    // The app's clock keeps the labels in step with the rest of the session; the system time
    // stands in when there is no session.
    return session ? session->app().clock().nowMs() : QDateTime::currentMSecsSinceEpoch();
}

// Works out a row from its message and the one before it, without touching the cache. The caller
// must have checked the source and that k lies within its messages.
ChatRowContent ChatListModel::build(int k, const QDateTime &now) const
{
    ChatRowContent c;
    const auto &messages = m_source->messages();
    const ChatMessage &m = messages[k];
    const ChatMessage *previous = k > 0 ? &messages[k - 1] : nullptr;
    c.id = m.id();
    c.author = m.authorDisplayName();
    c.time = m.createdAtDt() ? messages::formatMessageTime(m.displayCreatedAt(), now) : QString();
    c.deleted = m.deletedAt().has_value();
    // The text of a deleted message is held back here, so data() cannot hand it out either.
    c.body = c.deleted ? QString() : m.content();
    c.edited = m.editedAt().has_value();
    c.pending = m.isPending();
    c.failed = m.isFailed();
    c.canRetry = c.failed && m_source->canRetry(m.id());
    c.system = m.isSystem() || m.content().startsWith(QLatin1String("[tiphat"));
    c.highlighted = m_source->highlightedMessageId() == m.id();
    if (const auto &at = m.createdAtDt()) {
        // A row has one separator and unread wins: if the first unread message also starts a new
        // day, only the unread line is shown. A message without a creation time gets neither.
        if (k == m_separatorIndex && m_source->unreadAtOpen() > 0 && !m_source->unreadDismissed()) {
            c.separator = ChatRowContent::Separator::unread;
            c.separatorText = i18n::tr(QStringLiteral("unread_new"));
        } else if (k == 0 || (previous->createdAtDt() &&
                              previous->createdAtDt()->toLocalTime().date() != at->toLocalTime().date())) {
            c.separator = ChatRowContent::Separator::date;
            c.separatorText = chat_view::dateSeparatorLabel(*at, now);
        }
    }
    // A separator ends the block above it: the row under it names its author again.
    c.header = chat_grouping::drawsAuthorHeader(m) &&
               (c.separator != ChatRowContent::Separator::none || chat_grouping::startsAuthorBlock(m, previous));
    // The oldest message has nothing above it to keep a distance from.
    c.spaceAbove = c.header && k > 0;
    return c;
}

void ChatListModel::neighbourChanged(int k, QList<int> &rows)
{
    // The row draws its own message as before; only what it takes from the one before it (its
    // author line, its date separator) may have moved, and only then is it drawn anew.
    if (k < 0 || k >= m_ids.size() || !m_source || k >= m_source->messages().size())
        return;
    const auto it = m_contents.constFind(m_ids[k]);
    // With no cached content there is nothing outdated; the row is built from the current
    // neighbours when it is next asked for.
    if (it == m_contents.constEnd())
        return;
    const ChatRowContent fresh = build(k, now());
    // These four fields are the ones build() takes from the previous message. Another field that
    // depends on it has to be compared here too, or its row keeps the old value.
    if (fresh.header != it->header || fresh.spaceAbove != it->spaceAbove || fresh.separator != it->separator ||
        fresh.separatorText != it->separatorText)
        invalidateIndex(k, rows);
}

QVariant ChatListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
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
    // Each role listed here has its case in data(); a new role has to be added in both places.
    return {{Qt::DisplayRole, "body"}, {IdRole, "id"},           {AuthorRole, "author"},
            {TimeRole, "time"},        {PendingRole, "pending"}, {FailedRole, "failed"}};
}
