// Custom-emoji tokens and the shortcode rewrite on arbitrary text. Input: one byte of switches,
// then the text (UTF-8, or raw UTF-16 so lone surrogates and NUL characters reach the readers).
// Checked on every input: the rewrite keeps every existing token byte for byte and in order, a
// rewrite that knows no name gives the text back unchanged, a whole-string parse agrees with the
// finder, and the start-of-edit rewrite never makes the text longer.
#include <QString>

#include <cstdint>
#include <cstdlib>

#include "core/utils/text/emoji_tokens.h"
#include "core/utils/text/markup_scan.h"

namespace {
void check(bool ok)
{
    if (!ok)
        std::abort();
}

QList<QString> tokensOf(const QString &text)
{
    QList<QString> out;
    markup::scan::eachEmojiToken(text, [&](const markup::scan::EmojiToken &t) {
        out.append(text.mid(t.start, t.end - t.start));
    });
    return out;
}
} // namespace

extern "C" const char *__asan_default_options()
{
    return "quarantine_size_mb=4";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const bool raw = data[0] & 1;
    const bool animatedTokens = data[0] & 2;
    const char *body = reinterpret_cast<const char *>(data + 1);
    const QString text = raw ? QString(reinterpret_cast<const QChar *>(body), qsizetype((size - 1) / 2))
                             : QString::fromUtf8(body, qsizetype(size - 1));

    // Every name becomes a token (whose own text may hold colons for a later match to meet).
    const auto everything = [animatedTokens](const QString &name) -> std::optional<QString> {
        return (animatedTokens ? QStringLiteral("<a:") : QStringLiteral("<:")) + name + QStringLiteral(":0f9c2d4e>");
    };
    const QString rewritten = emoji_tokens::rewriteShortcodes(text, everything);
    qsizetype from = 0;
    for (const QString &token : tokensOf(text)) {
        const qsizetype at = rewritten.indexOf(token, from);
        check(at >= 0);
        from = at + token.size();
    }
    check(emoji_tokens::rewriteShortcodes(text, [](const QString &) { return std::optional<QString>(); }) == text);
    if (!text.contains(u':'))
        check(rewritten == text);

    const auto parts = emoji_tokens::parse(text);
    const QList<QString> found = tokensOf(text);
    if (parts && !parts->name.isEmpty())
        check(found.size() == 1 && found[0] == text);
    if (found.size() == 1 && found[0] == text)
        check(parts.has_value());

    // The start of an edit keeps the text outside tokens and shortens each token to its name.
    const QString edited = emoji_tokens::tokensToShortcodes(text);
    check(edited.size() <= text.size());
    return 0;
}
