// Load on the local service: 50 websocket clients in one community, 10,000 messages sent through
// the REST endpoint. Prints messages per second, the median and 99th-percentile time from a send
// to its receipt by the last client, and checks that every client got every message once, in
// the order the service stored them. The service runs as its own process, as in use.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWebSocket>

#include <nlohmann/json.hpp>

#include "../support/figure.h"
#include <algorithm>
#include <cstdio>
#include <memory>

using Json = nlohmann::ordered_json;

namespace {
// Starts the service as a child process, prepares accounts, a community and a shared role over
// REST, then opens one authenticated websocket per account. Sends run as a few self-renewing
// chains while the socket handlers record arrival order and receipt times. Everything runs on one
// thread, so replies and frames are handled only while spinUntil turns the event loop. Three maps
// tie a message's send time to its last receipt through its content and id. Setup must finish and
// all sockets must be ready before the first send, or listeners would miss messages.
constexpr int kClients = 50;
constexpr int kMessages = 10000;
constexpr int kInFlight = 6; // concurrent sends, one per pooled connection

// Points at the manager on main's stack; main sets it before the first call().
QNetworkAccessManager *g_net = nullptr;

// Waits without blocking the event loop, so network replies, socket frames and process events keep
// being handled. Returns whether the condition held in the end, not whether time ran out.
bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Asked once more, so a condition met by the last batch of events still counts when the
    // deadline passed meanwhile.
    return done();
}

// One blocking-looking request that spins the event loop.
std::pair<int, Json> call(const QByteArray &verb, const QString &url, const Json &body = Json(),
                          const QString &bearer = QString())
{
    QNetworkRequest req{QUrl(url)};
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!bearer.isEmpty())
        req.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    // A null body sends an empty payload, while Json::object() sends "{}".
    QNetworkReply *reply =
        g_net->sendCustomRequest(req, verb, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()));
    spinUntil([reply] { return reply->isFinished(); }, 30000);
    // Without an HTTP response, as after a refused connection or the 30 s timeout, the attribute
    // is empty and the status becomes 0, which fails the callers' status checks.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Exceptions are turned off: a body that is not JSON gives a discarded value instead of
    // throwing.
    const Json parsed = Json::parse(reply->readAll().toStdString(), nullptr, false);
    reply->deleteLater();
    return {status, parsed};
}

QString text(const Json &j, const char *key)
{
    // A missing key gives an empty string; a key holding something other than a string throws.
    return QString::fromStdString(j.value(key, std::string()));
}

