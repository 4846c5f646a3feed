#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/base/json_fwd.h"

// Lets `Json{{"content", text}}` and `j.get<QString>()` work with Qt strings.
inline void to_json(Json &j, const QString &s) { j = s.toStdString(); }
inline void from_json(const Json &j, QString &s) { s = QString::fromStdString(j.get<std::string>()); }

namespace json {

// Bounds of the reader. The defaults hold for every reply, frame and stored file: no answer of a
// server nests or counts anywhere near them, while input past them is what would make copies
// recurse without end (depth) or take quadratic time (ordered objects insert in linear time).
struct Limits
{
    int maxDepth = 64;                         // nesting of arrays and objects: [1] is 1, {"a":[1]} is 2
    std::size_t maxMembers = 10'000;           // keys of one object (a repeated key counts each time)
    std::size_t maxItems = 100'000;            // elements of one array
    qsizetype maxBytes = 32LL * 1024 * 1024;   // the text itself, in bytes
};

// Why a reading gave no value.
enum class Refusal { none, notJson, tooLarge, tooDeep, tooManyMembers, tooManyItems };
QString toString(Refusal refusal);

struct Reading
{
    std::optional<Json> value;
    Refusal refusal = Refusal::none; // none exactly when there is a value
};

// Reads bytes as JSON within `limits`. The size is checked first; depth and counts are checked
// while reading, without recursion, so refused input stops the reader at the first step past a
// limit and nothing of it is built. Never throws.
Reading read(QByteArrayView bytes, const Limits &limits = {});
// The value of read(), or nullopt when the bytes are not JSON or pass a limit. Never throws.
std::optional<Json> parse(QByteArrayView bytes, const Limits &limits = {});
// Compact text of a value, UTF-8 kept as is; invalid UTF-8 is replaced rather than thrown on.
QByteArray dump(const Json &value);
QString dumpText(const Json &value);
// The text of a string value; nullopt for every other kind.
std::optional<QString> text(const Json &value);
// Member `key` of an object, or nullptr when `object` is not an object or lacks the key.
const Json *member(const Json &object, std::string_view key);

} // namespace json
