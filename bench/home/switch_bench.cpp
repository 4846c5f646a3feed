// Server switch benchmark of the home window, in one process with the local service: an account in
// 40 servers, the window open; each switch clicks another server's tile on the rail and times until
// the first row of that server's channel list is painted in the side panel, with the time the
// service spent answering in that span beside it (the program's share is the difference). Median
// of 20 switches over the ten tiles in view.
// Run: ./bench/home/bench_home_switch
#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScrollBar>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/theme/appearance_host.h"
#include "core/api/api_config.h"
#include "core/api/token_manager.h"
#include "core/base/async.h"
#include "core/base/json.h"
#include "core/context/app_context.h"
#include "core/home/home_controller.h"
#include "core/services/env.h"
#include "features/home/home_screen.h"
#include "features/home/server_rail.h"
#include "service.h"
#include "session_fixture.h"

namespace {

constexpr int kServers = 40;
constexpr int kSwitches = 20;
constexpr int kInView = 10;
constexpr int kTimeoutMs = 20000;
constexpr double kTargetMs = 100;

// Notes the first paint of a widget whose object name is in `names`.
class PaintWatch : public QObject
{
public:
    PaintWatch(QElapsedTimer &clock, QSet<QString> names) : m_clock(clock), m_names(std::move(names))
    {
        qApp->installEventFilter(this);
    }
    qint64 paintedAtNs = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && paintedAtNs < 0 && m_names.contains(watched->objectName()))
            paintedAtNs = m_clock.nsecsElapsed();
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer &m_clock;
    QSet<QString> m_names;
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

// Clicks the server's tile; false when the rail shows no tile for it.
bool clickTile(ServerRail *rail, const QString &serverId)
{
    const std::optional<QRect> box = rail->tileRect(serverId);
    if (!box)
        return false;
    QWidget *target = rail->childAt(box->center());
    if (!target)
        target = rail;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(rail, box->center()));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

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
    struct Made
    {
        QString id;
        QSet<QString> rows; // "channel-row-" + each channel id
    };
    std::vector<Made> servers;
    for (int i = 0; i < kServers; ++i) {
        const Answer made = call("POST", base + QStringLiteral("/servers"),
                                 Json{{"name", QStringLiteral("Server %1").arg(i + 1).toStdString()}}, access);
        if (made.status != 201) {
            std::fprintf(stderr, "making server %d answered %d\n", i + 1, made.status);
            return 1;
        }
        Made m{text(made.body["server"]["id"]), {}};
        const QString api = text(made.body["server"]["api_url"]);
        const Answer channels = call("GET", api + QStringLiteral("/channels"), std::nullopt, access);
        for (const Json &c : channels.body.value("channels", Json::array()))
            m.rows.insert(QStringLiteral("channel-row-") + text(c.value("id", Json())));
        servers.push_back(m);
    }
    await(TokenManager::instance().setTokens(access, refresh));
    SessionContext &session = AppContext::current().session();

    QWidget window;
    window.resize(1280, 800);
    auto *screen = new HomeScreen(session, &window);
    screen->resize(window.size());
    window.show();
    HomeController &home = screen->controller();
    spinUntil([&] { return !home.state().loadingServers && home.state().servers.size() == kServers; });
    if (home.state().servers.size() != kServers) {
        std::fprintf(stderr, "the server list did not load\n");
        return 1;
    }

    std::vector<double> switchMs, serviceMs;
    bool clicked = true;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kSwitches; ++i) {
        // The first ten tiles in turn (the rows in view at 800 px), so every other switch returns to a
        // server opened before.
        const Made &target = servers.at(std::size_t(i % kInView + 1));
        PaintWatch painted(clock, target.rows);
        const qint64 serviceBefore = service.handlingNs();
        const qint64 start = clock.nsecsElapsed();
        // Rows further down are scrolled into view first, as the user would.
        if (!screen->rail()->tileRect(target.id)) {
            QScrollBar *bar = screen->rail()->tileList()->verticalScrollBar();
            bar->setValue((i % kInView) * ServerRail::kRow);
            QCoreApplication::processEvents();
        }
        if (!clickTile(screen->rail(), target.id)) {
            // A rail without clickable tiles: open it as the tile's click would.
            clicked = false;
            for (const Server &s : home.state().servers)
                if (s.id() == target.id)
                    async::detach(&home, home.openServer(s), "bench switch");
        }
        spinUntil([&] { return painted.paintedAtNs >= 0; });
        if (painted.paintedAtNs < 0) {
            std::fprintf(stderr, "switch %d: the channel list of %s was not painted\n", i, qPrintable(target.id));
            return 1;
        }
        switchMs.push_back((painted.paintedAtNs - start) / 1e6);
        serviceMs.push_back((service.handlingNs() - serviceBefore) / 1e6);
        spinUntil([] { return false; }, 50); // let the previous server's late answers settle
    }

    const double total = median(switchMs);
    const double svc = median(serviceMs);
    std::printf("home window server switch, %d servers, median of %d switches (%s, %s)\n", kServers, kSwitches,
                qPrintable(QGuiApplication::platformName()), clicked ? "tile clicks" : "opened without the rail");
    std::printf("  click to the side list painted          %8.1f ms   (target: under %.0f)\n", total, kTargetMs);
    std::printf("    of which the local service answering %8.1f ms\n", svc);
    std::printf("    the program's share                  %8.1f ms\n", total - svc);
    EnvFile::unload();
    return 0;
}
