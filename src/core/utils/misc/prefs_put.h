#pragma once
// Preference writes that skip a write which would change nothing (each write rewrites the file).
#include <QString>

#include <optional>

class Preferences;

class PrefsPut
{
public:
    // An absent value removes the key (when it exists); otherwise the value is written unless the
    // stored value is that same text. False only when a needed write failed.
    static bool putString(Preferences &prefs, const QString &key, const std::optional<QString> &value);
    // Written unless the stored value is that same boolean.
    static bool putBool(Preferences &prefs, const QString &key, bool value);
};
