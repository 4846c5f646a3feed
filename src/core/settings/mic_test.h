#pragma once
// The microphone test of the voice settings: a level tap (the media plug-in's loopback test, or a
// test's scripted one) and the test's course: idle, starting, running. A test stopped while it is
// still starting stops the session that arrives late, so no capture outlives the stop; once it runs
// the user hears themselves, and the call's microphone is told (onMonitoringChanged(true)) so a
// live call does not send the test.
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace media {
class MediaPlugin;
} // namespace media

namespace user_settings {

class LevelTap
{
public:
    // One running capture; stop() releases it (a second stop does nothing).
    class Session
    {
    public:
        virtual ~Session() = default;
        virtual void setMonitoring(bool on) = 0;
        virtual void stop() = 0;
    };
    virtual ~LevelTap() = default;
    // Captures `deviceId` (none: the default) and reports its level (0..1) every 50 ms until
    // stopped. Throws when the capture cannot start.
    virtual QCoro::Task<std::shared_ptr<Session>> start(std::optional<QString> deviceId,
                                                        std::function<void(double level)> onLevel) = 0;
};

// The program's: media::startMicTest on `plugin` (which outlives it).
std::shared_ptr<LevelTap> pluginLevelTap(media::MediaPlugin &plugin);

class MicTest : public QObject
{
    Q_OBJECT
public:
    enum class Phase { idle, starting, running };

    // `onMonitoringChanged`: the call's microphone follows whether the user hears themselves.
    MicTest(std::shared_ptr<LevelTap> tap, std::function<void(bool monitoring)> onMonitoringChanged,
            QObject *parent = nullptr);
    // Stops a running or starting test.
    ~MicTest() override;

    Phase phase() const { return m_phase; }
    bool active() const { return m_phase != Phase::idle; }
    bool monitoring() const { return m_monitoring; }
    double level() const { return m_level; }

    // Nothing while active. A failed start returns to idle (logged).
    void start(std::optional<QString> deviceId);
    void stop();
    // Only while running.
    void toggleMonitoring();

Q_SIGNALS:
    void changed();
    void levelChanged(double level);

private:
    QCoro::Task<> run(std::optional<QString> deviceId, quint64 generation);
    void release();

    std::shared_ptr<LevelTap> m_tap;
    std::function<void(bool)> m_onMonitoringChanged;
    std::shared_ptr<LevelTap::Session> m_session;
    Phase m_phase = Phase::idle;
    bool m_monitoring = false;
    double m_level = 0.0;
    quint64 m_generation = 0;
};

} // namespace user_settings
