#pragma once
// Sparks credited to the user (a bought pack or a quest's reward), as the core socket's
// "sparks_credited" event tells it. (Placeholder: the strike that celebrates a credit comes with
// the Sparks screens; the main window handles what follows a quest's credit.)
#include <QString>

#include <optional>

#include "core/base/json.h"

namespace home {

struct SparksCredit
{
    qint64 sparks = 0;
    QString pack;
    QString serverId;
    QString serverName;
    QString topupId;
    QString source; // "quest" or "pack"
    QString quest;
    QString id;

    // None when "sparks" is not a number of at least 1 (a real is cut toward zero).
    static std::optional<SparksCredit> fromEvent(const Json &event);
    // The identity of a credit for de-duplication: the id, else the top-up id; empty for neither.
    QString key() const { return id.isEmpty() ? topupId : id; }
    bool isQuest() const { return source == QLatin1String("quest"); }
};

} // namespace home
