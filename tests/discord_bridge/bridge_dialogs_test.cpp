// The bridge's dialogs offscreen, against a scripted bridge and a recording server: the import's
// phases, its selection and close rules, the wait for the link, the picker's preselection, the
// status and disconnect dialogs, and a dark and a light picture of each.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "kit/controls/toasts/toast_messenger.h"
#include "await.h"
#include "bridge_peer.h"
#include "core/l10n/translations.h"
#include "features/discord_bridge/discord_channel_picker.h"
#include "features/discord_bridge/discord_dialogs.h"
#include "features/discord_bridge/discord_flows.h"
#include "recording_ops.h"
#include "screens.h"
#include "session_fixture.h"
#include "test_context.h"
#include "test_registry.h"

using namespace discord;

namespace {

// The dialogs are tested with a session present throughout; the cases without a token belong to
// the client's own tests.
QCoro::Task<std::optional<QString>> fixedToken()
{
    co_return QStringLiteral("tok");
}
// Reports success each time, so what a test checks is the recorded address.
QCoro::Task<bool> opened(QList<QUrl> *log, QUrl url)
{
    log->append(url);
    co_return true;
}

// Drops the flow's bool so that its type is the same plain task as that of showDiscordStatus; the
// conditional in dialogEndsWithItsWindow and the std::function in screens() both need that. The
// host is held by QPointer because it may be deleted while the flow is suspended, and the deps are
// kept by value in the coroutine frame.
QCoro::Task<> disconnectFlow(QPointer<QWidget> host, FlowDeps deps)
{
    co_await confirmDiscordDisconnect(host, deps, QStringLiteral("s1"));
}

// Runs the event loop for up to five seconds until a visible child of type T turns up, since the
// flows create their dialogs only after replies from the bridge. An empty name accepts the first
// visible one; null after the time is up, so callers check the result.
template <typename T> T *waitFor(QWidget *host, const QString &name = QString())
{
    T *found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (T *w : host->findChildren<T *>()) {
                // A closed dialog may still be a child of the host, so being found is not enough.
                if (w->isVisible() && (name.isEmpty() || w->objectName() == name)) {
                    found = w;
                    return true;
                }
            }
            return false;
        },
        5000);
    return found;
}

// Joins the label texts with line breaks, so a comparison with the whole text also fixes their
// order. Labels that are hidden are included.
QString texts(const QWidget *w)
{
    QStringList out;
    // findChildren() leaves out the widget it is called on, so a body that is itself a label has
    // to be added separately.
    if (const auto *self = qobject_cast<const QLabel *>(w))
        out << self->text();
    for (const QLabel *l : w->findChildren<QLabel *>())
        out << l->text();
    return out.join(QLatin1Char('\n'));
}

} // namespace

// The dialogs talk to a real client, which talks to the scripted bridge; the import's work on the
// server goes to a recorder instead. Timers fire when a test fires them, while replies arrive
// through the real event loop, so tests fire ticks by hand and wait for replies with QTRY checks.
// Dialogs are parented to host, where toasts are caught as well.
class TestDiscordBridgeDialogs : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::SessionFixture> fx;
    std::unique_ptr<testpeer::BridgePeer> bridge;
    std::unique_ptr<DiscordBridgeService> service;
    // Shared with the dialogs and flows, so its calls can still be read after a dialog has been
    // deleted.
    std::shared_ptr<testsupport::RecordingImportOps> ops;
    // Deleting it deletes the dialogs still under it, which dialogEndsWithItsWindow uses on
    // purpose and which cleans up after a test that stopped at a failed check.
    std::unique_ptr<QWidget> host;
    QList<QUrl> openedUrls;
    QStringList toasts;

    // What the flows need, built afresh for each call from the current members. The service and
    // the timers are plain pointers, so a flow has to end before cleanup().
    FlowDeps deps()
    {
        FlowDeps d;
        d.bridge = service.get();
        d.timers = &fx->app().timers();
        d.clock = &fx->app().clock();
        // The lambda holds its own share of the recorder, and each target it is asked for gets
        // that same one.
        auto o = ops;
        d.makeOps = [o](const CommunityTarget &) { return std::static_pointer_cast<DiscordImportOps>(o); };
        // Knows "v1" alone. The empty name for other ids is what makes the status dialog fall back
        // to the id, as in "#v9".
        d.channelName = [](const QString &id) {
            return id == QLatin1String("v1") ? QStringLiteral("lobby") : QString();
        };
        return d;
    }
    // Shows the dialog and runs the event loop until it reaches the phase, for at most five
    // seconds. The dialog is returned even if it did not get there, so a test that depends on the
    // phase has to check it. The caller deletes it; if a failed check prevents that, the host
    // does.
    DiscordImportDialog *importDialog(DiscordImportDialog::Phase until)
    {
        auto *d = new DiscordImportDialog(*service, ops, QStringLiteral("s1"), host.get());
        d->show();
        (void)QTest::qWaitFor([&] { return d->phase() == until; }, 5000);
        return d;
    }
    // Null when the dialog has no such box at the moment.
    static QCheckBox *box(QWidget *d, const QString &name) { return d->findChild<QCheckBox *>(name); }

