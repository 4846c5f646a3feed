// Outside input into the voice room's views: the first byte picks what the rest is.
//   0: a swing packet's text, decoded; a packet that decodes must survive its own encoding.
//   1: packets from the room into a bubble chart of five members: each line of the rest is one
//      packet, its first byte naming the sender; between packets the chart steps its motion.
//   2: a "read" reply of the level taps as JSON text, taken by taps of three members that hold a
//      tone already.
//   3: the same, the reply built from the bytes (see builtReply): float32 lists of any length and
//      content, counters and sample rates of every kind.
// Every sanitizer report, escaping exception and broken invariant (a swing outside 1..3, more
// than 8 area entries, a target or sender not in the room; a level or pitch outside 0..1, a tap
// that took an entry with a rate not in (0, 384000] Hz or more than 2048 samples) is a finding.
#include <QByteArray>
#include <QString>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <vector>

#include "core/base/clock.h"
#include "core/base/json.h"
#include "core/media/plugin/voice_levels.h"
#include "core/voice_view/bubble_chart.h"
#include "core/voice_view/bubble_packet.h"
#include "core/voice_view/level_pitch.h"
#include "core/voice_view/level_taps.h"

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

class NoTimers final : public TimerSource
{
public:
    std::shared_ptr<TimerHandle> start(QObject *, std::chrono::milliseconds, std::function<void()>) override
    {
        return std::make_shared<Handle>();
    }

private:
    struct Handle final : TimerHandle
    {
        void cancel() override {}
        bool isActive() const override { return false; }
    };
};

void decodeOne(const QString &text)
{
    const auto swing = voice_view::BubbleSwing::decode(text);
    if (!swing)
        return;
    check(swing->combo >= 1 && swing->combo <= 3);
    check(swing->area.size() <= voice_view::BubbleSwing::kMaxArea);
    check(!swing->to || (!swing->to->isEmpty() && swing->to->size() <= voice_view::BubbleSwing::kMaxIdChars));
    check(voice_view::BubbleSwing::decode(swing->encode()) == swing);
}

