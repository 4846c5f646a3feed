// Sign-in benchmark, in one process with the local service: the sign-in screen's first paint, and
// a password sign-in from the button press until the home placeholder is painted, with the time
// the service spent answering beside it (the program's share is the difference). The service
// checks the password with Argon2id, which is most of its time.
// Run: ./bench/startup/bench_sign_in [--runs N]
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/controls/buttons/gamified_buttons.h"
#include "app/controls/forms/form_field.h"
#include "app/navigation/navigator.h"
#include "app/theme/appearance_host.h"
#include "core/api/api_config.h"
#include "core/api/token_manager.h"
#include "core/services/env.h"
#include "features/auth/auth_gate.h"
#include "features/auth/login_screen.h"
#include "features/home/home_screen.h"
#include "service.h"
#include "session_fixture.h"

namespace {

// Notes the moment a watched widget has painted.
class PaintWatch : public QObject
{
public:
    qint64 paintedAtNs = -1;
    QElapsedTimer *clock = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && paintedAtNs < 0)
            paintedAtNs = clock->nsecsElapsed();
        return QObject::eventFilter(watched, event);
    }
};

void spinUntil(const std::function<bool()> &done, int timeoutMs = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

int post(const QString &url, const QByteArray &body)
{
    QNetworkAccessManager client;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply *reply = client.post(request, body);
    spinUntil([reply] { return reply->isFinished(); });
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
}

int get(const QString &url)
{
    QNetworkAccessManager client;
    QNetworkReply *reply = client.get(QNetworkRequest{QUrl(url)});
    spinUntil([reply] { return reply->isFinished(); });
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int runs = 10;
    const QStringList args = app.arguments();
    if (const qsizetype i = args.indexOf(QStringLiteral("--runs")); i >= 0 && i + 1 < args.size())
        runs = std::max(1, args.at(i + 1).toInt());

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
    {
        bool ready = false;
        auto init = [](bool *flag) -> QCoro::Task<> {
            co_await ApiConfig::initApiClients();
            *flag = true;
        }(&ready);
        spinUntil([&ready] { return ready; });
    }
    (new AppearanceHost(&app))->install();

    // One confirmed account.
    const QString email = QStringLiteral("bench@example.test");
    const QString password = QStringLiteral("correct horse battery");
    post(service.baseUrl() + QStringLiteral("/auth/register"),
         QByteArrayLiteral(R"({"email":"bench@example.test","username":"bench","password":"correct horse battery",)"
                           R"("terms_accepted":true})"));
    get(service.outbox().last());

    std::vector<double> firstPaintMs, signInMs, serviceMs;
    QElapsedTimer clock;
    clock.start();
    for (int run = 0; run < runs; ++run) {
        Navigator nav;
        nav.resize(1100, 720);
        PaintWatch loginPaint;
        loginPaint.clock = &clock;
        const qint64 built = clock.nsecsElapsed();
        nav.push({QStringLiteral("auth"), [] { return new AuthGate; }, RouteTransition::none});
        auto *gate = qobject_cast<AuthGate *>(nav.current());
        auto *login = gate ? qobject_cast<LoginScreen *>(gate->content()) : nullptr;
        if (!login) {
            std::fprintf(stderr, "no sign-in screen\n");
            return 1;
        }
        login->installEventFilter(&loginPaint);
        nav.show();
        spinUntil([&] { return loginPaint.paintedAtNs >= 0; });
        firstPaintMs.push_back((loginPaint.paintedAtNs - built) / 1e6);

        spinUntil([login] { return login->primaryButton()->isEnabled(); });
        login->emailField()->setText(email);
        login->passwordField()->setText(password);
        const qint64 serviceBefore = service.handlingNs();
        const qint64 pressed = clock.nsecsElapsed();
        login->primaryButton()->click();
        PaintWatch homePaint;
        homePaint.clock = &clock;
        HomeScreen *home = nullptr;
        spinUntil([&] {
            if (!home && (home = qobject_cast<HomeScreen *>(gate->content())))
                home->installEventFilter(&homePaint);
            return homePaint.paintedAtNs >= 0;
        });
        if (!home) {
            std::fprintf(stderr, "sign-in did not reach the home screen\n");
            return 1;
        }
        signInMs.push_back((homePaint.paintedAtNs - pressed) / 1e6);
        serviceMs.push_back((service.handlingNs() - serviceBefore) / 1e6);

        // Sign out for the next round and let the sockets settle.
        bool out = false;
        auto signOut = [](bool *flag) -> QCoro::Task<> {
            co_await TokenManager::instance().clearTokens(QStringLiteral("benchmark round"));
            *flag = true;
        }(&out);
        spinUntil([&out] { return out; });
        spinUntil([gate] { return qobject_cast<LoginScreen *>(gate->content()) != nullptr; });
    }

    const double total = median(signInMs);
    const double svc = median(serviceMs);
    std::printf("sign-in benchmark, median of %d runs (%s)\n", runs, qPrintable(QGuiApplication::platformName()));
    std::printf("  sign-in screen, build to first paint    %8.1f ms\n", median(firstPaintMs));
    std::printf("  Sign in pressed to home placeholder     %8.1f ms\n", total);
    std::printf("    of which the local service answering %8.1f ms\n", svc);
    std::printf("    the program's share                  %8.1f ms   (target: under 50)\n", total - svc);
    EnvFile::unload();
    return 0;
}
