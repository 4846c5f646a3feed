/*
 * Compares a preference with its stored value first and writes only when the two differ.
 */
#include "core/utils/misc/prefs_put.h"

#include "core/base/preferences.h"

bool PrefsPut::putString(Preferences &prefs, const QString &key, const std::optional<QString> &value)
{
    if (!value)
        return !prefs.contains(key) || prefs.remove(key);
    if (prefs.string(key) == value)
        return true;
    return prefs.setValue(key, Json(*value));
}

bool PrefsPut::putBool(Preferences &prefs, const QString &key, bool value)
{
    const auto stored = prefs.value(key);
    // The type check comes first, so a stored value of another type is overwritten rather than
    // read as a boolean.
    if (stored && stored->is_boolean() && stored->get<bool>() == value)
        return true;
    return prefs.setValue(key, Json(value));
}
