#include "core/utils/media/platform_probes.h"

#include <cstdio>
#include <cstdlib>

namespace media {

QString toString(ScreenRecordingPermission permission)
{
    switch (permission) {
    case ScreenRecordingPermission::granted:
        return QStringLiteral("ScreenRecordingPermission.granted");
    case ScreenRecordingPermission::needsRestart:
        return QStringLiteral("ScreenRecordingPermission.needsRestart");
    case ScreenRecordingPermission::asking:
        return QStringLiteral("ScreenRecordingPermission.asking");
    case ScreenRecordingPermission::denied:
        return QStringLiteral("ScreenRecordingPermission.denied");
    case ScreenRecordingPermission::undetermined:
        return QStringLiteral("ScreenRecordingPermission.undetermined");
    case ScreenRecordingPermission::unsupported:
        return QStringLiteral("ScreenRecordingPermission.unsupported");
    }
    return {};
}

ScreenRecordingPermission screenRecordingPermissionFromStatus(const std::optional<QString> &status)
{
    if (!status)
        return ScreenRecordingPermission::unsupported;
    if (*status == QLatin1String("granted"))
        return ScreenRecordingPermission::granted;
    if (*status == QLatin1String("grantedNeedsRestart"))
        return ScreenRecordingPermission::needsRestart;
    if (*status == QLatin1String("asking"))
        return ScreenRecordingPermission::asking;
    if (*status == QLatin1String("denied"))
        return ScreenRecordingPermission::denied;
    if (*status == QLatin1String("undetermined"))
        return ScreenRecordingPermission::undetermined;
    return ScreenRecordingPermission::unsupported;
}

QCoro::Task<ScreenRecordingPermission> screenRecordingPermission()
{
    co_return screenRecordingPermissionFromStatus(std::nullopt);
}

void Haptics::dropped() {}
void Haptics::dragStarted() {}

QRectF sharePositionOrigin(const ShareOriginView &view)
{
    if (view.globalRect && view.globalRect->width() > 0 && view.globalRect->height() > 0)
        return *view.globalRect;
    const QSize window = view.windowSize.value_or(QSize(2, 2));
    return QRectF(window.width() / 2.0 - 0.5, window.height() / 2.0 - 0.5, 1, 1);
}

void exitApp()
{
    std::fflush(nullptr);
    std::_Exit(0);
}

} // namespace media
