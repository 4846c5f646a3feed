#pragma once
// The chat driver (tests/e2e_driver/) as a second client in its own process: commands go in as
// JSON lines, the events it prints are kept. VEBRIN_CHAT_DRIVER names the program.
#include <QProcess>

#include "localsvc_fixture.h"

namespace svctest {
// The longest wait for something the other process does; a loaded machine may take seconds.
inline constexpr int kPatienceMs = 30000;

// The driver process and the JSON lines it printed.
class SecondClient
{
public:
    // `environment` adds to the driver's (NAME=value lines).
    bool start(const QStringList &environment = {})
    {
        const QString program = qEnvironmentVariable("VEBRIN_CHAT_DRIVER");
        if (program.isEmpty())
            return false;
        if (!environment.isEmpty()) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            for (const QString &line : environment)
                env.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
            m_process.setProcessEnvironment(env);
        }
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            while (m_process.canReadLine())
                if (auto line = json::parse(m_process.readLine().trimmed()))
                    events.append(*line);
        });
        m_process.start(program, {});
        return m_process.waitForStarted(5000);
    }
    ~SecondClient()
    {
        if (m_process.state() != QProcess::NotRunning) {
            command(Json{{"cmd", "quit"}});
            if (!m_process.waitForFinished(5000))
                m_process.kill();
        }
    }
    void command(const Json &line) { m_process.write(json::dump(line) + '\n'); }
    // Signs `who` in on the service at `coreUrl` with `cmd` ("sign_in", or "dm_sign_in" for direct
    // messages alone); `more` adds to the line (the community and channel to listen in, "e2ee").
    // Whether the driver said it is ready.
    [[nodiscard]] bool signIn(const QString &coreUrl, const Account &who, const Json &more = Json::object(),
                              const char *cmd = "sign_in")
    {
        Json line{{"cmd", cmd}, {"core_url", coreUrl}, {"email", who.email}, {"password", who.password}};
        for (auto it = more.begin(); it != more.end(); ++it)
            line[it.key()] = it.value();
        command(line);
        return waitFor("ready").has_value();
    }
    // The first event of `type` whose `key` (when given) equals `value`.
    std::optional<Json> waitFor(const char *type, const char *key = nullptr, const QString &value = QString())
    {
        std::optional<Json> found;
        spinUntil(
            [&] {
                for (const Json &e : events)
                    if (e.value("event", std::string()) == type &&
                        (!key || json::text(e.value(key, Json())) == value)) {
                        found = e;
                        return true;
                    }
                return false;
            },
            kPatienceMs);
        return found;
    }

    QList<Json> events;

private:
    QProcess m_process;
};

} // namespace svctest
