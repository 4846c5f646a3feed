// Shell services: the spell-check and snow switches, the spell checker, the inert push
// service, the update controller.
#include <QtTest>

#include "await.h"
#include "core/api/api_config.h"
#include "core/base/clock.h"
#include "core/base/preferences.h"
#include "core/boot_support/winter_snow.h"
#include "core/push/push_service.h"
#include "core/services/env.h"
#include "core/shell/update_controller.h"
#include "core/spell_check/spell_check.h"
#include "session_fixture.h"
#include "test_context.h"
#include "test_registry.h"

using testsupport::await;

// The switch is static and the store belongs to the application, so both outlive a single test;
// init and cleanup put them back. The temporary directory lasts through a test, which lets
// restart() open the same file again and see what an earlier "run" wrote.
class TestSpellCheck : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;

    // Nothing is flushed here: a caller that wants its change to survive has to flush the old
    // store first.
    void restart()
    {
        // A new process: a fresh switch and the store read again from its file.
        SpellCheck::resetForTesting();
        testsupport::app().setPreferences(
            std::make_shared<Preferences>(dir->filePath(QStringLiteral("prefs.json"))));
    }

private Q_SLOTS:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        restart();
    }
    void cleanup()
    {
        // Both are shared by the whole process, so a switch left off, or a store pointing into
        // this test's directory, would reach the tests that follow.
        SpellCheck::resetForTesting();
        testsupport::app().setPreferences(nullptr);
    }

    void switchSurvivesARestart()
    {
        // The switch is on before anything is loaded, and loading a store without the key leaves
        // it on.
        QVERIFY(SpellCheck::enabled().value());
        SpellCheck::load(testsupport::app().preferences());
        QVERIFY(SpellCheck::enabled().value());

        QObject owner;
        QList<bool> seen;
        SpellCheck::enabled().listen(&owner, [&seen](bool v) { seen << v; });
        QVERIFY(SpellCheck::setEnabled(testsupport::app().preferences(), false));
        // The list holds the change alone: listening did not replay the current value, and the
        // change arrived without running the event loop.
        QCOMPARE(seen, QList<bool>{false});
        QVERIFY(testsupport::app().preferences().value(QStringLiteral("spell_check_enabled")) ==
                std::optional<Json>(false));
        // While the switch is off there is no configuration at all, rather than one without a
        // checker.
        QVERIFY(!SpellCheck::configuration());

        QVERIFY(testsupport::app().preferences().flush()); // as at quit
        restart();
        // After the restart the switch is back at its default; only the load brings the stored
        // "off" back.
        QVERIFY(SpellCheck::enabled().value());
        SpellCheck::load(testsupport::app().preferences());
        QVERIFY(!SpellCheck::enabled().value());
    }

    void unwritableStoreKeepsTheValueInMemory()
    {
        testsupport::app().setPreferences(
            std::make_shared<Preferences>(QStringLiteral("/proc/vebrin-no-such-dir/prefs.json")));
        // A first write fails; from then on the store answers that it does not keep changes.
        (void)testsupport::app().preferences().setValue(QStringLiteral("probe"), Json(true));
        // The probe gives the flush something to write. Its failure is what puts the store into
        // the refusing state that the next line relies on.
        QVERIFY(!testsupport::app().preferences().flush());
        // The answer says whether the choice will be kept, not whether it took effect: the switch
        // goes off although false is returned.
        QVERIFY(!SpellCheck::setEnabled(testsupport::app().preferences(), false));
        QVERIFY(!SpellCheck::enabled().value());
        QVERIFY(!testsupport::app().preferences().flush()); // the file cannot be written,
        SpellCheck::load(testsupport::app().preferences()); // but the store keeps the value for this run
        QVERIFY(!SpellCheck::enabled().value());
    }

    void checkerFindsMisspeltWordsOffTheUiThread()
    {
        // No checker is made when the language has no dictionary. That depends on the machine, so
        // the test is skipped instead of failed.
        auto checker = SpellChecker::forLanguage(QStringLiteral("en"));
        if (!checker)
            QSKIP("no English dictionary installed");
        QVERIFY(SpellChecker::forLanguage(QStringLiteral("en")) == checker); // made once
        // Besides the two mistakes, the text holds things that must not be reported: a digit, a
        // word in single quotes and a word with an apostrophe.
        const QString text = QStringLiteral("This sentense has 2 mistakez, 'quoted' words and don't.");
        const QList<Misspelling> found = await(checker->check(text));
        QCOMPARE(found.size(), 2);
        // Start and length are positions in the checked text, so mid() cuts out exactly the
        // misspelt word. The finds come in text order.
        QCOMPARE(text.mid(found[0].start, found[0].length), QStringLiteral("sentense"));
        QCOMPARE(text.mid(found[1].start, found[1].length), QStringLiteral("mistakez"));
        const QStringList suggestions = await(checker->suggest(QStringLiteral("sentense")));
        // The suggestions depend on the installed dictionary, so only the one expected word is
        // looked for, and the list is printed when it is missing.
        QVERIFY2(suggestions.contains(QStringLiteral("sentence")), qPrintable(suggestions.join(u',')));

        SpellCheck::setEnabled(testsupport::app().preferences(), true);
        const auto config = SpellCheck::configuration();
        QVERIFY(config && config->checker);
    }
};

