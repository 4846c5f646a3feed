/*
 * Supplies the settings with device lists, dropdown entries and the output used for calls, all on
 * top of the media plug-in's device layer. A dropdown is built in steps: `devicesOfKind` filters
 * one listing, `deviceEntries` turns the result into entries, and `shownDeviceId` finds the entry
 * a stored id selects. `applyCallOutput` needs no dropdown and asks the `VoiceDevices` it is given
 * directly. Throughout, the empty id stands for the system default.
 */
#include "core/settings/voice_devices.h"

#include <QSet>

#include "core/base/async.h"
#include "core/media/plugin/media_plugin.h"
#include "core/utils/media/audio_devices.h"
#include "core/voice/device_routing.h"

namespace user_settings {

namespace {

class PluginVoiceDevices final : public VoiceDevices
{
public:
    explicit PluginVoiceDevices(media::MediaPlugin &plugin) : m_plugin(plugin) {}

    QCoro::Task<QList<media::MediaDeviceInfo>> enumerateDevices() override
    {
        auto listing = m_plugin.mediaDevices().enumerateDevices();
        QList<media::MediaDeviceInfo> devices = co_await std::move(listing);
        co_return devices;
    }
    QCoro::Task<> selectAudioInput(QString deviceId) override
    {
        auto selecting = m_plugin.audio().selectAudioInput(std::move(deviceId));
        co_await std::move(selecting);
    }
    QCoro::Task<> selectAudioOutput(QString deviceId) override
    {
        auto selecting = m_plugin.selectAudioOutput(std::move(deviceId));
        co_await std::move(selecting);
    }
    QCoro::Task<QString> defaultCallOutput() override
    {
        auto sources = m_plugin.mediaDevices().getSources();
        const Json reply = co_await std::move(sources);
        // The default is worked out from a new source list at each call, so nothing is remembered
        // between calls. Without a default the text is empty, which `applyCallOutput` answers with
        // `noDefault`.
        co_return voice::systemDefaultOutput(voice::audioDevicesFrom(reply)).value_or(QString());
    }

private:
    media::MediaPlugin &m_plugin;
};

} // namespace

std::shared_ptr<VoiceDevices> pluginVoiceDevices(media::MediaPlugin &plugin)
{
    return std::make_shared<PluginVoiceDevices>(plugin);
}

QList<media::MediaDeviceInfo> devicesOfKind(const QList<media::MediaDeviceInfo> &devices, const QString &kind)
{
    QList<media::MediaDeviceInfo> kept;
    for (const media::MediaDeviceInfo &device : devices)
        if (device.kind.value_or(QString()) == kind)
            kept.append(device);
    return kept;
}

QList<DeviceEntry> deviceEntries(const QList<media::MediaDeviceInfo> &devices, const QString &defaultText)
{
    QList<DeviceEntry> entries{{QString(), defaultText}};
    QSet<QString> seen;
    for (const media::MediaDeviceInfo &device : devices) {
        // A device without an id would look like the default entry, so it is left out. The ids
        // "a", "a" and "" give two entries: the default and one "a".
        if (device.deviceId.isEmpty() || seen.contains(device.deviceId))
            continue;
        seen.insert(device.deviceId);
        entries.append({device.deviceId, device.label.isEmpty() ? device.deviceId : device.label});
    }
    return entries;
}

QString shownDeviceId(const QList<DeviceEntry> &entries, const QString &storedId)
{
    for (const DeviceEntry &entry : entries)
        if (!storedId.isEmpty() && entry.id == storedId)
            return storedId;
    return QString();
}

QCoro::Task<OutputPick> applyCallOutput(VoiceDevices &devices, QString deviceId)
{
    // Set before the first await, so the cached id holds even when a later step throws or finds no
    // device.
    media::setCachedAudioOutputId(deviceId);
    QString target = deviceId;
    if (target.isEmpty()) {
        auto asking = devices.defaultCallOutput();
        target = co_await std::move(asking);
        if (target.isEmpty())
            co_return OutputPick::noDefault;
    }
    auto listing = devices.enumerateDevices();
    const QList<media::MediaDeviceInfo> all = co_await std::move(listing);
    const QList<media::MediaDeviceInfo> listed = devicesOfKind(all, QStringLiteral("audiooutput"));
    // The check is on `target`, the real device id; for the default, `deviceId` is empty and would
    // match no usable device.
    const bool present = std::any_of(listed.cbegin(), listed.cend(),
                                     [&target](const media::MediaDeviceInfo &d) { return d.deviceId == target; });
    if (!present)
        co_return OutputPick::notListed;
    auto selecting = devices.selectAudioOutput(target);
    co_await std::move(selecting);
    co_return OutputPick::selected;
}

} // namespace user_settings
