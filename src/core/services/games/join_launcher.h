#pragma once
// Joining the game a friend plays: the central service resolves the friend's join id into a
// platform and its launch parameters, and the game's own client is opened with a launch link.
#include <QHash>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class ApiClient;

enum class JoinOutcome { launched, denied, gone, cannotOpen };

class JoinLauncher
{
public:
    // Resolves `joinId` through `core`, the session's client of the central service.
    static QCoro::Task<JoinOutcome> join(std::shared_ptr<ApiClient> core, QString joinId);
    // The launch link for a platform and its parameters; none for an unknown platform or
    // parameters that break its rules.
    static std::optional<QUrl> uriFor(const QString &platform, const QHash<QString, QString> &params);
};