// The snow switch: published at once, stored as "off" only, and answering whether it was kept.
class TestWinterSnow : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;

private Q_SLOTS:
    void init() { dir = std::make_unique<QTemporaryDir>(); }
    void cleanup() { testsupport::app().setPreferences(nullptr); }

    void switchIsStoredAndRestored_data()
    {
        QTest::addColumn<bool>("writable");
        QTest::newRow("store works") << true;
        QTest::newRow("store refusing") << false;
    }
    void switchIsStoredAndRestored()
    {
        QFETCH(bool, writable);
        // Directories cannot be created under /proc, so this path fails to open whatever rights
        // the test runs with.
        const QString path = writable ? dir->filePath(QStringLiteral("prefs.json"))
                                      : QStringLiteral("/proc/vebrin-no-such-dir/prefs.json");
        testsupport::app().setPreferences(std::make_shared<Preferences>(path));
        Preferences &prefs = testsupport::app().preferences();
        // The store has to have failed a write before the switch is used; until then it would
        // still accept the change.
        if (!writable) {
            (void)prefs.setValue(QStringLiteral("probe"), Json(true));
            QVERIFY(!prefs.flush()); // the store refuses from now on
        }
        WinterSnow snow;
        // The answer follows the store: true when the choice will be kept, false when it lasts for
        // this run only.
        QCOMPARE(await(snow.setEnabled(prefs, false)), writable);
        QVERIFY(!snow.enabled().value()); // for this run either way
        // The key is set in both rows, since a refusing store still holds its values in memory.
        QVERIFY(prefs.flag(QString::fromLatin1(WinterSnow::kOffPreferenceKey)));
        if (!writable)
            return;
        QVERIFY(prefs.flush()); // as at quit
        // A second object reading the same file stands for the next run. It sees the choice only
        // because the store was flushed just before.
        WinterSnow restarted;
        // The temporary store lives until the end of the statement, so it outlasts the awaited
        // restore.
        await(restarted.restore(Preferences(path)));
        QVERIFY(!restarted.enabled().value());
        QVERIFY(await(snow.setEnabled(prefs, true)));
        // Switching on removes the key instead of storing a false, so a missing key and "on" mean
        // the same.
        QVERIFY(!prefs.contains(QString::fromLatin1(WinterSnow::kOffPreferenceKey)));
    }

    // The season runs from 26 November to the end of December in local time, read at each ask.
    void seasonEdges_data()
    {
        QTest::addColumn<QDateTime>("local");
        QTest::addColumn<bool>("inSeason");
        // The first two rows are a minute apart around the start, the next two around the end: 26
        // November 00:00 belongs to the season, 1 January 00:00 no longer does. A QDateTime made
        // without a zone is in local time, as the rule is.
        QTest::newRow("25 Nov 23:59") << QDateTime(QDate(2026, 11, 25), QTime(23, 59)) << false;
        QTest::newRow("26 Nov 00:00") << QDateTime(QDate(2026, 11, 26), QTime(0, 0)) << true;
        QTest::newRow("31 Dec 23:59") << QDateTime(QDate(2026, 12, 31), QTime(23, 59)) << true;
        QTest::newRow("1 Jan 00:00") << QDateTime(QDate(2027, 1, 1), QTime(0, 0)) << false;
        QTest::newRow("March") << QDateTime(QDate(2026, 3, 1), QTime(12, 0)) << false;
    }
    void seasonEdges()
    {
        QFETCH(QDateTime, local);
        QFETCH(bool, inSeason);
        qint64 now = local.toMSecsSinceEpoch();
        // The clock captures the variable by reference, so assigning to it later moves the time
        // for the object already built.
        const Clock clock([&] { return now; });
        WinterSnow snow(clock);
        QCOMPARE(snow.inSeason(), inSeason);
        // Snow shows when the switch is on and the date is in season. A fresh object is on, so
        // here the season alone decides.
        QCOMPARE(snow.showing(), inSeason); // on until restored otherwise
        await(snow.setEnabled(testsupport::app().preferences(), false));
        QVERIFY(!snow.showing());
        await(snow.setEnabled(testsupport::app().preferences(), true));
        now = QDateTime(QDate(2026, 12, 24), QTime(18, 0)).toMSecsSinceEpoch(); // the date is read again
        // This holds for every row, also for those that began outside the season, such as March; a
        // season worked out once at construction would fail them.
        QVERIFY(snow.showing());
    }

    // The introduction is offered once per store, and asked of the store once per process.
    void introOnce()
    {
        const QString path = dir->filePath(QStringLiteral("prefs.json"));
        testsupport::app().setPreferences(std::make_shared<Preferences>(path));
        Preferences &prefs = testsupport::app().preferences();
        WinterSnow snow;
        // The first ask answers yes and records the key in the same call.
        QVERIFY(await(snow.takeIntro(prefs)));
        QVERIFY(prefs.flag(QString::fromLatin1(WinterSnow::kIntroPreferenceKey)));
        (void)prefs.remove(QString::fromLatin1(WinterSnow::kIntroPreferenceKey));
        // The key was removed just before, so a fresh look at the store would answer yes and write
        // it again. Neither happens.
        QVERIFY(!await(snow.takeIntro(prefs))); // taken in this process: the store is not read
        QVERIFY(!prefs.contains(QString::fromLatin1(WinterSnow::kIntroPreferenceKey)));
        // A new object stands for a new process. It finds no key, answers yes and writes it, and
        // that is why the object after it answers no.
        WinterSnow later;
        QVERIFY(await(later.takeIntro(prefs)));
        WinterSnow seen;
        QVERIFY(!await(seen.takeIntro(prefs)));
        QCOMPARE(WinterSnow::capColor(true), QColor(0xDD, 0xE8, 0xF5));
        QCOMPARE(WinterSnow::capColor(false), QColor(0xF7, 0xFB, 0xFF));
    }
};

