#pragma once
#include <QString>

#include <optional>

// A name for a new server from the user's name and the translated place words ("Ann's Grove"):
// a random place is tried first and the first suggestion that differs from `current` is given.
// "" when the language has no place words.
QString suggestServerName(const std::optional<QString> &name, const QString &current);
