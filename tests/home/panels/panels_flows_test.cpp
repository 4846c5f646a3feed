// The panels that wait on something: the game library (rows from the library and play time, the
// sharing switch, removing, adding through the add-game dialog and its refusals) and the premiere
// of a new hosted server (the new id handed on, the wait for its view at most 8 s, at least 1.2 s
// shown), on a manual clock.
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include "kit/controls/forms/form_field.h"
#include "await.h"
#include "core/context/app_context.h"
#include "core/l10n/translations.h"
#include "core/services/activity/activity_native.h"
#include "core/services/activity/activity_service.h"
#include "features/home/game_library_panel.h"
#include "features/home/home_skeletons.h"
#include "features/servers/server_premiere.h"
#include "screens.h"
#include "session_fixture.h"
#include "test_registry.h"
#include "ui_input.h"

using testsupport::await;
using testsupport::click;

namespace {
// The window list of the desktop: two programs, one the allowlist knows.
class WindowsNative : public activity::ActivityNative
{
public:
    // Stands in for the desktop's process query. The order of the two windows is fixed, and
    // addGameDialog() depends on it: row 0 is the program that can be picked, row 1 the one
    // already known.
    QCoro::Task<Json> invokeMethod(QString method, Json) override
    {
        if (method == QLatin1String("getWindowedProcesses"))
            co_return Json::array({Json{{"process", "mygame.x86_64"}, {"title", "My Game"}},
                                   Json{{"process", "starminer"}, {"title", "Star Miner"}}});
        // Any other method gets an empty array, so a caller that expects a list finds nothing in
        // it.
        co_return Json::array();
    }
};
} // namespace