// Each test gets a new fixture and with it a push service that is not yet settled and has no
// payload waiting. Core clients exist only where a test calls initApiClients, and registerToken
// behaves differently with and without them.
class TestPushService : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::SessionFixture> fx;

private Q_SLOTS:
    void init() { fx = std::make_unique<testsupport::SessionFixture>(); }
    void cleanup()
    {
        EnvFile::unload();
        fx.reset();
    }

    void readinessSettlesOnce()
    {
        auto &push = fx->app().push();
        QVERIFY(!push.backendIsSettled());
        // The first settlement wins: once marked unavailable, the later "ready" is ignored, so the
        // wait answers false.
        push.markUnavailable();
        push.backendSettled(true);
        QVERIFY(push.backendIsSettled());
        QVERIFY(!push.backendReady());
        QVERIFY(!await(push.waitForBackend()));
        // Nothing is checked after these two calls; what matters is that they finish although no
        // backend is available.
        await(push.init());
        await(push.registerTokenIfLoggedIn());
    }

    void openPayloadKeepsTextFormsAndIsTakenOnce()
    {
        auto &push = fx->app().push();
        // Values are kept as text: the number 3 becomes "3" and true becomes "true", while the
        // null entry is dropped.
        push.handleOpenPayload(Json{{"channel_id", "c1"}, {"count", 3}, {"gone", nullptr}, {"flag", true}});
        push.handleOpenPayload(Json::object());          // empty: changes nothing
        push.handleOpenPayload(Json{{"only", nullptr}}); // nothing kept: changes nothing
        // Reading the payload also takes it, so the second read at the end finds nothing.
        const auto payload = push.getPendingOpenPayload();
        QVERIFY(payload);
        QCOMPARE(*payload, (PushPayload{{QStringLiteral("channel_id"), QStringLiteral("c1")},
                                        {QStringLiteral("count"), QStringLiteral("3")},
                                        {QStringLiteral("flag"), QStringLiteral("true")}}));
        QVERIFY(!push.getPendingOpenPayload());
    }

    void callDeclineBase_data()
    {
        QTest::addColumn<QString>("coreUrl");
        QTest::addColumn<QString>("stored"); // "" for nothing stored
        // Both slashes at the end have to go, not just one.
        QTest::newRow("https without trailing slashes") << "https://core.example//"
                                                        << "https://core.example";
        QTest::newRow("plain http is not stored") << "http://core.example"
                                                  << "";
        QTest::newRow("not configured") << ""
                                        << "";
    }
    void callDeclineBase()
    {
        QFETCH(QString, coreUrl);
        QFETCH(QString, stored);
        // The order matters: the address goes into the environment, initApiClients reads it, and
        // only then can registerToken find a base to store.
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), coreUrl}});
        await(ApiConfig::initApiClients(fx->app()));
        await(fx->app().push().registerToken());
        // A key that was not stored reads as an empty string here, which is how the table writes
        // "nothing stored".
        QCOMPARE(fx->app().preferences().string(QStringLiteral("call_decline_base")).value_or(QString()), stored);
    }

    void registerBeforeClientsExistStoresNothing()
    {
        // No clients were initialised, so there is no base address to take. The call has to finish
        // all the same and leave the key out.
        await(fx->app().push().registerToken());
        QVERIFY(!fx->app().preferences().contains(QStringLiteral("call_decline_base")));
    }
};

