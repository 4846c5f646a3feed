#pragma once
// URI reading and writing shared by the link helpers: parsing that never throws, decoded path
// segments, query values read the way web forms write them ("+" is a space), and the two
// percent-encodings used when links are built.
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace links::uri {

// The white space of the link patterns as a character-class body. The patterns were written for
// an engine whose \s is exactly this set; PCRE2's \s differs (ASCII only, or with Unicode
// properties it takes U+0085 and leaves out U+FEFF), so the set is spelled out.
inline constexpr char16_t kSpaceClass[] =
    u"\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}";

// `text` parsed as a URI (tolerantly: stray characters are percent-encoded); none when it cannot
// be parsed at all (a bad port, a malformed host, ...).
std::optional<QUrl> parse(const QString &text);

// Every path segment, decoded: the path without its leading "/" split at "/", so "/j/abc/" gives
// "j", "abc", "" and an empty path or "/" gives none. None when a segment does not decode to
// valid UTF-8.
std::optional<QStringList> pathSegments(const QUrl &url);
// The segments that are not empty (none when the path does not decode).
std::optional<QStringList> nonEmptySegments(const QUrl &url);

// The decoded value of query key `key` (the last one when it occurs more than once), "+" read as
// a space; none when the key is missing or the query does not decode.
std::optional<QString> queryValue(const QUrl &url, const QString &key);

// Percent-encoding of a URI component: everything except A-Z a-z 0-9 - _ . ! ~ * ' ( ).
QString encodeComponent(const QString &text);
// Percent-encoding of a form query value: everything except A-Z a-z 0-9 - _ . *, space as "+".
QString encodeQueryComponent(const QString &text);

// Whether the URI was written with a port, whatever its value.
bool hasExplicitPort(const QUrl &url);

// The kinds of value a link carries, each with the characters it may hold once decoded.
enum class Part {
    slug, // a server slug: up to 100 characters, no "/", "\\", "%", "?", "#", "&", quotes or angle brackets
    code, // an invite or referral code: as a slug, up to 64 characters
    id,   // a channel or message id: as a code
    name, // a display name (a channel's name): up to 100 characters, any printable ones
};
// Whether the decoded `value` fits `part`. Never true for control, format or separator characters,
// lone surrogates, blanks at either end, "." or "..", nor for an empty value.
bool fits(const QString &value, Part part);

// Removes every run of "/" at the end.
QString withoutTrailingSlashes(const QString &text);

} // namespace links::uri
