#pragma once
// What a bubble list calls for everything its rows do: the host. BubbleList::sessionHost wires it
// to a session's services; tests and the direct conversation view hand in their own.
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

#include "core/base/json.h"
#include "core/bubbles/bubble_layout.h"
#include "core/bubbles/bubble_rules.h"
#include "core/bubbles/sheet_rules.h"
#include "core/models/chat_message.h"
#include "core/models/poll.h"
#include "core/models/user.h"
#include "core/services/messaging/message_actions.h"
#include "features/bubbles/bubble_editor.h"

namespace bubbles {

inline constexpr std::chrono::milliseconds kLongPress{500};

struct BubbleListHost
{
    std::function<QString()> currentUserId;
    std::function<bool()> offgrid;
    std::function<bool()> canManageMessages;
    std::function<void(const ChatMessage &, const QString &emoji)> toggleReaction;
    std::function<QCoro::Task<std::optional<Poll>>(QString optionId, QString pollId)> vote;
    std::function<QCoro::Task<std::optional<Poll>>(QString messageId)> fetchPoll;
    // A poll's author and moderators end it; its author changes its question and options (each
    // option with the id it came from, none for a new one). None: the server refused.
    std::function<QCoro::Task<std::optional<Poll>>(QString pollId)> endPoll;
    std::function<QCoro::Task<std::optional<Poll>>(QString pollId, QString question, QList<PollOptionEdit> options)>
        editPoll;
    // The profile of a poll's voter, for the voters dialog (none: unknown, asked again later).
    std::function<QCoro::Task<std::optional<User>>(QString userId)> voterProfile;
    BubbleEditor::Send sendEdit;
    // Whether a message offers editing when sendEdit is given (unset: every message does).
    std::function<bool(const ChatMessage &)> canEditMessage;
    BubbleEditor::Resolve resolveShortcodes;
    EditHistoryDialog::Load loadHistory;
    // Commands of the bar and the sheets other than react and edit (reply, forward, pins, copy
    // link, report, delete).
    std::function<void(const ChatMessage &, Action)> action;
    // The link of a message, none while it has none (no server slug, a message not yet sent);
    // unset: no message offers a link.
    std::function<std::optional<QString>(const ChatMessage &)> messageLink;
    // Whether a message is pinned for the user alone; unset: no message offers it.
    std::function<bool(const QString &messageId)> pinnedForMe;
    // Whether a thread may be started from a message here (not in a thread); unset: never.
    std::function<bool()> canCreateThread;
    // A tapped attachment: `kind` is what the row drew it as (picture, video, or an audio or file
    // row), decided by the message's content and the address, not by the address alone.
    std::function<void(const ChatMessage &, const QString &address, int index, HitKind kind)> openAttachment;
    // The message's attachment when it is a sealed file this device holds the key of: its picture
    // is opened through the session's attachment cache and drawn from the opened bytes.
    std::function<std::optional<AttachmentRef>(const ChatMessage &)> sealedFile;
    std::function<void(const QString &url)> openLink; // http and https only reach it
    // An invite card's join button, and any other tap on the app's own invite link (the text, a
    // link card): the invite link and the server's slug when the card knows it. Unset: such links
    // open through openLink.
    std::function<void(const QString &inviteUrl, const QString &slug)> openInvite;
    // Link and invite cards: the preview of a link, the server behind a join link's slug, and the
    // slug of a server's own host (none: no card).
    std::function<QCoro::Task<std::optional<Json>>(QString link)> fetchLinkPreview;
    // `code`: the invite the link carries, if any.
    std::function<QCoro::Task<std::optional<Json>>(QString slug, QString code)> fetchServerPreview;
    std::function<QCoro::Task<std::optional<QString>>(QString host)> resolveServerHost;
    // Whether a message is sealed (unset: none is): its link previews wait until the user lets them
    // through (PreviewOptIns), and its invite cards ask no server about the server they name.
    std::function<bool(const ChatMessage &)> isSealed;
    // Whether messages of `userId` show collapsed (unset: nobody is blocked).
    std::function<bool(const QString &userId)> isBlocked;
    std::function<void(const QString &messageId)> replyTap;
    // A tapped avatar or name: the user and the message it was tapped in (the author's profile map
    // when the user is its author). sessionHost opens the profile card.
    std::function<void(const ChatMessage &, const QString &userId)> showAuthor;
    // The tip button of a welcome message: turns the user's tip on or off.
    std::function<void(const ChatMessage &)> toggleTip;
    // Names and worn hats of users the list knows (none: unknown).
    std::function<std::optional<QString>(const QString &userId)> userName;
    std::function<std::optional<QString>(const QString &userId)> wornHat;
    // Whether the season's snow caps show (unset: the winter snow switch); the name of the
    // server (pet news cards name it; unset or empty: none).
    std::function<bool()> winter;
    std::function<QString()> serverName;
};

} // namespace bubbles
