// 250 inline custom emoji of the central service drawn in one turn of the event loop: how many
// look-up requests leave (expected 3, of 100, 100 and 50 ids, one after the other) and how long
// until every one of them shows its emoji. Served by a small loopback HTTP responder.
//   ./bench/emoji/bench_emoji_inline_batch
#include <QApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <cstdio>
#include <memory>

#include "../../tests/support/test_context.h"
#include "../support/figure.h"
#include "../support/held_timers.h"
#include "core/api/api_config.h"
#include "core/base/async.h"
#include "core/base/json.h"
#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/services/emoji/custom_emoji_resolver.h"
#include "core/services/emoji/custom_emoji_service.h"
#include "core/services/env.h"
#include "features/emoji/custom_emoji_inline.h"

namespace {
// Constructs the emoji views without returning to the event loop, then pumps the loop until each
// view's resolver holds an emoji. The loopback server lives on the same thread, so no look-up is
// answered until main processes events again. Responder keeps the size of each look-up in order of
// arrival, and main turns that list into the printed figures and the exit code.
constexpr int kEmojis = 250;

// Answers GET /emojis/resolve with every asked id; remembers how many ids each request held.
class Responder : public QObject
{
public:
    QList<int> idsPerRequest;
    // No port is given, so the system picks a free one; url() is meaningful only after this has
    // succeeded.
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    Responder()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                // One buffer per connection, since a request head may arrive split over several
                // reads. The lambda's copy keeps it alive until the socket, which is the
                // connection's context, is destroyed.
                auto buffer = std::make_shared<QByteArray>();
                connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                    *buffer += s->readAll();
                    qsizetype end;
                    // One read can hold several requests, or only part of one; an unfinished head
                    // stays in the buffer for the next read. Only heads are parsed, so this serves
                    // requests without a body.
                    while ((end = buffer->indexOf("\r\n\r\n")) >= 0) {
                        const QByteArray head = buffer->left(end);
                        buffer->remove(0, end + 4);
                        answer(s, head);
                    }
                });
            }
        });
    }

private:
    void answer(QTcpSocket *s, const QByteArray &head)
    {
        // The second word of the request line: "GET /emojis/resolve?ids=a,b HTTP/1.1" gives
        // "/emojis/resolve?ids=a,b".
        const QByteArray target = head.split(' ').value(1);
        const QUrl url(QString::fromLatin1(target));
        Json list = Json::array();
        // Any other path gets an empty list and is not recorded, so start-up requests leave the
        // counts alone.
        if (url.path() == QLatin1String("/emojis/resolve")) {
            // Decoded before the split, so commas sent as %2C separate ids too.
            const QStringList ids = QUrlQuery(url).queryItemValue(QStringLiteral("ids"), QUrl::FullyDecoded).split(u',');
            idsPerRequest.append(int(ids.size()));
            for (const QString &id : ids)
                list.push_back(Json{{"id", id.toStdString()}, {"name", "e_" + id.left(6).toStdString()}, {"url", ""}});
        }
        const QByteArray body = QByteArray::fromStdString(Json{{"emojis", list}}.dump());
        // The connection stays open after the reply, so the client needs the length, in bytes, to
        // know where the body ends.
        s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }
    QTcpServer m_server;
};
} // namespace

int main(int argc, char **argv)
{
    // The platform is chosen when QApplication is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Responder responder;
    if (!responder.listen())
        return 1;
    QTemporaryDir dir;
    benchsupport::HeldTimers timers;
    AppContext::Options options;
    options.preferences = std::make_shared<Preferences>(dir.filePath(QStringLiteral("preferences.json")), &timers);
    options.blobDirectory = dir.filePath(QStringLiteral("device_settings"));
    AppContext context(options);
    testsupport::setApp(&context);
    EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), responder.url()}});
    bool ready = false;
    // The flag's address is passed as a parameter because parameters are copied into the
    // coroutine's frame, while captures would vanish with the temporary lambda at the first
    // suspension.
    async::detach(
        [](bool *done) -> QCoro::Task<> {
            co_await ApiConfig::initApiClients(testsupport::app());
            *done = true;
        }(&ready),
        "bench start");
    while (!ready)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    QWidget host;
    QList<CustomEmojiInline *> views;
    QElapsedTimer clock;
    clock.start();
    // Ids are distinct eight-digit hex numbers: 249 becomes "000000f9". Processing events inside
    // this loop would break the single turn being measured.
    for (int i = 0; i < kEmojis; ++i)
        views.append(new CustomEmojiInline(context.session(), QStringLiteral("%1").arg(i, 8, 16, QLatin1Char('0')),
                                           QStringLiteral("e%1").arg(i), std::nullopt, false, 22, &host));
    const qint64 queuedNs = clock.nsecsElapsed();
    const auto allShown = [&views] {
        for (CustomEmojiInline *v : views)
            if (!v->resolver().emoji())
                return false;
        return true;
    };
    // Gives up after 20 seconds, so a look-up that never resolves ends as "NO" and exit code 2.
    while (!allShown() && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Counted from before the first view was made, so it includes the queuing time.
    const double doneMs = double(clock.nsecsElapsed()) / 1e6;

    QStringList sizes;
    for (int n : responder.idsPerRequest)
        sizes << QString::number(n);
    std::printf("inline emoji: %d views made in one turn (%.2f ms)\n", kEmojis, double(queuedNs) / 1e6);
    std::printf("  look-up requests: %lld (ids per request: %s)\n", static_cast<long long>(responder.idsPerRequest.size()),
                qPrintable(sizes.join(QStringLiteral(", "))));
    std::printf("  every view resolved after %.2f ms: %s\n", doneMs, allShown() ? "yes" : "NO");
    benchsupport::figure("lookup_requests", double(responder.idsPerRequest.size()), "requests", "=3");
    benchsupport::figure("ids_per_request_as_expected", responder.idsPerRequest == QList<int>{100, 100, 50} ? 1 : 0,
                         "yes", "=1");
    benchsupport::figure("every_view_resolved", allShown() ? 1 : 0, "yes", "=1");
    // Both conditions must hold for 0, and the list is compared in order: 100, 50, 100 would fail
    // as well.
    return allShown() && responder.idsPerRequest == QList<int>{100, 100, 50} ? 0 : 2;
}
