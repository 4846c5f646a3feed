#pragma once
// A scripted native half of the media plug-in: records every method it is sent and answers from a
// table (a value, a native error, a missing method, or a function of the arguments), later on the
// event loop; replies of held methods wait until the test releases them. Events and frames are
// pushed by the test into the sinks the program side installed.
#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "await.h"
#include "core/base/clock.h"
#include "core/media/plugin/media_plugin.h"
#include "core/media/plugin/native_half.h"
#include "test_context.h"

namespace testsupport {

class ScriptedHalf final : public media::NativeHalf
{
public:
    struct Call
    {
        QString method;
        Json arguments;
    };
    using Answer = std::function<media::NativeReply(const Json &arguments)>;

    std::vector<Call> calls;

    void answer(const QString &method, Json value)
    {
        m_answers[method] = [value](const Json &) { return media::NativeReply::ok(value); };
    }
    void answer(const QString &method, Answer answer) { m_answers[method] = std::move(answer); }
    void fail(const QString &method, const QString &message)
    {
        m_answers[method] = [message](const Json &) { return media::NativeReply::failed(message); };
    }
    void missing(const QString &method)
    {
        m_answers[method] = [method](const Json &) { return media::NativeReply::missing(method); };
    }
    // Replies to `method` wait for release().
    void hold(const QString &method) { m_held.insert(method); }
    void release()
    {
        m_held.clear();
        auto pending = std::move(m_pending);
        m_pending.clear();
        for (auto &[done, reply] : pending)
            done(reply);
    }

    void invoke(const QString &method, Json arguments, Done done) override
    {
        calls.push_back({method, arguments});
        const auto it = m_answers.constFind(method);
        media::NativeReply reply = it != m_answers.constEnd() ? (*it)(arguments) : media::NativeReply::ok(nullptr);
        if (m_held.contains(method)) {
            m_pending.emplace_back(std::move(done), std::move(reply));
            return;
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [done = std::move(done), reply = std::move(reply)] { done(reply); },
            Qt::QueuedConnection);
    }
    void setEventSink(EventSink sink) override { m_events = std::move(sink); }
    void setFrameSink(FrameSink sink) override { m_frames = std::move(sink); }

    void event(const QString &channel, const Json &event)
    {
        if (m_events)
            m_events(channel, event);
    }
    void pcEvent(const QString &pcId, const Json &e) { event(QLatin1String(media::channels::kPeerConnectionPrefix) + pcId, e); }
    void frame(qint64 textureId, const QImage &image)
    {
        if (m_frames)
            m_frames(textureId, image);
    }

    QStringList methods() const
    {
        QStringList out;
        for (const Call &c : calls)
            out << c.method;
        return out;
    }
    int count(const QString &method) const { return int(methods().count(method)); }
    // The arguments of the last call of `method` (null when never sent).
    Json last(const QString &method) const
    {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->method == method)
                return it->arguments;
        return nullptr;
    }

private:
    QHash<QString, Answer> m_answers;
    QSet<QString> m_held;
    std::vector<std::pair<Done, media::NativeReply>> m_pending;
    EventSink m_events;
    FrameSink m_frames;
};

// A plug-in with a scripted half installed, on the test app's timers and a clock the test sets.
struct ScriptedPlugin
{
    qint64 nowMs = 1000000;
    Clock clock{[this] { return nowMs; }};
    std::shared_ptr<ScriptedHalf> half = std::make_shared<ScriptedHalf>();
    std::unique_ptr<media::MediaPlugin> plugin;

    ScriptedPlugin()
    {
        plugin = std::make_unique<media::MediaPlugin>(testsupport::app().timers(), clock);
        plugin->install(half);
    }
    media::MediaPlugin &operator*() { return *plugin; }
    media::MediaPlugin *operator->() { return plugin.get(); }
};

// What a task failed with (empty when it did not fail).
template <typename T> QString failureOf(QCoro::Task<T> task)
{
    try {
        if constexpr (std::is_void_v<T>)
            testsupport::await(std::move(task));
        else
            testsupport::await(std::move(task));
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

inline void drain()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// A track map as the native half sends it.
inline Json trackMap(const char *id, const char *kind, bool enabled = true)
{
    return Json{{"id", id}, {"label", id}, {"kind", kind}, {"enabled", enabled}};
}

inline Json rtpParameters()
{
    return Json{{"transactionId", "t"},
                {"rtcp", Json{{"cname", "c"}, {"reducedSize", false}}},
                {"headerExtensions", Json::array()},
                {"encodings", Json::array()},
                {"codecs", Json::array()}};
}

inline Json senderMap(const char *id, Json track)
{
    return Json{{"senderId", id}, {"ownsTrack", true}, {"track", std::move(track)}, {"rtpParameters", rtpParameters()}};
}

inline Json receiverMap(const char *id, Json track)
{
    return Json{{"receiverId", id}, {"track", std::move(track)}, {"rtpParameters", rtpParameters()}};
}

} // namespace testsupport
