/*
 * Turns a picked file or a recorded clip into an upload and does the arithmetic of the timeline on
 * which its window is chosen. takenMime settles a file's type, takeRefusal weighs that type
 * against the size, and cutSoundWindow picks cutWav, which decodes and re-encodes samples, or
 * cutMp3, which copies whole frames unchanged. Clips are already float samples at 48 kHz, so they
 * need no parsing and go to encodeWavMono16. The view functions take and return plain values, and
 * no call leaves state behind for the next.
 */
#include "core/soundboard/add_sound_rules.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/soundboard/crop_rules.h"
#include "core/soundboard/soundboard_service.h"
#include "core/soundboard/wav.h"

namespace soundboard {

namespace {

// Puts the bytes together little-endian, so neither the host's byte order nor the alignment of
// `at` matters. Nothing is checked here: the caller makes sure four bytes exist from `at` on.
quint32 u32(const QByteArray &b, qsizetype at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint16 u16(const QByteArray &b, qsizetype at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData() + at);
    return quint16(p[0] | p[1] << 8);
}

// One sample of the data chunk as a float, read inside `b` (the caller keeps `at` in range).
float sampleAt(const QByteArray &b, qsizetype at, int bits, bool isFloat)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData() + at);
    switch (bits) {
    case 8:
        // 8-bit WAV samples are unsigned with silence at 128: 0 gives -1.0 and 255 about 0.99.
        return (float(p[0]) - 128.0f) / 128.0f;
    case 16:
        return float(qint16(u16(b, at))) / 32768.0f;
    case 24: {
        // Bit 23 is the sign: 0xFFFFFF reads as 16777215, and taking off 16777216 makes it -1.
        qint32 v = qint32(p[0]) | qint32(p[1]) << 8 | qint32(p[2]) << 16;
        if (v & 0x800000)
            v -= 0x1000000;
        return float(v) / 8388608.0f;
    }
    // Only 32 bits arrives here, because cutWav turns other sizes away first.
    default:
        if (isFloat) {
            const quint32 raw = u32(b, at);
            float f;
            std::memcpy(&f, &raw, sizeof f);
            return f;
        }
        return float(double(qint32(u32(b, at))) / 2147483648.0);
    }
}

} // namespace

QList<qreal> peaks(const float *samples, std::size_t count)
{
    QList<qreal> out(kPeakBars, 0.0);
    if (count == 0)
        return out;
    const qint64 n = qint64(count);
    for (int i = 0; i < kPeakBars; ++i) {
        const qint64 a = n * i / kPeakBars;
        // Each bucket spans at least one sample, so a short sound leaves no false gaps. With 240
        // samples bar 1 reads samples 2 and 3; with 60, bars 0 and 1 both read sample 0.
        const qint64 b = std::min(n, std::max(a + 1, n * (i + 1) / kPeakBars));
        qreal top = 0.0;
        for (qint64 k = a; k < b; ++k)
            top = std::max<qreal>(top, std::abs(samples[k]));
        out[i] = std::min<qreal>(top, 1.0);
    }
    return out;
}

bool isWavType(const QString &mime)
{
    return mime == u"audio/wav" || mime == u"audio/x-wav" || mime == u"audio/wave";
}

bool canCutWithoutDecoder(const QString &mime)
{
    return isWavType(mime) || mime == u"audio/mpeg";
}

