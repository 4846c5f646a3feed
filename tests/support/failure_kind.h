#pragma once
// A load's outcome as a short name for table rows: "loaded", "refused 500", "timed out", ...
#include <QString>

#include <optional>

#include "core/api/request_failure.h"

namespace testsupport {

inline QString failureKind(const std::optional<RequestFailure> &failure)
{
    if (!failure)
        return QStringLiteral("loaded");
    switch (failure->kind) {
    case RequestFailure::Kind::refused:
        return QStringLiteral("refused ") + QString::number(failure->status);
    case RequestFailure::Kind::timedOut:
        return QStringLiteral("timed out");
    case RequestFailure::Kind::unreachable:
        return QStringLiteral("unreachable");
    case RequestFailure::Kind::unreadable:
        break;
    }
    return QStringLiteral("unreadable");
}

} // namespace testsupport
