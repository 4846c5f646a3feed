#include "core/sound/call_sounds.h"

#include <algorithm>

#include "core/base/async.h"
#include "core/services/device_settings_store.h"
#include "core/sound/sound_notification_service.h"

namespace {

const QString kRingKey = QStringLiteral("call_ring_sound");
const QString kRingbackKey = QStringLiteral("call_ringback_sound");
const QString kCustomKey = QStringLiteral("call_sound_custom");
const QString kCustomNameKey = QStringLiteral("call_sound_custom_name");

} // namespace

const QStringList &CallSounds::builtIn()
{
    static const QStringList names = {
        QStringLiteral("Pyxis"),  QStringLiteral("Atria"),  QStringLiteral("Callisto"), QStringLiteral("Dione"),
        QStringLiteral("Ganymede"), QStringLiteral("Luna"), QStringLiteral("Oberon"),   QStringLiteral("Phobos"),
        QStringLiteral("Sedna"),  QStringLiteral("Titania"), QStringLiteral("Triton")};
    return names;
}

QCoro::Task<QString> CallSounds::effective(QString key)
{
    auto reading = m_store.get(key);
    const std::optional<QString> saved = co_await std::move(reading);
    if (!saved || saved->isEmpty())
        co_return kDefault;
    if (*saved == kCustom) {
        auto naming = customName();
        const std::optional<QString> name = co_await std::move(naming);
        co_return name ? kCustom : kDefault;
    }
    co_return builtIn().contains(*saved) ? *saved : kDefault;
}

QCoro::Task<QString> CallSounds::ringChoice()
{
    return effective(kRingKey);
}

QCoro::Task<QString> CallSounds::ringbackChoice()
{
    return effective(kRingbackKey);
}

QCoro::Task<std::optional<QString>> CallSounds::customName()
{
    auto reading = m_store.get(kCustomNameKey);
    const std::optional<QString> name = co_await std::move(reading);
    if (!name || name->isEmpty())
        co_return std::nullopt;
    co_return name;
}

QCoro::Task<bool> CallSounds::setRingChoice(QString choice)
{
    return m_store.set(kRingKey, std::move(choice));
}

QCoro::Task<bool> CallSounds::setRingbackChoice(QString choice)
{
    return m_store.set(kRingbackKey, std::move(choice));
}

QCoro::Task<bool> CallSounds::setCustom(QString name, QByteArray bytes)
{
    if (bytes.isEmpty() || bytes.size() > kMaxCustomBytes)
        co_return false;
    auto storing = m_store.set(kCustomKey, QString::fromLatin1(bytes.toBase64()));
    const bool stored = co_await std::move(storing);
    if (!stored)
        co_return false;
    auto naming = m_store.set(kCustomNameKey, std::move(name));
    const bool named = co_await std::move(naming);
    co_return named;
}

QCoro::Task<> CallSounds::removeCustom()
{
    auto removingSound = m_store.remove(kCustomKey);
    co_await std::move(removingSound);
    auto removingName = m_store.remove(kCustomNameKey);
    co_await std::move(removingName);
    for (const QString &key : QStringList{kRingKey, kRingbackKey}) {
        auto reading = m_store.get(key);
        const std::optional<QString> saved = co_await std::move(reading);
        if (saved == kCustom) {
            auto resetting = m_store.set(key, kDefault);
            co_await std::move(resetting);
        }
    }
}

QCoro::Task<std::optional<sounds::SoundSource>> CallSounds::sourceFor(QString choice)
{
    if (choice == kCustom) {
        auto reading = m_store.get(kCustomKey);
        const std::optional<QString> encoded = co_await std::move(reading);
        if (!encoded || encoded->isEmpty())
            co_return std::nullopt;
        const auto decoded =
            QByteArray::fromBase64Encoding(encoded->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.isEmpty())
            co_return std::nullopt;
        co_return sounds::SoundSource{{}, decoded.decoded, QStringLiteral("audio/mpeg")};
    }
    if (builtIn().contains(choice))
        co_return sounds::SoundSource{QStringLiteral("assets/sounds/ringtones/") + choice + QStringLiteral(".ogg"), {},
                                      {}};
    co_return std::nullopt;
}

double CallSounds::gainFor(const QString &choice, bool isRing)
{
    if (choice == kCustom)
        return isRing ? 0.6 : 0.4;
    return isRing ? 1.0 : 0.63;
}

CallRingtone::CallRingtone(CallSounds &choices, SoundNotificationService &sounds)
    : m_choices(choices), m_sounds(sounds)
{}

void CallRingtone::start(CallTone tone)
{
    if (m_tone == tone)
        return;
    m_tone = tone;
    m_previewing.reset();
    async::detach(this, startTone(tone), "starting a call tone");
}

QCoro::Task<> CallRingtone::startTone(CallTone tone)
{
    async::OwnerGuard guard(this);
    const quint64 generation = ++m_generation;
    const bool ring = tone == CallTone::ring;
    auto reading = ring ? m_choices.ringChoice() : m_choices.ringbackChoice();
    const QString choice = co_await std::move(reading);
    if (!guard)
        co_return;
    const std::optional<sounds::SoundSource> source = co_await m_choices.sourceFor(choice);
    if (!guard)
        co_return;
    const double volume = std::clamp(co_await m_sounds.resolveVolume(), 0.0, 1.0);
    // A stop or another start while this one waited: it is not heard.
    if (!guard || generation != m_generation || m_tone != tone || !source)
        co_return;
    const double level = CallSounds::gainFor(choice, ring) * volume;
    if (level <= 0)
        co_return;
    playOn(*source, level, true);
}

void CallRingtone::stop()
{
    ++m_generation;
    m_tone.reset();
    m_previewing.reset();
    if (m_used)
        m_sounds.sink().stop(kPlayer);
}

void CallRingtone::preview(const QString &choice, bool isRing)
{
    if (m_tone)
        return;
    m_previewing = choice;
    async::detach(this, startPreview(choice, isRing), "previewing a ringtone");
}

QCoro::Task<> CallRingtone::startPreview(QString choice, bool isRing)
{
    async::OwnerGuard guard(this);
    const quint64 generation = ++m_generation;
    const std::optional<sounds::SoundSource> source = co_await m_choices.sourceFor(choice);
    if (!guard)
        co_return;
    const double volume = std::clamp(co_await m_sounds.resolveVolume(), 0.0, 1.0);
    if (!guard || generation != m_generation || m_previewing != choice || !source)
        co_return;
    playOn(*source, std::max(0.0, CallSounds::gainFor(choice, isRing) * volume), false);
}

void CallRingtone::playOn(const sounds::SoundSource &source, double volume, bool loop)
{
    m_used = true;
    SoundSink &sink = m_sounds.sink();
    sink.stop(kPlayer);
    sink.play(kPlayer, source, volume, loop);
}
