/*
 * Turns requests for the clip buffer into channel calls and their replies back into flags and
 * samples. A command goes through send(), which awaits the shared readiness answer before it
 * invokes the channel; snapshot() takes the same two steps itself because it needs the reply. The
 * two attribute helpers work on plain maps and touch no buffer. Nothing here queues calls, so a
 * caller that needs an order must await one call before it makes the next.
 */
#include "core/soundboard/clip_buffer.h"

#include <QPointer>

#include <algorithm>

#include "core/base/json.h"
#include "core/base/log.h"
#include "core/media/plugin/media_failure.h"
#include "core/media/plugin/media_plugin.h"
#include "core/media/plugin/voice_levels.h"

namespace soundboard {

namespace {

const QString kAllowed = QStringLiteral("1");

// Built outside the coroutines (a literal key inside a coroutine's braces trips the compiler).
Json entry(const char *key, Json value)
{
    Json out = Json::object();
    out[key] = std::move(value);
    return out;
}

Json startArguments()
{
    return Json{{"seconds", kClipSeconds}, {"sampleRate", kClipRate}};
}

} // namespace

// A voice without the attribute reads as an empty string and stays out: consent has to be stated
// as exactly "1".
QSet<QString> clipAllowed(const QHash<QString, ClipAttributes> &bySid)
{
    QSet<QString> out;
    for (auto it = bySid.cbegin(); it != bySid.cend(); ++it)
        if (it->value(QLatin1String(kClipAttribute)) == kAllowed)
            out.insert(it.key());
    return out;
}

bool anyoneClipping(const QList<ClipAttributes> &maps)
{
    return std::any_of(maps.cbegin(), maps.cend(),
                       [](const ClipAttributes &m) { return m.value(QLatin1String(kClippingAttribute)) == kAllowed; });
}

QCoro::Task<Json> PluginClipChannel::invoke(QString method, Json arguments)
{
    co_return co_await m_plugin.invokeMethod(QLatin1String(kClipBufferMethodPrefix) + method, std::move(arguments));
}

MethodChannelClipBuffer::MethodChannelClipBuffer(ClipChannel &channel, QObject *parent)
    : ClipBuffer(parent), m_channel(channel)
{}

QCoro::Task<bool> MethodChannelClipBuffer::ready()
{
    // The task is started by whoever asks first; later callers, also those that come while the
    // question is still open, await the same result.
    if (!m_ready.isValid())
        m_ready = async::SharedTask<bool>::start([](ClipChannel &channel) -> QCoro::Task<bool> {
            // The channel comes in as a parameter, not a capture: the lambda is a temporary and
            // its captures would be gone after the first suspension, while a parameter lives in
            // the coroutine frame.
            try {
                const Json reply = co_await channel.invoke(QStringLiteral("isSupported"), nullptr);
                co_return reply.is_boolean() && reply.get<bool>();
            } catch (const media::ChannelError &e) {
                if (!e.missingMethod() && !e.unavailable())
                    qCInfo(lcMedia).noquote() << QStringLiteral("[Clip] isSupported failed: ") + e.message();
                co_return false;
            }
        }(m_channel));
    co_return co_await m_ready.result();
}

QCoro::Task<bool> MethodChannelClipBuffer::supported()
{
    co_return co_await ready();
}

QCoro::Task<> MethodChannelClipBuffer::send(QString method, Json arguments)
{
    // The first question to the native half can outlive the session that asked it.
    QPointer<MethodChannelClipBuffer> self(this);
    const bool supported = co_await ready();
    if (!supported || !self)
        co_return;
    co_await m_channel.invoke(std::move(method), std::move(arguments));
}

QCoro::Task<> MethodChannelClipBuffer::start()
{
    co_await send(QStringLiteral("start"), startArguments());
}

QCoro::Task<> MethodChannelClipBuffer::stop()
{
    co_await send(QStringLiteral("stop"), nullptr);
}

QCoro::Task<> MethodChannelClipBuffer::setLocalMuted(bool muted)
{
    co_await send(QStringLiteral("setLocalMuted"), entry("muted", muted));
}

QCoro::Task<> MethodChannelClipBuffer::setIncludeLocal(bool include)
{
    co_await send(QStringLiteral("setIncludeLocal"), entry("include", include));
}

QCoro::Task<> MethodChannelClipBuffer::setIncluded(QStringList sids)
{
    // ClipController builds this list from a QSet, which has no fixed order; sorted, the same
    // voices give the same arguments.
    std::sort(sids.begin(), sids.end());
    // An explicit array, so that an empty set goes out as [] and not as null.
    Json list = Json::array();
    for (const QString &sid : sids)
        list.push_back(sid.toStdString());
    co_await send(QStringLiteral("setIncluded"), entry("participantSids", std::move(list)));
}

QCoro::Task<QVector<float>> MethodChannelClipBuffer::snapshot()
{
    QPointer<MethodChannelClipBuffer> self(this);
    const bool supported = co_await ready();
    if (!supported || !self)
        co_return QVector<float>();
    const Json reply = co_await m_channel.invoke(QStringLiteral("snapshot"), nullptr);
    co_return samplesFrom(reply);
}

QVector<float> MethodChannelClipBuffer::samplesFrom(const Json &reply)
{
    QVector<float> out;
    if (const std::optional<std::size_t> n = media::float32Count(reply)) {
        out.resize(qsizetype(*n));
        media::readFloat32List(reply, out.data(), *n);
        return out;
    }
    if (!reply.is_array())
        return out;
    out.reserve(qsizetype(reply.size()));
    for (const Json &v : reply) {
        // One element that is no number voids the whole reply: [0.1, null, 0.2] gives no samples,
        // since skipping the null would move the later samples forward in time.
        if (!v.is_number())
            return {};
        out.push_back(v.get<float>());
    }
    return out;
}

} // namespace soundboard
