#pragma once
// What an account leaves behind in the composer and the direct-message outbox, as far as the
// switch between accounts needs it: composer drafts (in memory, and stored under "draft@<where>")
// and the process-wide queue of direct-message sends. The composer and the direct-message view
// fill them; a switch to another account empties both.
#include <QHash>
#include <QString>

#include <optional>

class DraftStore
{
public:
    static constexpr auto kKeyPrefix = "draft@";

    // Keeps `text` as the draft of `where` (an empty text removes it).
    static void set(const QString &where, const QString &text);
    static std::optional<QString> get(const QString &where);
    // Forgets every draft in memory, then removes every stored preference whose key begins with
    // "draft@".
    static void clearAll();
};

class DmOutbox
{
public:
    // Queued sends by client message id: the conversation and the text.
    struct Pending
    {
        QString conversationId;
        QString text;
    };
    static QHash<QString, Pending> &pending();
    // Drops every queued send.
    static void clear();
};
