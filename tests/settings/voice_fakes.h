#pragma once
// Stand-ins for the machine's devices in the settings tests: a table of devices (with the choices
// made on it) and a level tap that plays levels every 50 ms on the context's timers (ManualTimers
// in these tests), whose start can be held to play a slow capture.
#include <QObject>
#include <qcoro/qcorosignal.h>

#include <memory>
#include <stdexcept>

#include "core/base/clock.h"
#include "core/settings/mic_test.h"
#include "core/settings/voice_devices.h"

namespace settingstest {

class TableDevices final : public user_settings::VoiceDevices
{
public:
    QList<media::MediaDeviceInfo> table;
    bool failListing = false;
    QString defaultOutput;
    QStringList selectedInputs;
    QStringList selectedOutputs;

    QCoro::Task<QList<media::MediaDeviceInfo>> enumerateDevices() override
    {
        if (failListing)
            throw std::runtime_error("no device layer");
        QList<media::MediaDeviceInfo> listed = table; // co_return would move a member out
        co_return listed;
    }
    QCoro::Task<> selectAudioInput(QString deviceId) override
    {
        selectedInputs << deviceId;
        co_return;
    }
    QCoro::Task<> selectAudioOutput(QString deviceId) override
    {
        selectedOutputs << deviceId;
        co_return;
    }
    QCoro::Task<QString> defaultCallOutput() override
    {
        QString id = defaultOutput;
        co_return id;
    }
};

inline media::MediaDeviceInfo device(const QString &id, const QString &label, const QString &kind)
{
    return {id, std::nullopt, kind, label};
}

class ScriptedLevelTap final : public QObject, public user_settings::LevelTap
{
    Q_OBJECT
public:
    explicit ScriptedLevelTap(TimerSource &timers) : m_timers(timers) {}

    QList<double> levels;  // played one per 50 ms tick, the last one repeated
    bool holdStart = false; // a start waits for release()
    int starts = 0;
    int openCaptures = 0;  // started and not yet stopped
    QList<bool> monitoring;
    std::optional<QString> lastDevice;

    void release() { Q_EMIT released(); }

    QCoro::Task<std::shared_ptr<Session>> start(std::optional<QString> deviceId,
                                                std::function<void(double)> onLevel) override
    {
        ++starts;
        lastDevice = deviceId;
        if (holdStart)
            co_await qCoro(this, &ScriptedLevelTap::released);
        auto session = std::make_shared<Capture>(*this, std::move(onLevel));
        ++openCaptures;
        session->tick();
        co_return session;
    }

Q_SIGNALS:
    void released();

private:
    class Capture final : public Session
    {
    public:
        Capture(ScriptedLevelTap &tap, std::function<void(double)> onLevel) : m_tap(&tap), m_onLevel(std::move(onLevel)) {}
        ~Capture() override { stop(); }
        void setMonitoring(bool on) override
        {
            if (m_tap)
                m_tap->monitoring << on;
        }
        void stop() override
        {
            if (!m_tap)
                return;
            --m_tap->openCaptures;
            if (m_timer)
                m_timer->cancel();
            m_tap = nullptr;
        }
        void tick()
        {
            if (!m_tap)
                return;
            m_timer = m_tap->m_timers.start(m_tap, std::chrono::milliseconds(50), [this] {
                if (!m_tap)
                    return;
                const QList<double> &levels = m_tap->levels;
                if (!levels.isEmpty())
                    m_onLevel(levels.at(std::min<qsizetype>(m_played++, levels.size() - 1)));
                tick();
            });
        }

    private:
        ScriptedLevelTap *m_tap;
        std::function<void(double)> m_onLevel;
        std::shared_ptr<TimerHandle> m_timer;
        qsizetype m_played = 0;
    };

    TimerSource &m_timers;
};

} // namespace settingstest
