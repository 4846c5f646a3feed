#pragma once
// The video sender's encodings as the profile asks for them, measured against the size the
// capture delivers: an even-sized scale per encoding, each layer's rates, a minimum on the top
// layer and the maintain-resolution preference.
#include <QList>
#include <QSize>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

#include "core/media/plugin/rtp_records.h"
#include "core/screen_share/share_profile.h"

namespace media {
class RTCRtpSenderNative;
}

namespace screen_share {

struct SenderEncodingPlan
{
    double scaleDownBy = 1; // at least 1
    qint64 maxBitrate = 0;  // bit/s
    int maxFramerate = 0;
    qint64 minBitrate = 0; // bit/s, 0: none

    // "SenderEncodingPlan(/1.00 5000k 36fps min 2000k)".
    QString toString() const;
    bool operator==(const SenderEncodingPlan &) const = default;
};

// One entry per sender encoding (at least one), lowest first and the top layer last: missing
// low encodings get quarter-size fillers, surplus low layers are dropped.
QList<SenderEncodingPlan> senderPlan(const ScreenShareProfile &profile, int encodingCount, QSize source);
// The factor that brings `source` down to about `layer` (up to 30 px more on the long side) with
// both sides even; 1 when the layer is as large as the source.
double evenScaleDownBy(QSize source, QSize layer);
// The plan written over the encodings by position; unset values (ssrc 0, empty rid and mode,
// minimum 0) cleared on every encoding; maintain resolution.
media::RTCRtpParameters planToParameters(media::RTCRtpParameters parameters, const QList<SenderEncodingPlan> &plan);
// "[SenderEncodingPlan(...), ...]".
QString planText(const QList<SenderEncodingPlan> &plan);

// What the plan needs of the share's video sender.
class ScreenShareSender
{
public:
    virtual ~ScreenShareSender() = default;
    virtual media::RTCRtpParameters parameters() const = 0;
    // True when the sender took them; throws when the request failed.
    virtual QCoro::Task<bool> setParameters(media::RTCRtpParameters parameters) = 0;
};
// The media plug-in's sender behind that seam.
std::shared_ptr<ScreenShareSender> senderOf(std::shared_ptr<media::RTCRtpSenderNative> sender);

// Writes the plan into the sender: true when it accepted, false when skipped (no sender, no
// encodings) or refused or failed (each said on the console). Never throws.
QCoro::Task<bool> applyScreenShareSenderPlan(std::shared_ptr<ScreenShareSender> sender, ScreenShareProfile profile,
                                             QSize source);

} // namespace screen_share
