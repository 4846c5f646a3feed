#pragma once
// The add-sound dialog's rules as plain values: which files are taken, the waveform's bars, the
// cutters that upload only the chosen window of a WAV file (mixed to mono) or the whole frames
// around it of an MP3 file, what a clip of the call uploads and previews, and the timeline's
// zoom, pan and follow. All times in whole ms.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

#include <cstddef>
#include <optional>

namespace soundboard {

inline constexpr int kPeakBars = 120;
inline constexpr qint64 kMostFileBytes = 52428800;  // 50 MiB: larger files are not read
inline constexpr qint64 kMostUploadBytes = 2097152; // 2 MiB: what the server takes
inline constexpr qint64 kUnknownLengthMs = 5000;
inline constexpr int kClipPcmRate = 48000;

// A sound ready for upload, with the part of it that plays.
struct SoundWindow
{
    QByteArray bytes;
    qint64 endMs = 0;
    QString mime;
    QString name;
    qint64 startMs = 0;
};

// The largest absolute sample of each of 120 buckets, capped at 1; 120 zeros without samples.
QList<qreal> peaks(const float *samples, std::size_t count);

// "audio/wav", "audio/x-wav" and "audio/wave" exactly.
bool isWavType(const QString &mime);
// The types whose window can be cut out of the file here.
bool canCutWithoutDecoder(const QString &mime);
// The window of a WAV file (PCM 8/16/24/32 bits or 32-bit float, any channels, from 1000 Hz) as
// a mono 16-bit WAV; rates above 48000 Hz are taken every n-th frame. None when it cannot be cut.
std::optional<SoundWindow> cutWav(const QByteArray &bytes, qint64 startMs, qint64 endMs);
// The whole MPEG audio frames around the window (two before the one that holds its start), the
// tag and an information frame left out, with the window as offsets into them. None when no
// frame is found or the window lies past the end.
std::optional<SoundWindow> cutMp3(const QByteArray &bytes, qint64 startMs, qint64 endMs);

// An MPEG audio frame header at `at`: its length in bytes, sample rate and samples.
struct Mp3Frame
{
    int length = 0;
    int rate = 0;
    int samples = 0;
};
std::optional<Mp3Frame> mp3Frame(const QByteArray &bytes, qsizetype at);
std::optional<SoundWindow> cutSoundWindow(const QByteArray &bytes, const QString &mime, qint64 startMs, qint64 endMs);

// The media type of a taken file: by its name, else the type it came with when that is one of
// the audio types taken; none otherwise.
std::optional<QString> takenMime(const QString &fileName, const std::optional<QString> &given);
// Why a file is refused (a translation key), or none.
std::optional<QString> takeRefusal(const std::optional<QString> &mime, qint64 size);

// 65000 ms reads "1:05".
QString clockText(qint64 ms);

// A clip of the call opens on its last 3 seconds.
struct ClipOpening
{
    qint64 totalMs = 0;
    qint64 startMs = 0;
    qint64 endMs = 0;
};
ClipOpening clipOpening(qsizetype samples);
// The window of a clip as a 48 kHz WAV ("clip.wav", playing from 0 to its end).
SoundWindow clipUpload(const QVector<float> &pcm, qint64 startMs, qint64 endMs);
// The preview of a clip: the window's samples and half a second of silence after them.
QByteArray clipPreview(const QVector<float> &pcm, qint64 startMs, qint64 endMs);

// The zoomed part of the timeline: zoomed exactly when start < end; both 0 when it is not.
struct TimelineView
{
    qint64 start = 0;
    qint64 end = 0;
    bool zoomed() const { return start < end; }
    bool operator==(const TimelineView &) const = default;
};
qint64 minimumView(qint64 totalMs, qint64 startMs, qint64 endMs);
// A zoom by `factor` around `anchor` (the window's middle without one), the anchor kept in place.
TimelineView zoomView(TimelineView view, qint64 totalMs, qint64 startMs, qint64 endMs, qreal factor,
                      std::optional<qint64> anchor);
TimelineView panView(TimelineView view, qint64 totalMs, qint64 deltaMs);
// The view moved so that the window's ends stay inside it.
TimelineView followWindow(TimelineView view, qint64 totalMs, qint64 startMs, qint64 endMs);

} // namespace soundboard
