/*
 * Cuts a QUrl into decoded path segments and query values, checks such values, and percent-encodes
 * text for new links. Paths and queries are taken in fully encoded form, split at their separators
 * and only then decoded, so an escaped separator stays data. Bytes that are not valid UTF-8 give
 * none rather than replacement characters. Decoding does not judge content: fits is the separate
 * check for a value that is to serve as a slug, code, id or name.
 */
#include "core/utils/links/link_uri.h"

#include <QStringDecoder>

namespace links::uri {
namespace {

int hexValue(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes %XX escapes as UTF-8 (and "+" as a space when `plusIsSpace`); none for bytes that are
// not valid UTF-8. A "%" without two hex digits stays as it is.
std::optional<QString> decode(QStringView encoded, bool plusIsSpace)
{
    // Escapes are gathered as bytes first because one character may span several: "%C3%A9" becomes
    // the bytes 195 and 169, which only together decode to one letter.
    QByteArray bytes;
    bytes.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char16_t c = encoded[i].unicode();
        // Both digits must lie inside the text, so a "%4" at the very end, like "%zz", falls
        // through and is kept literally.
        if (c == '%' && i + 2 < encoded.size() && hexValue(encoded[i + 1].unicode()) >= 0 &&
            hexValue(encoded[i + 2].unicode()) >= 0) {
            bytes.append(char(hexValue(encoded[i + 1].unicode()) * 16 + hexValue(encoded[i + 2].unicode())));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            bytes.append(' ');
        } else {
            bytes.append(encoded.mid(i, 1).toUtf8());
        }
    }
    // Stateless makes a sequence cut off at the end an error instead of input still to be
    // continued. Assigning to the QString runs the conversion, so hasError has an answer only
    // after that line.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString encode(const QString &text, bool form)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    QString out;
    const QByteArray bytes = text.toUtf8();
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        // Where char is signed, bytes from 0x80 up would be negative and index kHex out of range.
        // As unsigned, 0xC3 splits into 12 and 3 and is written "%C3".
        const auto b = static_cast<unsigned char>(ch);
        const bool alnum = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9');
        const bool kept = alnum || b == '-' || b == '_' || b == '.' || b == '*' ||
                          (!form && (b == '!' || b == '~' || b == '\'' || b == '(' || b == ')'));
        if (kept) {
            out += QLatin1Char(char(b));
        } else if (form && b == ' ') {
            out += QLatin1Char('+');
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(kHex[b >> 4]);
            out += QLatin1Char(kHex[b & 0xF]);
        }
    }
    return out;
}

} // namespace

std::optional<QUrl> parse(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::optional<QStringList> pathSegments(const QUrl &url)
{
    QString path = url.path(QUrl::FullyEncoded);
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    QStringList segments;
    if (path.isEmpty())
        return segments;
    // "a%2Fb" stays one segment here and decodes to "a/b", which fits then refuses for a slug.
    for (const QStringView part : QStringView(path).split(QLatin1Char('/'))) {
        auto decoded = decode(part, false);
        if (!decoded)
            return std::nullopt;
        segments << *decoded;
    }
    return segments;
}

std::optional<QStringList> nonEmptySegments(const QUrl &url)
{
    auto all = pathSegments(url);
    if (!all)
        return std::nullopt;
    // Drops what leading, doubled and trailing slashes leave behind: "/j//abc/" gives "j" and
    // "abc".
    all->removeAll(QString());
    return all;
}

std::optional<QString> queryValue(const QUrl &url, const QString &key)
{
    if (!url.hasQuery())
        return std::nullopt;
    const QString query = url.query(QUrl::FullyEncoded);
    std::optional<QString> found;
    for (const QStringView pair : QStringView(query).split(QLatin1Char('&'))) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        if (eq == 0 || pair.isEmpty())
            continue;
        const auto name = decode(eq < 0 ? pair : pair.left(eq), true);
        if (!name || *name != key)
            continue;
        // A key without "=" counts as present with an empty value, which differs from none for a
        // missing key.
        if (eq < 0) {
            found = QString();
            continue;
        }
        // Cutting at the first "=" keeps later ones in the value. A matching value that does not
        // decode ends the search with none, even after a good earlier one, while an undecodable
        // name is just skipped.
        const auto value = decode(pair.mid(eq + 1), true);
        if (!value)
            return std::nullopt;
        found = *value;
    }
    return found;
}

QString encodeComponent(const QString &text)
{
    return encode(text, false);
}

QString encodeQueryComponent(const QString &text)
{
    return encode(text, true);
}

bool hasExplicitPort(const QUrl &url)
{
    // QUrl does not fill in the scheme's default port, so an https address written with ":443"
    // still counts as having one.
    return url.port() != -1;
}

QString withoutTrailingSlashes(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char('/'))
        --end;
    return text.left(end);
}

bool fits(const QString &value, Part part)
{
    // The size is in UTF-16 units, so a character stored as a surrogate pair uses up two of the
    // limit.
    const qsizetype maxChars = part == Part::code || part == Part::id ? 64 : 100;
    if (value.isEmpty() || value.size() > maxChars || !value.isValidUtf16())
        return false;
    if (value.front().isSpace() || value.back().isSpace() || value == QLatin1String(".") ||
        value == QLatin1String(".."))
        return false;
    for (const QChar c : value) {
        switch (c.category()) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return false;
        default:
            break;
        }
        if (part != Part::name && QStringView(u"/\\%?#&<>\"'").contains(c))
            return false;
    }
    return true;
}

} // namespace links::uri
