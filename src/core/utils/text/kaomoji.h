#pragma once
// Text faces that a command word after "/" turns into ("/shrug" gives ¯\_(ツ)_/¯).
#include <QList>
#include <QString>

#include <optional>
#include <utility>

class Kaomoji
{
public:
    // The table in its fixed order: (command word, face).
    static QList<std::pair<QString, QString>> all();
    // The face of a command word in any case, or none.
    static std::optional<QString> lookup(const QString &key);
    // For a composer text (already trimmed) that begins with "/" and a known command word: the
    // user's text after the word, a blank and the face; the face alone when there is no text.
    // None otherwise.
    static std::optional<QString> rewriteIfMatch(const QString &input);
};
