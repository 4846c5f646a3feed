// The games' page windows through the module the program opens on the first one: none of the web
// engine is mapped before it, the chess page in a real web view window (the page object is there
// before the page's scripts, its module loads from the game's own folder, "ready" is drained, and a
// move made by clicks on the board goes out as a reliable peer message), a hostile page kept in,
// and modules that cannot be opened answering every window with none.
#include <QtTest>

#include <unistd.h>

#include <QLibraryInfo>
#include <QTcpServer>
#include <QTemporaryDir>

#include "core/activities/activity_controller.h"
#include "core/activities/activity_window.h"
#include "core/activities/activity_window_module.h"
#include "core/base/clock.h"
#include "core/context/app_context.h"
#include "test_context.h"
#include "test_registry.h"

using namespace activities;

namespace {

// Hands the link the real window and keeps a pointer to it, so the test can press on the page.
class TapHost final : public ActivityWindowHost
{
public:
    explicit TapHost(ActivityWindowHost &real) : m_real(real) {}
    void open(const ActivityWindowConfig &config, Opened opened) override
    {
        m_real.open(config, [this, opened = std::move(opened)](std::unique_ptr<ActivityWindow> w) {
            window = w.get();
            opened(std::move(w));
        });
    }
    ActivityWindow *window = nullptr;

private:
    ActivityWindowHost &m_real;
};

// As root, where the renderer's sandbox cannot start: no sandbox.
const bool webSetUp = [] {
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return true;
}();

QString modulePath()
{
    return qEnvironmentVariable("VEBRIN_ACTIVITY_MODULE");
}

// Whether a library whose file name starts with `prefix` is mapped into this process.
bool mapped(const char *prefix)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : maps.readAll().split('\n'))
        if (line.mid(line.lastIndexOf('/') + 1).startsWith(prefix))
            return true;
    return false;
}

Json webPlayer(const char *id, const char *name)
{
    return Json{{"id", id},          {"name", name},      {"color", "#4fc3f7"}, {"avatar", ""},  {"hat", nullptr},
                {"banner", nullptr}, {"weapon", nullptr}, {"vehicle", nullptr}, {"member", true}};
}

} // namespace

class TestActivityWebWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void module_that_cannot_open_gives_no_window_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing file") << QStringLiteral("/nonexistent/libvebrin_activity.so") << QString();
        QTest::newRow("not a library") << QStringLiteral("text") << QString();
        // A library that is loaded already and exports no entry.
        QTest::newRow("no entry") << QLibraryInfo::path(QLibraryInfo::LibrariesPath) +
                                         QStringLiteral("/libQt6Core.so.6")
                                  << QString::fromLatin1(kActivityModuleEntry);
    }

    // The windows asked for while the file opened get none, together; the failure stays, so a
    // later window gets none at once, and the link can be launched again.
    void module_that_cannot_open_gives_no_window()
    {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        if (path == u"text") {
            path = dir.filePath(QStringLiteral("libvebrin_activity.so"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not an ELF file\n");
        }
        ModuleWindowHost module(path, QStringLiteral(":/activities"));
        int answers = 0;
        int windows = 0;
        const auto count = [&](std::unique_ptr<ActivityWindow> window) {
            ++answers;
            windows += window ? 1 : 0;
        };
        module.open({QStringLiteral("Chess"), QStringLiteral("chess")}, count);
        module.open({QStringLiteral("Chess"), QStringLiteral("chess")}, count);
        QVERIFY(module.loading());
        QCOMPARE(answers, 0);
        QTRY_COMPARE(answers, 2);
        QVERIFY(module.loadFailure());
        QVERIFY2(module.loadFailure()->contains(reason), qPrintable(*module.loadFailure()));
        QVERIFY(!module.loaded() && !module.loading());
        module.open({QStringLiteral("Chess"), QStringLiteral("chess")}, count);
        QCOMPARE(answers, 3);
        QCOMPARE(windows, 0);

        ActivityPort port;
        ActivityWindowLink link(&module, testsupport::app().timers(), port,
                                {QStringLiteral("Chess"), QStringLiteral("chess")});
        link.launch();
        QVERIFY(!link.launched() && !link.launching());
        link.launch();
        QVERIFY(!link.launched() && !link.launching());
    }

    // The first window opens the module, off the UI thread: until then nothing of the web engine
    // (nor the module) is mapped.
    void chess_page_round_trip()
    {
        QVERIFY(webSetUp);
        QVERIFY2(QFile::exists(modulePath()), "VEBRIN_ACTIVITY_MODULE names the built web window module");
        QVERIFY(mapped("libQt6Widgets")); // the maps are read
        for (const char *library :
             {"libQt6WebEngineCore", "libQt6WebEngineWidgets", "libQt6Quick", "libvebrin_activity"})
            QVERIFY2(!mapped(library), library);
        ModuleWindowHost module(modulePath(), QStringLiteral(":/activities"));
        TapHost host(module);
        ActivityPort port;
        std::vector<Json> fromPage;
        port.setOnMessage([&](const Json &m) { fromPage.push_back(m); });
        ActivityWindowLink link(&host, testsupport::app().timers(), port,
                                {QStringLiteral("Chess"), QStringLiteral("chess")});
        link.launch();
        QVERIFY(module.loading());
        QVERIFY(link.launching() && !link.launched());
        QTRY_VERIFY_WITH_TIMEOUT(link.launched(), 30000);
        QVERIFY(host.window);
        QVERIFY(module.loaded() && !module.loadFailure());
        QVERIFY(mapped("libQt6WebEngineCore") && mapped("libvebrin_activity"));
        const auto find = [&](const char *t) -> const Json * {
            for (const Json &m : fromPage)
                if (m["t"] == t)
                    return &m;
            return nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(find("ready"), 20000);
        // The page's scheme is the registered one: a secure context with the game as its host.
        QString origin;
        host.window->evaluate(QStringLiteral("window.isSecureContext + ' ' + location.host"),
                              [&](std::optional<QString> r) { origin = r.value_or(QStringLiteral("none")); });
        QTRY_VERIFY(!origin.isEmpty());
        QCOMPARE(origin, QStringLiteral("true chess"));

        port.post(Json{{"t", "init"},
                       {"kit", 1},
                       {"activity", "chess"},
                       {"self", webPlayer("u1", "Ada")},
                       {"players", Json::array({webPlayer("u1", "Ada"), webPlayer("u2", "Bea")})},
                       {"strings", Json::object()},
                       {"quality", "auto"},
                       {"musicVolume", 0.6},
                       {"mode", "window"},
                       {"data", {{"pet", nullptr}}},
                       {"language", "en"}});
        // Ada sits at white once the page took the init: e2, then e4.
        QString names;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                host.window->evaluate(QStringLiteral("document.getElementById('players').textContent"),
                                      [&](std::optional<QString> r) { names = r.value_or(QString()); });
                return names.contains(QStringLiteral("Ada"));
            }(),
            10000);
        host.window->evaluate(QStringLiteral("document.querySelector('[data-square=e2]').click();"
                                             "document.querySelector('[data-square=e4]').click();"),
                              {});
        // The page first asks the others for the moves so far (it may have opened mid-game), then sends e4.
        const auto moveSent = [&]() -> std::optional<Json> {
            for (const Json &m : fromPage) {
                if (m.value("t", std::string()) != "net.send" || !m.contains("data") || !m["data"].is_string())
                    continue;
                const auto data = json::parse(QByteArray::fromStdString(m["data"].get<std::string>()));
                if (data && data->is_object() && data->contains("san"))
                    return Json{{"move", *data}, {"reliable", m.value("reliable", false)}};
            }
            return std::nullopt;
        };
        QTRY_VERIFY_WITH_TIMEOUT(moveSent(), 10000);
        const Json sent = *moveSent();
        QCOMPARE(sent["reliable"], Json(true));
        const Json &move = sent["move"];
        QCOMPARE(move["san"], Json("e4"));
        QCOMPARE(move["ply"], Json(1));
    }

    // A page that tries every way out: a request to another origin, a frame from it, a new
    // window and a navigation away, then posts from wherever it landed. Nothing is requested
    // and nothing after the attempts reaches the program.
    void hostile_page_is_kept_in()
    {
        QTcpServer outside;
        QVERIFY(outside.listen(QHostAddress::LocalHost));
        int connections = 0;
        connect(&outside, &QTcpServer::newConnection, this, [&] {
            ++connections;
            delete outside.nextPendingConnection();
        });
        const QString away = QStringLiteral("http://127.0.0.1:%1").arg(outside.serverPort());
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("hostile")));
        QFile page(root.filePath(QStringLiteral("hostile/index.html")));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write(QStringLiteral(R"(<!DOCTYPE html><html><body><script>
const post = (m) => window.VebrinActivity.postMessage(JSON.stringify(m));
post({t: 'ready'});
fetch('%1/fetch').catch(() => post({t: 'x', name: 'fetch_refused'}));
const frame = document.createElement('iframe');
frame.src = '%1/frame';
document.body.appendChild(frame);
const opened = window.open('%1/window');
post({t: 'x', name: opened ? 'window_opened' : 'no_window'});
setTimeout(() => { location.href = '%1/away'; }, 300);
setTimeout(() => { post({t: 'x', name: 'still_here'}); }, 900);
</script></body></html>)")
                       .arg(away)
                       .toUtf8());
        page.close();

        // A second host over the module, loaded already: its window opens as the module's first did.
        ModuleWindowHost module(modulePath(), root.path());
        TapHost host(module);
        ActivityPort port;
        QStringList names;
        port.setOnMessage([&](const Json &m) {
            names << QString::fromStdString(m["t"] == "x" ? m["name"].get<std::string>() : m["t"].get<std::string>());
        });
        ActivityWindowLink link(&host, testsupport::app().timers(), port,
                                {QStringLiteral("Hostile"), QStringLiteral("hostile")});
        link.launch();
        QTRY_VERIFY_WITH_TIMEOUT(names.contains(QStringLiteral("still_here")), 20000);
        QVERIFY(names.contains(QStringLiteral("ready")));
        QVERIFY(names.contains(QStringLiteral("fetch_refused")));
        QVERIFY(!names.contains(QStringLiteral("window_opened")));
        QCOMPARE(connections, 0);
    }
};

VEBRIN_TEST(TestActivityWebWindow)
#include "web_window_test.moc"