void intoChart(const QByteArray &bytes)
{
    static NoTimers timers;
    qint64 ms = 0;
    const Clock clock([&ms] { return ms; });
    voice_view::BubbleChart chart(timers, clock, nullptr);
    chart.random().seed(1);
    chart.setBox({640, 360});
    const QStringList ids{QStringLiteral("me"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                          QStringLiteral("d")};
    QList<voice_view::BubbleParticipant> members;
    for (const QString &id : ids)
        members.append(voice_view::BubbleParticipant{id, id == QLatin1String("me"), false, 0});
    chart.setParticipants(members);
    chart.setWeaponOf([](const QString &id) -> std::optional<QString> {
        if (id == QLatin1String("a"))
            return QStringLiteral("flail");
        if (id == QLatin1String("b"))
            return QStringLiteral("crystal_staff");
        if (id == QLatin1String("c"))
            return QStringLiteral("katana");
        return std::nullopt;
    });
    chart.start();
    chart.tick();
    for (const QByteArray &line : bytes.split('\n')) {
        if (line.isEmpty())
            continue;
        const QString sender = ids.value(int(quint8(line.at(0))) % (ids.size() + 1), QStringLiteral("zz"));
        chart.onPacket(sender, QString::fromUtf8(line.mid(1)));
        for (int i = 0; i < 3; ++i)
            chart.motionStep();
        ms += 40;
        chart.tick();
        chart.forEachAttack([&](const voice_view::BubbleAttack &attack) {
            check(attack.combo >= 1 && attack.combo <= 3);
            check(ids.contains(attack.attacker));
            check(!attack.target || ids.contains(*attack.target));
        });
    }
}

// ---- level taps

// Answers every start at once; a read is handed in by the target itself.
class TapChannel final : public media::VoiceLevelsChannel
{
public:
    void call(const QString &method, Json, Done done) override
    {
        done({method == u"start" ? Json(true) : Json(nullptr), false});
    }
};

const char *const kTapMembers[] = {"a", "b", "c"};
const char *const kTapTracks[] = {"ta", "tb", "tc"};

// Whether the rules let an entry's samples in: a float32 list of at most 2048 samples at a finite
// rate in (0, 384000] Hz.
bool acceptable(const Json *entry)
{
    if (!entry || !entry->is_array() || entry->size() < 3 || !(*entry)[1].is_number())
        return false;
    const std::optional<std::size_t> count = media::float32Count((*entry)[2]);
    const double rate = (*entry)[1].get<double>();
    return count && *count <= media::kVoiceLevelSamples && std::isfinite(rate) && rate > 0 &&
           rate <= voice_levels::kHighestSampleRate;
}

double levelOfEntry(const Json &entry)
{
    const std::size_t count = *media::float32Count(entry[2]);
    std::vector<float> samples(count);
    media::readFloat32List(entry[2], samples.data(), count);
    return voice_levels::levelOfDecibels(voice_levels::blockDecibels(samples.data(), count));
}

// A reply into taps of three members that already hold a tone: every level and pitch stays in
// 0 ... 1, and a tap changes only to the samples of an entry the rules let in.
void intoTaps(const Json &reply)
{
    static NoTimers timers;
    TapChannel channel;
    const Clock clock([] { return qint64(1000); });
    voice_levels::ChannelVoiceLevelTaps taps(channel, timers, clock);
    QList<voice_levels::TapTrack> tracks;
    for (int i = 0; i < 3; ++i)
        tracks.append({QString::fromLatin1(kTapMembers[i]), QString::fromLatin1(kTapTracks[i])});
    taps.sync(tracks);
    // Before: a 200 Hz tone at 48 kHz, a different loudness per member.
    Json before = Json::object();
    for (int i = 0; i < 3; ++i) {
        std::vector<float> tone(1024);
        for (std::size_t k = 0; k < tone.size(); ++k)
            tone[k] = float(0.05 * (i + 1) * std::sin(2 * 3.141592653589793 * 200 * double(k) / 48000));
        before[kTapTracks[i]] = Json::array({1, 48000, media::float32List(tone.data(), tone.size())});
    }
    taps.takeRead(before);
    double held[3];
    for (int i = 0; i < 3; ++i)
        held[i] = taps.levelOf(QString::fromLatin1(kTapMembers[i]), voice_levels::kPitchEvery).value_or(-1);
    try {
        taps.takeRead(reply);
    } catch (const std::exception &) {
        // A read ends here; what was taken before stays.
    }
    for (int i = 0; i < 3; ++i) {
        const QString member = QString::fromLatin1(kTapMembers[i]);
        const std::optional<double> level = taps.levelOf(member, voice_levels::kPitchEvery);
        check(level.has_value());
        check(*level >= 0 && *level <= 1);
        const std::optional<double> pitch = taps.pitchOf(member);
        check(!pitch || (*pitch >= 0 && *pitch <= 1));
        if (*level == held[i])
            continue;
        const Json *entry = reply.is_object() ? json::member(reply, kTapTracks[i]) : nullptr;
        check(acceptable(entry));
        check(*level == levelOfEntry(*entry));
    }
}

// Reads the fuzz bytes in order (zeros past their end).
struct ByteReader
{
    const QByteArray &bytes;
    qsizetype at = 0;
    quint8 byte() { return at < bytes.size() ? quint8(bytes.at(at++)) : 0; }
    template <typename T> T value()
    {
        T v{};
        char raw[sizeof(T)] = {};
        for (char &c : raw)
            c = char(byte());
        std::memcpy(&v, raw, sizeof v);
        return v;
    }
};

// A reply built from the bytes: per track a byte of choices, then what they need.
//   bits 0-1: no entry, an entry, a number in its place, an entry of two values;
//   bits 2-4: the rate: 48000, 384000, just above it, 0, -1, NaN, infinity, a double of the bytes;
//   bits 5-6: the counter: an integer, the largest unsigned, a double of the bytes, a text;
//   bit 7: the samples' byte length from the next two bytes (else 1024); a length 4 past a
//          multiple of 8 makes a plain binary instead of a float32 list.
Json builtReply(const QByteArray &bytes)
{
    ByteReader in{bytes};
    Json reply = Json::object();
    for (const char *track : {"ta", "tb", "tc", "tx"}) {
        const quint8 choice = in.byte();
        const int shape = choice & 3;
        if (shape == 0)
            continue;
        if (shape == 2) {
            reply[track] = in.value<double>();
            continue;
        }
        Json counter;
        switch ((choice >> 5) & 3) {
        case 0:
            counter = in.value<qint32>();
            break;
        case 1:
            counter = std::numeric_limits<std::uint64_t>::max();
            break;
        case 2:
            counter = in.value<double>();
            break;
        default:
            counter = "7";
            break;
        }
        static const double rates[] = {48000, 384000, 384000.5, 0, -1, std::nan(""),
                                       std::numeric_limits<double>::infinity()};
        const int rateKind = (choice >> 2) & 7;
        const double rate = rateKind < 7 ? rates[rateKind] : in.value<double>();
        std::size_t length = 1024;
        if (choice & 0x80)
            length = std::size_t(in.value<quint16>()) % (4 * (media::kVoiceLevelSamples + 8));
        std::vector<std::uint8_t> samples(length);
        for (std::uint8_t &b : samples)
            b = in.byte();
        const bool plain = (choice & 0x80) && length % 8 == 4; // a binary without the float32 subtype
        const Json list =
            plain ? Json::binary(std::move(samples)) : Json::binary(std::move(samples), media::kFloat32Subtype);
        reply[track] = shape == 3 ? Json::array({counter, rate}) : Json::array({counter, rate, list});
    }
    return reply;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    try {
        switch (data[0] % 4) {
        case 0:
            decodeOne(QString::fromUtf8(rest));
            break;
        case 1:
            intoChart(rest);
            break;
        case 2:
            if (const std::optional<Json> reply = json::parse(rest))
                intoTaps(*reply);
            break;
        default:
            intoTaps(builtReply(rest));
            break;
        }
    } catch (...) {
        std::abort();
    }
    return 0;
}
