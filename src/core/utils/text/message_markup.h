#pragma once
// Message markup: every text shown as a chat message (channel and direct messages, bot replies
// and embeds, ephemeral answers, the formatting help) becomes styled runs here. The grammar:
// fenced code blocks, headings ("#" to "###"), quotes (">") and bullets ("-", "*") per line;
// bold, italic, underline, strike-through, spoilers, inline code, masked links, bare links,
// message links, mentions, custom-emoji tokens and dice-roll markers inline. Styles never nest:
// inside a recognised span everything is shown literally. Whatever is not recognised stays plain
// text; no input makes the parser fail.
//
// The output depends on the text, the options, the theme in force and the channel names known
// at the call; the parser keeps nothing between calls (callers cache its output). UI thread only.
#include <QColor>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "core/utils/text/markup_links.h"
#include "core/utils/text/text_runs.h"

namespace markup {

struct MarkupOptions
{
    // Headings are this size times 1.5, 1.25 or 1.1.
    double baseFontSize = 15.0;
    // Size of each custom emoji (the bubble passes 48 for an emoji-only message).
    double customEmojiSize = 22.0;
    // When set, every bare link that becomes a link run is appended, in text order.
    QStringList *detectedUrls = nullptr;
    // Names (any case) that may hold spaces or punctuation and still form one mention.
    std::shared_ptr<const QSet<QString>> knownMentionNames;
    // Mask swear words in plain and styled text, inline code, masked-link labels and open spoilers.
    bool maskProfanity = false;
    // Colour of a mentioned name, keyed by the name in lower case.
    std::shared_ptr<const QHash<QString, QColor>> mentionColors;
    // Tap action of closed spoilers.
    std::function<void()> onSpoilerTap;
    // Tap action of links; receives the link's target.
    std::function<void(const QString &)> onUrlTap;
    // When set, every tap handler created is appended (the caller drops them before it parses
    // again).
    QList<TapHandlerPtr> *recognizers = nullptr;
    // Draw spoilers open.
    bool spoilersRevealed = false;
};

Runs parseMentionsAndLinks(const QString &text, const MarkupOptions &options = {});

} // namespace markup
