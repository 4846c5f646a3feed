// The local service under four floods at once, in a process of its own so its resident memory is
// its own: members flooding typing frames and reactions, a crowd of idle connections and
// websockets that never sign in from many addresses, and uploads and sign-ins whose bodies never
// finish. Meanwhile another address asks /health every few milliseconds and the service's
// resident memory is read; both must hold throughout.
#include <QElapsedTimer>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "localsvc_fixture.h"
#include "test_registry.h"
#include "time_scale.h"

using namespace svctest;

namespace {

// How long the floods go on, and what must hold meanwhile. The service holds at most
// maxBufferedBytes of unfinished bodies (64 MiB) beside its idle figure; the rest of the bound is
// for sockets, frames and reactions in flight. Sanitized builds keep redzones and a quarantine of
// freed blocks, and run several times slower.
constexpr int kFloodMs = 6000;
// A /health answer a person would notice as late; wider by the run's time scale (time_scale.h).
constexpr qint64 kHealthBoundMs = 200;
#if defined(VEBRIN_SANITIZED)
constexpr qint64 kGrowthBoundMiB = 250;
// What the flooders get out in the time: far past what the service lets through either way.
constexpr int kTypingFloor = 2000;
constexpr int kReactionFloor = 40;
#else
constexpr qint64 kGrowthBoundMiB = 100;
constexpr int kTypingFloor = 10000;
constexpr int kReactionFloor = 100;
#endif

// The child: the service on a free port, its port and every mail link it sends on standard output.
int runFloodsService(const QStringList &)
{
    localsvc::Options options;
    options.memory = true;
    options.quiet = true;
    options.selfHosted = false;
    localsvc::LocalService service(options);
    QString error;
    if (!service.start(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("port %u\n", unsigned(service.port()));
    std::fflush(stdout);
    qsizetype told = 0;
    QTimer mail;
    QObject::connect(&mail, &QTimer::timeout, [&] {
        const QStringList outbox = service.outbox();
        for (; told < outbox.size(); ++told)
            std::printf("mail %s\n", qPrintable(outbox.at(told)));
        std::fflush(stdout);
    });
    mail.start(10);
    return QCoreApplication::exec();
}
VEBRIN_TEST_CHILD(floods_service, runFloodsService)

qint64 residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Asks /health from 127.0.0.2 (no address of the floods) over plain blocking sockets on a thread
// of its own, so the test's own event loop cannot delay it, and reads the service's memory beside.
class HealthWatch
{
public:
    HealthWatch(quint16 port, qint64 pid) : m_port(port), m_pid(pid) {}
    ~HealthWatch() { stop(); }
    void start()
    {
        m_run = true;
        m_thread = std::thread([this] {
            while (m_run) {
                probe();
                m_peakKiB = std::max(m_peakKiB.load(), residentKiB(m_pid));
                std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the watch's sampling period
            }
        });
    }
    void stop()
    {
        m_run = false;
        if (m_thread.joinable())
            m_thread.join();
    }
    int asked() const { return m_asked; }
    int failed() const { return m_failed; }
    qint64 worstMs() const { return m_worstMs; }
    qint64 peakKiB() const { return m_peakKiB; }
    // The first answer that was not 200, once the watch stopped.
    QByteArray firstFailure() const { return m_firstFailure; }

private:
    void probe()
    {
        const auto began = std::chrono::steady_clock::now();
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        timeval wait{2, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(0x7f000002);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(m_port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QByteArray answer;
        if (::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof from) == 0 &&
            ::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0) {
            const char request[] = "GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
            if (::send(fd, request, sizeof request - 1, MSG_NOSIGNAL) == qsizetype(sizeof request - 1)) {
                char buffer[512];
                qsizetype n = 0;
                while (!answer.contains("\r\n") && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
                    answer.append(buffer, n);
            }
        }
        ::close(fd);
        const qint64 ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
        ++m_asked;
        if (!answer.startsWith("HTTP/1.1 200") && m_failed++ == 0)
            m_firstFailure = answer.isEmpty() ? QByteArray("no answer") : answer.left(answer.indexOf("\r\n"));
        m_worstMs = std::max(m_worstMs.load(), ms);
    }

    quint16 m_port;
    qint64 m_pid;
    std::thread m_thread;
    std::atomic<bool> m_run{false};
    std::atomic<int> m_asked{0};
    std::atomic<int> m_failed{0};
    std::atomic<qint64> m_worstMs{0};
    std::atomic<qint64> m_peakKiB{0};
    QByteArray m_firstFailure;
};

// A connection from `source` that sends `head` (possibly nothing) and then, on each step, up to
// `chunk` more bytes of a body it never finishes.
struct Intruder
{
    Intruder(const QString &source, quint16 port, QByteArray head, qint64 bodyBytes)
        : head(std::move(head)), bodyLeft(bodyBytes)
    {
        QObject::connect(&socket, &QTcpSocket::connected, [this] {
            if (!this->head.isEmpty())
                socket.write(this->head);
        });
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { answer += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] { closed = true; });
        QObject::connect(&socket, &QTcpSocket::errorOccurred, [this] { closed = true; });
        socket.bind(QHostAddress(source));
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    void step(qint64 chunk)
    {
        if (closed || bodyLeft <= 0 || socket.state() != QAbstractSocket::ConnectedState ||
            socket.bytesToWrite() > chunk)
            return;
        const qint64 n = std::min(chunk, bodyLeft);
        socket.write(QByteArray(n, 'x'));
        bodyLeft -= n;
    }
    int status() const { return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0; }

    QByteArray head;
    qint64 bodyLeft;
    QTcpSocket socket;
    QByteArray answer;
    bool closed = false;
};

} // namespace

class TestLocalSvcFloods : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void floodsAtOnceLeaveHealthAndMemory()
    {
        QProcess service;
        const auto ended = qScopeGuard([&] {
            service.kill();
            service.waitForFinished();
        });
        service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
#if defined(VEBRIN_SANITIZED)
        // Freed blocks wait in a quarantine before reuse (256 MB by default): kept small, the
        // resident figure stays the service's own.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + QStringLiteral("quarantine_size_mb=16"));
        service.setProcessEnvironment(env);
#endif
        service.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("-child"), QStringLiteral("floods_service")});
        QVERIFY(service.waitForStarted());
        QByteArray said;
        QObject::connect(&service, &QProcess::readyReadStandardOutput,
                         [&] { said += service.readAllStandardOutput(); });
        QVERIFY(spinUntil([&] { return said.contains('\n'); }, 20000));
        const quint16 port = quint16(said.left(said.indexOf('\n')).mid(5).toUInt());
        QVERIFY(port != 0);
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);

        // Accounts: the owner, five members who flood, one listener who only listens.
        const auto signUp = [&](const QString &name) {
            Account a{name + QStringLiteral("@example.test"), name, QStringLiteral("correct horse ") + name, {}, {}};
            const qsizetype mails = said.count("mail ");
            request(
                "POST", base + QStringLiteral("/auth/register"),
                Json{{"email", a.email}, {"username", a.username}, {"password", a.password}, {"terms_accepted", true}});
            spinUntil([&] { return said.count("mail ") > mails; });
            const qsizetype at = said.lastIndexOf("mail ");
            request("GET", QString::fromUtf8(said.mid(at + 5, said.indexOf('\n', at) - at - 5)));
            const Raw login = request("POST", base + QStringLiteral("/auth/login"),
                                      Json{{"email", a.email}, {"password", a.password}});
            a.access = json::text(login.body.value("access_token", Json())).value_or(QString());
            return a;
        };
        const Account owner = signUp(QStringLiteral("owner"));
        QVERIFY(!owner.access.isEmpty());
        const Raw created = request("POST", base + QStringLiteral("/servers"), Json{{"name", "Flooded"}}, owner.access);
        const QString community = json::text(created.body["server"]["id"]).value_or(QString());
        const QString api = base + QStringLiteral("/c/") + community;
        const QString general =
            json::text(
                request("GET", api + QStringLiteral("/channels"), std::nullopt, owner.access).body["channels"][0]["id"])
                .value_or(QString());
        const std::string invite =
            json::text(request("POST", api + QStringLiteral("/invites"), Json::object(), owner.access).body["code"])
                .value_or(QString())
                .toStdString();
        QVERIFY(!general.isEmpty() && !invite.empty());
        QList<Account> members;
        for (int i = 0; i < 6; ++i) {
            members.append(signUp(QStringLiteral("member%1").arg(i)));
            QVERIFY(
                request("POST", api + QStringLiteral("/members/join"), Json{{"code", invite}}, members.back().access)
                    .status < 300);
        }
        const Account listener = members.takeLast();
        const QString message = json::text(request("POST", api + QStringLiteral("/channels/%1/messages").arg(general),
                                                   Json{{"content", "react to me"}}, owner.access)
                                               .body["id"])
                                    .value_or(QString());
        QVERIFY(!message.isEmpty());
        CommunitySocket hears(api, listener.access);
        QVERIFY(hears.ready());

        // The idle figure: the most of a few readings with everything set up and nothing flooding.
        qint64 idleKiB = 0;
        for (int i = 0; i < 5; ++i) {
            spinUntil([] { return false; }, 50);
            idleKiB = std::max(idleKiB, residentKiB(service.processId()));
        }
        QVERIFY(idleKiB > 0);
        HealthWatch watch(port, service.processId());
        watch.start();

        // Typing: each flooder's socket sends frames as fast as the loop turns once signed in; a
        // socket the service closes is opened again at once, as a persistent flooder would.
        std::vector<std::unique_ptr<CommunitySocket>> typists;
        for (const Account &m : members)
            typists.push_back(std::make_unique<CommunitySocket>(api, m.access));
        int typingFrames = 0;
        qsizetype reopened = 0;
        // Reactions: up to eight requests under way, every member reacting with ever new emoji.
        QNetworkAccessManager reactor;
        int reactionsUnderWay = 0;
        int reactionsAnswered = 0;
        int reactionsRefused = 0;
        int reactionSerial = 0;
        const auto react = [&] {
            const Account &who = members.at(reactionSerial % members.size());
            QNetworkRequest req{QUrl(api + QStringLiteral("/messages/%1/reactions").arg(message))};
            req.setRawHeader("Content-Type", "application/json");
            req.setRawHeader("Authorization", "Bearer " + who.access.toUtf8());
            const QByteArray body =
                QByteArray::fromStdString(Json{{"emoji", QStringLiteral("e%1").arg(reactionSerial++ % 60)}}.dump());
            QNetworkReply *reply = reactor.sendCustomRequest(req, "PUT", body);
            ++reactionsUnderWay;
            QObject::connect(reply, &QNetworkReply::finished, [&, reply] {
                --reactionsUnderWay;
                ++reactionsAnswered;
                if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
                    ++reactionsRefused;
                reply->deleteLater();
            });
        };
        // Connections: sixty from each of ten addresses, past the cap of all connections; half
        // never say a word, half open a websocket and never sign in.
        const QByteArray upgrade =
            "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
        std::vector<std::unique_ptr<Intruder>> crowd;
        for (int address = 0; address < 10; ++address)
            for (int i = 0; i < 60; ++i)
                crowd.push_back(std::make_unique<Intruder>(QStringLiteral("127.0.1.%1").arg(address + 1), port,
                                                           i % 2 ? upgrade : QByteArray(), 0));
        // Partial bodies: uploads of 50 MB by a member and sign-ins of 1 MB without an account,
        // from eight addresses, each sent on and never finished; refused ones come back.
        const auto bodyHead = [&](int i) {
            if (i % 2)
                return QByteArray("POST /auth/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                                  "Content-Length: 1000000\r\n\r\n{\"email\":\"");
            return "POST /uploads/image HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=b\r\n"
                   "Authorization: Bearer " +
                   members.front().access.toUtf8() + "\r\nContent-Length: 52428800\r\n\r\n--b\r\n";
        };
        const auto bodyIntruder = [&](int i) {
            return std::make_unique<Intruder>(QStringLiteral("127.0.2.%1").arg(i % 8 + 1), port, bodyHead(i),
                                              i % 2 ? 999000 : 50 * 1000 * 1000);
        };
        std::vector<std::unique_ptr<Intruder>> bodies;
        for (int i = 0; i < 40; ++i)
            bodies.push_back(bodyIntruder(i));
        int bodiesRefused = 0;
        int bodiesSent = 40;

        QElapsedTimer flooding;
        flooding.start();
        while (flooding.elapsed() < kFloodMs) {
            for (std::size_t k = 0; k < typists.size(); ++k) {
                auto &typist = typists[k];
                if (typist->closed) {
                    typist = std::make_unique<CommunitySocket>(api, members.at(qsizetype(k)).access);
                    ++reopened;
                }
                if (typist->ofType("ready").isEmpty())
                    continue;
                for (int i = 0; i < 100; ++i, ++typingFrames)
                    typist->send(Json{{"type", "typing"}, {"channel_id", general}});
            }
            while (reactionsUnderWay < 8)
                react();
            for (std::size_t i = 0; i < bodies.size(); ++i) {
                bodies[i]->step(512 * 1024);
                if (bodies[i]->closed && bodiesSent < 400) {
                    bodiesRefused += bodies[i]->status() >= 400 ? 1 : 0;
                    bodies[i] = bodyIntruder(int(i));
                    ++bodiesSent;
                }
            }
            for (std::size_t i = 0; i < crowd.size(); ++i)
                if (crowd[i]->closed)
                    crowd[i] = std::make_unique<Intruder>(QStringLiteral("127.0.1.%1").arg(i / 60 + 1), port,
                                                          i % 2 ? upgrade : QByteArray(), 0);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        watch.stop();

        const QString figures =
            QStringLiteral("health asked %1 times, %2 failed (first: %12), worst %3 ms; resident %4 MiB idle, "
                           "%5 MiB at most; %6 typing frames (%13 sockets reopened), %7 reactions (%8 refused), %9 "
                           "partial bodies (%10 refused); the listener heard %11 typing frames")
                .arg(watch.asked())
                .arg(watch.failed())
                .arg(watch.worstMs())
                .arg(idleKiB / 1024)
                .arg(watch.peakKiB() / 1024)
                .arg(typingFrames)
                .arg(reactionsAnswered)
                .arg(reactionsRefused)
                .arg(bodiesSent)
                .arg(bodiesRefused)
                .arg(hears.ofType("typing").size())
                .arg(QString::fromLatin1(watch.firstFailure()))
                .arg(reopened);
        qInfo().noquote() << figures;
        // The floods were real: every kind reached the service and was held back.
        // A busier run gets fewer out in the same time; the floor keeps what a quiet one proves.
        const int slower = testsupport::timeScale() / testsupport::kBuildTimeScale;
        QVERIFY2(typingFrames > kTypingFloor / qMax(1, slower) && reopened > 0 &&
                     reactionsAnswered > kReactionFloor / qMax(1, slower) && reactionsRefused > 0 && bodiesRefused > 0,
                 qPrintable(figures));
        QVERIFY2(watch.asked() > kFloodMs / 200, qPrintable(figures));
        QVERIFY2(watch.failed() == 0, qPrintable(figures));
        QVERIFY2(watch.worstMs() <= testsupport::scaledMs(kHealthBoundMs), qPrintable(figures));
        QVERIFY2(watch.peakKiB() - idleKiB <= kGrowthBoundMiB * 1024, qPrintable(figures));
        // The listener heard one frame per flooder every two seconds, however many sockets it
        // opened, and was never dropped.
        QVERIFY2(hears.ofType("typing").size() <= members.size() * (kFloodMs / 2000 + 1), qPrintable(figures));
        QVERIFY(!hears.closed);
    }
};
VEBRIN_TEST(TestLocalSvcFloods)

#include "floods_test.moc"
