/*
 * Works out how a chat's messages are laid out: where an author block begins, which media messages
 * are drawn together and where the unread separator goes. The functions keep no state, and the
 * indices they return hold only for the list passed in, which is read as oldest first.
 */
#include "core/chat/chat_grouping.h"

#include "core/chat/hat_tip_marker.h"
#include "core/utils/media/attachment_kinds.h"

namespace {

bool sameSender(const ChatMessage &a, const ChatMessage &b)
{
    return a.authorId() == b.authorId() && a.personaName() == b.personaName();
}

bool isMediaOnly(const ChatMessage &m)
{
    return m.hasAttachment() && media::isMediaOnlyContent(m.content());
}

} // namespace

bool chat_grouping::drawsAuthorHeader(const ChatMessage &message)
{
    if (HatTipMarker::parse(message.content()))
        return false;
    if (!message.isSystem())
        return true;
    return !message.hasAttachment() && !message.welcomeUserId();
}

bool chat_grouping::startsAuthorBlock(const ChatMessage &message, const ChatMessage *previous)
{
    if (!previous)
        return true;
    if (message.replyToId() && !message.replyToId()->isEmpty())
        return true;
    // Without a header above, there is no block to continue, even for the same author.
    if (!drawsAuthorHeader(*previous))
        return true;
    if (message.authorId() != previous->authorId())
        return true;
    if (message.personaName() != previous->personaName())
        return true;
    const auto &at = message.createdAtDt();
    const auto &before = previous->createdAtDt();
    // An unknown time cannot show a gap, so the block continues.
    if (!at || !before)
        return false;
    // Whole minutes, truncated: 5 min 59 s continues the block, 6 min starts a new one.
    const qint64 minutes = before->msecsTo(*at) / 60000;
    return minutes > kBlockGapMinutes;
}

chat_grouping::MediaGroups chat_grouping::mediaGroups(const QList<ChatMessage> &messages)
{
    MediaGroups groups;
    const qsizetype n = messages.size();
    groups.drawn.resize(n);
    groups.hidden.fill(false, n);
    for (qsizetype i = 0; i < n; ++i) {
        const ChatMessage &first = messages[i];
        // A message already drawn in an earlier group cannot open its own.
        if (groups.hidden[i] || !isMediaOnly(first) || !first.shownAtDt())
            continue;
        const QDateTime opened = *first.shownAtDt();
        for (qsizetype j = i + 1; j < n; ++j) {
            const ChatMessage &next = messages[j];
            if (!isMediaOnly(next) || !sameSender(first, next) || !next.shownAtDt())
                break;
            // Measured from the group's first message, not the neighbour, so a long chain of close
            // messages cannot stretch a group.
            const qint64 seconds = std::abs(opened.msecsTo(*next.shownAtDt())) / 1000;
            if (seconds > kMediaBurstSeconds)
                break;
            groups.drawn[i].append(int(j));
            groups.hidden[j] = true;
        }
    }
    return groups;
}

// Counts other people's messages back from the newest; own ones are skipped. For authors A, B, me,
// C and 2 unread, C is the first and B the second, giving index 1.
int chat_grouping::unreadSeparatorIndex(const QList<ChatMessage> &messages, int unreadAtOpen, const QString &myUserId)
{
    if (unreadAtOpen < 1 || messages.isEmpty())
        return -1;
    int counted = 0;
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        if (messages[i].authorId() == myUserId)
            continue;
        if (++counted == unreadAtOpen)
            return int(i);
    }
    // Fewer such messages are loaded than were unread, so the separator goes to the top.
    return 0;
}
