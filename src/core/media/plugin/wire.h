#pragma once
// Strict readers of the maps the native half answers and sends: a missing key or a value of the
// wrong kind throws MalformedReply naming the key, which fails the one operation (or event) that
// read it.
#include <QString>

#include <optional>
#include <string_view>

#include "core/base/json.h"

namespace media::wire {

[[noreturn]] void malformed(std::string_view what);

// `value` itself must be a map.
const Json &map(const Json &value, std::string_view what);
// Member `key` of `object` (a map); required members throw when absent.
const Json &member(const Json &object, std::string_view key);
QString text(const Json &object, std::string_view key);
bool boolean(const Json &object, std::string_view key);
qint64 integer(const Json &object, std::string_view key);
double number(const Json &object, std::string_view key);
const Json &list(const Json &object, std::string_view key);
const Json &object(const Json &object, std::string_view key);
// Optional members: absent or null give none; present with another kind throws.
std::optional<QString> optText(const Json &object, std::string_view key);
std::optional<bool> optBoolean(const Json &object, std::string_view key);
std::optional<qint64> optInteger(const Json &object, std::string_view key);
std::optional<double> optNumber(const Json &object, std::string_view key);
// A list member; absent gives the empty list.
Json optList(const Json &object, std::string_view key);

} // namespace media::wire
