#pragma once
// The rows of a message list (a channel's or a direct conversation's) for the list view: row 0 is the newest message,
// row i shows message n - 1 - i of the source's list (oldest first). The source names what changed (messages in,
// out, changed, a page in front, the chrome) and the model passes exactly that on: rows inserted or removed, and
// dataChanged for the rows whose drawn content moved on; a whole reset only when the source replaced its list.
//
// Each row's drawn content (author line, time, separators, send state) is worked out on first use and kept, by
// message id, until that row is invalidated: by the source (messageChanged), by a neighbour coming or going (the
// author line and the date separator depend on the message before), by the message it quotes changing, or by a
// cache the row draws from that names the row (invalidateIds). Every build of a row's content gets a new revision,
// which is how the view knows to measure and paint it again.
#include <QAbstractListModel>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QSet>

#include "core/base/reactive.h"
#include "features/chat/chat_list_source.h"
#include "features/chat/chat_row.h"

class ChannelChatState;

namespace chat_view {
// "today", "yesterday" or the date as "d MMMM yyyy" in the language's date locale.
QString dateSeparatorLabel(const QDateTime &time, const QDateTime &now);
} // namespace chat_view

class ChatListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, AuthorRole, TimeRole, PendingRole, FailedRole };

    ChatListModel(ChannelChatState &state, SessionContext &session, QObject *parent = nullptr);
    explicit ChatListModel(ChatListSource &source, QObject *parent = nullptr);
    ~ChatListModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    ChatListSource &source() const { return *m_source; }
    // Index in the source's list of `row`, and back; -1 when out of range or unknown.
    int messageIndex(int row) const;
    int rowOf(int messageIndex) const;
    int rowOfId(const QString &id) const;
    QString idAt(int row) const;
    const ChatRowContent &content(int row) const;

    // What the rows of these messages draw changed outside the source's list (a picture, a poll,
    // a card, an author's look): their content is worked out again under a new revision and the
    // rows that are listed signal dataChanged, each once. Unknown ids are ignored.
    void invalidateIds(const QSet<QString> &ids);
    // The rows of these authors' messages, and the hat-tip lines that name them.
    void invalidateAuthors(const QSet<QString> &userIds);

Q_SIGNALS:
    // A row's message took a new id in place (an echo replaced a temporary message); the row
    // itself did not move. Comes before the change of the row's content.
    void rowIdChanged(const QString &from, const QString &to);

private:
    void rebuild();
    void renameRow(const QString &from, const QString &to);
    // The source's list holds the same messages in the same order as the model.
    bool sameIds() const;
    void onChanged();
    void onInserted(int at, int count);
    void onTrimmed(int count);
    void onMessageChanged(const QString &id);
    void onRemoved(const QString &id);
    // The separator and the highlight, compared with what the rows show.
    void syncChrome();
    QDateTime now() const;
    qint64 nowMs() const;
    // What the row of message `k` draws, without its revision.
    ChatRowContent build(int k, const QDateTime &now) const;
    // Message `k` has another message before it: its row is drawn anew when that changes it.
    void neighbourChanged(int k, QList<int> &rows);
    // Drops the content of message `k` and signals its row; none for an index out of range.
    void invalidateIndex(int k, QList<int> &rows);
    void noteReply(const ChatMessage &m);
    // The rows quoting any of `ids`.
    void invalidateQuotes(const QSet<QString> &ids, QList<int> &rows);
    // dataChanged for each run of neighbouring rows.
    void signalRows(QList<int> rows);
    int indexOfId(const QString &id) const;

    QPointer<ChatListSource> m_source;
    // The ids oldest first, as the model last heard of them: the source's list may already have
    // changed when the view asks for them just before a change (to hold its anchor).
    QStringList m_ids;
    // A message's index is its place number less that of the oldest message, so a page in front
    // or the oldest going moves no entry.
    QHash<QString, qint64> m_placeOfId;
    qint64 m_firstPlace = 0;
    QHash<QString, QStringList> m_repliesTo; // message id -> the ids of replies to it (some gone)
    int m_separatorIndex = -1;
    bool m_separatorShown = false;
    QString m_highlighted;
    mutable quint64 m_nextRevision = 0;
    mutable QDate m_contentsDay; // the day the kept contents were worked out on (times say "today")
    // That day's span in milliseconds: a row read within it needs no date worked out (a local
    // date costs a look at the system's time zone, for every row of every paint).
    mutable qint64 m_contentsDayFromMs = 0;
    mutable qint64 m_contentsDayToMs = 0;
    mutable QHash<QString, ChatRowContent> m_contents; // by message id, filled on first use
    QSet<QString> m_pendingAuthors;                    // authors the session's user cache named, handled together
    reactive::Subscription m_users;
};