private slots:
    // The bridge starts out linked, with the small guild and no pairs; tests change this before
    // they open a dialog.
    void init()
    {
        fx = std::make_unique<testsupport::SessionFixture>(testsupport::SessionFixtureOptions{.manualTimers = true});
        bridge = std::make_unique<testpeer::BridgePeer>();
        QVERIFY(bridge->listen());
        bridge->guild = testpeer::BridgePeer::smallGuild();
        bridge->linked = true;
        // The slug and bot installation hooks stay unset, and the connect step in
        // channelBridgeFlow works without them.
        BridgeHooks hooks;
        hooks.accessToken = [] { return fixedToken(); };
        hooks.openUrl = [this](QUrl url) { return opened(&openedUrls, url); };
        hooks.baseUrl = [this] { return bridge->baseUrl(); };
        service = std::make_unique<DiscordBridgeService>(std::move(hooks));
        ops = std::make_shared<testsupport::RecordingImportOps>();
        ops->existingRoles = {{QStringLiteral("def"), QStringLiteral("everyone"), QStringLiteral("default")}};
        // "General" matches the Discord channel "general" although the case differs, and being
        // listed as busy it leads to the merge question in importPhases.
        ops->existingChannels = {{QStringLiteral("g"), QStringLiteral("General"), QStringLiteral("text")},
                                 {QStringLiteral("l"), QStringLiteral("lounge"), QStringLiteral("voice")}};
        ops->busy = {QStringLiteral("g")};
        host = std::make_unique<QWidget>();
        host->resize(800, 700);
        host->show();
        openedUrls.clear();
        toasts.clear();
        // The host is new for each test, so the connection made to the previous messenger is gone
        // and a toast is recorded once.
        connect(ToastMessenger::install(host.get()), &ToastMessenger::toastShown, this,
                [this](const QString &t) { toasts << t; });
    }
    // Taken down from the user to the used: the dialogs under the host refer to the service, and
    // the service's address hook reads the bridge. Clearing the host first also ends dialogs that
    // a failed test left open.
    void cleanup()
    {
        host.reset();
        service.reset();
        bridge.reset();
        ops.reset();
        // waitGivesUpAfter900Seconds sets a clock that reads one of its local variables. Put back
        // here, the clock is replaced even when a failed check leaves that test early.
        testsupport::app().setClock({});
        fx.reset();
    }

    // Walks one dialog through its whole life: failed, retry, choose, running, done. The error is
    // routed for one request, so the retry meets the bridge's regular answer.
    void importPhases()
    {
        bridge->peer.routeOnce("GET", QStringLiteral("/discord/structure"), testpeer::Reply::json(500, "{}"));
        DiscordImportDialog *d = importDialog(DiscordImportDialog::Phase::failed);
        QCOMPARE(d->phase(), DiscordImportDialog::Phase::failed);
        QVERIFY(texts(d).contains(i18n::tr(QStringLiteral("discord_import_load_failed"))));
        d->action(i18n::tr(QStringLiteral("retry")))->click();
        QTRY_COMPARE(d->phase(), DiscordImportDialog::Phase::choose);
        QCOMPARE(d->title(), QStringLiteral("Import from Small Guild"));
        // Everything offered is selected; the busy match asks to merge or make a separate channel.
        QCOMPARE(d->selectedRoles(), (QSet<QString>{QStringLiteral("r1"), QStringLiteral("r2")}));
        // Channels c1 to c4, the voice channel c3 included; it is imported but has no part in the
        // pairing below.
        QCOMPARE(d->selectedChannels().size(), 4);
        QVERIFY(ops->calls.contains(QStringLiteral("hasMessages g")));
        // The question appears for c1, since its match "g" was reported as holding messages.
        // Unanswered, it leaves the separate channel "general-discord" as the target.
        QVERIFY(box(d, QStringLiteral("discord_import_merge_c1")));
        QVERIFY(texts(d).contains(QStringLiteral("general-discord")));
        QVERIFY(texts(d).contains(QStringLiteral("stage-talks")));
        QVERIFY(texts(d).contains(QStringLiteral("TEXT CHANNELS")));

        // The pairing reply comes late: the dialog stays in the running phase meanwhile.
        bridge->peer.routeOnce(
            "POST", QStringLiteral("/link/pairs"),
            testpeer::Reply::json(200, R"({"linked":[{"discord":"c2"},{"discord":"c4"}]})").delay(300));
        d->action(i18n::tr(QStringLiteral("discord_import_go")))->click();
        QTRY_COMPARE(d->phase(), DiscordImportDialog::Phase::running);
        QVERIFY(d->actions().isEmpty());
        // Three ways out are tried: the call, the close event and the Escape key. Each has to be
        // ignored while the import is at work, because the dialog is what collects its result.
        d->reject();
        d->close();
        QTest::keyClick(d, Qt::Key_Escape);
        QVERIFY(d->isVisible());
        QCOMPARE(d->result(), int(QDialog::Rejected)); // never finished
        QTRY_COMPARE(d->phase(), DiscordImportDialog::Phase::done);
        QVERIFY(d->isVisible());
        // c1 went into "general-discord"; the bridge confirmed c2 and c4 only.
        QCOMPARE(d->importResult().bridged.size(), 2);
        // c1 was asked for but is absent from the reply, so it is named as a failure although the
        // reply itself was a success.
        QVERIFY(d->importResult().failures.contains(QStringLiteral("#general")));
        QVERIFY(d->historyStarted());
        // The copy of old messages is asked for the confirmed channels, not for the selected ones;
        // c1 has no pair to copy into.
        const Json history = bridge->lastBody("POST", QStringLiteral("/import/history"));
        QCOMPARE(json::dumpText(history["discord_channel_ids"]), QStringLiteral(R"(["c2","c4"])"));
        QCOMPARE(d->title(), i18n::tr(QStringLiteral("discord_import_done_title")));
        QVERIFY(texts(d).contains(i18n::tr(QStringLiteral("discord_import_history_note"))));
        d->action(i18n::tr(QStringLiteral("done")))->click();
        QVERIFY(!d->isVisible());
        // Done hides the dialog without deleting it.
        delete d;
    }

    // The dialog is deleted while its request for the structure is under way. The answer still
    // arrives, and the code waiting for it has to notice that the dialog is gone before using it.
    void closingWhileLoadingLeavesNothing()
    {
        bridge->peer.routeOnce("GET", QStringLiteral("/discord/structure"),
                               testpeer::Reply::json(200, json::dump(bridge->guild)).delay(200));
        // The held answer keeps the dialog in the loading phase, so this returns with the request
        // still open.
        auto *d = importDialog(DiscordImportDialog::Phase::loading);
        d->action(i18n::tr(QStringLiteral("cancel")))->click();
        QVERIFY(!d->isVisible());
        delete d;
        QTest::qWait(350); // past the answer held 200 ms: nothing may follow it
        // Had the loading gone on, the recorder would show calls such as the message check for
        // "g".
        QVERIFY(ops->calls.isEmpty());
    }

    // Clears the whole selection box by box, then selects one channel again. The button is looked
    // up anew after the changes, which does not rely on the dialog keeping the same button when it
    // redraws.
    void goNeedsASelection()
    {
        DiscordImportDialog *d = importDialog(DiscordImportDialog::Phase::choose);
        QPushButton *go = d->action(i18n::tr(QStringLiteral("discord_import_go")));
        QVERIFY(go->isEnabled());
        for (const QString &id : {QStringLiteral("r1"), QStringLiteral("r2")})
            box(d, QStringLiteral("discord_import_role_") + id)->click();
        for (const QString &id :
             {QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3"), QStringLiteral("c4")}) {
            // The box may be missing for a moment after the previous click, so it is waited for
            // before it is used.
            QTRY_VERIFY(box(d, QStringLiteral("discord_import_channel_") + id));
            box(d, QStringLiteral("discord_import_channel_") + id)->click();
        }
        QTRY_VERIFY(d->selectedRoles().isEmpty() && d->selectedChannels().isEmpty());
        go = d->action(i18n::tr(QStringLiteral("discord_import_go")));
        QVERIFY(!go->isEnabled());
        // A voice channel cannot be bridged, but creating it is work enough for an import.
        box(d, QStringLiteral("discord_import_channel_c3"))->click(); // one voice channel
        go = d->action(i18n::tr(QStringLiteral("discord_import_go")));
        QVERIFY(go->isEnabled());
        delete d;
    }

    // Three is the most that can be bridged here: of the four selected channels c1, c2 and c4 are
    // paired, and the voice channel c3 is not. In the second row history stays on, yet no request
    // follows because no channel is left to copy.
    void unconfirmedPairsAndHistorySwitch_data()
    {
        QTest::addColumn<bool>("refuseAll");
        QTest::addColumn<bool>("history");
        QTest::addColumn<int>("historyRequests");
        QTest::addColumn<int>("bridged");
        QTest::newRow("history off: no copy, no note") << false << false << 0 << 3;
        QTest::newRow("nothing confirmed: all named, no copy") << true << true << 0 << 0;
    }
    void unconfirmedPairsAndHistorySwitch()
    {
        QFETCH(bool, refuseAll);
        QFETCH(bool, history);
        QFETCH(int, historyRequests);
        QFETCH(int, bridged);
        // Set before the dialog opens; the names expected below are those of these three channels.
        if (refuseAll)
            bridge->refusePairs = {QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c4")};
        DiscordImportDialog *d = importDialog(DiscordImportDialog::Phase::choose);
        if (!history)
            box(d, QStringLiteral("discord_import_history"))->click();
        d->action(i18n::tr(QStringLiteral("discord_import_go")))->click();
        QTRY_COMPARE(d->phase(), DiscordImportDialog::Phase::done);
        QCOMPARE(bridge->peer.count("POST", QStringLiteral("/import/history")), historyRequests);
        QCOMPARE(d->importResult().bridged.size(), bridged);
        // Absent in both rows for different reasons: in one the switch is off, in the other
        // nothing was confirmed. The note is tied to a copy that really started, not to the
        // switch.
        QVERIFY(!texts(d).contains(i18n::tr(QStringLiteral("discord_import_history_note"))));
        if (refuseAll) {
            for (const QString &name :
                 {QStringLiteral("#general"), QStringLiteral("#staff"), QStringLiteral("#announcements")})
                QVERIFY(d->importResult().failures.contains(name));
            // The dialog lists the failures on one line, in the order of the guild's channels.
            QVERIFY(texts(d).contains(QStringLiteral("#general, #staff, #announcements")));
        }
        delete d;
    }

    // The wait for the link: ticks while a check runs are skipped, failed checks are followed by
    // more, and a later check that reports linked closes it.
    void waitSkipsTicksWhileChecking()
    {
        bridge->linked = false;
        // On the stack although it has a parent: it is destroyed at the end of the test and leaves
        // the host's children then, before cleanup() deletes the host.
        DiscordWaitDialog d(*service, fx->app().timers(), fx->app().clock(), QStringLiteral("s1"),
                            QStringLiteral("https://discord.com/x"), host.get());
        d.show();
        // Opening the dialog starts the timer but sends no check yet; the first one comes with the
        // first tick.
        QCOMPARE(fx->timers->started().front(), DiscordWaitDialog::kTick);
        // Held for 300 ms so that the check is still open while the next three ticks are fired,
        // which takes no real time.
        bridge->peer.routeOnce("GET", QStringLiteral("/link/status"),
                               testpeer::Reply::json(200, R"({"linked":false})").delay(300));
        QVERIFY(fx->timers->fireNext());
        QVERIFY(d.checking());
        // That there is a timer to fire after each skipped tick shows that skipping does not stop
        // the ticking.
        for (int i = 0; i < 3; ++i)
            QVERIFY(fx->timers->fireNext()); // skipped: a check is under way
        QVERIFY(bridge->peer.waitForRequests("GET", QStringLiteral("/link/status"), 1));
        QTRY_VERIFY(!d.checking());
        // Four ticks were fired and one request was sent: the three in between were dropped, not
        // queued for later.
        QCOMPARE(bridge->peer.count("GET", QStringLiteral("/link/status")), 1);
        // A failed check (an error answer, a dropped connection, which the client may try once more
        // itself) ends nothing: the next tick asks again.
        for (const testpeer::Reply &failed : {testpeer::Reply::json(500, "{}"), testpeer::Reply::drop()}) {
            // Compared with "greater than" below, as a repeated request by the client would make
            // an exact count uncertain.
            const int before = bridge->peer.count("GET", QStringLiteral("/link/status"));
            bridge->peer.routeOnce("GET", QStringLiteral("/link/status"), failed);
            QVERIFY(fx->timers->fireNext());
            QTRY_VERIFY(bridge->peer.count("GET", QStringLiteral("/link/status")) > before);
            QTRY_VERIFY(!d.checking());
            QVERIFY(d.isVisible());
            // One timer is waiting after a failure: the ticking goes on and no second timer was
            // started beside it.
            QCOMPARE(fx->timers->activeCount(), 1);
        }
        bridge->linked = true;
        QVERIFY(fx->timers->fireNext());
        QTRY_VERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // A tick left over here would fire into a dialog that has already finished.
        QCOMPARE(fx->timers->activeCount(), 0);
        // Reopen is still offered while waiting; cancel ends with false.
        DiscordWaitDialog again(*service, fx->app().timers(), fx->app().clock(), QStringLiteral("s1"),
                                QStringLiteral("https://discord.com/x"), host.get());
        again.show();
        again.action(i18n::tr(QStringLiteral("discord_wait_reopen")))->click();
        // The page is opened through the service's hook, and the dialog goes on waiting
        // afterwards.
        QTRY_COMPARE(openedUrls.size(), 1);
        again.action(i18n::tr(QStringLiteral("cancel")))->click();
        QCOMPARE(again.result(), int(QDialog::Rejected));
    }

    // Times are in milliseconds. The first check, at 1005000, fixes the deadline at 1905000; the
    // second tick falls exactly on it and still asks; the third, at 1905001, closes the dialog
    // without asking.
    void waitGivesUpAfter900Seconds()
    {
        bridge->linked = false;
        qint64 now = 1000000;
        // Captured by reference, so raising now moves the dialog's clock without setting it again.
        testsupport::app().setClock([&now] { return now; });
        DiscordWaitDialog d(*service, fx->app().timers(), fx->app().clock(), QStringLiteral("s1"),
                            QStringLiteral("https://discord.com/x"), host.get());
        d.show();
        // Fires one tick and waits until its check has ended; a tick fired during an open check
        // would be skipped and the count would fall short.
        const auto tick = [&](int expectedRequests) {
            QVERIFY(fx->timers->fireNext());
            QTRY_VERIFY(!d.checking());
            QTRY_COMPARE(bridge->peer.count("GET", QStringLiteral("/link/status")), expectedRequests);
        };
        now += 5000; // the deadline is fixed at the first check, not at creation
        tick(1);
        now += 900000;
        tick(2); // exactly at the deadline: still checks
        QVERIFY(d.isVisible());
        now += 1;
        QVERIFY(fx->timers->fireNext());
        QTRY_VERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Rejected));
        // Still two: the deadline is looked at before a request is sent, so the last tick cost
        // none.
        QCOMPARE(bridge->peer.count("GET", QStringLiteral("/link/status")), 2);
    }

    // The rows follow the order of preference: the partner already paired, then a channel of the
    // same name, then the first text channel. Of the guild's channels c1 is "general", c2 "staff",
    // c3 a voice channel and c4 "announcements".
    void pickerPreselection_data()
    {
        QTest::addColumn<QString>("pairedWith"); // Discord channel already paired with "v1"
        QTest::addColumn<QString>("channelName");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the paired partner, even against a name match")
            << QStringLiteral("c2") << QStringLiteral("General") << QStringLiteral("c2");
        // Upper case and the exclamation mark do not stand in the way of matching "announcements".
        QTest::newRow("the same name") << QString() << QStringLiteral("ANNOUNCEMENTS!") << QStringLiteral("c4");
        // A pair with a channel that cannot be chosen must not leave the picker without a choice,
        // so the search goes on with the name and finds c2.
        QTest::newRow("a voice partner is not listed: the name decides")
            << QStringLiteral("c3") << QStringLiteral("staff") << QStringLiteral("c2");
        QTest::newRow("else the first text channel") << QString() << QStringLiteral("random") << QStringLiteral("c1");
        QTest::newRow("no text channel") << QString() << QStringLiteral("random") << QString();
    }
    void pickerPreselection()
    {
        QFETCH(QString, pairedWith);
        QFETCH(QString, channelName);
        QFETCH(QString, expected);
        if (!pairedWith.isEmpty())
            bridge->pairs = {{pairedWith, QStringLiteral("v1")}};
        // Leaves the voice channel as the guild's only one, so the picker has nothing to list.
        if (expected.isEmpty())
            bridge->guild["channels"] = Json::array({bridge->guild["channels"][2]});
        DiscordChannelPicker picker(*service, QStringLiteral("s1"), QStringLiteral("v1"), channelName, host.get());
        picker.show();
        QTRY_VERIFY(picker.loaded());
        QCOMPARE(picker.chosen().value_or(QString()), expected);
        QPushButton *go = picker.action(i18n::tr(QStringLiteral("discord_pick_go")));
        // There is nothing to choose, so the button is absent rather than disabled, and the
        // pairing steps below do not apply.
        if (expected.isEmpty()) {
            QVERIFY(!go);
            QVERIFY(texts(&picker).contains(i18n::tr(QStringLiteral("discord_pick_none"))));
            return;
        }
        QVERIFY(picker.findChild<QRadioButton *>(QStringLiteral("discord_pick_") + expected)->isChecked());
        // In the c3 row the paired channel is not in the list, so there is no entry to carry the
        // note.
        if (!pairedWith.isEmpty() && pairedWith != QLatin1String("c3"))
            QVERIFY(texts(&picker).contains(i18n::tr(QStringLiteral("discord_pick_paired"))));
        // Pairing: announced; a refusal keeps the picker open with a toast.
        bridge->refusePairs = {expected};
        // The bridge answers but does not confirm the pair. The picker has to read the
        // confirmation and not just the success of the request.
        go->click();
        QTRY_COMPARE(toasts, QStringList{i18n::tr(QStringLiteral("discord_bridge_failed"))});
        QVERIFY(picker.isVisible());
        bridge->refusePairs.clear();
        picker.action(i18n::tr(QStringLiteral("discord_pick_go")))->click();
        QTRY_VERIFY(!picker.isVisible());
        QCOMPARE(picker.result(), int(QDialog::Accepted));
        // Pairing a single channel by hand is announced, whereas the client sends false unless
        // told otherwise.
        QCOMPARE(bridge->lastBody("POST", QStringLiteral("/link/pairs"))["announce"], Json(true));
    }

    void statusDialog_data()
    {
        QTest::addColumn<bool>("linked");
        QTest::addColumn<QString>("guildName");
        QTest::addColumn<bool>("withPairs");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        // The left side is our channel and the right side Discord's. "v1" is known as "lobby";
        // "v9" has no name, so its id is shown.
        QTest::newRow("linked with pairs")
            << true << QStringLiteral("Small Guild") << true << QStringLiteral("Connected to Small Guild")
            << QStringLiteral("#lobby  \u2194  #general\n#v9  \u2194  #staff");
        // An empty guild name is replaced by "Discord" in the title instead of leaving a gap.
        QTest::newRow("linked, no pairs, no name")
            << true << QString() << false << QStringLiteral("Connected to Discord")
            << i18n::tr(QStringLiteral("discord_status_empty"));
        QTest::newRow("not linked") << false << QString() << false << i18n::tr(QStringLiteral("discord_bridge_title"))
                                    << i18n::tr(QStringLiteral("discord_status_none"));
    }
    void statusDialog()
    {
        QFETCH(bool, linked);
        QFETCH(QString, guildName);
        QFETCH(bool, withPairs);
        QFETCH(QString, title);
        QFETCH(QString, body);
        bridge->linked = linked;
        bridge->guild["guild_name"] = guildName;
        if (withPairs)
            bridge->pairs = {{QStringLiteral("c1"), QStringLiteral("v1")},
                             {QStringLiteral("c2"), QStringLiteral("v9")}};
        // The flow stays suspended until its dialog is closed, so it is kept here and awaited
        // after the click; awaiting it now would wait for a click that cannot come.
        auto flow = showDiscordStatus(host.get(), deps(), QStringLiteral("s1"));
        auto *d = waitFor<DiscordDialog>(host.get(), QStringLiteral("discord_status_dialog"));
        QVERIFY(d);
        QCOMPARE(d->title(), title);
        // Compares the body alone, as the title and the buttons are outside it.
        QCOMPARE(texts(d->body()), body);
        QCOMPARE(d->actions().size(), 1);
        d->actions().first()->click();
        testsupport::await(std::move(flow));
    }

    // Without a link there is nothing to confirm: the flow says so in a toast and ends without a
    // dialog. The "confirm" column has no effect in that row.
    void disconnectDialog_data()
    {
        QTest::addColumn<bool>("linked");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<QString>("toast");
        QTest::newRow("confirmed") << true << true << true << QString();
        QTest::newRow("cancelled") << true << false << false << QString();
        QTest::newRow("not linked") << false << false << false << i18n::tr(QStringLiteral("discord_status_none"));
    }
    void disconnectDialog()
    {
        QFETCH(bool, linked);
        QFETCH(bool, confirm);
        QFETCH(bool, removed);
        QFETCH(QString, toast);
        bridge->linked = linked;
        auto flow = confirmDiscordDisconnect(host.get(), deps(), QStringLiteral("s1"));
        if (linked) {
            auto *d = waitFor<DiscordDialog>(host.get(), QStringLiteral("discord_disconnect_dialog"));
            QVERIFY(d);
            QCOMPARE(texts(d->body()), i18n::trArgs(QStringLiteral("discord_disconnect_confirm"),
                                                    {{QStringLiteral("name"), QStringLiteral("Small Guild")}}));
            QCOMPARE(d->actions().size(), 2);
            QVERIFY(!d->actions().last()->styleSheet().isEmpty()); // destructive
            // Cancel comes first and the destructive button last.
            d->actions().at(confirm ? 1 : 0)->click();
        }
        // The flow's result is true when the link was really removed, so cancelling and having no
        // link both give false.
        QCOMPARE(testsupport::await(std::move(flow)), removed);
        QCOMPARE(bridge->peer.count("POST", QStringLiteral("/link/remove")), removed ? 1 : 0);
        // A successful removal shows no toast of its own.
        QCOMPARE(toasts, toast.isEmpty() ? QStringList() : QStringList{toast});
    }

    // A dialog that ends in the same turn as the window it hangs under: the flow ends without
    // touching the deleted dialog, and a cancelled disconnection removes nothing.
    void dialogEndsWithItsWindow_data()
    {
        // Both flows wait for a dialog under the window but use its outcome differently: one
        // ignores it, the other decides on a removal by it.
        QTest::addColumn<QString>("dialog");
        QTest::newRow("status") << QStringLiteral("discord_status_dialog");
        QTest::newRow("disconnect") << QStringLiteral("discord_disconnect_dialog");
    }
    void dialogEndsWithItsWindow()
    {
        QFETCH(QString, dialog);
        const bool status = dialog == QLatin1String("discord_status_dialog");
        // Both branches need one type, which is why the disconnection goes through disconnectFlow.
        auto flow =
            status ? showDiscordStatus(host.get(), deps(), QStringLiteral("s1")) : disconnectFlow(host.get(), deps());
        auto *d = waitFor<DiscordDialog>(host.get(), dialog);
        QVERIFY(d);
        // The first button closes the status dialog or cancels the disconnection. No event loop
        // runs between this click and the deletion of the host, so work the flow puts off until
        // then finds the dialog gone.
        d->actions().first()->click();
        host.reset();
        // The flow has to finish by itself; one still waiting for a signal from the deleted dialog
        // would hang here.
        testsupport::await(std::move(flow));
        QCOMPARE(bridge->peer.count("POST", QStringLiteral("/link/remove")), 0);
    }

    // In the second row the info request fails, so the flow ends with a toast before it reaches
    // the link start or the picker.
    void channelBridgeFlow_data()
    {
        QTest::addColumn<bool>("bridgeAnswers");
        QTest::addColumn<QString>("toast");
        QTest::newRow("linked already: pick and pair") << true << QStringLiteral("#lobby is now bridged with #staff");
        QTest::newRow("bridge unavailable") << false << i18n::tr(QStringLiteral("discord_bridge_failed"));
    }
    void channelBridgeFlow()
    {
        QFETCH(bool, bridgeAnswers);
        QFETCH(QString, toast);
        if (!bridgeAnswers)
            bridge->peer.routeOnce("GET", QStringLiteral("/info"), testpeer::Reply::json(503, "{}"));
        auto flow = startDiscordChannelBridge(host.get(), deps(), QStringLiteral("http://x"), QStringLiteral("v1"),
                                              QStringLiteral("lobby"), QStringLiteral("s1"));
        if (bridgeAnswers) {
            auto *picker = waitFor<DiscordChannelPicker>(host.get());
            QVERIFY(picker);
            QTRY_VERIFY(picker->loaded());
            // "lobby" matches no Discord channel, so c1 is preselected; choosing c2 shows that the
            // user's choice is the one that gets paired.
            picker->findChild<QRadioButton *>(QStringLiteral("discord_pick_c2"))->click();
            picker->action(i18n::tr(QStringLiteral("discord_pick_go")))->click();
        }
        testsupport::await(std::move(flow));
        QCOMPARE(toasts, QStringList{toast});
        // "{}" stands for no start request having been sent.
        QCOMPARE(json::dumpText(bridge->lastBody("POST", QStringLiteral("/link/start"))),
                 bridgeAnswers ? QStringLiteral(R"({"server_id":"s1","channel_id":"v1"})") : QStringLiteral("{}"));
        // The bridge is linked already, so the flow goes from the link start straight to the
        // picker without the authorisation page.
        QCOMPARE(openedUrls.size(), 0);
    }

    // Takes a dark and a light picture of each dialog. saveScreens() is handed a function that
    // builds the widget, so the helpers below return such functions instead of finished dialogs.
    void screens()
    {
        using Phase = DiscordImportDialog::Phase;
        // Builds a dialog and brings it to the phase wanted. The preparation runs inside the
        // returned function, so a reply routed for one request is set up again whenever another
        // dialog is built.
        const auto phase = [this](Phase p, const std::function<void()> &prepare) {
            return [this, p, prepare]() -> QWidget * {
                prepare();
                auto *d = new DiscordImportDialog(*service, ops, QStringLiteral("s1"));
                // These two phases cannot be reached by waiting; the import has to be started from
                // the choose phase.
                if (p == Phase::running || p == Phase::done) {
                    (void)QTest::qWaitFor([&] { return d->phase() == Phase::choose; }, 5000);
                    d->action(i18n::tr(QStringLiteral("discord_import_go")))->click();
                }
                (void)QTest::qWaitFor([&] { return d->phase() == p; }, 5000);
                return d;
            };
        };
        const auto slowStructure = [this] {
            // Held for two seconds so that the dialog is still loading when its picture is taken;
            // slowPairs does the same for the running phase.
            bridge->peer.routeOnce("GET", QStringLiteral("/discord/structure"),
                                   testpeer::Reply::json(200, json::dump(bridge->guild)).delay(2000));
        };
        const auto slowPairs = [this] {
            bridge->peer.routeOnce("POST", QStringLiteral("/link/pairs"),
                                   testpeer::Reply::json(200, R"({"linked":[]})").delay(2000));
        };
        const auto failedStructure = [this] {
            bridge->peer.routeOnce("GET", QStringLiteral("/discord/structure"), testpeer::Reply::json(500, "{}"));
        };
        const auto nothing = [] {};
        // Besides both pictures existing, a pixel near the corner has to differ, which shows that
        // the theme reached the dialog's background.
        const auto check = [](const testsupport::ThemedShots &s) {
            QVERIFY(!s.dark.isNull() && !s.light.isNull());
            QVERIFY(s.dark.pixel(2, 2) != s.light.pixel(2, 2));
        };
        check(testsupport::saveScreens(QStringLiteral("discord-import-loading"), phase(Phase::loading, slowStructure)));
        check(testsupport::saveScreens(QStringLiteral("discord-import-failed"), phase(Phase::failed, failedStructure)));
        check(testsupport::saveScreens(QStringLiteral("discord-import-choose"), phase(Phase::choose, nothing)));
        check(testsupport::saveScreens(QStringLiteral("discord-import-running"), phase(Phase::running, slowPairs)));
        check(testsupport::saveScreens(QStringLiteral("discord-import-done"), phase(Phase::done, nothing)));
        check(testsupport::saveScreens(QStringLiteral("discord-wait"), [this]() -> QWidget * {
            return new DiscordWaitDialog(*service, fx->app().timers(), fx->app().clock(), QStringLiteral("s1"),
                                         QStringLiteral("https://discord.com/x"));
        }));
        // Pairs c2 with a channel other than the picker's "v1", so the picture includes an entry
        // that is taken while "general" decides the preselection.
        bridge->pairs = {{QStringLiteral("c2"), QStringLiteral("v2")}};
        check(testsupport::saveScreens(QStringLiteral("discord-picker"), [this]() -> QWidget * {
            auto *p = new DiscordChannelPicker(*service, QStringLiteral("s1"), QStringLiteral("v1"),
                                               QStringLiteral("general"));
            (void)QTest::qWaitFor([&] { return p->loaded(); }, 5000);
            return p;
        }));
        // The flows create their dialogs themselves, so the dialog is found under the host by name
        // after the flow has been started.
        const auto flowDialog = [this](const QString &name, std::function<QCoro::Task<>()> start) {
            return [this, name, start]() -> QWidget * {
                // Not awaited: the flow ends when its dialog closes, and the picture is needed
                // while it is open.
                async::detach(start(), "screens");
                return waitFor<DiscordDialog>(host.get(), name);
            };
        };
        check(testsupport::saveScreens(QStringLiteral("discord-status"),
                                       flowDialog(QStringLiteral("discord_status_dialog"), [this] {
                                           return showDiscordStatus(host.get(), deps(), QStringLiteral("s1"));
                                       })));
        check(testsupport::saveScreens(QStringLiteral("discord-disconnect"),
                                       flowDialog(QStringLiteral("discord_disconnect_dialog"),
                                                  [this] { return disconnectFlow(host.get(), deps()); })));
    }
};

VEBRIN_TEST(TestDiscordBridgeDialogs)
#include "bridge_dialogs_test.moc"
