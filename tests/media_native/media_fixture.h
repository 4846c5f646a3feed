#pragma once
// What the native half's tests share: a private sound server, and a driver that calls the half
// through its seam as the program side does and keeps the events it sends.
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/base/json.h"
#include "gst_native_half.h"
#include "time_scale.h"

namespace mediatest {

// A PulseAudio of this test alone, with null sinks (nothing reaches a sound card); the half's
// playout goes there through PULSE_SERVER. Stopped by its pid.
class PrivateSound
{
public:
    // Empty when started; else why not.
    QString start()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
        if (program.isEmpty())
            return QStringLiteral("pulseaudio is not installed (scripts/install-deps installs it)");
        const QString socket = m_dir.path() + QStringLiteral("/native");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_dir.path());
        env.insert(QStringLiteral("PULSE_STATE_PATH"), m_dir.path());
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program,
                        {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                         QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"),
                         QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + socket,
                         QStringLiteral("--load=module-null-sink sink_name=vebrin_out rate=48000"),
                         QStringLiteral("--load=module-null-sink sink_name=vebrin_mic rate=48000")});
        if (!m_process.waitForStarted(5000))
            return QStringLiteral("pulseaudio did not start");
        const bool settled =
            QTest::qWaitFor([&] { return QFile::exists(socket) || m_process.state() != QProcess::Running; },
                            testsupport::scaledMs(5000));
        if (!settled || !QFile::exists(socket))
            return QStringLiteral("pulseaudio did not open its socket: ") + QString::fromLocal8Bit(m_process.readAll());
        qputenv("PULSE_SERVER", ("unix:" + socket).toLocal8Bit());
        return {};
    }
    ~PrivateSound()
    {
        stop();
        qunsetenv("PULSE_SERVER");
    }
    // Ends the server (its clients lose their streams); start() starts it again.
    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(3000))
                m_process.kill();
            m_process.waitForFinished(1000);
        }
        QFile::remove(m_dir.path() + QStringLiteral("/native")); // a later start waits for its own
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
};

// Spins the event loop in `stepMs` steps until `ready` holds or `ms` pass; returns whether it held.
inline bool spinUntil(const std::function<bool()> &ready, int ms, int stepMs = 10)
{
    QElapsedTimer t;
    t.start();
    while (!ready()) {
        if (t.elapsed() > ms)
            return false;
        QEventLoop loop;
        QTimer::singleShot(stepMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

inline void spinFor(int ms)
{
    spinUntil([] { return false; }, ms);
}

struct Event
{
    QString channel;
    Json event;
};

class Driver
{
public:
    explicit Driver(media::GstNativeHalf::Options options) : half(options)
    {
        half.setEventSink([this](const QString &channel, const Json &event) {
            events.push_back({channel, event});
            if (onEvent)
                onEvent(channel, event);
        });
        half.setFrameSink([this](qint64 textureId, const QImage &frame) {
            if (onFrame)
                onFrame(textureId, frame);
        });
    }

    // The reply, waited for (a missing reply within 15 s reads as a failure "no reply").
    media::NativeReply call(const QString &method, Json args = Json::object())
    {
        auto out = std::make_shared<std::optional<media::NativeReply>>();
        half.invoke(method, std::move(args), [out](media::NativeReply r) { *out = std::move(r); });
        if (!spinUntil([out] { return out->has_value(); }, 15000))
            return media::NativeReply::failed(QStringLiteral("no reply"));
        return std::move(**out);
    }

    // The first event named `name` on `channel` from index `from` on, waited for; null if none.
    Json waitEvent(const QString &channel, const char *name, int ms = 10000, std::size_t from = 0)
    {
        Json found;
        spinUntil(
            [&] {
                for (std::size_t i = from; i < events.size(); ++i)
                    if (events[i].channel == channel && events[i].event.value("event", std::string()) == name) {
                        found = events[i].event;
                        return true;
                    }
                return false;
            },
            ms);
        return found;
    }

    media::GstNativeHalf half;
    std::vector<Event> events;
    std::function<void(const QString &, const Json &)> onEvent;
    std::function<void(qint64, const QImage &)> onFrame;
};

inline QString str(const Json &j, const char *key)
{
    const Json *v = json::member(j, key);
    return v && v->is_string() ? QString::fromStdString(v->get<std::string>()) : QString();
}

// What is left after something ends, one helper per kind of resource: the half's pipeline
// elements, and the streams on the test's own sound server (PULSE_SERVER). A test that stops,
// disposes, leaves or switches takes one before and compares after.

// The pipeline's elements as "factory=count" lines, bins' children included; a difference names
// the element left behind.
inline QStringList pipelineElements(const media::GstNativeHalf &half)
{
    QStringList out;
    for (const auto &[factory, count] : half.pipelineElements())
        out << QStringLiteral("%1=%2").arg(factory).arg(count);
    return out;
}

// The sound server's streams of one kind: "source-outputs" (captures of a microphone or monitor)
// or "sink-inputs" (playouts); -1 when the server could not be asked.
inline int soundStreams(const char *kind)
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QString::fromLatin1(kind)});
    if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0)
        return -1;
    return int(
        QString::fromLocal8Bit(pactl.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size());
}

// The frequency of a sine by its rising zero crossings, interpolated between samples.
inline double frequency(const std::vector<float> &s, double rate)
{
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t i = 1; i < s.size(); ++i)
        if (s[i - 1] < 0 && s[i] >= 0) {
            const double at = double(i - 1) + double(-s[i - 1]) / double(s[i] - s[i - 1]);
            if (first < 0)
                first = at;
            last = at;
            ++crossings;
        }
    return crossings < 2 ? 0.0 : (crossings - 1) * rate / (last - first);
}

inline double rms(const std::vector<float> &s)
{
    double sum = 0;
    for (float v : s)
        sum += double(v) * double(v);
    return s.empty() ? 0.0 : std::sqrt(sum / double(s.size()));
}

} // namespace mediatest
