#pragma once
// What the voice room offers a screen share: a capture of a screen (its picture and, when asked
// for, the system's sound), the share's own feed in the room beside the member's seat, its video
// sender, the layers it announces to the others, and the others' shares.
#include <QHash>
#include <QList>
#include <QSize>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/media/plugin/desktop_capture.h"

namespace screen_share {
class ScreenShareSender;
}

namespace voice {

struct ShareCaptureRequest
{
    std::optional<QString> sourceId; // a screen of the desktop capturer; none: the whole display
    bool cursor = false;
    QString contentHint; // "motion" or "detail"
    QSize target;        // the top layer's size; empty: as the screen is
    int fps = 30;
    bool sound = false;
};

// One capture of a screen. Stopping releases the native tracks; it never throws.
class ShareCapture
{
public:
    virtual ~ShareCapture() = default;
    virtual QString videoTrackId() const = 0;
    // Empty without a sound track.
    virtual QString audioTrackId() const = 0;
    // The size of the first frame, polled every 50 ms for at most 1500 ms; none when none came.
    virtual QCoro::Task<std::optional<QSize>> firstFrame() = 0;
    // The size the capture says it delivers, when it says one.
    virtual std::optional<QSize> deliveredSize() const = 0;
    virtual void stopVideo() = 0;
    virtual void stopAudio() = 0;
    // The capture's gaps so far (counts since it started); none when the capture cannot tell.
    virtual QCoro::Task<std::optional<media::DesktopCaptureGaps>> gaps();
};

// Another member's share as this room receives it.
struct RemoteShare
{
    QString identity;
    QString videoTrackId;
    QString audioTrackId; // empty without sound
    bool operator==(const RemoteShare &) const = default;
};

} // namespace voice
