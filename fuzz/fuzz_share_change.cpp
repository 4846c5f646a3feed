// A screen share's outside input: another member's layer announcement ("vebrin.screen_share"), a
// share feed's display and a grant's share claims, and the share options a change decision is
// made from, split at the first three NUL bytes. An announcement that parses stays within its
// limits and reads back the same once written again; a share display names its owner back; a
// decision recaptures only where recapture is possible and never both adds and drops the sound.
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/media/room/janus_frames.h"
#include "core/screen_share/share_announcement.h"
#include "core/screen_share/share_change.h"

namespace {

// Options from a few bytes: resolution, fps, bitrate and the flags.
ScreenShareOptions optionsOf(const QByteArray &bytes, int at)
{
    static const char *const kPresets[] = {"360p", "720p", "1080p", "1440p", "4k"};
    const auto byte = [&](int i) { return i < bytes.size() ? uchar(bytes[i]) : uchar(0); };
    ScreenShareOptions o;
    o.settings.resolution = QString::fromLatin1(kPresets[byte(at) % 5]);
    o.settings.maxFps = int(byte(at + 1)) - 8;
    o.settings.bitrateKbps = int(byte(at + 2)) * 40 - 100;
    o.settings.bitrateAuto = byte(at + 3) & 1;
    o.settings.optimizeFor = byte(at + 3) & 2 ? ScreenShareOptimizeFor::text : ScreenShareOptimizeFor::motion;
    o.showCursor = byte(at + 3) & 4;
    o.shareAudio = byte(at + 3) & 8;
    return o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<QByteArray> parts = input.split('\0');

    using screen_share::ScreenShareAnnouncement;
    if (const auto announced = ScreenShareAnnouncement::parse(QString::fromUtf8(parts.value(0)))) {
        if (announced->layers.isEmpty())
            std::abort();
        for (const auto &layer : announced->layers)
            if (layer.width <= 0 || layer.height <= 0 || layer.width > ScreenShareAnnouncement::kMostSide ||
                layer.height > ScreenShareAnnouncement::kMostSide || layer.bitrate < 0 ||
                layer.bitrate > ScreenShareAnnouncement::kMostKbps * 1000)
                std::abort();
        const auto again = ScreenShareAnnouncement::parse(announced->encode());
        if (!again || *again != *announced)
            std::abort();
    }

    const QString display = QString::fromUtf8(parts.value(1));
    if (const auto owner = media::room::shareOwner(display))
        if (owner->isEmpty() || media::room::shareDisplay(*owner) != display)
            std::abort();

    if (const auto grant = media::room::readGrant(QString::fromUtf8(parts.value(2)))) {
        if (grant->shareFeed == grant->feed)
            std::abort();
        if (const auto share = grant->asShare())
            if (!share->share || share->feed != grant->shareFeed || share->feed == 0 || share->asShare())
                std::abort();
    }

    const QByteArray change = parts.value(3);
    const uchar flags = change.isEmpty() ? 0 : uchar(change[0]);
    const ScreenShareOptions before = optionsOf(change, 1);
    const ScreenShareOptions after = optionsOf(change, 5);
    const screen_share::ScreenShareCaptureState state{QStringLiteral("screen:0"), bool(flags & 1), before.showCursor,
                                                      before.settings, before.settings.maxFps,
                                                      flags & 2 ? std::optional(QSize(change.size() * 7, 9)) : std::nullopt,
                                                      before.shareAudio};
    const bool desktop = flags & 4;
    const auto decision = screen_share::decideScreenShareChange(
        desktop, flags & 8, state, flags & 16,
        {after, flags & 32 ? std::optional(QStringLiteral("screen:1")) : std::nullopt});
    if ((decision.kind == screen_share::ScreenShareChangeKind::recapture && !desktop) ||
        (decision.addAudio && decision.dropAudio) || (decision.deferred && (desktop || decision.reasons.isEmpty())) ||
        (decision.kind == screen_share::ScreenShareChangeKind::recapture && decision.reasons.isEmpty()) ||
        (desktop && !decision.reasons.isEmpty() && decision.kind != screen_share::ScreenShareChangeKind::recapture))
        std::abort();
    return 0;
}