class TestGameLibraryPanel : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::SessionFixture> fx;

    // Looked up through the fixture on each call, because init() builds a new fixture for every
    // test and a kept reference would point into the old one.
    ActivityService &activity() { return fx->app().activity(); }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init()
    {
        fx = std::make_unique<testsupport::SessionFixture>();
        // Star Miner gets 30 of play time in the preferences but is never added to the library, so
        // its row can only come from the ledger.
        playtime::Ledger ledger;
        ledger.emplace_back(QStringLiteral("Star Miner"), PlaytimeEntry{QDateTime::currentDateTime(), 30});
        QVERIFY(fx->prefs->setValue(QString::fromLatin1(playtime::kPreferenceKey), playtime::encodeLedger(ledger)));
        activity().setNative(std::make_shared<WindowsNative>());
    }
    void cleanup() { fx.reset(); }

    // One scenario whose steps build on each other: the change count runs on (1, 2, 3) and each
    // row check assumes the steps before it, so a step can't be moved alone.
    void rowsSwitchRemoveAndAdd()
    {
        QVERIFY(!await(activity().library().add(QStringLiteral("My Game"), QStringLiteral("mygame"))));
        int changes = 0;
        GameLibraryPanel panel(activity(), [&changes] { ++changes; });
        // One answer for each click on the add button, taken in order: a game that is added, a
        // second name for the same process, which the library refuses, and a dismissed dialog.
        QList<std::optional<AddGameDialog::Result>> answers{AddGameDialog::Result{"New Game", "newgame"},
                                                            AddGameDialog::Result{"Again", "newgame"}, std::nullopt};
        // Replaces the real dialog. takeFirst() needs a filled list, so the test may click the add
        // button no more often than there are answers.
        panel.setAsker([&answers](QWidget *) -> QCoro::Task<std::optional<AddGameDialog::Result>> {
            co_return answers.takeFirst();
        });
        panel.setAttribute(Qt::WA_DontShowOnScreen);
        panel.show();
        // The rows load asynchronously, so none of them can be checked before loading() has ended.
        QTRY_VERIFY(!panel.loading());
        // The ledger row has no process and carries its 30, while the library row has its process
        // and no play time yet.
        QCOMPARE(panel.rows(), (QList<home::GameRow>{{"Star Miner", std::nullopt, 30}, {"My Game", "mygame", 0}}));
        QVERIFY(!panel.removeButton(QStringLiteral("Star Miner"))); // known only from play time
        QVERIFY(panel.removeButton(QStringLiteral("My Game")));
        QVERIFY(panel.shareSwitch(QStringLiteral("Star Miner"))->isChecked());

        click(panel.shareSwitch(QStringLiteral("Star Miner")));
        QTRY_COMPARE(changes, 1);
        QVERIFY(activity().library().isHidden(QStringLiteral("Star Miner")));
        // The switch is fetched by name again on every try, so the check holds whether the panel
        // updates the row or builds a new one.
        QTRY_VERIFY(!panel.shareSwitch(QStringLiteral("Star Miner"))->isChecked());

        // Removal empties the library but leaves the play time alone, so of the two rows Star
        // Miner stays.
        click(panel.removeButton(QStringLiteral("My Game")));
        QTRY_COMPARE(changes, 2);
        QTRY_COMPARE(panel.rows().size(), 1);
        QVERIFY(activity().library().added().empty());

        click(panel.addButton());
        // The next add click must wait for this change: the second answer is refused only because
        // "newgame" is in the library by then.
        QTRY_COMPARE(changes, 3);
        QTRY_COMPARE(panel.rows().size(), 2);
        QVERIFY(panel.removeButton(QStringLiteral("New Game")));
        click(panel.addButton()); // refused by the library: no change
        click(panel.addButton()); // dismissed
        // An empty list shows that both clicks have asked for their answer. Without this wait the
        // count below could match before either click was handled.
        QTRY_VERIFY(answers.isEmpty());
        QCOMPARE(changes, 3);
        testsupport::saveScreens(
            QStringLiteral("game-library-panel"),
            [this] {
                // Waits for the rows so that the picture shows them and not the loading state. A
                // timeout only warns, and the panel is still returned.
                auto *p = new GameLibraryPanel(activity(), {});
                if (!QTest::qWaitFor([p] { return !p->loading(); }))
                    qWarning("the game library did not load");
                return p;
            },
            QSize(420, 320));
    }

    // An empty name leaves the dialog's own guess in the field; any other text, blanks included,
    // is typed over it.
    void addGameDialog_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refusal"); // empty: added
        QTest::newRow("the guessed name") << ""
                                          << "";
        QTest::newRow("only blanks") << "   "
                                     << "game_name_required";
        QTest::newRow("renamed") << "Friday Game"
                                 << "";
    }
    // Follows the dialog from nothing picked, through a click on the blocked row and one on the
    // free row, to the add button, which either closes the dialog with a result or keeps it open
    // with an error.
    void addGameDialog()
    {
        QFETCH(QString, name);
        QFETCH(QString, refusal);
        AddGameDialog dialog(activity());
        dialog.setAttribute(Qt::WA_DontShowOnScreen);
        dialog.show();
        QTRY_VERIFY(!dialog.loading());
        // Until a program is picked there is nothing to add or to name, so both controls start
        // disabled.
        QVERIFY(!dialog.addButton()->isEnabled());
        QVERIFY(!dialog.nameField()->isEnabled());
        const QStringList rows = dialog.rowTexts();
        QCOMPARE(rows.size(), 2);
        // The known program is still listed, with a note and its process name at the end of the
        // row. The joined rows are printed when the check fails.
        QVERIFY2(rows[1].endsWith(i18n::tr(QStringLiteral("game_already_detected")) + QStringLiteral(" · starminer")),
                 qPrintable(rows.join(QLatin1Char('/'))));
        // The known program cannot be picked.
        QListWidget *list = dialog.candidates();
        // The click goes to the viewport because visualItemRect() gives its rectangle in viewport
        // coordinates.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
        QVERIFY(!dialog.addButton()->isEnabled());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
        // The window list says "mygame.x86_64", but the dialog gives "mygame": the ending is
        // dropped from the process name.
        QCOMPARE(dialog.selectedProcess(), std::optional<QString>(QStringLiteral("mygame")));
        QVERIFY(dialog.addButton()->isEnabled());
        const QString guessed = dialog.nameField()->text();
        QVERIFY(!guessed.isEmpty());
        // "   " is not empty for isEmpty(), so the blanks really are typed in and it is the dialog
        // that has to refuse them.
        if (!name.isEmpty())
            dialog.nameField()->setText(name);
        click(dialog.addButton());
        // Success hides the dialog and fills result(). A refusal does neither and puts the
        // translated reason on the name field, where the user can correct it.
        if (refusal.isEmpty()) {
            QVERIFY(!dialog.isVisible());
            QCOMPARE(dialog.result()->process, QStringLiteral("mygame"));
            QCOMPARE(dialog.result()->name, name.isEmpty() ? guessed : name);
        } else {
            QVERIFY(dialog.isVisible());
            QVERIFY(!dialog.result());
            QCOMPARE(dialog.nameField()->errorText(), std::optional<QString>(i18n::tr(refusal)));
        }
    }

    void addGameScreens()
    {
        testsupport::saveScreens(QStringLiteral("add-game-dialog"), [this] {
            auto *d = new AddGameDialog(activity());
            if (!QTest::qWaitFor([d] { return !d->loading(); }))
                qWarning("the add-game dialog did not load");
            return d;
        });
    }
};

