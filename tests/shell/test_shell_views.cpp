// The root view and its first screen, the navigator, the state holder and the start-up care of
// the preferences file.
#include <QElapsedTimer>
#include <QGraphicsEffect>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <unistd.h>

#include "app/boot/boot_screens.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/navigation/dialog_stack.h"
#include "kit/navigation/navigator.h"
#include "app/root/auth_or_email_flow_gate.h"
#include "app/root/least_screens.h"
#include "app/root/my_app.h"
#include "app/root/shell_hosts.h"
#include "await.h"
#include "core/base/preferences.h"
#include "core/base/state.h"
#include "core/boot_support/prefs_repair.h"
#include "core/context/app_context.h"
#include "core/l10n/translations.h"
#include "core/services/app_mode.h"
#include "core/services/device_settings_store.h"
#include "core/utils/links/pending_join.h"
#include "app/root/auth_gate.h"
#include "features/servers/join_preview_screen.h"
#include "features/auth/login_screen.h"
#include "features/auth/offgrid/offgrid_welcome_landing.h"
#include "features/auth/verify_email_banner.h"
#include "log_capture.h"
#include "screens.h"
#include "test_context.h"
#include "test_registry.h"

namespace {

// Objects released with deleteLater() stay alive until the event loop handles their deferred
// deletes, and a test body that runs straight through gives it no chance to. Calling this first
// makes the checks that a QPointer has gone null meaningful.
void flushDeletes()
{
    // The null receiver means every object of this thread, so the caller need not know which
    // widget is waiting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Replaces whatever the file held. The bytes are on disk when this returns, because the QFile
// closes as it goes out of scope. A failed open marks the test as failed and leaves this helper,
// not the calling test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A file that cannot be opened reads as empty, the same as an empty file. The callers compare with
// non-empty bytes, so a missing file still fails their checks.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A route whose screen carries the route's own name as its object name, so a test can find it with
// findChild() even when it is not on top. The builder copies the name, so the route may outlive
// the argument.
Route page(const QString &name)
{
    return {name, [name] {
                auto *label = new QLabel(name);
                label->setObjectName(name);
                return label;
            }};
}

// A screen of one solid colour with a button in it.
Route colourPage(const QString &name, QColor colour, RouteTransition transition)
{
    return {name,
            [name, colour] {
                auto *screen = new QWidget;
                screen->setObjectName(name);
                // A plain child widget does not paint its palette's window colour unless this is
                // set, and centreOf() would then read some other colour.
                screen->setAutoFillBackground(true);
                QPalette palette = screen->palette();
                palette.setColor(QPalette::Window, colour);
                screen->setPalette(palette);
                auto *column = new QVBoxLayout(screen);
                column->addWidget(new QPushButton(name, screen), 0, Qt::AlignCenter);
                return screen;
            },
            transition};
}

// Reads the pixel halfway across and a quarter of the way down, so that the button in the middle
// of a colourPage() is missed. In a 400 by 300 grab that is (200, 75), while the button sits
// around y = 150.
QColor centreOf(QWidget *widget)
{
    const QImage image = widget->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 4);
}

// Looks at the descendants at any depth, but not at `root` itself.
bool anyEffect(const QWidget *root)
{
    for (const QWidget *w : root->findChildren<QWidget *>())
        if (w->graphicsEffect())
            return true;
    return false;
}

// Checks every few milliseconds while `nav` animates that no screen carries a graphics effect and
// that `hidden` stays hidden under the overlay; returns how many checks ran.
int watchTransition(Navigator &nav, QWidget *hidden)
{
    // The result is -1 when a check fails or the time runs out, and 0 when no animation was
    // running at the call. Callers ask for more than 0, which rules out both and proves that at
    // least one frame was looked at.
    QElapsedTimer clock;
    clock.start();
    int checks = 0;
    // The limit of three seconds turns an animation that does not end into a failed test instead
    // of a hang.
    while (nav.isAnimating() && clock.elapsed() < 3000) {
        if (anyEffect(&nav) || hidden->isVisible() || !nav.transitionOverlay())
            return -1;
        ++checks;
        QTest::qWait(15); // samples the overlay through the animation
    }
    // Still animating here means that the loop ended on the time limit, however many checks passed
    // before.
    return nav.isAnimating() ? -1 : checks;
}

// Both modes are set explicitly, so a row does not depend on the mode the row before it used. The
// preferences object is new at each call, but the file name in `dir` is the same, and it is
// installed before the mode changes.
void setMode(QTemporaryDir &dir, bool offgrid)
{
    testsupport::app().setPreferences(std::make_shared<Preferences>(dir.filePath("prefs.json")));
    if (offgrid)
        testsupport::app().mode().enterOffgrid();
    else
        testsupport::app().mode().exitToCore();
}

} // namespace

