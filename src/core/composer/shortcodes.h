#pragma once
// The composer's fixed emoji tables: 297 shortcodes (":smile:") and 35 text emoticons (":)").
#include <QList>
#include <QString>

#include <optional>

namespace composer {

struct ShortcodeEntry
{
    QString code;  // lower-case ASCII letters, digits, "_", "+" and "-"
    QString emoji; // may end in U+FE0F
};

// All shortcodes in their fixed order (the emoji overlay lists matches in this order).
const QList<ShortcodeEntry> &shortcodeTable();
// The emoji of a shortcode, already lower-cased by the caller; none when unknown.
std::optional<QString> shortcodeEmoji(const QString &code);

// All emoticons (case-sensitive) with their emoji.
const QList<ShortcodeEntry> &emoticonTable();
std::optional<QString> emoticonEmoji(const QString &emoticon);

} // namespace composer
