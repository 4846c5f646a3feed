#pragma once
// Table column types of the server tests, declared to Qt once for the files compiled together.
#include <QMetaType>

#include <optional>

#include "core/base/json.h"
#include "core/services/community/invite_service.h"

Q_DECLARE_METATYPE(JoinResult)
Q_DECLARE_METATYPE(std::optional<Json>)
