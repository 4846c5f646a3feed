/*
 * Finds the command word after the slash in a fixed table and moves its face behind the user's
 * text.
 */
#include "core/utils/text/kaomoji.h"

#include "core/utils/text/text_basics.h"

namespace {

const QList<std::pair<QString, QString>> &table()
{
    static const QList<std::pair<QString, QString>> t = {
        {QStringLiteral("tableflip"), QStringLiteral("(╯°□°)╯︵ ┻━┻")},
        {QStringLiteral("unflip"), QStringLiteral("┬─┬ノ( º _ ºノ)")},
        {QStringLiteral("shrug"), QStringLiteral("¯\\_(ツ)_/¯")},
        {QStringLiteral("lenny"), QStringLiteral("( ͡° ͜ʖ ͡°)")},
        {QStringLiteral("happy"), QStringLiteral("(｡◕‿◕｡)")},
        {QStringLiteral("sad"), QStringLiteral("ಥ_ಥ")},
        {QStringLiteral("angry"), QStringLiteral("(╬ ಠ益ಠ)")},
        {QStringLiteral("love"), QStringLiteral("(♥ω♥*)")},
        {QStringLiteral("bear"), QStringLiteral("ʕ•ᴥ•ʔ")},
        {QStringLiteral("cry"), QStringLiteral("(T_T)")},
        {QStringLiteral("wink"), QStringLiteral("(^_~)")},
        {QStringLiteral("fight"), QStringLiteral("ლ(ಠ益ಠლ)")},
    };
    return t;
}

} // namespace

QList<std::pair<QString, QString>> Kaomoji::all()
{
    return table();
}

std::optional<QString> Kaomoji::lookup(const QString &key)
{
    // The table's words are all lower case, so lowering the key is enough to ignore case; a new
    // entry must be lower case too.
    const QString lower = key.toLower();
    for (const auto &[word, face] : table())
        if (word == lower)
            return face;
    return std::nullopt;
}

std::optional<QString> Kaomoji::rewriteIfMatch(const QString &input)
{
    if (!input.startsWith(QLatin1Char('/')))
        return std::nullopt;
    // The word runs up to the first white space, so "/shrugged" does not match "shrug". A lone "/"
    // gives an empty word, which is not in the table.
    qsizetype end = 1;
    while (end < input.size() && !text::isWhiteSpace(input.at(end).unicode()))
        ++end;
    const std::optional<QString> face = lookup(input.mid(1, end - 1));
    if (!face)
        return std::nullopt;
    // For "/shrug hello" `end` is 6: the blank there is skipped, "hello" remains, and the face
    // follows it after a blank.
    const QString userText = end < input.size() ? text::trimmed(input.mid(end + 1)) : QString();
    return userText.isEmpty() ? *face : userText + QLatin1Char(' ') + *face;
}
