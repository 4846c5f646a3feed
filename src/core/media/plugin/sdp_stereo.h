#pragma once
// Stereo Opus in session descriptions: the offer asks for stereo on the audio sections that carry a
// marked track, the remote answer to it lets the encoder send stereo, and a local answer announces
// that it accepts stereo. Pure text rewrites: malformed input is left as it is, and every rewrite
// applied to its own output changes nothing.
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace media {

// The offer with "stereo=1;sprop-stereo=1" on the Opus formats of the audio sections naming one
// of `trackIds`.
QString sdpWithStereoOpus(const QString &sdp, const QSet<QString> &trackIds);
// The remote answer with "stereo=1", "sprop-stereo=1", "maxaveragebitrate=128000" on the sections
// whose mid is one of the marked sections of `localSdp`.
QString sdpAnswerWithStereoOpus(const QString &answerSdp, const QString &localSdp, const QSet<QString> &trackIds);
// The local answer with "stereo=1" on every audio section.
QString sdpAnswerReceivingStereoOpus(const QString &sdp);
// The mids of the audio sections of `sdp` that name one of `trackIds`.
QSet<QString> opusStereoMids(const QString &sdp, const QSet<QString> &trackIds);

namespace sdp {
// The general rewriter behind both answers: `accept` decides per audio section (given its lines),
// `params` are "key=value" entries appended where their key is absent.
using Accept = std::function<bool(const QStringList &section)>;
QString rewriteOpusFmtp(const QString &sdp, const Accept &accept, const QStringList &params);
// Whether `line` names the track `trackId` (an msid attribute, alone as a word).
bool namesTrack(const QString &line, const QString &trackId);
} // namespace sdp

} // namespace media
