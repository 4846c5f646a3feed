#pragma once
// The rows of a message list (a channel's or a direct conversation's) for the list view: row 0 is the newest message,
// row i shows message n - 1 - i of the state's list (oldest first). Each row's drawn content (author line, time,
// separators, send state) is worked out on first use and kept until the list changes.
#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QPointer>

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

    explicit ChatListModel(ChannelChatState &state, QObject *parent = nullptr);
    explicit ChatListModel(ChatListSource &source, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    ChatListSource &source() const { return *m_source; }
    // Index in the state's list of `row`, and back; -1 when out of range or unknown.
    int messageIndex(int row) const;
    int rowOf(int messageIndex) const;
    int rowOfId(const QString &id) const;
    QString idAt(int row) const;
    const ChatRowContent &content(int row) const;

Q_SIGNALS:
    // A row's message took a new id in place (an echo replaced a temporary message); the row
    // itself did not move. Comes before the change of the row's content.
    void rowIdChanged(const QString &from, const QString &to);

private:
    void rebuild();
    void renameRow(const QString &from, const QString &to);
    // The state's list holds the same messages in the same order as at the last reset.
    bool sameIds() const;

    QPointer<ChatListSource> m_source;
    // The ids as of the last reset: the state's list may already have changed when the view asks
    // for them just before the reset (to hold its anchor).
    QStringList m_ids;
    QHash<QString, int> m_indexOfId;
    int m_count = 0;
    int m_separatorIndex = -1;
    mutable QHash<int, ChatRowContent> m_contents; // by row, filled on first use
};
