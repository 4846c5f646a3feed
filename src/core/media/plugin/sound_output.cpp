/*
 * Plays, measures and decodes sound files by sending calls to the media plug-in and awaiting its
 * replies. A NativeSound gets its bytes from the caller or through load() (cache, application
 * resource or download), takes an id from SoundOutput, enters itself in m_playing and sends
 * "play"; the later "ended" event finds it there by id and completes its signal. A reply saying
 * the plug-in is missing to a play, duration or decode call clears m_supported for good, and no
 * further routed sounds are created. Objects can go away while a coroutine waits, so the code
 * checks a QPointer after a wait before it touches the output again.
 */
#include "core/media/plugin/sound_output.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>

#include "core/base/async.h"
#include "core/base/log.h"
#include "core/media/plugin/media_failure.h"
#include "core/media/plugin/media_plugin.h"
#include "core/media/plugin/voice_levels.h"

namespace media {

namespace {

using namespace std::chrono_literals;

constexpr auto kFetchTimeout = 20s;
// The half's calls back arrive on this event channel as {"event": method, ...arguments}.
constexpr char kSoundOutputEvents[] = "media/soundOutput";

// Turns every outcome into a Reply, so callers see failures as data. The arguments are taken by
// value because the coroutine outlives the call that started it; `plugin` is a reference and must
// outlive the sending.
QCoro::Task<> runSoundCall(QPointer<QObject> owner, MediaPlugin &plugin, QString method, Json arguments,
                           SoundOutputChannel::Done done)
{
    SoundOutputChannel::Reply reply;
    try {
        auto sending = plugin.invokeMethod(QLatin1String(kSoundOutputMethodPrefix) + method, std::move(arguments));
        reply.value = co_await std::move(sending);
    } catch (const ChannelError &e) {
        // A missing method and an unavailable plug-in both count as missingPlugin; any other
        // exception is an ordinary failure and leaves the output supported.
        reply = {nullptr, true, e.missingMethod() || e.unavailable(), e.message()};
    } catch (const std::exception &e) {
        reply = {nullptr, true, false, QString::fromUtf8(e.what())};
    }
    if (owner)
        done(std::move(reply));
}

// The channel's reply as a task; a failure is in the reply, never thrown.
QCoro::Task<SoundOutputChannel::Reply> askReply(SoundOutputChannel &channel, QString method, Json arguments)
{
    // Shared with the callback, so that both objects live as long as either side still needs them.
    auto signal = std::make_shared<async::CompletionSignal>();
    auto reply = std::make_shared<SoundOutputChannel::Reply>();
    channel.call(method, std::move(arguments), [signal, reply](SoundOutputChannel::Reply r) {
        *reply = std::move(r);
        // Comes after the reply is stored, because completing the signal lets the waiter go on and
        // read it.
        signal->complete();
    });
    co_await signal->wait();
    co_return *reply;
}

} // namespace

PluginSoundOutput::PluginSoundOutput(MediaPlugin &plugin, QObject *parent) : QObject(parent), m_plugin(plugin) {}

void PluginSoundOutput::call(const QString &method, Json arguments, Done done)
{
    async::detach(this, runSoundCall(QPointer<QObject>(this), m_plugin, method, std::move(arguments), std::move(done)),
                  "sound output call");
}

void PluginSoundOutput::setHandler(Handler handler)
{
    // Set before the channel opens, so that an event arriving at once finds it. The handler gets
    // the whole event object as its arguments: {"event": "ended", "id": 3} calls it with "ended"
    // and that same object. With an empty handler, events are dropped.
    m_handler = std::move(handler);
    m_events = m_plugin.openEventChannel(QLatin1String(kSoundOutputEvents), [this](const Json &event) {
        if (m_handler && event.is_object() && event.contains("event") && event["event"].is_string())
            m_handler(QString::fromStdString(event["event"].get<std::string>()), event);
    });
}

// ---- cache ---------------------------------------------------------------------------------------

std::optional<QByteArray> SoundBytesCache::take(const QString &key)
{
    const auto it = m_index.find(key);
    if (it == m_index.end())
        return std::nullopt;
    // Moves the list node to the newest end without copying it; splice keeps iterators valid, so
    // the one in m_index needs no update.
    m_order.splice(m_order.end(), m_order, it.value());
    return it.value()->second;
}

bool SoundBytesCache::contains(const QString &key) const
{
    return m_index.contains(key);
}

void SoundBytesCache::remove(const QString &key)
{
    const auto it = m_index.find(key);
    if (it == m_index.end())
        return;
    // The size is read before the node is erased. When put() evicts, `key` refers to the string
    // inside that very node, so after the list erase only `it` may be used.
    m_total -= it.value()->second.size();
    m_order.erase(it.value());
    m_index.erase(it);
}

void SoundBytesCache::put(const QString &key, const QByteArray &bytes)
{
    // Goes first so that a replaced entry is not counted twice. Bytes too large to keep therefore
    // also drop the older entry of that key.
    remove(key);
    if (bytes.size() > kBytes)
        return;
    m_order.emplace_back(key, bytes);
    m_index.insert(key, std::prev(m_order.end()));
    m_total += bytes.size();
    // With 15 MiB held, adding 3 MiB makes 18, and the oldest entries go until at most 16 remain.
    // The new entry survives, since it is last in order and fits by itself.
    while (m_total > kBytes || int(m_order.size()) > kEntries)
        remove(m_order.front().first);
}

// ---- output --------------------------------------------------------------------------------------

SoundOutput::SoundOutput(SoundOutputChannel &channel, Fetch fetch, DeviceId deviceId, QObject *parent)
    : QObject(parent), m_channel(channel), m_fetch(std::move(fetch)), m_deviceId(std::move(deviceId))
{}

SoundOutput::~SoundOutput()
{
    // The installed handler captures this object and must not outlive it; the channel in turn must
    // outlive the output.
    if (m_listening)
        m_channel.setHandler({});
}

std::shared_ptr<NativeSound> SoundOutput::createRoutedSound()
{
    if (!m_supported)
        return nullptr;
    return std::make_shared<NativeSound>(*this);
}

// Runs from the first start() of any sound, so neither "ended" nor "defaultChanged" is heard
// before then.
void SoundOutput::installHandler()
{
    if (m_listening)
        return;
    m_listening = true;
    m_channel.setHandler([this](const QString &method, const Json &arguments) { onNative(method, arguments); });
}

void SoundOutput::onNative(const QString &method, const Json &arguments)
{
    if (!arguments.is_object() || !arguments.contains("id"))
        return;
    // The type of the id depends on the method: a device name as text for "defaultChanged", a
    // sound's integer for "ended".
    const Json &id = arguments["id"];
    if (method == QLatin1String("defaultChanged")) {
        if (id.is_string() && !id.get<std::string>().empty())
            Q_EMIT defaultOutputChanged(QString::fromStdString(id.get<std::string>()));
    } else if (method == QLatin1String("ended") && id.is_number_integer()) {
        const auto it = m_playing.find(id.get<qint64>());
        if (it == m_playing.end())
            return;
        // The map holds weak pointers, so the sound may be gone already. The lock keeps a living
        // one alive through complete(), and erasing first means that code woken by it no longer
        // counts this sound as playing.
        const std::shared_ptr<NativeSound> sound = it.value().lock();
        m_playing.erase(it);
        if (sound)
            sound->m_done->complete();
    }
}

Json::binary_t SoundOutput::binaryOf(const QByteArray &bytes) const
{
    return Json::binary_t(std::vector<std::uint8_t>(bytes.cbegin(), bytes.cend()));
}

QCoro::Task<QByteArray> SoundOutput::load(QString assetKey, QUrl url)
{
    // An asset key wins over the URL, and the chosen one is also the cache key.
    const QString key = !assetKey.isEmpty() ? assetKey : url.toString();
    if (key.isEmpty())
        throw std::invalid_argument("nothing to play");
    if (std::optional<QByteArray> hit = m_cache.take(key))
        co_return *hit;
    QByteArray bytes;
    if (assetKey.isEmpty()) {
        QPointer<SoundOutput> self(this);
        bytes = co_await m_fetch(url);
        // The output went away during the download: the bytes are still returned, but m_cache no
        // longer exists.
        if (!self)
            co_return bytes;
    } else {
        QFile file(QStringLiteral(":/") + assetKey);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("missing sound asset");
        bytes = file.readAll();
    }
    m_cache.put(key, bytes);
    co_return bytes;
}

QCoro::Task<std::optional<qint64>> SoundOutput::duration(QByteArray bytes)
{
    QPointer<SoundOutput> self(this);
    const QString method = QStringLiteral("duration");
    Json arguments = Json::object();
    arguments["bytes"] = binaryOf(bytes);
    const SoundOutputChannel::Reply reply = co_await askReply(m_channel, method, std::move(arguments));
    // m_supported is a member, so it is written only if the output outlived the wait.
    if (reply.missingPlugin && self)
        m_supported = false;
    std::optional<qint64> ms;
    if (!reply.failed && reply.value.is_number_integer() && reply.value.get<qint64>() > 0)
        ms = reply.value.get<qint64>();
    co_return ms;
}

QCoro::Task<std::optional<DecodedSound>> SoundOutput::decode(QByteArray bytes, qint64 startMs, qint64 endMs)
{
    QPointer<SoundOutput> self(this);
    const QString method = QStringLiteral("decode");
    Json arguments = Json::object();
    arguments["bytes"] = binaryOf(bytes);
    // Negative positions are raised to 0, so -50 to 200 asks for 0 to 200.
    arguments["startMs"] = std::max<qint64>(0, startMs);
    arguments["endMs"] = std::max<qint64>(0, endMs);
    const SoundOutputChannel::Reply reply = co_await askReply(m_channel, method, std::move(arguments));
    if (reply.missingPlugin && self)
        m_supported = false;
    if (reply.failed)
        co_return std::nullopt;
    co_return DecodedSound::fromReply(reply.value);
}

std::optional<DecodedSound> DecodedSound::fromReply(const Json &reply)
{
    const Json *length = json::member(reply, "lengthMs");
    const Json *peaks = json::member(reply, "peaks");
    const Json *samples = json::member(reply, "samples");
    if (!length || !length->is_number_integer() || length->get<qint64>() <= 0 || !peaks || !samples)
        return std::nullopt;
    const std::optional<std::size_t> peakCount = float32Count(*peaks);
    const std::optional<std::size_t> sampleCount = float32Count(*samples);
    if (!peakCount || !sampleCount)
        return std::nullopt;
    DecodedSound out;
    out.lengthMs = length->get<qint64>();
    // Sized first, because readFloat32List writes straight into the vector's storage.
    out.peaks.resize(qsizetype(*peakCount));
    readFloat32List(*peaks, out.peaks.data(), *peakCount);
    // The finite test is needed because clamp passes NaN through. So 1.3 becomes 1, -0.2 becomes
    // 0, and NaN or an infinity becomes 0; the samples below are taken as they come.
    for (float &p : out.peaks)
        p = std::isfinite(p) ? std::clamp(p, 0.0f, 1.0f) : 0.0f;
    out.samples.resize(qsizetype(*sampleCount));
    readFloat32List(*samples, out.samples.data(), *sampleCount);
    return out;
}

QCoro::Task<std::optional<QString>> SoundOutput::defaultOutputIdForCall()
{
    std::optional<QString> id;
    if (!m_supported)
        co_return id;
    const QString method = QStringLiteral("endpoints");
    // No member is used after this wait, so no check that the output still exists is needed.
    const SoundOutputChannel::Reply reply = co_await askReply(m_channel, method, nullptr);
    const Json &v = reply.value;
    if (!reply.failed && v.is_object() && v.contains("defaultId") && v["defaultId"].is_string() &&
        !v["defaultId"].get<std::string>().empty())
        id = QString::fromStdString(v["defaultId"].get<std::string>());
    co_return id;
}

namespace {

QCoro::Task<QByteArray> fetchOverHttp(QPointer<QNetworkAccessManager> manager, QUrl url)
{
    if (!manager)
        throw std::runtime_error("could not fetch the sound (gone)");
    QNetworkRequest request(url);
    // Qt counts this limit from the last bytes moved, so a slow but steady download may take
    // longer in total.
    request.setTransferTimeout(int(std::chrono::milliseconds(kFetchTimeout).count()));
    QNetworkReply *reply = manager->get(request);
    auto body = std::make_shared<QByteArray>();
    auto tooLarge = std::make_shared<bool>(false);
    // The body is read as it comes, so that a file past the cache's bound stops the download.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body, tooLarge] {
        *body += reply->readAll();
        // A body of exactly kBytes is accepted. The flag is set before abort(), which can signal
        // the end of the reply at once, and it keeps abort() from being called twice.
        if (body->size() > SoundBytesCache::kBytes && !*tooLarge) {
            *tooLarge = true;
            reply->abort();
        }
    });
    co_await qCoro(reply).waitForFinished();
    // Reads as 0 when no HTTP response arrived, so a failed connection is rejected by the status
    // test below.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!*tooLarge)
        *body += reply->readAll();
    reply->deleteLater();
    if (*tooLarge)
        throw std::runtime_error("could not fetch the sound (too large)");
    if (status != 200)
        throw std::runtime_error("could not fetch the sound (HTTP " + std::to_string(status) + ")");
    co_return *body;
}

} // namespace

