/*
 * Stands in for both ends of sound playback. The channel records each call before it replies, and
 * runs `done` inside call() itself, so a test can read what was sent without waiting for a reply.
 * Switches choose the replies, and the stored handler carries events the other way, as a native
 * side would send them.
 */
#pragma once
// A sound output channel that answers at once and records what it was sent, with a switch for
// the missing plug-in and for a refused "play"; and a fallback player that records its starts.
#include <QString>
#include <QStringList>

#include <vector>

#include "core/base/json.h"
#include "core/media/plugin/sound_output.h"
#include "core/soundboard/soundboard_player.h"

namespace sbtest {

class FakeSoundChannel final : public media::SoundOutputChannel
{
public:
    struct Call
    {
        QString method;
        Json arguments;
    };
    void call(const QString &method, Json arguments, Done done) override
    {
        calls.push_back({method, arguments});
        // Checked before the method names, so with `missing` set even "stop" and "duration" fail.
        // The third field is true here and false for a refusal.
        if (missing)
            return done({nullptr, true, true, QStringLiteral("No implementation found")});
        if (method == QLatin1String("play") && refusePlay)
            return done({nullptr, true, false, QStringLiteral("refused")});
        if (method == QLatin1String("duration"))
            return done({durationReply, false, false, {}});
        if (method == QLatin1String("endpoints"))
            return done({Json{{"defaultId", "spk"}}, false, false, {}});
        done({true, false, false, {}});
    }
    void setHandler(Handler h) override { handler = std::move(h); }

    QStringList methods() const
    {
        QStringList out;
        for (const Call &c : calls)
            out.push_back(c.method);
        return out;
    }
    const Call *last(const char *method) const
    {
        // Searched from the back, so the newest call wins. The pointer goes into `calls` and may
        // dangle once another call is recorded.
        for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
            if (it->method == QLatin1String(method))
                return &*it;
        }
        return nullptr;
    }
    void ended(qint64 id) { handler(QStringLiteral("ended"), Json{{"id", id}}); }

    std::vector<Call> calls;
    Handler handler;
    bool missing = false;
    bool refusePlay = false;
    Json durationReply = 1234;
};

class RecordingFallback final : public soundboard::FallbackSound
{
public:
    explicit RecordingFallback(QStringList &log) : m_log(log) {}
    void start(const QString &asset, const QString &url, qint64 startMs, double volume, std::function<void()>) override
    {
        // The completion callback is dropped, so this player never reports an end by itself.
        m_log.push_back(QStringLiteral("start %1|%2|%3|%4").arg(asset, url).arg(startMs).arg(volume));
    }
    void stop() override { m_log.push_back(QStringLiteral("stop")); }

private:
    // The test owns the list, which has to outlive the player.
    QStringList &m_log;
};

} // namespace sbtest
