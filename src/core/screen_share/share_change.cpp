/*
 * Works out what a changed request means for a running screen share and describes state and
 * decision as text for logs. decideScreenShareChange compares the request with the state the
 * capture was started with and collects reasons that the capture itself must change; without any,
 * differing settings need only the encoder. The source watch is separate: it is fed size readings
 * one by one and keeps a single unconfirmed size between calls. Everything else here is computed
 * from the arguments alone.
 */
#include "core/screen_share/share_change.h"

#include <algorithm>
#include <cstdlib>

#include "core/screen_share/share_profile.h"

namespace screen_share {

namespace {

QString sizeOrNone(const std::optional<QSize> &size)
{
    return size ? sizeText(*size) : QStringLiteral("null");
}

QString flag(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// An empty newCaptured clears the size; it doesn't mean "keep the old one". captureFps stays as it
// was, because it describes the running capture: a share captured at 60 and lowered to 30 can
// return to 60 without a new capture.
ScreenShareCaptureState ScreenShareCaptureState::copyWith(std::optional<QSize> newCaptured,
                                                          const ScreenShareSettings &newSettings) const
{
    ScreenShareCaptureState out = *this;
    out.captured = newCaptured;
    out.settings = newSettings;
    return out;
}

QString ScreenShareCaptureState::toString() const
{
    return QStringLiteral("ScreenShareCaptureState(source=") + sourceId.value_or(QStringLiteral("null")) +
           (isWindow ? QStringLiteral(" (window)") : QString()) + QStringLiteral(" cursor=") + flag(cursor) + u' ' +
           settings.toString() + QStringLiteral(" captureFps=") + QString::number(captureFps) +
           QStringLiteral(" captured=") + sizeOrNone(captured) + QStringLiteral(" audio=") + flag(audio) + u')';
}

// There is no default case, so a compiler that checks enum switches can point out a kind added
// later. Until it is handled here it would read as "none".
QString toString(ScreenShareChangeKind kind)
{
    switch (kind) {
    case ScreenShareChangeKind::encoderOnly:
        return QStringLiteral("encoderOnly");
    case ScreenShareChangeKind::recapture:
        return QStringLiteral("recapture");
    case ScreenShareChangeKind::none:
        break;
    }
    return QStringLiteral("none");
}

QString ScreenShareChangeDecision::toString() const
{
    // The qualified name is needed: inside this member, a plain toString would find the member
    // itself and not the free function for the kind.
    QString out = QStringLiteral("ScreenShareChangeDecision(") + screen_share::toString(kind);
    if (!reasons.isEmpty())
        out += u' ' + reasons.join(QStringLiteral(", "));
    if (addAudio)
        out += QStringLiteral(" +audio");
    if (dropAudio)
        out += QStringLiteral(" -audio");
    if (deferred)
        out += QStringLiteral(" deferred");
    return out + u')';
}

// Uses the smaller of width and height, so it can be compared with a captured size whether that is
// landscape or portrait.
int presetShortSide(const QString &resolution)
{
    const QSize size = ScreenShareProfile::targetDimensions(resolution);
    return std::min(size.width(), size.height());
}

// Each reason names something the running capture can't provide. Lowering the resolution or the
// frame rate gives no reason, since the encoder can do that on the same capture.
ScreenShareChangeDecision decideScreenShareChange(bool canRecapture, bool scales, const ScreenShareCaptureState &state,
                                                  bool forceRecapture, const ScreenShareChangeRequest &request)
{
    const ScreenShareSettings &settings = request.options.settings;
    const ScreenShareSettings &old = state.settings;
    const bool addAudio = request.options.shareAudio && !state.audio;
    const bool dropAudio = !request.options.shareAudio && state.audio;
    QStringList reasons;
    // A request without a source id means "keep the source" and is no change; forceRecapture
    // reports a source change even for the same id.
    if (forceRecapture || (request.sourceId && request.sourceId != state.sourceId))
        reasons << QStringLiteral("source");
    if (request.options.showCursor != state.cursor)
        reasons << QStringLiteral("cursor");
    if (settings.optimizeFor != old.optimizeFor)
        reasons << QStringLiteral("optimize");
    if (scales) {
        // The real captured size is preferred over the old preset. With 1280x720 captured, a
        // request for 1080p compares 1080 with 720 and needs a new capture; 360p doesn't.
        const int shortSide = state.captured ? std::min(state.captured->width(), state.captured->height())
                                             : presetShortSide(old.resolution);
        if (presetShortSide(settings.resolution) > shortSide)
            reasons << QStringLiteral("resolution up");
    }
    // Compared with the rate of the capture, not with the old setting, which may have been lowered
    // since.
    if (settings.maxFps > state.captureFps)
        reasons << QStringLiteral("fps up");
    if (addAudio || dropAudio)
        reasons << QStringLiteral("sound");

    ScreenShareChangeDecision decision;
    // This is the answer if no new capture is made. It also stands in the deferred case, so
    // changed encoder settings still take effect while the rest waits.
    decision.kind = settings == old ? ScreenShareChangeKind::none : ScreenShareChangeKind::encoderOnly;
    if (reasons.isEmpty())
        return decision;
    decision.reasons = reasons;
    if (canRecapture) {
        decision.kind = ScreenShareChangeKind::recapture;
        decision.addAudio = addAudio;
        decision.dropAudio = dropAudio;
    } else {
        // The sound flags stay false here, so a caller acting on them won't touch the audio track
        // of a share that can't be recaptured; the reasons still tell what is waiting.
        decision.deferred = true;
    }
    return decision;
}

// With 1920x1080 planned, a first reading of 1280x720 is only remembered and a second one is
// returned. A different odd size in between replaces the remembered one, and a reading that fits
// the plan clears it. An unknown plan counts as differing.
std::optional<QSize> ScreenShareSourceWatch::next(const std::optional<QSize> &planned,
                                                  const std::optional<QSize> &measured)
{
    // An unusable reading leaves the pending size alone, so a gap between two agreeing readings
    // doesn't undo the first.
    if (!measured || measured->width() <= 0 || measured->height() <= 0)
        return std::nullopt;
    if (!planned || differs(*planned, *measured)) {
        if (m_pending && !differs(*m_pending, *measured)) {
            m_pending.reset();
            return measured;
        }
        m_pending = measured;
        return std::nullopt;
    }
    m_pending.reset();
    return std::nullopt;
}

bool ScreenShareSourceWatch::differs(QSize a, QSize b)
{
    // The limit is exclusive: 1920 against 1904 is still the same size, 1903 is not.
    return std::abs(a.width() - b.width()) > 16 || std::abs(a.height() - b.height()) > 16;
}

} // namespace screen_share
