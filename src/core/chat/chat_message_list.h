#pragma once
// The messages of an open chat, oldest first, with the place of every id kept beside them, so a
// lookup (an arrival checking it is new, an echo finding its temporary message, a reaction or an
// edit finding its row) costs one hash probe instead of a scan of the whole list.
//
// A message's place is its index plus a base that moves with the front: a page put in front or
// the oldest messages dropped move no entry. Only a removal in the middle renumbers what follows.
// When two messages share an id, the newer one is the one found, as a scan from the newest would.
// Temporary messages (ids starting "temp_") are kept apart as well, for the echo that matches
// one by its text.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "core/models/chat_message.h"

class ChatMessageList
{
public:
    const QList<ChatMessage> &items() const { return m_items; }
    qsizetype size() const { return m_items.size(); }
    bool isEmpty() const { return m_items.isEmpty(); }
    const ChatMessage &operator[](qsizetype i) const { return m_items[i]; }
    const ChatMessage &at(qsizetype i) const { return m_items.at(i); }
    const ChatMessage &first() const { return m_items.first(); }
    const ChatMessage &last() const { return m_items.last(); }
    QList<ChatMessage>::const_iterator begin() const { return m_items.cbegin(); }
    QList<ChatMessage>::const_iterator end() const { return m_items.cend(); }

    // Index of the newest message with `id`; -1 when none is listed.
    int indexOf(const QString &id) const;
    bool contains(const QString &id) const { return m_placeOf.contains(id); }
    // Indexes of the temporary messages, oldest first.
    QList<int> tempIndexes() const;

    void assign(QList<ChatMessage> messages);
    void clear() { assign({}); }
    void append(ChatMessage message);
    // `older` (oldest first) goes in front of the first message.
    void prepend(const QList<ChatMessage> &older);
    void removeFirst(qsizetype count);
    void removeAt(qsizetype i);
    // Puts `message` at `i`; its id may differ from the one it replaces.
    void replace(qsizetype i, ChatMessage message);

private:
    qint64 placeAt(qsizetype i) const { return m_firstPlace + i; }
    // Forgets that `id` is at place `place` (a message going); an older one of that id, when one
    // is listed before `before`, is found from then on.
    void forget(const QString &id, qint64 place, qsizetype before);
    void note(const QString &id, qint64 place);

    QList<ChatMessage> m_items;
    QHash<QString, qint64> m_placeOf;
    qint64 m_firstPlace = 0;
    QSet<QString> m_temps;
    bool m_sharedIds = false; // some id was listed twice
};