class TestServerPremiere : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::SessionFixture> fx;
    // The parent the premiere page is laid over. It is destroyed before the fixture, since the
    // page works with the fixture's timers.
    std::unique_ptr<QWidget> window;

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init()
    {
        // With manual timers a delay ends only when the test calls fire(), so the long waits cost
        // no real time and can be checked in between.
        fx = std::make_unique<testsupport::SessionFixture>(testsupport::SessionFixtureOptions{.manualTimers = true});
        window = std::make_unique<QWidget>();
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->resize(800, 600);
        window->show();
    }
    void cleanup()
    {
        window.reset();
        fx.reset();
    }

    // An empty id stands for provisioning that gives nothing. In that row the ready value has no
    // effect, as the test then only fires the least time.
    void playsToReady_data()
    {
        QTest::addColumn<QString>("id");        // what provisioning gives
        QTest::addColumn<QString>("readyWhen"); // "at once", "late", "never"
        QTest::newRow("ready at once, stays 1.2 s") << "s9"
                                                    << "at once";
        QTest::newRow("ready after the least time") << "s9"
                                                    << "late";
        QTest::newRow("never ready: gives up after 8 s") << "s9"
                                                         << "never";
        QTest::newRow("no id: nothing handed on") << ""
                                                  << "never";
    }
    // Starts the show, checks that it isn't over too early, then fires just the timers or the
    // ready call that the row needs to end it.
    void playsToReady()
    {
        QFETCH(QString, id);
        QFETCH(QString, readyWhen);
        QStringList created;
        std::function<void()> ready;
        bool done = false;
        std::optional<QString> result;
        // The three callbacks are the provisioning, which gives the id or nothing, the receiver of
        // the new id, and the watch that is handed a function to call once the server's view is
        // ready.
        auto playing = ServerPremiere::play(
            window.get(), QStringLiteral("Tea Room"), fx->app().timers(),
            [id]() -> QCoro::Task<std::optional<QString>> {
                co_return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
            },
            [&created](const QString &made) { created << made; },
            [&ready, readyWhen](const QString &, std::function<void()> fn) {
                // "at once" calls back while the watch is still being set up. Otherwise the
                // function is kept: "late" calls it below, "never" leaves it uncalled.
                if (readyWhen == QLatin1String("at once"))
                    fn();
                else
                    ready = std::move(fn);
            });
        // Awaits the show in the background so that the test can look at it between timer steps.
        // The lambda needs a name: its coroutine reads the captures through the closure, which
        // must live until the last resume.
        auto watching = [&]() -> QCoro::Task<> {
            result = co_await std::move(playing);
            done = true;
        };
        auto watcher = watching();
        // The page can be looked up right away, because a QCoro task runs at once up to its first
        // real suspension.
        auto *page = window->findChild<ServerPremiere *>();
        QVERIFY(page && page->isVisible());
        QCOMPARE(page->geometry(), window->rect());
        QCOMPARE(created, id.isEmpty() ? QStringList{} : QStringList{id});
        QCoreApplication::processEvents();
        // Even with the view ready at once, or with no id at all, the show must not end before the
        // least time has been fired.
        QVERIFY(!done);
        // The least time alone doesn't end it while the view is missing; the limit does. The
        // result is still the id, since the server was made.
        if (readyWhen == QLatin1String("never") && !id.isEmpty()) {
            QVERIFY(fx->timers->fire(ServerPremiere::kLeastShown));
            QCoreApplication::processEvents();
            QVERIFY(!done); // still waiting for the view
            QVERIFY(fx->timers->fire(ServerPremiere::kReadyLimit));
        } else if (readyWhen == QLatin1String("late")) {
            // Here the least time runs out first, so the ready call is the last thing awaited and
            // ends the show without the limit.
            QVERIFY(fx->timers->fire(ServerPremiere::kLeastShown));
            QCoreApplication::processEvents();
            QVERIFY(!done);
            ready();
        } else {
            // Reached by "at once" and by the row without an id: nothing but the least time is
            // left to wait for.
            QVERIFY(fx->timers->fire(ServerPremiere::kLeastShown));
        }
        QTRY_VERIFY(done);
        QCOMPARE(result, id.isEmpty() ? std::nullopt : std::optional<QString>(id));
        QTRY_VERIFY(!window->findChild<ServerPremiere *>());
        // Checked again at the end, so that an id handed on a second time during the wait would
        // show up.
        QCOMPARE(created.size(), id.isEmpty() ? 0 : 1);
    }

    // An error from provisioning must reach the caller of play(), and the page must still go away
    // rather than cover the window.
    void failureEndsTheShow()
    {
        auto playing = ServerPremiere::play(window.get(), QStringLiteral("Tea Room"), fx->app().timers(),
                                            []() -> QCoro::Task<std::optional<QString>> {
                                                throw std::runtime_error("refused");
                                                // Never reached, but needed: it makes the lambda a
                                                // coroutine, so the exception is stored in the task
                                                // and rethrown on await instead of leaving the call
                                                // itself.
                                                co_return std::nullopt;
                                            },
                                            {}, {});
        bool failed = false;
        try {
            await(std::move(playing));
        } catch (const std::runtime_error &) {
            failed = true;
        }
        QVERIFY(failed);
        QTRY_VERIFY(!window->findChild<ServerPremiere *>());
    }

    void screens()
    {
        testsupport::saveScreens(
            QStringLiteral("server-premiere"),
            [] {
                auto *host = new QWidget;
                host->resize(800, 600);
                // Built directly and not through play(), so no timer or provisioning is involved.
                // The host is its parent and deletes it.
                new ServerPremiere(QStringLiteral("Tea Room"), host);
                return host;
            },
            QSize(800, 600));
    }
};

VEBRIN_TEST(TestGameLibraryPanel)
VEBRIN_TEST(TestServerPremiere)
#include "panels_flows_test.moc"
