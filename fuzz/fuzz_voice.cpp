// The voice session's readers of outside answers: the media token answer of a channel (through
// the token cache), the answer of a call join (through the call's target), the voice socket's
// moderation frames as a joined session hears them, and the saved custom ringtone (base64 text
// in the device settings). Parts are split at the first NUL bytes: the token answer, the call
// answer, a moderation frame, the ringtone text.
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/api/api_errors.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/json.h"
#include "core/dm/dm_call_service.h"
#include "core/services/device_settings_store.h"
#include "core/sound/call_sounds.h"
#include "core/voice/voice_engine.h"
#include "core/voice/voice_fakes.h" // tests/core/voice: the voice tests' scripted session
#include "core/voice/voice_token_cache.h"
#include "fuzz_support.h"

namespace {

void check(bool holds)
{
    if (!holds)
        std::abort();
}

// Runs what the event loop has queued: what an answer resumed.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Timers that never fire: a run of one input is over before any would.
class StillTimers final : public TimerSource
{
    struct Handle final : TimerHandle
    {
        void cancel() override {}
        bool isActive() const override { return false; }
    };

public:
    std::shared_ptr<TimerHandle> start(QObject *, std::chrono::milliseconds, std::function<void()>) override
    {
        return std::make_shared<Handle>();
    }
};

// The task's result, waited for on the event loop (a store's file work answers from a worker);
// none when it threw or did not finish within 2 s.
template <typename T> std::optional<T> resultOf(QCoro::Task<T> task)
{
    struct Outcome
    {
        std::optional<T> value;
        bool done = false;
    };
    auto outcome = std::make_shared<Outcome>();
    async::detach(
        QCoreApplication::instance(),
        [](QCoro::Task<T> t, std::shared_ptr<Outcome> into) -> QCoro::Task<> {
            try {
                into->value = co_await std::move(t);
            } catch (...) {
            }
            into->done = true;
        }(std::move(task), outcome),
        "fuzz step");
    QElapsedTimer waited;
    waited.start();
    while (!outcome->done && waited.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    check(outcome->done);
    return outcome->value;
}

// A channel's token answer: a grant holds the answer's token and address, and only a grant whose
// token has not expired is kept (the second ask is answered without the server).
void tokenAnswer(const std::optional<Json> &answer)
{
    Clock clock;
    int asked = 0;
    voice::VoiceTokenCache cache(clock, [&](CommunityTarget, QString, QString) -> QCoro::Task<std::optional<Json>> {
        ++asked;
        co_return answer;
    });
    const CommunityTarget server = CommunityTarget::atUrl(QStringLiteral("https://community"), QStringLiteral("s1"));
    const auto first = resultOf(cache.getOrFetch(server, QStringLiteral("channel_c1"), QStringLiteral("Ada")));
    check(asked == 1);
    check(first.has_value()); // the answer is read, never thrown
    if (*first) {
        const Json *token = answer ? json::member(*answer, "token") : nullptr;
        const Json *url = answer ? json::member(*answer, "url") : nullptr;
        check(token && url && (*first)->token == json::text(*token) && (*first)->url == json::text(*url));
    }
    const qint64 now = clock.nowMs();
    const bool kept = *first && voice::VoiceTokenCache::keptUntilMs(**first, now) > now;
    const auto second = resultOf(cache.getOrFetch(server, QStringLiteral("channel_c1"), QStringLiteral("Ada")));
    check(second.has_value() && second->has_value() == first->has_value());
    check(asked == (kept ? 1 : 2));
}

// A call join's answer: a grant carries its token and address; anything else is a refusal with
// one of the call texts.
void callAnswer(const std::optional<Json> &answer)
{
    const std::optional<dm::DmCallJoin> join = answer ? dm::DmCallService::joinOf(*answer) : std::nullopt;
    voice::DmCallPort port;
    port.join = [join](QString) -> QCoro::Task<std::optional<dm::DmCallJoin>> { co_return join; };
    port.exists = [](const QString &) { return true; };
    voice::DmCallTarget target(QStringLiteral("c1"), QStringLiteral("Bo"), std::move(port));
    std::optional<voice::MediaGrant> grant;
    QString refusal;
    const auto fetching = [&]() -> QCoro::Task<bool> {
        try {
            auto asking = target.fetchToken(QStringLiteral("Ada"));
            grant = co_await std::move(asking);
        } catch (const voice::VoiceJoinRefused &e) {
            refusal = e.key;
        }
        co_return true;
    };
    check(resultOf(fetching()).has_value());
    check(grant.has_value() == join.has_value());
    check(grant.has_value() != (refusal == QLatin1String("dm_call_failed")));
    if (grant)
        check(grant->token == join->token && grant->url == join->url);
    if (answer) {
        const Json *code = json::member(*answer, "code");
        const Json *status = json::member(*answer, "status");
        const qint64 httpStatus = status && status->is_number_integer() ? status->get<qint64>() : 0;
        const QString key = voice::DmCallTarget::refusalKey(httpStatus, code ? json::text(*code) : std::nullopt);
        check(key.startsWith(QLatin1String("dm_call_")));
    }
}

// Every moderation frame type with the input as its payload, heard by a joined session.
void moderationFrame(const std::optional<Json> &frame)
{
    if (!frame)
        return;
    StillTimers timers;
    Clock clock;
    voicetest::FakeServices services(clock);
    voicetest::FakeMedia media(services.log);
    voice::VoiceEngine engine(services, media, timers, clock);
    QString movedTo;
    engine.setMoveRequested([&](const QString &id, const CommunityTarget &) { movedTo = id; });
    async::detach(&engine,
                  engine.connectToVoice(Json{{"id", "c1"}, {"name", "Lounge"}},
                                        CommunityTarget::atUrl(QStringLiteral("https://community")), std::nullopt),
                  "fuzz join");
    settle();
    if (!engine.state().connected)
        return;
    for (const char *type : {"voice_server_mute", "voice_server_deafen", "voice_move"}) {
        services.frame(QString::fromLatin1(type), *frame);
        settle();
    }
    const Json *muted = json::member(*frame, "server_muted");
    check(engine.state().serverMuted == (muted && muted->is_boolean() && muted->get<bool>()));
    check(!engine.state().serverMuted || !engine.state().micEnabled);
    const Json *deafened = json::member(*frame, "server_deafened");
    check(engine.state().serverDeafened == (deafened && deafened->is_boolean() && deafened->get<bool>()));
    const Json *to = json::member(*frame, "channel_id");
    const QString target = to ? json::text(*to).value_or(QString()) : QString();
    check(movedTo == (target == QLatin1String("c1") ? QString() : target));
    for (const char *type : {"voice_kick", "voice_force_disconnect"}) {
        services.frame(QString::fromLatin1(type), *frame);
        settle();
    }
    check(!engine.state().connected);
}

// The custom ringtone as saved text: it plays only as the bytes it decodes to.
void ringtone(const QByteArray &text)
{
    DeviceSettingsStore &store = fuzzing::appContext().deviceSettings();
    CallSounds sounds(store);
    resultOf(store.set(QStringLiteral("call_sound_custom"), QString::fromLatin1(text)));
    const auto source = resultOf(sounds.sourceFor(CallSounds::kCustom));
    check(source.has_value());
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    check(source->has_value() == (decoded && !decoded.decoded.isEmpty()));
    if (*source)
        check((*source)->bytes == decoded.decoded && (*source)->bytes.size() > 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = [] {
        fuzzing::initialise();
        return true;
    }();
    (void)ready;
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<QByteArray> parts = input.split('\0');
    tokenAnswer(json::parse(parts.value(0)));
    callAnswer(json::parse(parts.value(1)));
    moderationFrame(json::parse(parts.value(2)));
    // Kept within the settings' inline limit: longer values go to a synced file per input.
    ringtone(parts.value(3).left(8000));
    return 0;
}
