#pragma once
// The values the screen-share tables carry in their columns, declared to Qt once for the folder.
#include <QMetaType>
#include <QSize>

#include <optional>

#include "core/screen_share/share_profile.h"
#include "core/services/screen_share_options.h"
#include "metatypes.h"

Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<QSize>)
Q_DECLARE_METATYPE(ScreenShareSettings)
Q_DECLARE_METATYPE(ScreenShareOptimizeFor)
