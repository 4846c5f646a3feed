#ifndef VEBRIN_CORE_BASE_JSON_H
#define VEBRIN_CORE_BASE_JSON_H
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

// The leading items of an array, at most `most` of them: an answer holding more than was asked
// for is broken, and what goes past the ask is never taken in. Anything but an array: no items.
class Leading
{
public:
    Leading(const Json *array, std::size_t most);
    Json::const_iterator begin() const { return m_begin; }
    Json::const_iterator end() const { return m_end; }
    std::size_t size() const { return std::size_t(m_end - m_begin); }
    bool empty() const { return m_begin == m_end; }
    // The array held more than `most`.
    bool cut() const { return m_cut; }

private:
    Json::const_iterator m_begin;
    Json::const_iterator m_end;
    bool m_cut = false;
};
// Member `key`'s leading items; `most` as above.
Leading leading(const Json &object, std::string_view key, std::size_t most);

} // namespace json

#endif // VEBRIN_CORE_BASE_JSON_H
