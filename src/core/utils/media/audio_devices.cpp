/*
 * Keeps a history of chosen audio devices per kind in the preferences, finds a replacement when a
 * device is gone, and caches the chosen output id for the process. Each choice rewrites its
 * history list as a whole, newest last, and the fallback walks it from that end. The output id is
 * fetched through a replaceable reader on first use and then answered from the cache until it is
 * overwritten or emptied.
 */
#include "core/utils/media/audio_devices.h"

#include "core/base/log.h"
#include "core/base/preferences.h"

namespace media {

namespace {

constexpr auto kHistoryPrefix = "audio_device_history_";
constexpr auto kOutputDeviceSetting = "setting.voice_output_device_id";

// A cache of the machine's audio output: the same for every context.
std::optional<QString> &cachedAudioOutputId()
{
    static std::optional<QString> cached;
    return cached;
}

AudioOutputReader &outputReader()
{
    static AudioOutputReader reader;
    return reader;
}

// Takes the shared pointer by value so that the preferences outlive the coroutine. An empty stored
// id counts as unset.
QCoro::Task<std::optional<QString>> readOutputSetting(std::shared_ptr<Preferences> prefs)
{
    auto value = prefs->string(QString::fromLatin1(kOutputDeviceSetting));
    if (!value || value->isEmpty())
        co_return std::nullopt;
    co_return value;
}

} // namespace

QString AudioDeviceHistory::keyFor(const QString &kind)
{
    return QString::fromLatin1(kHistoryPrefix) + kind;
}

QStringList AudioDeviceHistory::entries(Preferences &prefs, const QString &kind)
{
    QStringList list;
    const auto value = prefs.value(keyFor(kind));
    // A missing or malformed value reads as an empty history, and entries that are not text are
    // skipped.
    if (!value || !value->is_array())
        return list;
    for (const Json &item : *value)
        if (auto text = json::text(item))
            list.append(*text);
    return list;
}

QCoro::Task<> AudioDeviceHistory::note(Preferences &prefs, QString kind, QString deviceId)
{
    try {
        const QStringList old = entries(prefs, kind);
        QStringList list = old;
        list.removeOne(deviceId);
        // Tests the old list, not the edited one: choosing "a" on an empty history stores "", "a",
        // while choosing "a" again when it is the sole entry must not add the default.
        if (old.isEmpty() && !deviceId.isEmpty())
            list.append(QString());
        list.append(deviceId);
        // Drops from the oldest end, so the system default entry can go too: with "", a, b, c, d,
        // e stored, noting f leaves a to f.
        while (list.size() > kMaxEntries)
            list.removeFirst();
        Json stored = Json::array();
        for (const QString &id : list)
            stored.push_back(id);
        if (!prefs.setValue(keyFor(kind), stored))
            qCWarning(lcPrefs).noquote() << QStringLiteral("[prefs] the audio device history is kept for this run only");
    } catch (const std::exception &e) {
        // The history simply stays as it was.
        qCWarning(lcPrefs).noquote() << QStringLiteral("[prefs] audio device history not stored: ") +
                                            QString::fromUtf8(e.what());
    }
    co_return;
}

QCoro::Task<std::optional<QString>> AudioDeviceHistory::fallback(Preferences &prefs, QString kind, QString missingId,
                                                                 QStringList availableIds)
{
    try {
        const QStringList list = entries(prefs, kind);
        for (auto it = list.crbegin(); it != list.crend(); ++it) {
            // Comes before the test for the default entry, so a missing id of "" steps over that
            // entry instead of ending the walk. With "", a, b, c stored, c missing and a alone
            // available, b is passed over and a returned.
            if (*it == missingId)
                continue;
            if (it->isEmpty())
                co_return std::nullopt;
            if (availableIds.contains(*it))
                co_return QString(*it);
        }
    } catch (const std::exception &e) {
        qCWarning(lcPrefs).noquote() << QStringLiteral("[prefs] audio device history not read: ") +
                                            QString::fromUtf8(e.what());
    }
    co_return std::nullopt;
}

QCoro::Task<QString> selectedAudioOutputId(std::shared_ptr<Preferences> prefs)
{
    if (cachedAudioOutputId())
        co_return QString(*cachedAudioOutputId());
    QString id;
    try {
        // A local copy keeps the function alive during the wait, even if setAudioOutputReader()
        // replaces it meanwhile.
        AudioOutputReader reader =
            outputReader() ? outputReader() : AudioOutputReader([prefs] { return readOutputSetting(prefs); });
        auto read = reader();
        const auto stored = co_await std::move(read);
        id = stored.value_or(QString());
    } catch (const std::exception &e) {
        // An unreadable setting counts as the system default.
        qCWarning(lcPrefs).noquote() << QStringLiteral("[prefs] audio output setting not read: ") +
                                            QString::fromUtf8(e.what());
    }
    // Checked again because the user may have applied a device during the wait; that newer id wins
    // over the one just read. After a failed read the empty id is cached as well.
    if (!cachedAudioOutputId())
        cachedAudioOutputId() = id;
    co_return QString(*cachedAudioOutputId());
}

void setCachedAudioOutputId(const QString &id)
{
    cachedAudioOutputId() = id;
}

void setAudioOutputReader(AudioOutputReader reader)
{
    outputReader() = std::move(reader);
    // Without this the next query would still return the id obtained through the previous reader.
    cachedAudioOutputId().reset();
}

void resetAudioOutputCacheForTesting()
{
    cachedAudioOutputId().reset();
}

} // namespace media