// One object runs all the tests, so they share `m_dir` and the application context behind
// testsupport::app(). Tests that need a mode set it with setMode(), and cleanup() takes the shared
// state back after them.
class TestShellViews : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    // Qt Test calls this after each test function and after each data row, also when a check
    // failed. A pending join left behind would otherwise change the first screen chosen in the
    // next row.
    void cleanup()
    {
        testsupport::app().pendingJoin().clear();
        testsupport::app().mode().reset();
        testsupport::app().setPreferences(nullptr);
    }

    // The first row sets both conditions at once and so fixes the precedence: offgrid wins over a
    // pending join. The last row is the fallback when neither holds.
    void firstScreenChoice_data()
    {
        QTest::addColumn<bool>("offgrid");
        QTest::addColumn<bool>("pendingJoin");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("className");
        QTest::newRow("offgrid with a pending join") << true << true << int(FirstScreen::offgridGate) << "OffgridGate";
        QTest::newRow("offgrid") << true << false << int(FirstScreen::offgridGate) << "OffgridGate";
        QTest::newRow("pending join") << false << true << int(FirstScreen::joinPreview) << "JoinPreviewScreen";
        QTest::newRow("nothing pending") << false << false << int(FirstScreen::authGate) << "AuthGate";
    }
    void firstScreenChoice()
    {
        QFETCH(bool, offgrid);
        QFETCH(bool, pendingJoin);
        QFETCH(int, expected);
        QFETCH(QString, className);

        setMode(m_dir, offgrid);
        if (pendingJoin)
            testsupport::app().pendingJoin().set("lofi", QStringLiteral("c0de"), QStringLiteral("general"),
                                                    QStringLiteral("m1"));
        // Mode and join are in place before the gate is built, so this tests the choice a gate
        // starts with, not a change under a living one.
        AuthOrEmailFlowGate gate(testsupport::app());
        QCOMPARE(int(gate.choice()), expected);
        // The name comes from the run-time meta-object, so it must be exactly the expected class;
        // a subclass with its own meta-object would not match.
        QCOMPARE(QString::fromLatin1(gate.content()->metaObject()->className()), className);
        // The cast gives null in the rows that expect another screen. The four values are all
        // different, so two arguments passed on in the wrong order would show up here.
        if (auto *preview = qobject_cast<JoinPreviewScreen *>(gate.content())) {
            QCOMPARE(preview->slug(), QStringLiteral("lofi"));
            QCOMPARE(preview->code(), std::optional<QString>("c0de"));
            QCOMPARE(preview->channel(), std::optional<QString>("general"));
            QCOMPARE(preview->message(), std::optional<QString>("m1"));
        }
    }

    void placeholdersSayWhatComesLater()
    {
        // The gates below are built directly, so the choice tested in firstScreenChoice() plays no
        // part and core mode does not stop the offgrid gate from being made.
        setMode(m_dir, false);
        // Offgrid without a session: the welcome landing, no longer a placeholder.
        OffgridGate gate(testsupport::app());
        QVERIFY(qobject_cast<OffgridWelcomeLanding *>(gate.content()));
        // Signed out, the sign-in gate is the sign-in screen itself, no longer a placeholder.
        AuthGate signIn(testsupport::app());
        QVERIFY(qobject_cast<LoginScreen *>(signIn.content()));
    }

    // The root: frame order, the Sparks host only in core mode, and the root navigator that deep
    // links reach, gone with the view.
    void rootViewFrame_data()
    {
        QTest::addColumn<bool>("offgrid");
        QTest::newRow("core") << false;
        QTest::newRow("offgrid") << true;
    }
    void rootViewFrame()
    {
        QFETCH(bool, offgrid);
        setMode(m_dir, offgrid);
        // The factory is static and must be set before the root view is built. The label's object
        // name is how the check below recognises that the banner came from here.
        MyApp::setUpdateBannerFactory([](QWidget *parent) {
            auto *banner = new QLabel("update", parent);
            banner->setObjectName("update_banner");
            return banner;
        });
        // Held by pointer so that the test can destroy the view partway and look at what remains
        // of the static root.
        auto app = std::make_unique<MyApp>(testsupport::app());
        QCOMPARE(app->windowTitle(), QStringLiteral("Vebrin"));
        QCOMPARE(app->updateBanner()->objectName(), QStringLiteral("update_banner"));
        QCOMPARE(app->installedWebAppBanner()->height(), 0);
        QCOMPARE(app->verifyEmailHost()->child(), app->navigator());
        // The host must exist exactly when the mode is not offgrid: the core row expects a
        // pointer, the offgrid row null.
        QCOMPARE(app->sparksStrikeHost() != nullptr, !offgrid);
        QCOMPARE(Navigator::root(), app->navigator());
        QCOMPARE(app->navigator()->routeNames(), QStringList{"first_screen"});

        // The join arrives after the root view has settled on its first screen. The pushed
        // settings page then makes the stack two deep, so replaceAll() has more than one route to
        // clear.
        testsupport::app().pendingJoin().set("lofi");
        app->navigator()->push(page("settings"));
        // Called through the static root rather than through `app`, which is the way code without
        // a pointer to the view reaches it.
        Navigator::root()->replaceAll(MyApp::authGateRoute(testsupport::app()));
        QCOMPARE(app->navigator()->routeNames(), QStringList{"auth"});
        auto *gate = qobject_cast<AuthGate *>(app->navigator()->current());
        QVERIFY(gate);
        // Signed out, the join waits for the sign-in (signed in, the gate shows its preview).
        QVERIFY(qobject_cast<LoginScreen *>(gate->content()));

        // The static root must be cleared along with the view; a pointer left set would lead the
        // next caller to a destroyed navigator.
        app.reset();
        QCOMPARE(Navigator::root(), nullptr);
        // An empty factory takes the test's banner out again, since the static one would otherwise
        // carry over into later tests.
        MyApp::setUpdateBannerFactory({});
    }

    // Follows one stack through push, replace, pop and replaceAll. The QPointers tell a screen
    // that is merely hidden from one that was destroyed: they turn null on destruction.
    void navigatorStack()
    {
        Navigator nav;
        nav.resize(400, 300);
        nav.show();
        nav.push(page("home"));
        // The bottom route cannot be popped, and pop() reports that by returning false instead of
        // leaving an empty stack.
        QVERIFY(!nav.canPop());
        QVERIFY(!nav.pop());

        nav.push(page("settings"));
        QPointer<QWidget> home = nav.findChild<QWidget *>("home");
        QPointer<QWidget> settings = nav.current();
        QCOMPARE(nav.routeNames(), (QStringList{"home", "settings"}));
        QVERIFY(home && home->isHidden()); // kept, with its state, under the top screen
        // The live top screen stays hidden while its transition runs, so the transition is brought
        // to its end before visibility is checked.
        nav.finishTransitions();
        QVERIFY(settings->isVisible());

        nav.replace(page("profile"));
        QCOMPARE(nav.routeNames(), (QStringList{"home", "profile"}));
        nav.finishTransitions();
        flushDeletes();
        QVERIFY(!settings);

        QPointer<QWidget> profile = nav.current();
        QVERIFY(nav.pop());
        // Comparing pointers shows that the same widget came back with its state, not a new one
        // from the route's builder.
        QCOMPARE(nav.current(), home.data());
        nav.finishTransitions();
        QVERIFY(home->isVisible());
        flushDeletes();
        QVERIFY(!profile);

        nav.push(page("a"));
        nav.push(page("b"));
        // Takes over the builder of page() but asks for no transition. The stack was home, a, b,
        // and `home`, the oldest of them, must be destroyed too.
        nav.replaceAll({"auth", page("auth").build, RouteTransition::none});
        QCOMPARE(nav.routeNames(), QStringList{"auth"});
        flushDeletes();
        QVERIFY(!home);
    }

    // A transition paints pictures of the two screens in an overlay: the stack has changed at
    // once, no screen carries an effect, and the live top screen shows and takes clicks at the end.
    void transitionsPaintPictures_data()
    {
        QTest::addColumn<int>("transition");
        QTest::newRow("slide") << int(RouteTransition::slide);
        QTest::newRow("fade") << int(RouteTransition::fade);
    }
    void transitionsPaintPictures()
    {
        QFETCH(int, transition);
        const auto kind = RouteTransition(transition);
        Navigator nav;
        nav.resize(400, 300);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
        // Without a transition the screen is live as soon as push() returns, which gives the
        // animated push a known red starting picture.
        nav.push(colourPage("home", Qt::red, RouteTransition::none));
        QPointer<QWidget> home = nav.current();
        QVERIFY(!nav.isAnimating() && home->isVisible());

        nav.push(colourPage("settings", Qt::blue, kind));
        QPointer<QWidget> settings = nav.current();
        QCOMPARE(nav.routeNames(), (QStringList{"home", "settings"}));
        QVERIFY(nav.isAnimating());
        QVERIFY(home->isHidden() && settings->isHidden());
        // The first frame is the picture of the screen that was on top.
        QCOMPARE(centreOf(&nav), QColor(Qt::red));
        QVERIFY(watchTransition(nav, settings) > 0);

        QVERIFY(!nav.transitionOverlay());
        QVERIFY(settings->isVisible());
        // The live screen must fill the navigator once the overlay is gone, with no offset left
        // from the slide.
        QCOMPARE(settings->geometry(), nav.rect());
        QCOMPARE(centreOf(&nav), QColor(Qt::blue));
        auto *button = settings->findChild<QPushButton *>();
        QSignalSpy clicked(button, &QPushButton::clicked);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);

        // Going back pictures the leaving screen over the one below, then shows the live one.
        QVERIFY(nav.pop());
        // The stack is already back to `home` although the animation has just begun; navigation
        // does not wait for the picture.
        QCOMPARE(nav.current(), home.data());
        QVERIFY(nav.isAnimating());
        QCOMPARE(centreOf(&nav), QColor(Qt::blue));
        QVERIFY(watchTransition(nav, home) > 0);
        QVERIFY(home->isVisible());
        flushDeletes();
        QVERIFY(!settings);
    }

    // A change while a transition runs ends it first: one overlay at a time, the earlier top
    // screen settled under the new one, and the new one live at the end.
    void changeDuringTransitionEndsItCleanly()
    {
        Navigator nav;
        nav.resize(400, 300);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
        nav.push(colourPage("home", Qt::red, RouteTransition::none));
        nav.push(colourPage("a", Qt::green, RouteTransition::slide));
        QPointer<QWidget> a = nav.current();
        QPointer<QWidget> firstOverlay = nav.transitionOverlay();
        QVERIFY(firstOverlay);
        QVERIFY(nav.isAnimating());

        nav.push(colourPage("b", Qt::blue, RouteTransition::fade));
        QPointer<QWidget> b = nav.current();
        // There is no flushDeletes() before this check, so an overlay merely scheduled for
        // deletion would fail it.
        QVERIFY(!firstOverlay);
        QCOMPARE(nav.findChildren<QWidget *>("navigator_transition").size(), 1);
        QVERIFY(a && a->isHidden());
        // The picture the new transition starts from is the settled screen `a`.
        QCOMPARE(centreOf(&nav), QColor(Qt::green));
        QVERIFY(watchTransition(nav, b) > 0);
        QVERIFY(b->isVisible() && a->isHidden());
        QCOMPARE(nav.routeNames(), (QStringList{"home", "a", "b"}));

        // A pop and a replace in quick succession leave one live screen and no overlay.
        QVERIFY(nav.pop());
        // The pop leaves home, a while its transition is still running; the replace then swaps `a`
        // for `c`. So `b` goes through the pop and `a` through the replace, and both must be gone
        // at the end.
        nav.replace(colourPage("c", Qt::yellow, RouteTransition::slide));
        QCOMPARE(nav.routeNames(), (QStringList{"home", "c"}));
        nav.finishTransitions();
        QVERIFY(!nav.isAnimating() && !nav.transitionOverlay());
        QVERIFY(nav.current()->isVisible());
        flushDeletes();
        QVERIFY(!a && !b);
    }

    void failingScreenShowsTheErrorPanel()
    {
        // The builder is static, so it is set before the push that needs it and emptied again at
        // the end of the test.
        Navigator::setErrorViewBuilder([](const QString &error) { return new VisibleErrorPanel(error); });
        Navigator nav;
        // The exception must not escape push(). The navigator puts the error panel in the broken
        // screen's place, with the text of the exception.
        nav.push({"broken", []() -> QWidget * { throw std::runtime_error("no channel 7"); }});
        auto *panel = qobject_cast<VisibleErrorPanel *>(nav.current());
        QVERIFY(panel);
        QCOMPARE(panel->errorText(), QStringLiteral("no channel 7"));
        testsupport::saveScreens(
            "shell-error-panel", [] { return new VisibleErrorPanel("no channel 7"); }, QSize(420, 160));
        Navigator::setErrorViewBuilder({});
    }

    void holdingScreenNamesTheStep()
    {
        BootHoldingScreen screen("language and theme, api clients");
        QCOMPARE(screen.waitingOnText(), QStringLiteral("waiting on: language and theme, api clients"));
        testsupport::saveScreens(
            "shell-holding", [] { return new BootHoldingScreen("trust store"); }, QSize(480, 320));
    }

    void dialogStepsGoBackBeforeClosing()
    {
        // With two steps, the first reject() goes back to pick_server and emits nothing; with one
        // step left, the second emits rejected().
        DialogStack dialog;
        dialog.steps().push(page("pick_server"));
        dialog.steps().push(page("pick_channel"));
        QSignalSpy rejected(&dialog, &QDialog::rejected);
        dialog.reject();
        QCOMPARE(dialog.steps().routeNames(), QStringList{"pick_server"});
        QCOMPARE(rejected.size(), 0);
        dialog.reject();
        QCOMPARE(rejected.size(), 1);
        // The last step outlives the rejection, and its dialog can still be found from the screen
        // alone.
        QCOMPARE(DialogStack::of(dialog.steps().current()), &dialog);
    }

    // Watchers build at once and after each change, and are dropped with their owner.
    void stateWatchersLiveWithTheirOwner()
    {
        state::Provider<QStringList> members;
        QStringList built;
        int countBuilds = 0;
        auto owner = std::make_unique<QObject>();
        members.watch(owner.get(), [&](const QStringList &list) { built << list.join(","); });
        members.watchSelect(
            owner.get(), [](const QStringList &list) { return list.size(); },
            [&](const qsizetype &) { ++countBuilds; });
        // The watcher ran once at registration, with the empty list, whose join is an empty
        // string. That makes one entry, not none.
        QCOMPARE(built, QStringList{""});
        QCOMPARE(countBuilds, 1);

        // The list watcher builds "ada" and then "bob". The count goes from 0 to 1 here and stays
        // 1 in the update, so the selecting watcher builds once more, for two in all.
        members.set({"ada"});
        members.update([](QStringList &list) { list[0] = "bob"; }); // same count
        members.set({"bob"});                                       // no change, no build
        QCOMPARE(built, (QStringList{"", "ada", "bob"}));
        QCOMPARE(countBuilds, 2);

        owner.reset();
        // Both the list and its count change here, so watchers still alive would bring the totals
        // to 4 and 3.
        members.set({"ada", "bob"});
        QCOMPARE(built.size(), 3);
        QCOMPARE(countBuilds, 2);
    }

    // Each row gives the two files before the start, the outcome, and what the preferences file
    // holds afterwards. The damaged ones are cut short, not an object, not valid UTF-8 or nested
    // too deep, and the outcome then depends on whether the backup is usable.
    void preferencesRepair_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("backup"); // empty: none
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QByteArray>("after"); // empty: no file
        QTest::newRow("sound file refreshes the backup")
            << QByteArray(R"({"language":"de"})") << QByteArray(R"({"language":"en"})") << "ok"
            << QByteArray(R"({"language":"de"})");
        QTest::newRow("empty file") << QByteArray() << QByteArray() << "ok" << QByteArray();
        QTest::newRow("broken json, good backup") << QByteArray(R"({"language":)") << QByteArray(R"({"language":"en"})")
                                                  << "restoredBackup" << QByteArray(R"({"language":"en"})");
        QTest::newRow("not an object, no backup") << QByteArray("[1,2]") << QByteArray() << "reset" << QByteArray();
        QTest::newRow("bad utf-8, broken backup")
            << QByteArray("{\"a\":\"\xff\"}") << QByteArray("{") << "reset" << QByteArray();
        // Valid JSON, but copying or writing it back would recurse 60,000 levels deep.
        QTest::newRow("nested too deep, good backup")
            << QByteArray("{\"a\":" + QByteArray(60000, '[') + QByteArray(60000, ']') + "}")
            << QByteArray(R"({"language":"en"})") << "restoredBackup" << QByteArray(R"({"language":"en"})");
        // Six levels deep: the outer object, three arrays, an object and an array. The file must
        // come through byte for byte, and a backup is made although there was none.
        QTest::newRow("nested within the limit")
            << QByteArray(R"({"a":[[[{"b":[1]}]]]})") << QByteArray() << "ok" << QByteArray(R"({"a":[[[{"b":[1]}]]]})");
    }
    void preferencesRepair()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, backup);
        QFETCH(QString, outcome);
        QFETCH(QByteArray, after);

        // A new folder for each row, so a .bak or .corrupt file from an earlier row cannot satisfy
        // a check.
        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.json");
        auto write = [](const QString &p, const QByteArray &bytes) {
            QFile f(p);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        auto read = [](const QString &p) {
            QFile f(p);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        write(path, file);
        if (!backup.isEmpty())
            write(path + ".bak", backup);

        QCOMPARE(toString(prefs_repair::repairPreferencesFileAt(path)), outcome);
        QCOMPARE(read(path), after);
        // An empty read cannot tell an empty file from a missing one, so existence is checked
        // apart: after a reset the file must be gone, after a restore it must be there.
        if (outcome != "ok")
            QCOMPARE(QFile::exists(path), !after.isEmpty());
        // In the first row this means that "de" has replaced "en" in the backup. The empty file is
        // left out, as it has no content to back up.
        if (outcome == "ok" && !file.isEmpty())
            QCOMPARE(read(path + ".bak"), file);
        // Whether the result is a restore or a reset, the damaged bytes are kept unchanged beside
        // the file.
        if (outcome != "ok")
            QCOMPARE(read(path + ".corrupt"), file);
    }

    // `linkAt` is added to the name of the file being replaced. With ".new" the link sits beside
    // it under that name; with an empty suffix the replaced file is itself the link.
    void replacingAFileNeverFollowsALink_data()
    {
        QTest::addColumn<bool>("blob");
        QTest::addColumn<QString>("linkAt"); // beside the file that is replaced
        QTest::newRow("backup refresh, link at .new") << false << ".new";
        QTest::newRow("blob write, link at .new") << true << ".new";
        QTest::newRow("backup refresh, backup is a link") << false << "";
    }
    void replacingAFileNeverFollowsALink()
    {
        QFETCH(bool, blob);
        QFETCH(QString, linkAt);

        QTemporaryDir dir;
        const QString victim = dir.filePath("victim.txt");
        writeFile(victim, "untouched");
        const QString blobs = dir.filePath("device_settings");
        QVERIFY(QDir().mkpath(blobs));
        const QString prefsPath = dir.filePath("preferences.json");
        const QString target = blob ? blobs + "/call_sound.txt" : prefsPath + ".bak";
        // A plain write to the linked name would go through to the victim and overwrite it.
        QVERIFY(QFile::link(victim, target + linkAt));

        if (blob) {
            QVERIFY(FileDeviceSettingsBlobs([blobs] { return blobs; }).writeNow("call_sound", "tune"));
        } else {
            // Sound preferences make the repair refresh its backup, and that refresh is the
            // replacement under test.
            writeFile(prefsPath, R"({"language":"de"})");
            QCOMPARE(toString(prefs_repair::repairPreferencesFileAt(prefsPath)), QString("ok"));
        }
        // All three checks are needed. Where the target is itself a link, writing through it would
        // still give the right content when read back; the victim's text and the link test tell
        // the difference.
        QCOMPARE(readFile(victim), QByteArray("untouched"));
        QCOMPARE(readFile(target), blob ? QByteArray("tune") : QByteArray(R"({"language":"de"})"));
        QVERIFY(!QFileInfo(target).isSymLink());
    }

    void damagedFileThatCannotBeSetAside_data()
    {
        QTest::addColumn<bool>("readOnlyFolder");
        QTest::newRow("read-only folder") << true;
        QTest::newRow("file and its set-aside name are folders") << false;
    }
    void damagedFileThatCannotBeSetAside()
    {
        QFETCH(bool, readOnlyFolder);

        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.json");
        // A good backup is there from the start, so the test also shows that it is not restored
        // over a damaged file that cannot be moved away.
        writeFile(path + ".bak", R"({"language":"en"})");
        if (readOnlyFolder) {
            // Permission bits do not stop root; the other row makes the same failure with folders.
            if (::geteuid() == 0)
                QSKIP("running as root, which writes into a read-only folder");
            writeFile(path, R"({"language":)");
            // Read and execute still let the files be listed and opened, but no entry in the
            // folder can be created, renamed or removed. The files therefore have to be written
            // before this line.
            QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        } else {
            // Neither a rename nor a removal can move a folder onto a folder that holds a file,
            // not even for root.
            QVERIFY(QDir().mkpath(path));
            writeFile(path + "/inside", "x");
            QVERIFY(QDir().mkpath(path + ".corrupt"));
            writeFile(path + ".corrupt/inside", "x");
        }

        // The capture has to be in place before the repair runs, as the single line it logs is
        // what the test examines.
        testsupport::LogCapture log;
        testsupport::await(prefs_repair::repairPreferencesFile(path));
        // Write permission comes back before the other checks, because a failing one leaves the
        // test at once and the temporary folder could then not remove its files.
        if (readOnlyFolder)
            QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // The log says the damaged file stayed, not that the preferences were reset.
        QCOMPARE(log.lines().size(), 1);
        // The message is checked from both ends, leaving the reason in the inner brackets open.
        QVERIFY2(log.lines().front().startsWith("[boot] preferences file: damagedKept (damaged, but it could not be "
                                                "set aside ("),
                 qPrintable(log.lines().front()));
        QVERIFY(log.lines().front().endsWith("it stays in place and this run starts with default preferences)"));
        // This holds for a folder as well as a file, so it serves both rows.
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(readFile(path + ".bak"), QByteArray(R"({"language":"en"})"));
    }
};

VEBRIN_TEST(TestShellViews)
#include "test_shell_views.moc"