// The controller is moved straight into the wanted state with setStateForTesting, so no update is
// searched for or downloaded. Each test starts with a new one.
class TestUpdateController : public QObject
{
    Q_OBJECT
    std::unique_ptr<UpdateController> updates;

private Q_SLOTS:
    void init() { updates = std::make_unique<UpdateController>(); }
    void cleanup() { updates.reset(); }

    void startsIdleWithoutABanner()
    {
        QCOMPARE(int(updates->current().status), int(UpdateStatus::idle));
        QVERIFY(!updates->current().showBanner());
    }

    void dismissRespectsMandatoryUpdates()
    {
        auto &c = *updates;
        // The third value marks the update as mandatory, and dismissing then leaves the banner up.
        // The second state differs only in that value, and there the same call hides it.
        c.setStateForTesting({UpdateStatus::available, 0, true, false});
        c.dismiss();
        QVERIFY(c.current().showBanner());
        c.setStateForTesting({UpdateStatus::available, 0, false, false});
        c.dismiss();
        QVERIFY(!c.current().showBanner());
    }

    void installRunsOnlyFromReadyOrStalled_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("runs");
        QTest::newRow("ready") << int(UpdateStatus::ready) << true;
        QTest::newRow("stalled") << int(UpdateStatus::stalled) << true;
        QTest::newRow("downloading") << int(UpdateStatus::downloading) << false;
        QTest::newRow("available") << int(UpdateStatus::available) << false;
    }
    void installRunsOnlyFromReadyOrStalled()
    {
        QFETCH(int, from);
        QFETCH(bool, runs);
        auto &c = *updates;
        QList<int> statuses;
        QObject owner;
        c.state().listen(&owner, [&statuses](const UpdateUiState &s) { statuses << int(s.status); });
        c.setStateForTesting({UpdateStatus(from), 0, false, false});
        // Setting the starting state may itself be published, so the list is emptied to leave only
        // what install() causes.
        statuses.clear();
        int asked = 0;
        // The installer counts its calls and answers false, a failed install. The controller then
        // goes from installing to ready, also when it started from stalled, so the user can try
        // again.
        c.setStoreInstaller([&asked]() -> QCoro::Task<bool> {
            ++asked;
            co_return false;
        });
        await(c.install());
        QCOMPARE(asked, runs ? 1 : 0);
        // From any other state the list has to stay empty: install() must neither call the
        // installer nor publish a change.
        const QList<int> expected =
            runs ? QList<int>{int(UpdateStatus::installing), int(UpdateStatus::ready)} : QList<int>();
        QCOMPARE(statuses, expected);
    }
};

VEBRIN_TEST(TestSpellCheck)
VEBRIN_TEST(TestWinterSnow)
VEBRIN_TEST(TestPushService)
VEBRIN_TEST(TestUpdateController)
#include "shell_services_test.moc"
