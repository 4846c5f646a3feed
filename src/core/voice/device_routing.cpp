/*
 * Picks the output and the microphone from a device list and applies the choice through the host.
 * Device events are debounced into onDevicesChanged, which settles the output first and the
 * microphone second; a moved system default takes the same path with a freshly read list. The
 * object can be destroyed while one of its coroutines waits, so they test an OwnerGuard after
 * resuming and before touching members again. m_outputDeviceId carries the result from one run to
 * the next, and later choices are compared with it.
 */
#include "core/voice/device_routing.h"

#include <exception>

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/log.h"

namespace voice {
namespace {

QStringList idsOf(const QList<AudioDevice> &devices, const QString &kind)
{
    QStringList ids;
    for (const AudioDevice &d : devices) {
        if (d.kind == kind)
            ids.push_back(d.id);
    }
    return ids;
}

QCoro::Task<> waitOn(TimerSource &timers, std::chrono::milliseconds delay)
{
    // The signal and the timer handle both live in the coroutine frame, so the object the callback
    // points to exists for as long as the wait does.
    auto done = std::make_shared<async::CompletionSignal>();
    const auto timer = timers.start(done.get(), delay, [signal = done.get()] { signal->complete(); });
    co_await done->wait();
}

const QString kOutput = QStringLiteral("audiooutput");
const QString kInput = QStringLiteral("audioinput");

} // namespace

std::optional<QString> systemDefaultOutput(const QList<AudioDevice> &devices)
{
    for (const AudioDevice &d : devices) {
        // A default without an id is passed over, since an empty id stands for "no particular
        // device" in the rest of this code.
        if (d.kind == kOutput && d.systemDefault && !d.id.isEmpty())
            return d.id;
    }
    return std::nullopt;
}

QList<AudioDevice> audioDevicesFrom(const Json &reply)
{
    constexpr std::size_t kMostDevices = 256;
    const auto textOf = [](const Json &source, const char *key) {
        const Json *value = json::member(source, key);
        return value ? json::text(*value).value_or(QString()) : QString();
    };
    QList<AudioDevice> devices;
    for (const Json &source : json::Leading(json::member(reply, "sources"), kMostDevices)) {
        const QString id = textOf(source, "deviceId");
        const QString kind = textOf(source, "kind");
        if (id.isEmpty() || kind.isEmpty())
            continue;
        // The type is tested before the value is read, so a missing isDefault or a text such as
        // "true" counts as false.
        const Json *isDefault = json::member(source, "isDefault");
        devices.push_back({id, kind, isDefault && isDefault->is_boolean() && isDefault->get<bool>()});
    }
    return devices;
}

DeviceRouting::DeviceRouting(DeviceHost &host, TimerSource &timers, QObject *parent)
    : QObject(parent), m_host(host), m_timers(timers)
{}

DeviceRouting::~DeviceRouting()
{
    stopWatch();
}

void DeviceRouting::startWatch()
{
    // Stopping first drops an event still waiting from an earlier watch, so its old list is not
    // handled under the new one.
    stopWatch();
    m_watching = true;
}

void DeviceRouting::stopWatch()
{
    if (m_debounce)
        m_debounce->cancel();
    m_debounce.reset();
    m_watching = false;
}

void DeviceRouting::deviceEvent(QList<AudioDevice> devices)
{
    if (!m_watching)
        return;
    // The newest event replaces the one waiting, and the delay starts over. Events at 0, 100 and
    // 300 ms lead to one run at about 700 ms, with the list of the third.
    if (m_debounce)
        m_debounce->cancel();
    m_debounce = m_timers.start(this, kDebounce, [this, devices = std::move(devices)] {
        // The handle is cleared once the timer has fired, so a non-null m_debounce means that an
        // event is still waiting. The coroutine takes its list by value and so does not depend on
        // this callback's copy.
        m_debounce.reset();
        async::detach(this, onDevicesChanged(devices), "voice device change");
    });
}

bool DeviceRouting::defaultOutputMoved(bool followsDefault, const QString &currentId, const QString &newDefaultId)
{
    // While following the default with "a" in effect, a new default "b" counts as moved, but "a"
    // or an empty id does not. With "" in effect, any non-empty id counts.
    return followsDefault && !newDefaultId.isEmpty() && newDefaultId != currentId;
}

QCoro::Task<std::optional<QString>> DeviceRouting::callOutputTarget(
    std::function<QCoro::Task<std::optional<QString>>()> fallback, QStringList availableIds, QString savedId,
    std::function<QCoro::Task<std::optional<QString>>()> defaultForCall)
{
    // A saved choice keeps the system default out of the decision. With "usb" saved and only
    // "hdmi" listed, the answer is whatever `fallback` gives, which may be none; defaultForCall is
    // not asked. The parameters are taken by value because they must last across the waits.
    if (!savedId.isEmpty()) {
        if (availableIds.contains(savedId))
            co_return std::optional<QString>(savedId);
        auto other = fallback();
        const std::optional<QString> answer = co_await std::move(other);
        co_return answer;
    }
    auto system = defaultForCall();
    const std::optional<QString> id = co_await std::move(system);
    // A system default that is not in the list is dropped, so the caller gets none and not an id
    // it cannot find.
    if (id && availableIds.contains(*id))
        co_return id;
    co_return std::nullopt;
}

QCoro::Task<> DeviceRouting::defaultOutputChanged(QString defaultId)
{
    async::OwnerGuard guard(this);
    // The new id only decides whether to act. The output itself is chosen again in
    // onDevicesChanged, where a saved device that is present still wins over the default.
    if (!m_host.active() || !defaultOutputMoved(m_outputFollowsDefault, m_outputDeviceId, defaultId))
        co_return;
    qCInfo(lcVoice).noquote() << "[VOICE] system default output changed to" << defaultId;
    try {
        auto list = m_host.listDevices();
        QList<AudioDevice> devices = co_await std::move(list);
        if (!guard)
            co_return;
        auto handle = onDevicesChanged(std::move(devices));
        co_await std::move(handle);
    } catch (const std::exception &) {
        // the next device event tries again
    }
}

QCoro::Task<> DeviceRouting::onDevicesChanged(QList<AudioDevice> devices)
{
    async::OwnerGuard guard(this);
    if (!m_host.active())
        co_return;
    // A local reference lets the lambdas below capture the host alone, without `this`.
    DeviceHost &host = m_host;
    try {
        auto readSaved = host.savedOutputId();
        const QString saved = (co_await std::move(readSaved)).value_or(QString());
        if (!guard)
            co_return;
        const QStringList outputs = idsOf(devices, kOutput);
        auto target = callOutputTarget([&host, saved, outputs] { return host.historyFallback(kOutput, saved, outputs); },
                                       outputs, saved, [&host] { return host.defaultOutputIdForCall(); });
        const QString chosen = (co_await std::move(target)).value_or(QString());
        if (!guard)
            co_return;
        // Selecting an output starts it again, so the call is skipped when the choice is already
        // in effect. Plugging in a webcam, for example, leaves the sound alone.
        if (!chosen.isEmpty() && chosen != m_outputDeviceId) {
            try {
                auto select = host.selectAudioOutput(chosen);
                co_await std::move(select);
            } catch (const std::exception &) {
            }
            if (!guard)
                co_return;
            qCInfo(lcVoice).noquote() << "[VOICE] output follows device change:" << chosen;
        }
        m_outputDeviceId = chosen;
    } catch (const std::exception &) {
        // A failed output lookup goes no further than this, so the microphone below is still
        // handled. Only a destroyed owner ends the run.
        if (!guard)
            co_return;
    }

    if (!host.hasPublishedMic())
        co_return;
    const QString current = host.micDeviceId();
    const QStringList inputs = idsOf(devices, kInput);
    QString wanted;
    try {
        auto readSaved = host.savedInputId();
        wanted = (co_await std::move(readSaved)).value_or(QString());
        if (!guard)
            co_return;
        // Only a saved microphone that is missing goes to the history. An empty id means that none
        // was saved, and it stays empty to mean the default.
        if (!wanted.isEmpty() && !inputs.contains(wanted)) {
            auto other = host.historyFallback(kInput, wanted, inputs);
            wanted = (co_await std::move(other)).value_or(QString());
            if (!guard)
                co_return;
        }
    } catch (const std::exception &e) {
        qCWarning(lcVoice).noquote() << "[VOICE] mic device lookup failed:" << e.what();
        co_return;
    }
    // With "" in effect, a listed "usb" causes a switch, and "" does nothing. With "usb" in
    // effect, "" moves back to the default. A history answer that is not listed is ignored, and
    // the microphone stays where it is.
    if (wanted == current || (!wanted.isEmpty() && !inputs.contains(wanted)))
        co_return;
    qCInfo(lcVoice).noquote() << "[VOICE] mic follows device change:"
                              << (wanted.isEmpty() ? QStringLiteral("default") : wanted);
    auto move = switchMicDevice(wanted);
    co_await std::move(move);
}

QCoro::Task<> DeviceRouting::switchMicDevice(QString deviceId)
{
    async::OwnerGuard guard(this);
    if (!m_host.active() || !m_host.hasPublishedMic())
        co_return;
    try {
        // The empty id used for the default here becomes nullopt, which is how restartMic is told
        // to use the default.
        auto restart = m_host.restartMic(deviceId.isEmpty() ? std::nullopt : std::optional<QString>(deviceId));
        co_await std::move(restart);
    } catch (const std::exception &e) {
        if (guard)
            qCWarning(lcVoice).noquote() << "switchMicDevice error:" << e.what();
        co_return;
    }
    // This runs only after a restart that did not throw, because a restarted track needs its
    // volume and push-to-talk state applied again. The guard comes first since m_host is reached
    // through this object.
    if (guard)
        m_host.afterMicRestart();
}

QCoro::Task<bool> DeviceRouting::restartMicAfterFault()
{
    async::OwnerGuard guard(this);
    if (!m_host.active() || !m_host.hasPublishedMic())
        co_return false;
    try {
        auto list = m_host.listDevices();
        const QList<AudioDevice> devices = co_await std::move(list);
        if (!guard)
            co_return false;
        auto readSaved = m_host.savedInputId();
        const QString saved = (co_await std::move(readSaved)).value_or(QString());
        // The two waits leave time for the call to end or the microphone to be unpublished, so the
        // opening conditions are tested again before a restart.
        if (!guard || !m_host.active() || !m_host.hasPublishedMic())
            co_return false;
        // The history is not consulted here, unlike on a device change: a saved "usb" that is not
        // listed leads straight to the default.
        const std::optional<QString> device =
            !saved.isEmpty() && idsOf(devices, kInput).contains(saved) ? std::optional<QString>(saved) : std::nullopt;
        qCInfo(lcVoice).noquote() << "[VOICE] microphone failed; restarting on"
                                  << device.value_or(QStringLiteral("default"));
        auto restart = m_host.restartMic(device);
        co_await std::move(restart);
    } catch (const std::exception &e) {
        if (guard)
            qCWarning(lcVoice).noquote() << "[VOICE] the microphone did not restart:" << e.what();
        co_return false;
    }
    if (!guard)
        co_return false;
    m_host.afterMicRestart();
    co_return true;
}

QCoro::Task<bool> DeviceRouting::reselectOutput()
{
    async::OwnerGuard guard(this);
    if (!m_host.active())
        co_return false;
    DeviceHost &host = m_host;
    try {
        auto list = host.listDevices();
        const QList<AudioDevice> devices = co_await std::move(list);
        if (!guard)
            co_return false;
        auto readSaved = host.savedOutputId();
        const QString saved = (co_await std::move(readSaved)).value_or(QString());
        if (!guard)
            co_return false;
        const QStringList outputs = idsOf(devices, kOutput);
        auto target =
            callOutputTarget([&host, saved, outputs] { return host.historyFallback(kOutput, saved, outputs); }, outputs,
                             saved, [&host] { return host.defaultOutputIdForCall(); });
        const QString chosen = (co_await std::move(target)).value_or(QString());
        // An inactive session is caught here as well, so an output is not started for a call that
        // ended during the lookups.
        if (!guard || !m_host.active())
            co_return false;
        qCInfo(lcVoice).noquote() << "[VOICE] sound output failed; choosing"
                                  << (chosen.isEmpty() ? QStringLiteral("default") : chosen);
        // Chosen even when it is the one in effect: the choice starts the output again.
        auto select = host.selectAudioOutput(chosen);
        co_await std::move(select);
        if (!guard)
            co_return false;
        // The id is recorded only once the selection has succeeded; if it throws, the previous id
        // stays.
        m_outputDeviceId = chosen;
    } catch (const std::exception &e) {
        if (guard)
            qCWarning(lcVoice).noquote() << "[VOICE] the sound output was not chosen again:" << e.what();
        co_return false;
    }
    co_return true;
}

QCoro::Task<> DeviceRouting::switchAudioOutput(QString deviceId)
{
    async::OwnerGuard guard(this);
    // Both fields are set before the activity test, so a choice made outside a call is kept too.
    // An empty id also turns on following the system default.
    m_outputDeviceId = deviceId;
    m_outputFollowsDefault = deviceId.isEmpty();
    if (!m_host.active())
        co_return;
    const std::optional<QString> publication = m_host.playingPublication();
    if (!publication) {
        qCInfo(lcVoice).noquote() << "[VOICE] output switched to" << deviceId << ", nobody sending audio";
        co_return;
    }
    qCInfo(lcVoice).noquote() << "[VOICE] output switched to" << deviceId << ", restarting playout via"
                              << *publication;
    try {
        // Playout is restarted by unsubscribing, waiting 250 ms and subscribing again. The id was
        // copied beforehand, so both calls concern the same publication even if another one starts
        // playing in between.
        auto off = m_host.setSubscribed(*publication, false);
        co_await std::move(off);
        if (!guard)
            co_return;
        auto wait = waitOn(m_timers, kPlayoutRestartGap);
        co_await std::move(wait);
        if (!guard)
            co_return;
        auto on = m_host.setSubscribed(*publication, true);
        co_await std::move(on);
    } catch (const std::exception &e) {
        if (guard)
            qCWarning(lcVoice).noquote() << "[VOICE] could not restart playout after output switch:" << e.what();
    }
}

} // namespace voice
