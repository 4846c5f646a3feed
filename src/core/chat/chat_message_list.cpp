/*
 * Mutators change m_items and keep m_placeOf in step through note, which records an id at a place,
 * and forget, which drops it. Both reach into m_items by way of m_firstPlace, so a message must
 * already be stored when it is noted and still be stored when it is forgotten.
 */
#include "core/chat/chat_message_list.h"

#include <algorithm>

#include "core/chat/channel_chat_parts.h"

int ChatMessageList::indexOf(const QString &id) const
{
    // After three messages are assigned and two prepended, m_firstPlace is -2, so the message with
    // place 0 is found at index 2.
    const auto it = m_placeOf.constFind(id);
    return it == m_placeOf.constEnd() ? -1 : int(*it - m_firstPlace);
}

QList<int> ChatMessageList::tempIndexes() const
{
    QList<int> out;
    out.reserve(m_temps.size());
    for (const QString &id : m_temps)
        out.append(indexOf(id));
    std::sort(out.begin(), out.end());
    return out;
}

void ChatMessageList::note(const QString &id, qint64 place)
{
    const auto it = m_placeOf.find(id);
    if (it == m_placeOf.end()) {
        m_placeOf.insert(id, place);
        if (channel_chat::isTemp(m_items[place - m_firstPlace]))
            m_temps.insert(id);
        return;
    }
    // Stays set until the next assign and makes forget look for older copies. The larger place
    // wins below, so prepending an older copy does not hide the newer one.
    m_sharedIds = true;
    *it = std::max(*it, place);
}

void ChatMessageList::forget(const QString &id, qint64 place, qsizetype before)
{
    const auto it = m_placeOf.find(id);
    if (it == m_placeOf.end() || *it != place)
        return; // a newer message of that id is the one found
    m_placeOf.erase(it);
    m_temps.remove(id);
    if (!m_sharedIds)
        return;
    // The entry held the highest place of this id, so another copy can only lie before the one
    // going.
    for (qsizetype i = before - 1; i >= 0; --i)
        if (m_items[i].id() == id) {
            note(id, placeAt(i));
            return;
        }
}

void ChatMessageList::assign(QList<ChatMessage> messages)
{
    m_items = std::move(messages);
    m_placeOf.clear();
    m_temps.clear();
    m_sharedIds = false;
    m_firstPlace = 0;
    m_placeOf.reserve(m_items.size());
    for (qsizetype i = 0; i < m_items.size(); ++i)
        note(m_items[i].id(), placeAt(i));
}

void ChatMessageList::append(ChatMessage message)
{
    m_items.append(std::move(message));
    note(m_items.last().id(), placeAt(m_items.size() - 1));
}

void ChatMessageList::prepend(const QList<ChatMessage> &older)
{
    // One at a time into the free space a list keeps in front: nothing after them is copied.
    for (qsizetype i = older.size() - 1; i >= 0; --i) {
        m_items.prepend(older[i]);
        // The base moves before the note, because note reads the message at place - m_firstPlace,
        // which must come to 0 here.
        --m_firstPlace;
        note(m_items.first().id(), m_firstPlace);
    }
}

void ChatMessageList::removeFirst(qsizetype count)
{
    count = std::clamp<qsizetype>(count, 0, m_items.size());
    // No search for older copies is needed: those in front of a dropped message go in the same
    // call.
    for (qsizetype i = 0; i < count; ++i)
        forget(m_items[i].id(), placeAt(i), 0);
    m_items.remove(0, count);
    m_firstPlace += count;
}

void ChatMessageList::removeAt(qsizetype i)
{
    if (i == 0) {
        removeFirst(1);
        return;
    }
    forget(m_items[i].id(), placeAt(i), i);
    m_items.removeAt(i);
    // Those after it come one place nearer the front.
    for (qsizetype k = i; k < m_items.size(); ++k) {
        // With a shared id the entry may point at a newer message; it is then left for the pass
        // that reaches that one.
        const auto it = m_placeOf.find(m_items[k].id());
        if (it != m_placeOf.end() && *it == placeAt(k) + 1)
            *it = placeAt(k);
    }
}

void ChatMessageList::replace(qsizetype i, ChatMessage message)
{
    if (message.id() == m_items[i].id()) {
        m_items[i] = std::move(message);
        return;
    }
    forget(m_items[i].id(), placeAt(i), i);
    m_items[i] = std::move(message);
    note(m_items[i].id(), placeAt(i));
}
