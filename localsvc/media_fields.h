#pragma once
// Reading the media server's answers: a member of an object, or its text, never throwing on a
// shape the server did not send.
#include <nlohmann/json.hpp>

#include <string>

namespace localsvc {

using Json = nlohmann::ordered_json;

inline std::string fieldText(const Json &object, const char *key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

inline const Json &fieldOf(const Json &object, const char *key)
{
    static const Json none; // an absent member: null
    if (!object.is_object())
        return none;
    const auto it = object.find(key);
    return it != object.end() ? *it : none;
}

} // namespace localsvc
