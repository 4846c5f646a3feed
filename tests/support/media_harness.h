#pragma once
// The media server of one test: scripts/media started in a folder of its own (a private sound
// server always), stopped when the harness dies. The build names the script and the getifaddrs
// shim through VEBRIN_MEDIA_SCRIPT and VEBRIN_JANUS_SHIM; without them, or without an installed
// server, `available()` is false and says why.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

#include <csignal>
#include <sys/types.h>

namespace testsupport {

class MediaHarness
{
public:
    MediaHarness() { m_ok = run(QStringLiteral("start")); }
    ~MediaHarness()
    {
        if (!m_script.isEmpty())
            run(QStringLiteral("stop"));
    }
    MediaHarness(const MediaHarness &) = delete;
    MediaHarness &operator=(const MediaHarness &) = delete;

    bool available() const { return m_ok; }
    QString why() const { return m_why; }
    // The server's websocket (the Janus API).
    QUrl url() const { return m_url; }
    // NAME=value lines: JANUS_URL, JANUS_ADMIN_URL, JANUS_ADMIN_SECRET_FILE, JANUS_ROOM_KEY_FILE,
    // PULSE_SERVER.
    QString envFile() const { return m_dir.filePath(QStringLiteral("media.env")); }
    QString folder() const { return m_dir.path(); }

    // Ends the server the hard way (its pid) and starts it again on the same ports, or with
    // `elsewhere` on another websocket port (the old one held while it starts).
    bool restartServer(bool elsewhere = false)
    {
        QFile pidFile(m_dir.filePath(QStringLiteral("janus.pid")));
        if (pidFile.open(QIODevice::ReadOnly)) {
            const qint64 pid = pidFile.readAll().trimmed().toLongLong();
            pidFile.close();
            pidFile.remove();
            if (pid > 0)
                QProcess::execute(QStringLiteral("sh"),
                                  {QStringLiteral("-c"), QStringLiteral("kill -9 %1; while kill -0 %1 2>/dev/null; "
                                                                        "do sleep 0.05; done")
                                                             .arg(pid)});
        }
        QTcpServer held;
        if (elsewhere && !held.listen(QHostAddress::LocalHost, quint16(m_url.port())))
            return false;
        m_ok = run(QStringLiteral("start"));
        return m_ok;
    }

    // Stops the server where it stands (SIGSTOP: its sockets stay open and nothing answers), or
    // lets it go on (SIGCONT). False without its pid.
    bool pauseServer(bool paused)
    {
        QFile pidFile(m_dir.filePath(QStringLiteral("janus.pid")));
        if (!pidFile.open(QIODevice::ReadOnly))
            return false;
        const qint64 pid = pidFile.readAll().trimmed().toLongLong();
        return pid > 0 && ::kill(pid_t(pid), paused ? SIGSTOP : SIGCONT) == 0;
    }

private:
    bool run(const QString &verb)
    {
        const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        m_script = env.value(QStringLiteral("VEBRIN_MEDIA_SCRIPT"));
        if (m_script.isEmpty() || !env.contains(QStringLiteral("VEBRIN_JANUS_SHIM"))) {
            m_why = QStringLiteral("the build named no scripts/media or shim");
            m_script.clear();
            return false;
        }
        if (QStandardPaths::findExecutable(QStringLiteral("janus")).isEmpty()) {
            m_why = QStringLiteral("janus is not installed (scripts/install-deps)");
            m_script.clear();
            return false;
        }
        QProcess process;
        QProcessEnvironment child = env;
        child.insert(QStringLiteral("VEBRIN_MEDIA_PRIVATE_PULSE"), QStringLiteral("1"));
        // Should this test die before its destructor runs, the server goes with it.
        child.insert(QStringLiteral("VEBRIN_MEDIA_OWNER_PID"), QString::number(QCoreApplication::applicationPid()));
        process.setProcessEnvironment(child);
        process.start(QStringLiteral("sh"), {m_script, verb, m_dir.path()});
        if (!process.waitForFinished(30000) || process.exitCode() != 0) {
            m_why = QStringLiteral("scripts/media %1 failed: %2")
                        .arg(verb, QString::fromLocal8Bit(process.readAllStandardError()));
            return false;
        }
        if (verb == u"start")
            m_url = QUrl(QString::fromUtf8(process.readAllStandardOutput()).trimmed());
        return true;
    }

    QTemporaryDir m_dir;
    QString m_script;
    QString m_why;
    QUrl m_url;
    bool m_ok = false;
};

} // namespace testsupport