// Works out the frame from its four header bytes alone, without checking that the rest of it is
// present. FF FB 90 00 is MPEG-1 Layer III at 128 kbps and 44100 Hz without padding: 144 * 128000
// / 44100 gives 417 bytes, holding 1152 samples.
std::optional<Mp3Frame> mp3Frame(const QByteArray &bytes, qsizetype at)
{
    if (at < 0 || at + 4 > bytes.size())
        return std::nullopt;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData() + at);
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return std::nullopt;
    const int version = (p[1] >> 3) & 3; // 0: MPEG 2.5, 2: MPEG-2, 3: MPEG-1
    const int layerBits = (p[1] >> 1) & 3;
    if (version == 1 || layerBits == 0)
        return std::nullopt;
    const int layer = 4 - layerBits;
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    const int padding = (p[2] >> 1) & 1;
    // Bitrate index 0 is the free format, whose length the header doesn't tell; 15 and rate index
    // 3 are invalid. Past this check the table lookups below stay in range.
    if (bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return std::nullopt;
    static const int v1[3][14] = {{32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
                                  {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
                                  {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}};
    static const int v2[2][14] = {{32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
                                  {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};
    static const int rates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
    const bool mpeg1 = version == 3;
    const int kbps = mpeg1 ? v1[layer - 1][bitrateIndex - 1] : v2[layer == 1 ? 0 : 1][bitrateIndex - 1];
    const int rate = rates[mpeg1 ? 0 : version == 2 ? 1 : 2][rateIndex];
    Mp3Frame f;
    f.rate = rate;
    if (layer == 1) {
        f.samples = 384;
        f.length = (12000 * kbps / rate + padding) * 4;
    } else {
        f.samples = (layer == 3 && !mpeg1) ? 576 : 1152;
        f.length = int(qint64(f.samples / 8) * kbps * 1000 / rate) + padding;
    }
    return f;
}

std::optional<SoundWindow> cutMp3(const QByteArray &bytes, qint64 startMs, qint64 endMs)
{
    const qsizetype length = bytes.size();
    qsizetype at = 0;
    if (length >= 11 && bytes.startsWith("ID3")) {
        // The tag stores its size in seven bits per byte, without the ten-byte header and the
        // optional footer. 00 00 02 01 means 257, so the search for frames starts at 267.
        const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
        const qint64 size =
            qint64(p[6] & 0x7F) << 21 | qint64(p[7] & 0x7F) << 14 | qint64(p[8] & 0x7F) << 7 | qint64(p[9] & 0x7F);
        at = qsizetype(10 + size + ((p[5] & 0x10) ? 10 : 0));
    }
    struct Kept
    {
        qsizetype at;
        qsizetype length;
        qreal start;
    };
    std::vector<Kept> kept;
    qreal clock = 0;
    bool first = true;
    while (at + 4 <= length) {
        const std::optional<Mp3Frame> f = mp3Frame(bytes, at);
        // Before the first kept frame, bytes that are no header are stepped over one at a time.
        // After it, the first such place, a trailing tag for example, ends the list.
        if (!f || f->length < 4) {
            if (!kept.empty())
                break;
            ++at;
            continue;
        }
        // Until a frame is kept, a header counts only when the next one follows it.
        if (kept.empty() && at + f->length < length && !mp3Frame(bytes, at + f->length)) {
            ++at;
            continue;
        }
        if (first) {
            first = false;
            // In MPEG-1 stereo the four letters come after 32 bytes of side information, so 36
            // bytes just reach them. The frame describes the file and holds no sound; counting it
            // would make every later time one frame too late.
            const QByteArray head = bytes.mid(at + 4, 36);
            if (head.contains("Xing") || head.contains("Info") || head.contains("VBRI")) {
                at += f->length;
                continue;
            }
        }
        // The file may end inside its last frame, so the length is held to the bytes that are
        // left.
        kept.push_back({at, std::min<qsizetype>(f->length, length - at), clock});
        clock += qreal(f->samples) * 1000.0 / qreal(f->rate);
        if (clock > qreal(endMs))
            break;
        at += f->length;
    }
    if (kept.empty())
        return std::nullopt;
    // Finds the last frame that starts at or before startMs; a negative start leaves frame 0.
    // Layer III frames can draw on data stored in earlier ones, which the two frames ahead can
    // supply to the decoder.
    std::size_t holds = 0;
    for (std::size_t i = 0; i < kept.size(); ++i)
        if (kept[i].start <= qreal(startMs))
            holds = i;
    const std::size_t from = holds >= 2 ? holds - 2 : 0;
    std::size_t to = kept.size() - 1;
    // Reading stops only once the clock is beyond endMs, so a frame starting exactly there may
    // have been kept; it is dropped here.
    while (to > from && kept[to].start >= qreal(endMs))
        --to;
    // With startMs below endMs, this is met only when endMs is 0 or less. A window past the last
    // frame is caught by the end <= start check below.
    if (kept[from].start >= qreal(endMs))
        return std::nullopt;
    QByteArray out;
    for (std::size_t i = from; i <= to; ++i)
        out += bytes.mid(kept[i].at, kept[i].length);
    // Times become offsets into the copied frames. At 44100 Hz an MPEG-1 Layer III frame lasts
    // 26.12 ms, so for a start of 1000 ms frame 38 holds it, the cut opens with frame 36 at 940.4
    // ms, and the start offset is about 60 ms.
    const qreal t0 = kept[from].start;
    const qreal tEnd = to + 1 < kept.size() ? kept[to + 1].start : clock;
    const qint64 len = qint64(std::floor(tEnd - t0));
    const qint64 start = std::clamp<qint64>(roundAway(qreal(startMs) - t0), 0, len);
    const qint64 end = std::min<qint64>(roundAway(qreal(endMs) - t0), len);
    if (end <= start)
        return std::nullopt;
    SoundWindow w;
    w.bytes = out;
    w.endMs = end;
    w.mime = QStringLiteral("audio/mpeg");
    w.name = QStringLiteral("sound.mp3");
    w.startMs = start;
    return w;
}

// Walks the chunks up to the data chunk, then decodes only the frames of the window and averages
// their channels. The format chunk has to come before the data, since the walk ends there.
std::optional<SoundWindow> cutWav(const QByteArray &bytes, qint64 startMs, qint64 endMs)
{
    const qsizetype length = bytes.size();
    if (length < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return std::nullopt;
    bool haveFormat = false, haveData = false;
    int format = 0, channels = 0, bits = 0;
    qint64 rate = 0;
    qsizetype dataAt = 0, dataLength = 0;
    for (qsizetype at = 12; at + 8 <= length;) {
        const QByteArray id = bytes.mid(at, 4);
        const qint64 size = u32(bytes, at + 4);
        if (id == "fmt " && at + 24 <= length) {
            format = u16(bytes, at + 8);
            channels = u16(bytes, at + 10);
            rate = u32(bytes, at + 12);
            bits = u16(bytes, at + 22);
            // 0xFFFE marks the extensible header; the real format number is the first two bytes of
            // its sub-format field, 24 bytes into the chunk.
            if (format == 0xFFFE && size >= 26 && at + 34 <= length)
                format = u16(bytes, at + 32);
            haveFormat = true;
        } else if (id == "data") {
            dataAt = at + 8;
            const qint64 rest = length - dataAt;
            // A size of 0 or one reaching past the file is taken as "up to the end of the file",
            // so samples are never read beyond the buffer.
            dataLength = qsizetype(size == 0 ? rest : std::min(size, rest));
            haveData = true;
            break;
        }
        // Chunks are padded to an even length, and the padding isn't part of the size: size 5
        // moves on by 14 bytes.
        at += 8 + qsizetype(size) + qsizetype(size & 1);
    }
    // Besides refusing odd files, this keeps the divisions below away from zero channels and a
    // zero rate.
    if (!haveFormat || !haveData || channels < 1 || rate < 1000)
        return std::nullopt;
    const bool isFloat = format == 3 && bits == 32;
    if (!isFloat && !(format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32)))
        return std::nullopt;
    const qint64 bytesPerSample = bits / 8;
    const qint64 frameBytes = channels * bytesPerSample;
    // Rounds down, so an incomplete frame at the end of the data is ignored.
    const qint64 frames = dataLength / frameBytes;
    // Times outside the sound are held to it before any sample is read.
    const qint64 first = std::clamp<qint64>(startMs * rate / 1000, 0, frames);
    const qint64 end = std::clamp<qint64>(endMs * rate / 1000, 0, frames);
    if (first >= end)
        return std::nullopt;
    // The smallest whole step that brings the rate to 48000 Hz or less: 96000 gives 2, 44100 stays
    // at 1.
    const qint64 step = rate <= 48000 ? 1 : (rate + 47999) / 48000;
    const qint64 count = (end - first) / step;
    std::vector<float> out(static_cast<std::size_t>(count));
    for (qint64 i = 0; i < count; ++i) {
        const qsizetype frameAt = dataAt + qsizetype((first + i * step) * frameBytes);
        float sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += sampleAt(bytes, frameAt + qsizetype(c * bytesPerSample), bits, isFloat);
        out[std::size_t(i)] = sum / float(channels);
    }
    const qint64 outRate = rate / step;
    SoundWindow w;
    w.bytes = encodeWavMono16(out.data(), out.size(), int(outRate));
    // Measured from the frames written, not from the times asked for, so it is right for a window
    // shortened by the end of the sound.
    w.endMs = count * 1000 / outRate;
    w.mime = QStringLiteral("audio/wav");
    w.name = QStringLiteral("sound.wav");
    w.startMs = 0;
    return w;
}

std::optional<SoundWindow> cutSoundWindow(const QByteArray &bytes, const QString &mime, qint64 startMs, qint64 endMs)
{
    if (startMs >= endMs)
        return std::nullopt;
    if (isWavType(mime))
        return cutWav(bytes, startMs, endMs);
    if (mime == u"audio/mpeg")
        return cutMp3(bytes, startMs, endMs);
    return std::nullopt;
}

std::optional<QString> takenMime(const QString &fileName, const std::optional<QString> &given)
{
    // The name wins even when the given type says something else; the given type is compared
    // exactly, so one with parameters attached isn't taken.
    if (std::optional<QString> byName = mimeForFilename(fileName))
        return byName;
    static const QStringList taken{QStringLiteral("audio/mpeg"),  QStringLiteral("audio/wav"),
                                   QStringLiteral("audio/x-wav"), QStringLiteral("audio/wave"),
                                   QStringLiteral("audio/ogg"),   QStringLiteral("audio/mp4"),
                                   QStringLiteral("audio/aac"),   QStringLiteral("audio/x-m4a")};
    if (given && taken.contains(*given))
        return given;
    return std::nullopt;
}

// The first matching reason is the one reported. The upload limit applies only to types that can't
// be cut here: a 10 MiB WAV passes because just its window is uploaded, while a 10 MiB Ogg file is
// refused.
std::optional<QString> takeRefusal(const std::optional<QString> &mime, qint64 size)
{
    if (!mime)
        return QStringLiteral("soundboard_error_format");
    if (size <= 0)
        return QStringLiteral("soundboard_error_failed");
    if (size > kMostFileBytes)
        return QStringLiteral("soundboard_error_file_too_big");
    if (size > kMostUploadBytes && !canCutWithoutDecoder(*mime))
        return QStringLiteral("soundboard_error_too_big");
    return std::nullopt;
}

QString clockText(qint64 ms)
{
    const qint64 s = roundAway(qreal(ms) / 1000.0);
    // Minutes aren't split into hours: 3600000 ms reads "60:00".
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

ClipOpening clipOpening(qsizetype samples)
{
    ClipOpening o;
    o.totalMs = qint64(samples) * 1000 / kClipPcmRate;
    o.endMs = o.totalMs;
    // 480000 samples are 10000 ms and open at 7000; a clip of 3 seconds or less opens whole.
    o.startMs = o.totalMs > 3000 ? o.totalMs - 3000 : 0;
    return o;
}

namespace {

std::pair<qsizetype, qsizetype> clipRange(const QVector<float> &pcm, qint64 startMs, qint64 endMs)
{
    const qsizetype from = std::clamp<qsizetype>(qsizetype(startMs * kClipPcmRate / 1000), 0, pcm.size());
    // Using `from` as the lower bound keeps the range from running backwards; a reversed window
    // comes out empty.
    const qsizetype to = std::clamp<qsizetype>(qsizetype(endMs * kClipPcmRate / 1000), from, pcm.size());
    return {from, to};
}

} // namespace

SoundWindow clipUpload(const QVector<float> &pcm, qint64 startMs, qint64 endMs)
{
    const auto [from, to] = clipRange(pcm, startMs, endMs);
    SoundWindow w;
    w.bytes = encodeWavMono16(pcm.constData() + from, std::size_t(to - from), kClipPcmRate);
    // Taken from the requested times, not the copied samples, so the two agree only for a window
    // inside the clip.
    w.endMs = endMs - startMs;
    w.mime = QStringLiteral("audio/wav");
    w.name = QStringLiteral("clip.wav");
    return w;
}

QByteArray clipPreview(const QVector<float> &pcm, qint64 startMs, qint64 endMs)
{
    const auto [from, to] = clipRange(pcm, startMs, endMs);
    std::vector<float> s(pcm.constBegin() + from, pcm.constBegin() + to);
    s.resize(s.size() + kClipPcmRate / 2, 0.0f);
    return encodeWavMono16(s.data(), s.size(), kClipPcmRate);
}

// The shortest stretch a zoom may show: one and a half windows, at least 2 seconds, at most the
// whole sound. A 3000 ms window needs 4500, a 1000 ms one 2000.
qint64 minimumView(qint64 totalMs, qint64 startMs, qint64 endMs)
{
    return std::min(totalMs, std::max<qint64>(2000, roundAway(qreal(endMs - startMs) * 1.5)));
}

// A factor below 1 zooms in. For 60000 ms unzoomed, window 57000..60000, factor 0.5 and no anchor,
// the span becomes 30000; the middle, 58500, sits at 0.975 of the view, so the new view is
// 29250..59250.
TimelineView zoomView(TimelineView view, qint64 totalMs, qint64 startMs, qint64 endMs, qreal factor,
                      std::optional<qint64> anchor)
{
    if (totalMs <= 0)
        return view;
    const qint64 viewStart = view.zoomed() ? view.start : 0;
    const qint64 viewEnd = view.zoomed() ? view.end : totalMs;
    const qint64 span = viewEnd - viewStart;
    const qint64 lo = minimumView(totalMs, startMs, endMs);
    const qint64 next = std::clamp(roundAway(factor * qreal(span)), std::min(lo, totalMs), totalMs);
    const qint64 at = anchor.value_or((startMs + endMs) / 2);
    // An anchor outside the current view has no place to keep, so the new view is centred on it.
    const qreal f = (span < 1 || at < viewStart || at > viewEnd) ? 0.5 : qreal(at - viewStart) / qreal(span);
    const qint64 start =
        std::clamp<qint64>(roundAway(qreal(at) - f * qreal(next)), 0, std::max<qint64>(totalMs - next, 0));
    // A span as long as the sound is returned as the unzoomed view.
    if (next < totalMs)
        return {start, start + next};
    return {};
}

TimelineView panView(TimelineView view, qint64 totalMs, qint64 deltaMs)
{
    if (!view.zoomed())
        return view;
    const qint64 span = view.end - view.start;
    // The length is kept and the move stops at either end: 10000..20000 of 30000 moved by 15000
    // becomes 20000..30000.
    const qint64 start = std::clamp<qint64>(view.start + deltaMs, 0, std::max<qint64>(totalMs - span, 0));
    return {start, start + span};
}

TimelineView followWindow(TimelineView view, qint64 totalMs, qint64 startMs, qint64 endMs)
{
    if (!view.zoomed())
        return view;
    const qint64 span = view.end - view.start;
    qint64 start = view.start;
    if (startMs < start)
        start = startMs;
    // Moves no further than needed: view 10000..20000 with window 18000..22000 becomes
    // 12000..22000. Coming second, this makes the end win when the window is longer than the view.
    if (endMs > start + span)
        start = endMs - span;
    start = std::clamp<qint64>(start, 0, std::max<qint64>(totalMs - span, 0));
    return {start, start + span};
}

} // namespace soundboard