struct Client
{
    std::unique_ptr<QWebSocket> ws;
    bool ready = false;
    QStringList ids;   // message ids in arrival order
    QStringList times; // their created_at
};
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QNetworkAccessManager net;
    g_net = &net;
    QTemporaryDir dir;

    // Declared after dir, so on an early return the process is killed and gone before its data
    // directory is removed.
    QProcess service;
    service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    service.start(QStringLiteral(VEBRIN_LOCALSVC_EXE),
                  {QStringLiteral("--data-dir"), dir.path(), QStringLiteral("--port"), QStringLiteral("0"),
                   QStringLiteral("--port-file"), dir.filePath(QStringLiteral("port")),
                   QStringLiteral("--no-self-hosted")});
    // The port file is the start signal as well as the source of the port. A file that does not
    // exist yet has size 0, so the wait covers both its creation and its first content.
    if (!spinUntil([&] { return QFile(dir.filePath(QStringLiteral("port"))).size() > 0; }, 10000)) {
        std::fprintf(stderr, "the local service did not start\n");
        return 1;
    }
    QFile portFile(dir.filePath(QStringLiteral("port")));
    portFile.open(QIODevice::ReadOnly);
    const QString base = QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(portFile.readAll().trimmed());

    // Accounts: the first owns the community; all of them listen.
    std::printf("setting up %d accounts...\n", kClients);
    QStringList tokens;
    QStringList userIds;
    for (int i = 0; i < kClients; ++i) {
        const QString email = QStringLiteral("user%1@bench.test").arg(i);
        call("POST", base + QStringLiteral("/auth/register"),
             Json{{"email", email.toStdString()},
                  {"username", QStringLiteral("user%1").arg(i).toStdString()},
                  {"password", "bench password"},
                  {"terms_accepted", true}});
        // The outbox is read afresh for each account and the last verification link in it is
        // followed, so links of accounts registered earlier are passed over.
        QFile outbox(dir.filePath(QStringLiteral("outbox.txt")));
        outbox.open(QIODevice::ReadOnly);
        const auto links = QRegularExpression(QStringLiteral("http://\\S+/auth/verify\\?token=\\S+"))
                               .globalMatch(QString::fromUtf8(outbox.readAll()));
        QString last;
        for (auto it = links; it.hasNext();)
            last = it.next().captured(0);
        call("GET", last);
        const auto [status, login] = call("POST", base + QStringLiteral("/auth/login"),
                                          Json{{"email", email.toStdString()}, {"password", "bench password"}});
        // Checked before the body is used, since the token and user id below are read from a
        // successful answer.
        if (status != 200) {
            std::fprintf(stderr, "sign-in failed (%d)\n", status);
            return 1;
        }
        tokens << text(login, "access_token");
        userIds << QString::fromStdString(login["user"]["id"].get<std::string>());
    }
    const auto [createdStatus, created] =
        call("POST", base + QStringLiteral("/servers"), Json{{"name", "Bench"}}, tokens[0]);
    const QString apiUrl = QString::fromStdString(created["server"]["api_url"].get<std::string>());
    const QString code =
        text(call("POST", apiUrl + QStringLiteral("/invites"), Json::object(), tokens[0]).second, "code");
    // Every account must be a member, or its sends are refused and the figures below mean nothing.
    for (int i = 1; i < kClients; ++i) {
        const auto [joinStatus, joined] =
            call("POST", apiUrl + QStringLiteral("/members/join"), Json{{"code", code.toStdString()}}, tokens[i]);
        if (joinStatus != 200 && joinStatus != 201) {
            std::fprintf(stderr, "account %d could not join (%d): %s\n", i, joinStatus, joined.dump().c_str());
            return 1;
        }
    }
    // The flood is of the service's fan-out, not of one member's pace: every account moderates
    // messages, which the service never holds to the per-member rate.
    const auto [roleStatus, role] =
        call("POST", apiUrl + QStringLiteral("/roles"), Json{{"name", "Flood"}, {"permissions", 0x4}}, tokens[0]);
    if (roleStatus != 201) {
        std::fprintf(stderr, "the moderators' role was refused (%d): %s\n", roleStatus, role.dump().c_str());
        return 1;
    }
    const QString roleId = QString::fromStdString(role["id"].get<std::string>());
    // Account 0 grants the role to the others and is itself the owner, so it is left out.
    for (int i = 1; i < kClients; ++i) {
        const int given =
            call("PUT", apiUrl + QStringLiteral("/members/") + userIds[i] + QStringLiteral("/roles/") + roleId,
                 Json::object(), tokens[0])
                .first;
        if (given < 200 || given >= 300) {
            std::fprintf(stderr, "account %d did not get the role (%d)\n", i, given);
            return 1;
        }
    }
    // The first channel listed carries the whole flood.
    const QString channel = QString::fromStdString(call("GET", apiUrl + QStringLiteral("/channels"), Json(), tokens[0])
                                                       .second["channels"][0]["id"]
                                                       .get<std::string>());

    // Content can serve as a key because each message has its own number, from "message 0" to
    // "message 9999". The send time is filed under content since the id is known only once the
    // service has answered or broadcast the message.
    QHash<QString, qint64> sentAtNs;      // message content -> send time
    QHash<QString, qint64> lastReceiptNs; // message id -> latest receipt time
    QHash<QString, QString> contentOf;    // message id -> content
    QElapsedTimer clock;
    clock.start();
    // Sized once and never grown: the socket handlers hold references to the elements, which a
    // reallocation would leave dangling. Being declared after the maps and the clock, the sockets
    // are also destroyed before what their handlers write to.
    std::vector<Client> clients(kClients);
    QString wsUrl = apiUrl;
    wsUrl.replace(0, 4, QStringLiteral("ws")); // http -> ws
    for (int i = 0; i < kClients; ++i) {
        Client &c = clients[size_t(i)];
        c.ws = std::make_unique<QWebSocket>();
        QWebSocket *ws = c.ws.get();
        // The token goes out as the first message after connecting; the "ready" frame handled
        // below is what marks the client as authenticated.
        QObject::connect(ws, &QWebSocket::connected, ws, [ws, token = tokens[i]] {
            ws->sendTextMessage(QString::fromStdString(Json{{"type", "auth"}, {"token", token.toStdString()}}.dump()));
        });
        QObject::connect(ws, &QWebSocket::textMessageReceived, ws, [&, &c = c](const QString &frame) {
            const Json f = Json::parse(frame.toStdString(), nullptr, false);
            const std::string type = f.value("type", std::string());
            if (type == "ready") {
                c.ready = true;
            } else if (type == "new_message") {
                const QString id = QString::fromStdString(f["message"]["id"].get<std::string>());
                c.ids << id;
                c.times << QString::fromStdString(f["message"]["created_at"].get<std::string>());
                contentOf.insert(id, QString::fromStdString(f["message"]["content"].get<std::string>()));
                // Every client's receipt overwrites the one before, so once all have heard a
                // message the entry holds the time of the slowest client.
                lastReceiptNs.insert(id, clock.nsecsElapsed());
            }
        });
        ws->open(QUrl(wsUrl + QStringLiteral("/ws")));
    }
    // No message may be sent before this holds: a socket that is not ready yet could miss the
    // first ones and fail the delivery check.
    if (!spinUntil([&] { return std::all_of(clients.begin(), clients.end(), [](const Client &c) { return c.ready; }); },
                   20000)) {
        std::fprintf(stderr, "not every socket authenticated\n");
        return 1;
    }

    std::printf("sending %d messages to %d listeners...\n", kMessages, kClients);
    const QUrl postUrl(apiUrl + QStringLiteral("/channels/") + channel + QStringLiteral("/messages"));
    int next = 0;
    int done = 0;
    int failed = 0;
    // Sends one message, and its finished handler calls it again, so each initial call starts a
    // chain that keeps one request in flight until the numbers run out. The handler refers to this
    // variable and the counters by reference, so they must outlive the requests.
    std::function<void()> sendOne = [&] {
        if (next >= kMessages)
            return;
        const QString content = QStringLiteral("message %1").arg(next++);
        QNetworkRequest req(postUrl);
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // next has already moved on, so message 0 is sent by account 1 and message 49 by account
        // 0. The sends rotate evenly over all accounts.
        req.setRawHeader("Authorization", "Bearer " + tokens[next % kClients].toUtf8());
        // Taken before the post, because a listener can receive the message before the sender's
        // HTTP reply arrives.
        sentAtNs.insert(content, clock.nsecsElapsed());
        QNetworkReply *reply =
            net.post(req, QByteArray::fromStdString(Json{{"content", content.toStdString()}}.dump()));
        QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply] {
            // A refused send still counts as done, so the chain goes on and the wait below can
            // end. Only the first refusal is printed, to keep one cause from filling the output.
            if (const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); status != 201) {
                if (failed == 0)
                    std::fprintf(stderr, "first refused send (%d): %s\n", status, reply->readAll().constData());
                ++failed;
            }
            ++done;
            reply->deleteLater();
            sendOne();
        });
    };
    const qint64 startNs = clock.nsecsElapsed();
    for (int i = 0; i < kInFlight; ++i)
        sendOne();
    const bool allSent = spinUntil([&] { return done == kMessages; }, 600000);
    // Counts arrivals only; a duplicate would count too, so uniqueness is checked separately
    // below. If a message never arrives, this waits its full 60 seconds.
    const bool allHeard = spinUntil(
        [&] {
            return std::all_of(clients.begin(), clients.end(),
                               [](const Client &c) { return c.ids.size() >= kMessages; });
        },
        60000);
    const qint64 endNs = *std::max_element(lastReceiptNs.begin(), lastReceiptNs.end());

    // Every client: every message once, in the order the service stored them.
    const QStringList &reference = clients[0].ids;
    // The first client's list is the reference. Exactly kMessages ids that remain kMessages as a
    // set means none is missing and none repeated.
    bool inOrder =
        reference.size() == kMessages && QSet<QString>(reference.begin(), reference.end()).size() == kMessages;
    for (const Client &c : clients) {
        // Equality with the reference carries its completeness and uniqueness over to every other
        // client.
        inOrder = inOrder && c.ids == reference;
        for (qsizetype i = 1; i < c.times.size() && inOrder; ++i)
            inOrder = c.times[i - 1] < c.times[i];
    }
    std::vector<double> latenciesMs;
    // Each latency goes from id to content to send time. Sent at 2,000,000 ns and last received at
    // 9,500,000 ns gives 7.5 ms.
    for (auto it = lastReceiptNs.constBegin(); it != lastReceiptNs.constEnd(); ++it)
        latenciesMs.push_back(double(it.value() - sentAtNs.value(contentOf.value(it.key()))) / 1e6);
    std::sort(latenciesMs.begin(), latenciesMs.end());
    // Picks a measured value, without interpolating, by rounding the index down. With 10,000
    // latencies the median is index 4999 and p99 is index 9899.
    const auto pct = [&](double p) {
        return latenciesMs.empty() ? 0.0 : latenciesMs[size_t(p * double(latenciesMs.size() - 1))];
    };
    // Runs from just before the first send to the last receipt by any client, so the throughput
    // includes delivery and not just the accepted posts.
    const double seconds = double(endNs - startNs) / 1e9;

    std::printf("messages sent: %d (refused: %d), delivered to all %d clients: %s\n", done, failed, kClients,
                allSent && allHeard ? "yes" : "NO");
    std::printf("throughput: %.0f messages/s (%.0f deliveries/s)\n", kMessages / seconds,
                kMessages * double(kClients) / seconds);
    benchsupport::figure("messages_per_s", kMessages / seconds, "1/s");
    std::printf("send to last receipt: median %.2f ms, p99 %.2f ms\n", pct(0.5), pct(0.99));
    benchsupport::figure("send_to_last_receipt_median_ms", pct(0.5), "ms");
    benchsupport::figure("send_to_last_receipt_p99_ms", pct(0.99), "ms");
    std::printf("check: every client got every message once, in stored order: %s\n", inOrder ? "PASS" : "FAIL");
    benchsupport::figure("every_message_once_in_order", inOrder && allSent && allHeard ? 1 : 0, "yes", "=1");

    for (Client &c : clients)
        c.ws->close();
    service.terminate();
    // Leaves up to 5 seconds for an orderly exit; a process still running after that is killed
    // when the QProcess is destroyed.
    service.waitForFinished(5000);
    return inOrder && allSent && allHeard ? 0 : 1;
}
