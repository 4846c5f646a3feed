/*
 * Checks the kind of each value before converting it, so callers get either a typed value or a
 * MalformedReply. Both families of readers look members up through find: the required ones go by
 * way of member, which rejects an absent key, while the optional ones treat absent and null alike.
 * Readers that return a reference point into the caller's JSON, which must outlive the result.
 */
#include "core/media/plugin/wire.h"

#include "core/media/plugin/media_failure.h"

namespace media::wire {

void malformed(std::string_view what)
{
    // The size is passed along because a string_view need not end in a null character.
    throw MalformedReply(QStringLiteral("malformed reply: ") + QString::fromUtf8(what.data(), qsizetype(what.size())));
}

const Json &map(const Json &value, std::string_view what)
{
    if (!value.is_object())
        malformed(what);
    return value;
}

namespace {
// Returns null for an absent key, but throws when `object` is no map, so the optional readers
// throw in that case too.
const Json *find(const Json &object, std::string_view key)
{
    if (!object.is_object())
        malformed(key);
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}
} // namespace

// A member that is present but null passes here; the typed readers then reject it by kind.
const Json &member(const Json &object, std::string_view key)
{
    const Json *v = find(object, key);
    if (!v)
        malformed(key);
    return *v;
}

QString text(const Json &object, std::string_view key)
{
    const Json &v = member(object, key);
    if (!v.is_string())
        malformed(key);
    return v.get<QString>();
}

bool boolean(const Json &object, std::string_view key)
{
    const Json &v = member(object, key);
    if (!v.is_boolean())
        malformed(key);
    return v.get<bool>();
}

qint64 integer(const Json &object, std::string_view key)
{
    // A number written with a fraction is refused even when whole: 3 passes, 3.0 throws.
    const Json &v = member(object, key);
    if (!v.is_number_integer())
        malformed(key);
    return v.get<qint64>();
}

double number(const Json &object, std::string_view key)
{
    const Json &v = member(object, key);
    // Takes integers as well as fractions, so a width sent as 640 reads as 640.0.
    if (!v.is_number())
        malformed(key);
    return v.get<double>();
}

const Json &list(const Json &object, std::string_view key)
{
    const Json &v = member(object, key);
    if (!v.is_array())
        malformed(key);
    return v;
}

const Json &object(const Json &object, std::string_view key)
{
    const Json &v = member(object, key);
    if (!v.is_object())
        malformed(key);
    return v;
}

std::optional<QString> optText(const Json &object, std::string_view key)
{
    const Json *v = find(object, key);
    if (!v || v->is_null())
        return std::nullopt;
    if (!v->is_string())
        malformed(key);
    return v->get<QString>();
}

std::optional<bool> optBoolean(const Json &object, std::string_view key)
{
    const Json *v = find(object, key);
    if (!v || v->is_null())
        return std::nullopt;
    if (!v->is_boolean())
        malformed(key);
    return v->get<bool>();
}

std::optional<qint64> optInteger(const Json &object, std::string_view key)
{
    const Json *v = find(object, key);
    if (!v || v->is_null())
        return std::nullopt;
    // The same strictness as integer: a fractional number throws and does not count as absent.
    if (!v->is_number_integer())
        malformed(key);
    return v->get<qint64>();
}

std::optional<double> optNumber(const Json &object, std::string_view key)
{
    const Json *v = find(object, key);
    if (!v || v->is_null())
        return std::nullopt;
    if (!v->is_number())
        malformed(key);
    return v->get<double>();
}

// Returns a copy, unlike list, because the empty list made for an absent member has no place in
// the caller's JSON to refer to.
Json optList(const Json &object, std::string_view key)
{
    const Json *v = find(object, key);
    if (!v || v->is_null())
        return Json::array();
    if (!v->is_array())
        malformed(key);
    return *v;
}

} // namespace media::wire
