/*
 * Converts between a hat-tip line and its three optional fields, and finds the member that a typed
 * argument names. parse splits the line and passes the name through decodeComponent; encode writes
 * the same layout, with "-" holding the place of a missing hat or target so that the name stays
 * the third field.
 */
#include "core/chat/hat_tip_marker.h"

#include <QStringDecoder>
#include <QUrl>

namespace {

constexpr int kMaxFields = 3; // hat, target, name

const QLatin1String kOpen("[tiphat");
const QLatin1String kTag("tiphat");

std::optional<QString> field(const QString &part)
{
    if (part.isEmpty() || part == QLatin1String("-"))
        return std::nullopt;
    return part;
}

int hexValue(QChar c)
{
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return c.unicode() - '0';
    if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        return c.unicode() - 'a' + 10;
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
        return c.unicode() - 'A' + 10;
    return -1;
}

// URI component decoding that refuses a malformed escape, a character outside ASCII and bytes
// that are not UTF-8; "+" stays "+".
std::optional<QString> decodeComponent(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.unicode() > 0x7f)
            return std::nullopt;
        if (c != QLatin1Char('%')) {
            bytes.append(char(c.unicode()));
            continue;
        }
        // Both digits must lie inside the text: "%4" is refused here, while "%41" passes and gives
        // the byte 0x41.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int hi = hexValue(text[i + 1]);
        const int lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes.append(char(hi * 16 + lo));
        i += 2;
    }
    // Decoding waits until all bytes are collected, since one character may span several escapes,
    // as "%C3%A9" does for "é". Stateless makes a sequence cut off at the end count as an error
    // instead of being held for more input.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return decoded;
}

} // namespace

std::optional<HatTipMarker> HatTipMarker::parse(const QString &content)
{
    if (!content.startsWith(kOpen) || !content.endsWith(QLatin1Char(']')))
        return std::nullopt;
    // "[tiphat:h1:-:Al%20B]" splits into the tag, "h1", "-" and "Al%20B", giving hat h1, no target
    // and the name "Al B". The tag is compared again below because "[tiphats]" also passes the
    // prefix test.
    const QStringList parts = content.mid(1, content.size() - 2).split(QLatin1Char(':'));
    if (parts.size() > kMaxFields + 1 || parts.first() != kTag)
        return std::nullopt;
    HatTipMarker marker;
    // value() yields an empty string past the end of the list, which field turns into none, so
    // short forms need no length checks.
    marker.hatId = field(parts.value(1));
    marker.targetUserId = field(parts.value(2));
    if (const auto name = field(parts.value(3))) {
        marker.targetName = decodeComponent(*name);
        if (!marker.targetName)
            return std::nullopt;
    }
    return marker;
}

QString HatTipMarker::encode() const
{
    QString text = QStringLiteral("[tiphat:") + hatId.value_or(QStringLiteral("-")) + QLatin1Char(':') +
                   targetUserId.value_or(QStringLiteral("-"));
    // A name of blanks only is left out together with its colon.
    if (const QString name = targetName.value_or(QString()).trimmed(); !name.isEmpty()) {
        // A bare "-" stands for "none" in every field, so a name that is only a dash is escaped.
        const QString encoded = name == QLatin1String("-")
                                    ? QStringLiteral("%2D")
                                    : QString::fromLatin1(QUrl::toPercentEncoding(name, QByteArrayLiteral("!~*'()")));
        text += QLatin1Char(':') + encoded;
    }
    return text + QLatin1Char(']');
}

std::optional<QString> hat_tip::resolveTarget(const QString &argument, const QList<Candidate> &members)
{
    QString wanted = argument.trimmed();
    if (wanted.startsWith(QLatin1Char('@')))
        wanted.remove(0, 1);
    wanted = wanted.trimmed().toLower();
    if (wanted.isEmpty())
        return std::nullopt;
    std::optional<QString> byPrefix;
    // A prefix match does not end the loop, as a whole match may still follow: "@ann" against Anna
    // and then Ann gives Ann, but against Anna and Annabel it gives Anna.
    for (const Candidate &member : members) {
        const QString name = member.effectiveName.toLower();
        if (name == wanted)
            return member.userId;
        if (!byPrefix && name.startsWith(wanted))
            byPrefix = member.userId;
    }
    return byPrefix;
}
