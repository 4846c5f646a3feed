#pragma once
// Browser sign-in through a loopback redirect: one listener on 127.0.0.1 at a port the system
// picks, kept from the moment its port goes into the authorization URL until the wait ends (so no
// other program can take the port in between). The URL is opened through the project's launcher
// hook; the first request whose head arrives whole (at most kMaxHead bytes, within kHeadTimeout)
// is answered with a page that closes itself and ends the wait with its URL. The wait also ends
// after kWaitLimit, or when the program comes back to the foreground after the browser took it.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;
class TimerHandle;
class TimerSource;

namespace loopback {

inline constexpr qsizetype kMaxHead = 8 * 1024;
inline constexpr std::chrono::milliseconds kHeadTimeout{5000};
inline constexpr std::chrono::milliseconds kWaitLimit{300000};

struct RequestHead
{
    QByteArray method;
    QByteArray target; // as sent: path and query, percent-encoded
    QList<QPair<QByteArray, QByteArray>> headers;
};

enum class HeadStatus { incomplete, complete, invalid };

struct HeadRead
{
    HeadStatus status = HeadStatus::incomplete;
    RequestHead head; // set when complete
};

// Reads one HTTP/1.x request head from the bytes received so far: incomplete until the blank
// line arrives, invalid when over kMaxHead bytes or not a well-formed origin-form request.
HeadRead readRequestHead(const QByteArray &bytes);

// What the redirect says: the code, or why it cannot be used.
enum class RedirectVerdict { ok, stateMismatch, noCode };
struct RedirectResult
{
    RedirectVerdict verdict = RedirectVerdict::noCode;
    QString code;
};
// Checks the redirect's query: "state" must equal `expectedState`, then "code" must be present.
RedirectResult checkRedirect(const QUrl &url, const QString &expectedState);

// The full URL of a request target that reached the listener at `port`.
QUrl requestUrl(quint16 port, const QByteArray &target);

struct WaitOutcome
{
    enum class Kind { redirected, canceled, failed };
    Kind kind = Kind::failed;
    QUrl url;     // redirected
    QString code; // failed: "LAUNCH_FAILED"
};

class Listener : public QObject
{
    Q_OBJECT
public:
    // Its time limits run on `timers` (not owned; it outlives the listener).
    explicit Listener(TimerSource &timers, QObject *parent = nullptr);
    ~Listener() override;

    // Binds 127.0.0.1 at a port the system picks. False (with the reason) when it cannot.
    bool listen(QString *error);
    quint16 port() const;
    // "http://127.0.0.1:<port>": the address the listener is bound to.
    QString redirectUri() const;

    // Opens `url` through the launcher hook and waits as described above; the listener is closed
    // when the wait ends. One wait per listener.
    QCoro::Task<WaitOutcome> wait(QUrl url, std::chrono::milliseconds limit = kWaitLimit);
    // When set, a browser that cannot be started does not end the wait: `handler` gets the URL (for
    // the user to open by hand) and the wait goes on until the redirect or the time limit; coming
    // back to the program then ends nothing. Without it such a wait ends as failed, "LAUNCH_FAILED".
    void setLaunchFailedHandler(std::function<void(const QUrl &url)> handler) { m_launchFailed = std::move(handler); }

    // Feeds the program's foreground state to every live listener (connected to the GUI
    // application's signal when there is one; tests call it).
    static void applicationStateChanged(bool active);
    // What brings the window to the front after a redirect (installed by the program entry).
    static void setBringToFront(std::function<void()> bring);

Q_SIGNALS:
    void finished();

private:
    struct Pending;
    void onConnection();
    void onReadable(QTcpSocket *socket);
    void dropSocket(QTcpSocket *socket);
    void finish(WaitOutcome outcome);
    void onApplicationState(bool active);

    TimerSource &m_timers;
    QTcpServer *m_server = nullptr;
    QList<Pending *> m_pending;
    std::shared_ptr<TimerHandle> m_limit;
    std::optional<WaitOutcome> m_outcome;
    bool m_waiting = false;
    bool m_leftApp = false;
    bool m_openedByHand = false;
    std::function<void(const QUrl &)> m_launchFailed;
};

} // namespace loopback
