/*
 * Runs one microphone test at a time over a level tap and tells its owner when the user starts or
 * stops hearing themselves. start() launches a coroutine that awaits the capture, and each start
 * or release raises a generation number, by which late results and level reports recognise that
 * their test is over. stop() and the destructor share release(), which ends the session and resets
 * the state. The adapter classes at the top forward to the media plug-in.
 */
#include "core/settings/mic_test.h"

#include <algorithm>

#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/base/log.h"
#include "core/api/request_failure.h"
#include "core/media/plugin/media_plugin.h"
#include "core/media/plugin/mic_test.h"

namespace user_settings {

namespace {

class PluginSession final : public LevelTap::Session
{
public:
    explicit PluginSession(std::shared_ptr<media::MicTestSession> test) : m_test(std::move(test)) {}
    ~PluginSession() override { stop(); }
    void setMonitoring(bool on) override
    {
        if (m_test)
            media::setMicMonitoring(*m_test, on);
    }
    void stop() override
    {
        // The member is emptied before the call, so stopping twice, or destroying a session
        // already stopped, reaches the plug-in once.
        if (auto test = std::exchange(m_test, nullptr))
            media::stopMicTest(*test);
    }

private:
    std::shared_ptr<media::MicTestSession> m_test;
};

class PluginLevelTap final : public LevelTap
{
public:
    explicit PluginLevelTap(media::MediaPlugin &plugin) : m_plugin(plugin) {}
    QCoro::Task<std::shared_ptr<Session>> start(std::optional<QString> deviceId,
                                                std::function<void(double)> onLevel) override
    {
        auto starting = m_plugin.startMicTest(std::move(deviceId), std::move(onLevel));
        std::shared_ptr<media::MicTestSession> test = co_await std::move(starting);
        co_return std::make_shared<PluginSession>(std::move(test));
    }

private:
    media::MediaPlugin &m_plugin;
};

} // namespace

std::shared_ptr<LevelTap> pluginLevelTap(media::MediaPlugin &plugin)
{
    return std::make_shared<PluginLevelTap>(plugin);
}

MicTest::MicTest(std::shared_ptr<LevelTap> tap, std::function<void(bool)> onMonitoringChanged, QObject *parent)
    : QObject(parent), m_tap(std::move(tap)), m_onMonitoringChanged(std::move(onMonitoringChanged))
{
}

MicTest::~MicTest()
{
    release();
}

void MicTest::start(std::optional<QString> deviceId)
{
    if (active() || !m_tap)
        return;
    // The phase changes before the coroutine begins, so a second start() during the wait is
    // refused by active().
    m_phase = Phase::starting;
    Q_EMIT changed();
    async::detach(this, run(std::move(deviceId), ++m_generation), "microphone test");
}

QCoro::Task<> MicTest::run(std::optional<QString> deviceId, quint64 generation)
{
    async::OwnerGuard guard(this);
    QPointer<MicTest> self(this);
    auto onLevel = [self, generation](double level) {
        // A level can arrive after the test object is gone, after a newer test began, or before
        // this one counts as running; each is dropped. The pointer is tested first because the
        // other checks read the object.
        if (!self || self->m_generation != generation || self->m_phase != Phase::running)
            return;
        self->m_level = std::clamp(level, 0.0, 1.0);
        Q_EMIT self->levelChanged(self->m_level);
    };
    std::shared_ptr<LevelTap> tap = m_tap;
    // The lambda takes these by reference, which holds across the wait because they live in the
    // coroutine's frame. The local copy of the tap keeps it alive even if the MicTest is destroyed
    // meanwhile.
    auto starting = caught([&] { return tap->start(deviceId, onLevel); });
    Caught<std::shared_ptr<LevelTap::Session>> started = co_await std::move(starting);
    std::shared_ptr<LevelTap::Session> session = started.value.value_or(nullptr);
    // The guard comes first, since m_generation may be read only while the object exists. If
    // start() made generation 1 and stop() raised it to 2, a session arriving for 1 ends here
    // without touching the state.
    if (!guard || m_generation != generation) {
        // Stopped (or closed) while starting: the late capture goes at once.
        if (session)
            session->stop();
        co_return;
    }
    if (!session) {
        qCWarning(lcMedia).noquote() << "[MicTest] startMicTest failed:" << describeFailure(started.error).logText();
        m_phase = Phase::idle;
        Q_EMIT changed();
        co_return;
    }
    m_session = std::move(session);
    m_phase = Phase::running;
    // No setMonitoring call is made here: the session is taken to begin with monitoring on, and
    // the flag and the callback follow that.
    m_monitoring = true;
    if (m_onMonitoringChanged)
        m_onMonitoringChanged(true);
    Q_EMIT changed();
}

void MicTest::toggleMonitoring()
{
    if (!m_session)
        return;
    m_monitoring = !m_monitoring;
    m_session->setMonitoring(m_monitoring);
    if (m_onMonitoringChanged)
        m_onMonitoringChanged(m_monitoring);
    Q_EMIT changed();
}

void MicTest::stop()
{
    if (!active())
        return;
    // release() emits nothing, which lets the destructor use it too; the signal for a deliberate
    // stop is sent here, once the state is idle.
    release();
    Q_EMIT changed();
}

void MicTest::release()
{
    // Raised before the session stops, so a level reported during the stop is already out of date.
    // It also cancels a start that is still waiting, which has no session to stop yet.
    ++m_generation;
    if (auto session = std::exchange(m_session, nullptr))
        session->stop();
    // The call's microphone comes back whether or not the window stays.
    if (m_monitoring && m_onMonitoringChanged)
        m_onMonitoringChanged(false);
    m_monitoring = false;
    m_phase = Phase::idle;
    m_level = 0.0;
}

} // namespace user_settings
