#pragma once
// How the message list of a channel is structured: which message starts an author block, which
// media-only messages are drawn together in one bubble, and where the unread separator goes.
// Pure functions over the list (oldest first), so the view and the benchmarks call them directly.
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

#include "core/models/chat_message.h"

namespace chat_grouping {

// A message later than its predecessor by more than this many whole minutes starts a new block.
inline constexpr int kBlockGapMinutes = 5;
// Media-only messages of one sender within this many whole seconds of the group's first one are
// drawn in the first one's bubble.
inline constexpr int kMediaBurstSeconds = 30;

// Whether the row draws an author line at all (hat-tip rows and welcome messages do not).
bool drawsAuthorHeader(const ChatMessage &message);
// Whether `message` starts a new author block after `previous` (the older neighbour, if any).
bool startsAuthorBlock(const ChatMessage &message, const ChatMessage *previous);

// The attachment grouping of a whole list: for each index, the indices of the later messages its
// bubble draws (empty for most), and whether an earlier bubble draws it (hidden).
struct MediaGroups
{
    QList<QList<int>> drawn;
    QList<bool> hidden;
};
MediaGroups mediaGroups(const QList<ChatMessage> &messages);

// The index in `messages` above which the unread separator goes, or -1. Counting from the newest,
// messages of others are counted until `unreadAtOpen` is reached; the oldest loaded message when
// fewer are loaded.
int unreadSeparatorIndex(const QList<ChatMessage> &messages, int unreadAtOpen, const QString &myUserId);

} // namespace chat_grouping
