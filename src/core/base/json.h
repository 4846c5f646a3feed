#pragma once
#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/base/json_fwd.h"

// Lets `Json{{"content", text}}` and `j.get<QString>()` work with Qt strings.
inline void to_json(Json &j, const QString &s) { j = s.toStdString(); }
inline void from_json(const Json &j, QString &s) { s = QString::fromStdString(j.get<std::string>()); }

namespace json {

// Bytes as JSON within the limits of json_reader.h; nullopt when not JSON or past a limit. Never throws.
std::optional<Json> parse(const QByteArray &bytes);
// Compact text of a value, UTF-8 kept as is; invalid UTF-8 is replaced rather than thrown on.
QByteArray dump(const Json &value);
QString dumpText(const Json &value);
// The text of a string value; nullopt for every other kind.
std::optional<QString> text(const Json &value);
// Member `key` of an object, or nullptr when `object` is not an object or lacks the key.
const Json *member(const Json &object, std::string_view key);

} // namespace json
