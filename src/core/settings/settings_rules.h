#pragma once
// Small rules of the desktop app and language tabs: who may join the user's game, and the
// languages the language tab offers with their fixed labels.
#include <QList>
#include <QString>
#include <QStringList>

namespace user_settings {

// In the order of the join choice's segments.
inline const QStringList kJoinVisibilities{QStringLiteral("nobody"), QStringLiteral("friends"),
                                           QStringLiteral("everyone")};
// The segment of a stored value; any other value shows the first ("nobody").
int joinVisibilityIndex(const QString &value);

struct LanguageChoice
{
    QString code;
    QString label; // not translated: a flag and the language's own name
};
// The nine languages in the order the tab lists them.
const QList<LanguageChoice> &languageChoices();

} // namespace user_settings
