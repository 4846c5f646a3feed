#pragma once
// Custom-emoji tokens in text: "<:name:id>", "<a:name:id>", either with "@server" before ">", and
// the compact "custom:id[@server]" that a whole string may be. Tokens are found by the markup
// scanner's reader (markup_scan.h), so what the message markup draws and what these helpers keep,
// rewrite or parse never disagree. Names are 2-32 of a-z, 0-9 and "_", ids and server ids 8 or
// more of a-f, 0-9 and "-", all ASCII and without regard to case (no Unicode case folding: the
// Kelvin sign is no "k").
#include <QList>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

namespace emoji_tokens {

struct TokenParts
{
    QString emojiId;
    QString name; // "" for the compact form
    std::optional<QString> serverId;
    bool animated = false; // only a lower-case "a" marks an animated emoji
    bool operator==(const TokenParts &) const = default;
};

// The parts of `text` when the whole text is one token (either form).
std::optional<TokenParts> parse(QStringView text);
bool isCustomEmojiToken(QStringView text);

// Whether `c` may stand in a shortcode name (ASCII letters of either case, digits, "_").
bool isNameUnit(QChar c);

// Looks a shortcode's name (already lower-cased) up; the token that replaces it, or none to keep
// the shortcode as typed.
using ShortcodeLookup = std::function<std::optional<QString>(const QString &lowerName)>;

// The shortcode rule: every ":name:" outside existing tokens whose lower-cased name `lookup`
// knows becomes its token. Existing tokens come out byte for byte; the text between them is
// rewritten one segment at a time, so no marker is put into the text and any text (NUL
// characters included) is safe. A text without ":" comes back unchanged.
QString rewriteShortcodes(const QString &text, const ShortcodeLookup &lookup);

// The start of an edit: every token becomes ":" + its name + ":".
QString tokensToShortcodes(const QString &text);

} // namespace emoji_tokens
