#pragma once
// One running Vebrin per user and profile (configuration folder). The first start listens on a
// local socket in the user's runtime folder; a later start hands its arguments (a "vebrin:" link, if any) to it and ends. The
// running one passes the link to the deep-link receiver and asks to be brought to the front.
//
// In main, right after the QApplication exists:
//     const SingleInstance::Claim claim = SingleInstance::claimOrHandOff(app.timers(), arguments);
//     if (!claim.keepRunning)
//         return 0;
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

#include "core/base/json_fwd.h"

class QLocalServer;
class QLocalSocket;
class TimerHandle;
class TimerSource;

namespace links {
class LocalAppLinkReceiver;
}

// What a second start sends, as read by the running instance after checking it.
struct HandOff
{
    std::optional<QUrl> link; // the first well-formed "vebrin:" link among the arguments
    bool autostart = false;   // "--autostart" was among them
    QString activationToken;  // the desktop's window activation token, when it gave one
};

class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // Bounds on what a second start may send.
    static constexpr int kMaxMessageBytes = 16 * 1024;
    static constexpr int kMaxArguments = 32;
    static constexpr int kMaxLinkLength = 2048;
    static constexpr int kMaxTokenLength = 256;
    static constexpr std::chrono::milliseconds kClientTimeout{2000};
    // Connections read at once; a newer one pushes out the oldest (a flood of silent peers can
    // neither exhaust the process's descriptors nor keep a real second start out).
    static constexpr int kMaxPeers = 16;
    // How often the listener checks that it still listens (Qt closes it on errors such as EMFILE).
    static constexpr std::chrono::milliseconds kListenerCheck{5000};

    struct Claim
    {
        // True: this process is the running instance (keep going). False: another instance took
        // the arguments, the caller should exit with 0.
        bool keepRunning = true;
        // This process's listener for later starts; none after a hand-off or when the socket
        // could not be set up (the process then runs on its own).
        QPointer<SingleInstance> listener;
    };
    // Claims the socket or hands the arguments over. Makes the deep-link receiver (linkReceiver())
    // with the start link. A second claim in the same process answers the same listener. The listener's time
    // limits run on `timers` (not owned; it outlives the listener).
    static Claim claimOrHandOff(TimerSource &timers, int argc, char **argv);
    static Claim claimOrHandOff(TimerSource &timers, const QStringList &arguments);
    // The receiver for the app's deep-link handler (start link + later links).
    static std::shared_ptr<links::LocalAppLinkReceiver> linkReceiver();

    // Hex digits of the configuration folder's digest in the socket name.
    static constexpr int kProfileDigestChars = 16;
    // The socket path of this profile: $XDG_RUNTIME_DIR (or the temporary folder) +
    // "/vebrin-<uid>-<digest of the configuration folder>.sock". Another HOME or
    // XDG_CONFIG_HOME is another profile and runs beside this one.
    static QString socketPath();
    static QString socketPath(const QString &configFolder);

    // Builds the message a second start sends. Exposed for tests.
    static QByteArray encodeMessage(const QStringList &arguments, const QString &activationToken);
    // Reads a message from an untrusted peer; nullopt when it is malformed or too large.
    static std::optional<HandOff> decodeMessage(const QByteArray &payload);

    // Listens on `path` (removing a stale socket of ours first). False when another live
    // instance answers there or the path cannot be used.
    bool listen(const QString &path);
    // Sends `arguments` to the instance at `path`; true when it confirmed.
    static bool handOff(const QString &path, const QStringList &arguments, const QString &activationToken,
                        std::chrono::milliseconds timeout = kClientTimeout);

    explicit SingleInstance(TimerSource &timers) : m_timers(timers) {}
    ~SingleInstance() override;

    // Connections being read now.
    int peerCount() const { return int(m_peers.size()); }
    // Tests: shorter limits than the real ones.
    void setTimingForTesting(std::chrono::milliseconds clientTimeout, std::chrono::milliseconds listenerCheck);

    static void resetForTesting();

Q_SIGNALS:
    // A second start handed over. The link, when present, was already given to linkReceiver().
    void secondStart(const HandOff &handOff);

private:
    void onNewConnection();
    void readFrom(QLocalSocket *socket);
    void accept(const HandOff &handOff);
    void dropPeer(QLocalSocket *socket);
    void checkListener();

    TimerSource &m_timers;
    QLocalServer *m_server = nullptr;
    QString m_path;
    std::chrono::milliseconds m_clientTimeout = kClientTimeout;
    // Each connection being read, in arrival order, with its time-limit timer.
    QList<QLocalSocket *> m_peerOrder;
    QHash<QLocalSocket *, std::shared_ptr<TimerHandle>> m_peers;
    QTimer m_listenerCheck;
};
