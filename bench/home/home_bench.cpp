// Home window benchmark, in one process with the local service: an account in 200 servers, the
// server list in the cache and a saved selection (a server and one of its channels). Each start
// makes a new home window and times, from its construction, the first paint of a rail tile (the
// cached list drawn before the central service answers) and the moment the saved channel is
// selected again, with the time the service spent answering in that span beside it (the
// program's share is the difference).
// Run: ./bench/home/bench_home [--runs N]
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/theme/appearance_host.h"
#include "core/api/api_config.h"
#include "core/api/token_manager.h"
#include "core/base/json.h"
#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "core/home/home_controller.h"
#include "core/home/share_ranking.h"
#include "core/services/env.h"
#include "features/home/home_screen.h"
#include "service.h"
#include "session_fixture.h"

namespace {

constexpr int kServers = 200;
constexpr int kSavedServer = 137; // the saved selection: the 138th server of the list
constexpr int kTimeoutMs = 20000;

// Notes the first paint of a widget whose object name starts with `prefix` (installed on the
// application, so a paint before anyone could look for the widget is seen too).
class PaintWatch : public QObject
{
public:
    PaintWatch(QElapsedTimer &clock, QString prefix) : m_clock(clock), m_prefix(std::move(prefix))
    {
        qApp->installEventFilter(this);
    }
    qint64 paintedAtNs = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && paintedAtNs < 0 && watched->objectName().startsWith(m_prefix))
            paintedAtNs = m_clock.nsecsElapsed();
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer &m_clock;
    QString m_prefix;
};