SoundOutput::Fetch SoundOutput::httpFetch(QObject *owner)
{
    // The manager belongs to `owner`, while the returned function may be kept longer; it then
    // finds the pointer null and throws.
    QPointer<QNetworkAccessManager> manager(new QNetworkAccessManager(owner));
    return [manager](QUrl url) { return fetchOverHttp(manager, std::move(url)); };
}

// ---- one sound -----------------------------------------------------------------------------------

NativeSound::NativeSound(SoundOutput &output) : m_output(&output), m_done(std::make_unique<async::CompletionSignal>())
{}

NativeSound::~NativeSound() = default;

QCoro::Task<> NativeSound::start(qint64 startMs, std::optional<qint64> endMs, double volume, Source source)
{
    // Keeps the sound alive across the waits even if the caller lets go of it. The object must be
    // held by a shared_ptr, as createRoutedSound() provides.
    auto self = shared_from_this();
    SoundOutput *output = m_output;
    if (!output)
        co_return;
    output->installHandler();
    QByteArray bytes;
    if (source.bytes) {
        bytes = *source.bytes;
    } else {
        bytes = co_await output->load(source.assetKey, source.url);
        // Read again because the output may have been destroyed during the load, which would leave
        // the old raw pointer dangling.
        output = m_output;
        if (!output)
            co_return;
    }
    // Asked after the load, so a device chosen during a long download is the one used.
    const QString deviceId = output->m_deviceId ? output->m_deviceId() : QString();
    // Catches a stop() made before or during the load. No id exists yet at that point, so stop()
    // had nothing to send.
    if (m_stopped)
        co_return;
    const qint64 id = output->m_nextId++;
    m_id = id;
    // Registered before "play" is sent, so an "ended" that overtakes the reply still finds the
    // sound.
    output->m_playing.insert(id, self);
    Json arguments = Json::object();
    arguments["id"] = id;
    arguments["bytes"] = output->binaryOf(bytes);
    arguments["startMs"] = startMs;
    arguments["endMs"] = endMs.value_or(0);
    arguments["volume"] = std::clamp(volume, 0.0, 1.0);
    arguments["deviceId"] = deviceId;
    const QString method = QStringLiteral("play");
    const SoundOutputChannel::Reply reply = co_await askReply(output->m_channel, method, std::move(arguments));
    if (!reply.failed)
        co_return;
    // The native side did not take the sound, so its entry is removed here. The caller learns of
    // it from the exception; done() is not completed.
    if (m_output) {
        m_output->m_playing.remove(id);
        if (reply.missingPlugin)
            m_output->m_supported = false;
    }
    throw std::runtime_error(reply.message.toStdString());
}

void NativeSound::stop()
{
    if (m_stopped)
        return;
    // Set before the id is looked at, because a start() still loading relies on this flag alone.
    m_stopped = true;
    if (!m_id || !m_output)
        return;
    // With the entry gone, a late "ended" for this id is ignored, so done() does not complete
    // after a stop that came first.
    m_output->m_playing.remove(*m_id);
    m_output->m_channel.call(QStringLiteral("stop"), Json{{"id", *m_id}}, [](SoundOutputChannel::Reply) {});
}

} // namespace media
