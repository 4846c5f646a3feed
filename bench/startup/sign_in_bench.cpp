// Sign-in benchmark, in one process with the local service: the sign-in screen's first paint, and
// a password sign-in from the button press until the home placeholder is painted, with the time
// the service spent answering beside it (the program's share is the difference). The service
// checks the password with Argon2id, which is most of its time.
// Run: ./bench/startup/bench_sign_in [--runs N]
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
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
#include "core/context/app_context.h"
#include "core/services/env.h"
#include "features/auth/auth_gate.h"
#include "features/auth/login_screen.h"
#include "features/home/home_screen.h"
#include "service.h"
#include "session_fixture.h"

namespace {

// Notes the moment a widget of type T has been painted for the first time (installed on the
// application, so a paint that comes before anyone could look for the widget is seen too).
template<typename T>
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QElapsedTimer &clock) : m_clock(clock) { qApp->installEventFilter(this); }
    qint64 paintedAtNs = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && paintedAtNs < 0 && qobject_cast<T *>(watched))
            paintedAtNs = m_clock.nsecsElapsed();
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer &m_clock;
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
    return status;
}

int get(const QString &url)
{
    QNetworkAccessManager client;
    QNetworkReply *reply = client.get(QNetworkRequest{QUrl(url)});
    spinUntil([reply] { return reply->isFinished(); });
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status;
}

// Resident memory now, in MiB (from /proc/self/status).
double residentMib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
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
    double screenMib = 0;
    QElapsedTimer clock;
    clock.start();
    for (int run = 0; run < runs; ++run) {
        Navigator nav;
        nav.resize(1100, 720);
        PaintWatch<LoginScreen> loginPaint(clock);
        const double rssBefore = residentMib();
        const qint64 built = clock.nsecsElapsed();
        nav.push({QStringLiteral("auth"), [] { return new AuthGate(AppContext::current()); }, RouteTransition::none});
        auto *gate = qobject_cast<AuthGate *>(nav.current());
        auto *login = gate ? qobject_cast<LoginScreen *>(gate->content()) : nullptr;
        if (!login) {
            std::fprintf(stderr, "no sign-in screen\n");
            return 1;
        }
        nav.show();
        spinUntil([&] { return loginPaint.paintedAtNs >= 0; });
        firstPaintMs.push_back((loginPaint.paintedAtNs - built) / 1e6);
        if (run == 0)
            screenMib = residentMib() - rssBefore;

        spinUntil([login] { return login->primaryButton()->isEnabled(); });
        login->emailField()->setText(email);
        login->passwordField()->setText(password);
        const qint64 serviceBefore = service.handlingNs();
        PaintWatch<HomeScreen> homePaint(clock);
        const qint64 pressed = clock.nsecsElapsed();
        login->primaryButton()->click();
        spinUntil([&] { return homePaint.paintedAtNs >= 0; });
        if (homePaint.paintedAtNs < 0) {
            std::fprintf(stderr, "the home placeholder was not painted\n");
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
    std::printf("  memory the first sign-in screen added   %8.1f MiB\n", screenMib);
    std::printf("  Sign in pressed to home placeholder     %8.1f ms\n", total);
    std::printf("    of which the local service answering %8.1f ms\n", svc);
    std::printf("    the program's share                  %8.1f ms   (target: under 50)\n", total - svc);
    EnvFile::unload();
    return 0;
}