void spinUntil(const std::function<bool()> &done, int timeoutMs = kTimeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct Answer
{
    int status = 0;
    Json body;
};

Answer call(const QByteArray &verb, const QString &url, const std::optional<Json> &body = std::nullopt,
            const QString &bearer = QString())
{
    QNetworkAccessManager client;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!bearer.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    QNetworkReply *reply =
        client.sendCustomRequest(request, verb, body ? QByteArray::fromStdString(body->dump()) : QByteArray());
    spinUntil([reply] { return reply->isFinished(); });
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = json::parse(reply->readAll()).value_or(Json());
    return answer;
}

QString text(const Json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

template <typename T> void await(QCoro::Task<T> task)
{
    bool done = false;
    auto runner = [](QCoro::Task<T> t, bool *flag) -> QCoro::Task<> {
        co_await std::move(t);
        *flag = true;
    }(std::move(task), &done);
    spinUntil([&done] { return done; });
}

} // namespace

constexpr int kConversations = 1000;
constexpr int kRecents = 50; // the most the recent destinations keep

// The share sheet's ranking and direct-message order over 1,000 conversations (each with a last
// message) and a full list of recent destinations; the median time of one ranking of both.
double shareRankingMs(int runs)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QList<Conversation> conversations;
    for (int i = 0; i < kConversations; ++i) {
        const QString at = QDateTime::fromMSecsSinceEpoch(now - qint64(i * 7919 % kConversations) * 60000, Qt::UTC)
                               .toString(Qt::ISODateWithMs);
        conversations << Conversation::fromJson(
            Json{{"id", QStringLiteral("d%1").arg(i).toStdString()},
                 {"updated_at", at.toStdString()},
                 {"last_message", {{"id", "m"}, {"content", "hi"}, {"created_at", at.toStdString()}}}});
    }
    QList<RecentDestination> recents;
    for (int i = 0; i < kRecents; ++i)
        recents << RecentDestination{i % 2 ? RecentDestination::Kind::dm : RecentDestination::Kind::channel,
                                     QStringLiteral("s%1").arg(i), QStringLiteral("d%1").arg(i * 13), now - i * 1000};
    std::vector<double> times;
    for (int run = 0; run < std::max(runs, 20); ++run) {
        // Fresh copies each run: a conversation keeps its parsed times once read.
        const QList<Conversation> fresh = [&] {
            QList<Conversation> copy;
            for (const Conversation &c : conversations)
                copy << Conversation::fromJson(c.toJson());
            return copy;
        }();
        QElapsedTimer timer;
        timer.start();
        const auto ranked = home::share::rankShareDestinations(fresh, recents);
        const auto dms = home::share::sortShareDms(fresh, recents);
        times.push_back(timer.nsecsElapsed() / 1e6);
        if (ranked.isEmpty() || dms.size() != kConversations)
            std::fprintf(stderr, "ranking gave %lld targets and %lld conversations\n", qlonglong(ranked.size()),
                         qlonglong(dms.size()));
    }
    return median(times);
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int runs = 10;
    const QStringList args = app.arguments();
    if (const qsizetype i = args.indexOf(QStringLiteral("--runs")); i >= 0 && i + 1 < args.size())
        runs = std::max(1, args.at(i + 1).toInt());
    // The share sheet's ranking alone, without the window.
    if (args.contains(QStringLiteral("--ranking-only"))) {
        std::printf("share sheet ranking, %d conversations, %d recents %8.3f ms   (target: under 2)\n", kConversations,
                    kRecents, shareRankingMs(runs));
        return 0;
    }

    testsupport::SessionFixture fx;
    localsvc::Options options;
    options.memory = true;
    options.quiet = true;
    options.selfHosted = false;
    localsvc::LocalService service(options);
    QString error;
    if (!service.start(&error)) {
        std::fprintf(stderr, "local service: %s\n", qPrintable(error));
        return 1;
    }
    EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), service.baseUrl()}});
    await(ApiConfig::initApiClients());
    (new AppearanceHost(&app))->install();

    // One confirmed account in 200 servers of its own.
    const QString base = service.baseUrl();
    call("POST", base + QStringLiteral("/auth/register"),
         Json{{"email", "bench@example.test"},
              {"username", "bench"},
              {"password", "correct horse battery"},
              {"terms_accepted", true}});
    call("GET", service.outbox().last());
    const Answer login = call("POST", base + QStringLiteral("/auth/login"),
                              Json{{"email", "bench@example.test"}, {"password", "correct horse battery"}});
    const QString access = text(login.body.value("access_token", Json()));
    const QString refresh = text(login.body.value("refresh_token", Json()));
    QString savedServer;
    QString savedApi;
    for (int i = 0; i < kServers; ++i) {
        const Answer made = call("POST", base + QStringLiteral("/servers"),
                                 Json{{"name", QStringLiteral("Server %1").arg(i + 1).toStdString()}}, access);
        if (made.status != 201) {
            std::fprintf(stderr, "making server %d answered %d\n", i + 1, made.status);
            return 1;
        }
        if (i == kSavedServer) {
            savedServer = text(made.body["server"]["id"]);
            savedApi = text(made.body["server"]["api_url"]);
        }
    }
    // The saved channel is the second text channel, so neither the first-channel rule nor the
    // server's own last channel picks it by chance.
    const Answer made =
        call("POST", savedApi + QStringLiteral("/channels"), Json{{"name", "restored"}, {"type", "text"}}, access);
    const QString savedChannel = text(made.body["id"]);
    if (savedChannel.isEmpty()) {
        std::fprintf(stderr, "the saved channel was not made (%d)\n", made.status);
        return 1;
    }
    await(TokenManager::instance().setTokens(access, refresh));
    SessionContext &session = AppContext::current().session();
    Preferences &prefs = AppContext::current().preferences();
    (void)prefs.setValue(QStringLiteral("showHome"), false);
    (void)prefs.setValue(QStringLiteral("selectedServerId"), savedServer);
    (void)prefs.setValue(QStringLiteral("selectedChannelId"), savedChannel);
    (void)prefs.setValue(QStringLiteral("lastChannel_") + savedServer, savedChannel);

    std::vector<double> railMs, channelMs, serviceMs;
    QElapsedTimer clock;
    clock.start();
    // Run 0 fills the server list cache and is not counted.
    for (int run = 0; run <= runs; ++run) {
        auto window = std::make_unique<QWidget>();
        window->resize(1280, 800);
        PaintWatch railPaint(clock, QStringLiteral("server-tile-"));
        const qint64 serviceBefore = service.handlingNs();
        const qint64 built = clock.nsecsElapsed();
        auto *screen = new HomeScreen(session, window.get());
        screen->resize(window->size());
        window->show();
        HomeController *home = &screen->controller();
        qint64 restoredAtNs = -1;
        qint64 serviceAtRestore = 0;
        const auto restored = [&] {
            return home->state().selectedChannel && home->state().selectedChannel->id() == savedChannel;
        };
        QObject::connect(home, &HomeController::changed, home, [&] {
            if (restoredAtNs < 0 && restored()) {
                restoredAtNs = clock.nsecsElapsed();
                serviceAtRestore = service.handlingNs();
            }
        });
        spinUntil([&] { return restoredAtNs >= 0 && railPaint.paintedAtNs >= 0; });
        if (restoredAtNs < 0 || railPaint.paintedAtNs < 0) {
            std::fprintf(stderr, "run %d: %s\n", run,
                         railPaint.paintedAtNs < 0 ? "no rail tile was painted" : "the saved channel was not restored");
            return 1;
        }
        if (run > 0) {
            railMs.push_back((railPaint.paintedAtNs - built) / 1e6);
            channelMs.push_back((restoredAtNs - built) / 1e6);
            serviceMs.push_back((serviceAtRestore - serviceBefore) / 1e6);
        }
        window.reset();
        spinUntil([] { return false; }, 200); // let the closed window's sockets settle
    }

    const double channel = median(channelMs);
    const double svc = median(serviceMs);
    std::printf("home window benchmark, %d servers, median of %d starts (%s)\n", kServers, runs,
                qPrintable(QGuiApplication::platformName()));
    std::printf("  start to the cached rail painted        %8.1f ms   (target: under 50)\n", median(railMs));
    std::printf("  start to the restored channel           %8.1f ms   (target: under 250)\n", channel);
    std::printf("    of which the local service answering %8.1f ms\n", svc);
    std::printf("    the program's share                  %8.1f ms\n", channel - svc);
    const double ranking = shareRankingMs(runs);
    std::printf("  share sheet ranking, %d conversations, %d recents %8.3f ms   (target: under 2)\n", kConversations,
                kRecents, ranking);
    EnvFile::unload();
    return 0;
}
