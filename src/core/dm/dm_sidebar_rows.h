#pragma once
// The conversation list beside the servers as plain rows: the user's notes to self first, then the
// conversations in the order the service returned them, then the message requests under their own
// heading. A pure function of what the sidebar knows, so it is tested in tables and measured in
// the bench; the sidebar maps again whenever one of its inputs changed.
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

#include "core/base/json.h"
#include "core/dm/opened_conversation.h"
#include "core/models/conversation.h"
#include "core/models/user.h"

namespace dm {

enum class SidebarRowKind {
    self,           // the notes-to-self conversation (pending until it exists)
    conversation,   // a one-to-one or group conversation
    requestsHeader, // the heading over the message requests
    request,        // a conversation the user has not accepted yet
};

struct SidebarRow
{
    SidebarRowKind kind = SidebarRowKind::conversation;
    QString id; // "self" for the pending self row, "requests" for the heading
    QString name;
    QString avatarName;
    std::optional<QString> avatarUrl;
    std::optional<QString> partnerId;
    // The partner's presence as last known (a presence refresh wins over the participant record).
    std::optional<QString> status;
    std::optional<QString> lastSeen;
    bool isGroup = false;
    bool pendingSelf = false;
    // The second line: the last message's text; empty when there is none.
    QString preview;
    // The last message is sealed and this device cannot open it.
    bool previewLocked = false;
    QString timeText;
    // The last message's time, else the conversation's last change (the row map's
    // "last_message_time").
    QString lastMessageTime;
    int unread = 0;      // the badge's count (0: no badge)
    QString unreadBadge; // "99+" above 99
    bool muted = false;
    bool selected = false;
    int requestCount = 0; // the requests heading's count
    Conversation conversation;
};

struct SidebarInput
{
    QList<Conversation> conversations;
    std::optional<QString> me;
    std::optional<QString> selectedId;
    // The badge counts: the service's after a load, raised locally by new messages between loads.
    QHash<QString, int> unread;
    QSet<QString> muted;
    // Users the account blocked: one-to-one conversations with them are hidden.
    QSet<QString> blocked;
    // Fresh profiles of partners: their presence, picture and name win over the participant's.
    QHash<QString, User> presence;
    // The self row's name when no participant record names the user.
    QString ownName;
    QDateTime now;
    // The preview of a call line (the call texts); empty: the plain "call" text.
    std::function<QString(const DmMessage &message, bool mine, const QString &partnerName)> callPreview;
};

// The rows in the order shown.
QList<SidebarRow> mapSidebar(const SidebarInput &input);

// The badge counts a completed load leaves: the service's count of every conversation with at least
// one unread message, except the selected one.
QHash<QString, int> unreadAfterLoad(const QList<Conversation> &conversations, const std::optional<QString> &selectedId);

// What the host is handed when a row opens: the row's conversation, its partner as the row shows
// them (name, picture, presence) and `unread`, the badge's count at that moment.
OpenedConversation openedConversation(const SidebarRow &row, int unread);

// The title of a group: its trimmed name, else the other members' names joined with ", ".
QString groupTitle(const Conversation &conversation, const std::optional<QString> &me);

} // namespace dm
