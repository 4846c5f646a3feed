// Arbitrary bytes as the soundboard's outside input: the answer of GET "/soundboard" and its
// sounds, the "soundboard_played" frame, the central "/settings" answer of the clip consent, the
// clip buffer's snapshot reply, the native side's decode reply (a float32 list is built from the
// input's numbers) and the clip attributes another member announces, a refusal's
// status and text; and the same bytes as a taken file, cut to a window read from its first bytes
// (WAV and MP3), with the clip made from them. No reader may throw but the record's own parse
// error; every result keeps its rules (a hidden built-in never listed, a window inside its file,
// a WAV of 44 + 2n bytes, a refusal always named, attributes only "1" or empty).
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/base/json.h"
#include "core/media/plugin/sound_output.h"
#include "core/media/plugin/voice_levels.h"
#include "core/models/record_rules.h"
#include "core/soundboard/add_sound_rules.h"
#include "core/soundboard/clip_buffer.h"
#include "core/soundboard/clip_opt_out.h"
#include "core/soundboard/soundboard_records.h"
#include "core/soundboard/upload_errors.h"
#include "core/voice/clip_announcements.h"
#include "fuzz_support.h"

namespace {

void checkState(const SoundboardState &state)
{
    for (const SoundboardSound &s : state.sounds) {
        if (s.isDefault && state.hiddenDefaults.contains(s.id))
            std::abort();
        if (!(s.gain > 0))
            std::abort();
        (void)s.duration();
        if (const std::optional<SoundboardSound> found = state.find(s.id); !found || found->id != s.id)
            std::abort();
    }
}

void checkWindow(const std::optional<soundboard::SoundWindow> &cut, qint64 startMs, qint64 endMs)
{
    if (!cut)
        return;
    if (cut->bytes.isEmpty() || cut->mime.isEmpty() || cut->name.isEmpty())
        std::abort();
    if (cut->startMs < 0 || cut->endMs < cut->startMs)
        std::abort();
    if (soundboard::isWavType(cut->mime) && (cut->bytes.size() < 44 || (cut->bytes.size() - 44) % 2 != 0))
        std::abort();
    (void)startMs;
    (void)endMs;
}

void jsonInputs(const Json &value, const QByteArray &raw)
{
    if (value.is_object()) {
        try {
            checkState(SoundboardState::fromJson(value));
        } catch (const RecordParseError &) {
        }
        try {
            (void)SoundboardSound::fromJson(value).duration();
        } catch (const RecordParseError &) {
        }
    }
    const SoundboardPlayed played = SoundboardPlayed::fromJson(value);
    (void)played;
    (void)soundboard::ClipOptOut::valueFrom(value);

    // A snapshot reply, and the clip the dialog makes of it (the window in its first numbers).
    const QVector<float> pcm = soundboard::MethodChannelClipBuffer::samplesFrom(value);
    if (!pcm.isEmpty()) {
        const soundboard::ClipOpening opening = soundboard::clipOpening(pcm.size());
        if (opening.startMs < 0 || opening.endMs < opening.startMs || opening.endMs > opening.totalMs)
            std::abort();
        const soundboard::SoundWindow clip = soundboard::clipUpload(pcm, opening.startMs, opening.endMs);
        if (clip.bytes.size() < 44 || (clip.bytes.size() - 44) % 2 != 0)
            std::abort();
        const QList<qreal> bars = soundboard::peaks(pcm.constData(), std::size_t(pcm.size()));
        if (bars.size() != soundboard::kPeakBars)
            std::abort();
        for (qreal b : bars)
            if (!(b >= 0 && b <= 1))
                std::abort();
    }

    // The native side's decode reply: a length, an envelope held to 0..1, the window's samples.
    Json reply = value;
    if (reply.is_object())
        for (const char *key : {"peaks", "samples"})
            if (const Json *list = json::member(value, key); list && list->is_array()) {
                std::vector<float> numbers;
                for (const Json &v : *list)
                    numbers.push_back(v.is_number() ? v.get<float>() : std::numeric_limits<float>::quiet_NaN());
                reply[key] = media::float32List(numbers.data(), numbers.size());
            }
    if (const std::optional<media::DecodedSound> decoded = media::DecodedSound::fromReply(reply)) {
        if (decoded->lengthMs <= 0)
            std::abort();
        for (float p : decoded->peaks)
            if (!(p >= 0 && p <= 1))
                std::abort();
        (void)soundboard::peaks(decoded->peaks.constData(), std::size_t(decoded->peaks.size()));
    }

    // Another member's clip attributes, by the payload's own text.
    voice::ClipAnnouncements announcements;
    const QString payload = QString::fromUtf8(raw);
    const bool changed = announcements.take(QStringLiteral("peer"), payload);
    if (changed != announcements.remote().contains(QStringLiteral("peer")))
        std::abort();
    for (const QString &v : announcements.remote().value(QStringLiteral("peer")))
        if (!v.isEmpty() && v != QLatin1String("1"))
            std::abort();

    // A refusal: its status and its error text.
    const Json *status = json::member(value, "status");
    const Json *error = json::member(value, "error");
    const qint64 code = status && status->is_number_integer() ? status->get<qint64>() : 400;
    const QString text = error && error->is_string() ? QString::fromStdString(error->get<std::string>()) : payload;
    if (soundboard::uploadErrorKey(code, text).isEmpty())
        std::abort();
}

void fileInputs(const QByteArray &bytes)
{
    if (bytes.size() < 8)
        return;
    // The window from the first eight bytes, as a member could drag it anywhere on its timeline.
    qint32 start = 0, end = 0;
    std::memcpy(&start, bytes.constData(), 4);
    std::memcpy(&end, bytes.constData() + 4, 4);
    const QByteArray file = bytes.mid(8);
    for (const char *mime : {"audio/wav", "audio/mpeg"}) {
        checkWindow(soundboard::cutSoundWindow(file, QString::fromLatin1(mime), start, end), start, end);
    }
    for (qsizetype at = 0; at < std::min<qsizetype>(file.size(), 64); ++at)
        if (const std::optional<soundboard::Mp3Frame> frame = soundboard::mp3Frame(file, at);
            frame && (frame->length <= 0 || frame->rate <= 0 || frame->samples <= 0))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray raw(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const std::optional<Json> parsed = json::parse(raw))
        jsonInputs(*parsed, raw);
    fileInputs(raw);
    return 0;
}
