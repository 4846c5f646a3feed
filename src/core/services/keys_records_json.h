#pragma once
// Tolerant readers of the keys endpoints' JSON, shared by the records and the client: a missing or
// mistyped value is the fallback, never an exception.
#include <QList>
#include <QString>

#include "core/base/json.h"

namespace keys_json {

inline QString textOf(const Json &object, const char *key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

inline std::optional<QString> optionalText(const Json &object, const char *key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// "key_id" may come as a number or a text; kept as text.
inline QString anyText(const Json &object, const char *key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    if (it == object.end())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    if (it->is_number_integer())
        return QString::number(it->get<qint64>());
    return {};
}

inline qint64 epochOf(const Json &object)
{
    const auto it = object.find("key_epoch");
    return it != object.end() && it->is_number_integer() ? it->get<qint64>() : 0;
}

template <typename T> QList<T> objectsUnder(const Json &object, const char *key)
{
    QList<T> out;
    if (!object.is_object())
        return out;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_array())
        return out;
    for (const Json &element : *it)
        if (element.is_object())
            out.append(T::fromJson(element));
    return out;
}

} // namespace keys_json
