// The bot dialogs offscreen: the permissions dialog in install and edit mode (switches as they
// start, the empty warning, what confirming answers, cancel), the bot picker's search and pick,
// the server picker's order as the checks answer, and the details view as a sheet or a dialog
// with its panels before and after the full record loads.
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <algorithm>
#include <qcoro/qcorosignal.h>

#include "clocked_peer_session.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/utils/permissions/permissions.h"
#include "features/bots/bot_details_view.h"
#include "features/bots/bot_permissions_dialog.h"
#include "features/bots/bot_pickers.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/controls/sheets/bottom_sheet.h"
#include "screens.h"
#include "test_registry.h"
#include "ui_input.h"

using namespace permissions;
using testpeer::Reply;

namespace {

// Opens a check's answer when the test says so.
class CheckGate : public QObject
{
    Q_OBJECT
public:
    // A signal is not stored: the emission reaches just the coroutines already waiting in
    // answerLater, so open() has to be called after the check has started.
    void open(bool allowed) { Q_EMIT opened(allowed); }
Q_SIGNALS:
    void opened(bool allowed);
};

// Finishes without suspending, so a check built on it has its answer as soon as it is called. It
// wraps a plain bool in the Task that an InstallCheck has to return.
QCoro::Task<bool> answerNow(bool allowed)
{
    co_return allowed;
}

// The QPointer is taken by value, so the coroutine frame keeps its own copy. A gate destroyed
// before the check starts reads as null and answers false instead of being dereferenced.
QCoro::Task<bool> answerLater(QPointer<CheckGate> gate)
{
    if (!gate)
        co_return false;
    // Suspends until the next emission. The signal has a single argument, so co_await yields that
    // bool directly.
    const bool allowed = co_await qCoro(gate.data(), &CheckGate::opened);
    co_return allowed;
}

Server pickerServer(const char *id, const char *name)
{
    return Server::fromJson(Json{{"id", id}, {"name", name}, {"api_url", "http://127.0.0.1:9"}});
}

} // namespace

// QtTest runs the argument-free void private slots as tests, once per row where a matching _data
// slot exists, with init() and cleanup() around each run. The base supplies fx and peer; root owns
// the window, so dialogs parented to it are destroyed with it.
class TestBotDialogs : public QObject, private testsupport::ClockedPeerSession
{
    Q_OBJECT

    std::unique_ptr<QWidget> root;

    QWidget *window(int width = 1200, int height = 900)
    {
        // Assigning a new root destroys the previous one with its children, so pointers taken from
        // an earlier window() call must not be used afterwards.
        root = std::make_unique<QWidget>();
        root->setProperty(overlay::kHostProperty, true);
        // With this attribute show() makes isVisible() true without putting a window on the
        // screen. The visibility checks, shown() above all, depend on that show().
        root->setAttribute(Qt::WA_DontShowOnScreen);
        root->resize(width, height);
        root->show();
        return root.get();
    }
    template <typename T> T *shown(const QString &name) const
    {
        // Polls while the event loop runs and returns null when the wait times out, so callers
        // check the pointer before using it. A test that expects null waits out the whole limit.
        T *found = nullptr;
        (void)QTest::qWaitFor([&] {
            // findChild searches the whole tree and returns one match. If that is a hidden
            // leftover with the same name, the polling goes on until it is gone and the new widget
            // is found.
            found = root->findChild<T *>(name);
            return found && found->isVisible();
        });
        return found && found->isVisible() ? found : nullptr;
    }
    // Runs the permissions dialog, lets `act` play the user, and hands back what it answered.
    std::shared_ptr<std::optional<std::optional<bots_ui::BotPermissionsChoice>>>
    askPermissions(qint64 requested, std::optional<qint64> granted, AppMode mode)
    {
        // The outer optional is empty until the dialog has answered; the inner one is empty when
        // the user cancelled. Shared ownership keeps the slot alive for the coroutine even if the
        // test returns early on a failed check.
        auto result = std::make_shared<std::optional<std::optional<bots_ui::BotPermissionsChoice>>>();
        // The lambda captures nothing and takes the task and the slot as parameters, because
        // parameters live in the coroutine frame. Captures would live in the lambda object, which
        // is gone once askPermissions returns.
        auto runner =
            [](QCoro::Task<std::optional<bots_ui::BotPermissionsChoice>> t,
               std::shared_ptr<std::optional<std::optional<bots_ui::BotPermissionsChoice>>> out) -> QCoro::Task<> {
            *out = co_await std::move(t);
        };
        // Detaching lets this function return while the dialog is still open, so the test can
        // click in it and then wait for the result to fill.
        async::detach(
            runner(bots_ui::showBotPermissionsDialog(root.get(), QStringLiteral("Dice"), requested, mode, granted),
                   result),
            "permissions dialog under test");
        return result;
    }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    // A failed QVERIFY in init() makes QtTest skip the test function, so no test runs without a
    // signed-in session.
    void init() { QVERIFY(startSignedIn()); }
    void cleanup()
    {
        // The order matters: the widgets were given the session or its image store, so they go
        // first, then queued events are delivered, and the session stops last.
        root.reset();
        testsupport::deliverQueued();
        stopSignedIn();
    }

    // Switches as they start and what confirming at once (or after a change) answers.
    void permissions_data()
    {
        // The values of a row must match the columns in order and type. That is why the numbers
        // are written as -1LL and 0LL: a plain int does not match a qint64 column and QtTest
        // aborts on it.
        QTest::addColumn<qint64>("requested");
        QTest::addColumn<qint64>("granted"); // -1: installing
        QTest::addColumn<bool>("offgrid");
        QTest::addColumn<qint64>("flip");   // a switch the user turns, 0 for none
        QTest::addColumn<qint64>("answer"); // -1: no bits in the answer
        QTest::addColumn<QString>("confirm");
        // The administrator bit starts off when installing, so 64+2+1 is requested and confirming
        // at once answers 2+1 = 3.
        QTest::newRow("install 64+2+1") << (kAdministrator | kSendMessages | kViewChannel) << -1LL << false << 0LL
                                        << (kSendMessages | kViewChannel) << "Add bot";
        // Turning the administrator switch on by hand adds its bit back: 2 becomes 64+2 = 66.
        QTest::newRow("install, admin turned on") << (kAdministrator | kSendMessages) << -1LL << false << kAdministrator
                                                  << (kAdministrator | kSendMessages) << "Add bot";
        // Editing starts from what was granted, so administrator stays on. The granted 4 is no
        // longer requested and drops out: 70 granted, 66 requested, 66 answered.
        QTest::newRow("edit 64+2 granted 64+2+4")
            << (kAdministrator | kSendMessages) << (kAdministrator | kSendMessages | kManageMessages) << false << 0LL
            << (kAdministrator | kSendMessages) << "Save";
        QTest::newRow("offgrid pets bit: no switch, not sent")
            << (kSendMessages | kPetFeed) << -1LL << true << 0LL << kSendMessages << "Add bot";
        // Requesting nothing still counts as a confirmation: the choice is present and only its
        // bits are missing, which is not the same as answering 0.
        QTest::newRow("asks for nothing") << 0LL << -1LL << false << 0LL << -1LL << "Add bot";
    }
    void permissions()
    {
        QFETCH(qint64, requested);
        QFETCH(qint64, granted);
        QFETCH(bool, offgrid);
        QFETCH(qint64, flip);
        QFETCH(qint64, answer);
        QFETCH(QString, confirm);
        window();
        // A missing granted value selects install mode and a present one selects edit mode, even
        // if it were 0; hence -1 as the marker in the table.
        auto result = askPermissions(requested, granted < 0 ? std::nullopt : std::optional<qint64>(granted),
                                     offgrid ? AppMode::offgrid : AppMode::core);
        auto *dialog = shown<QDialog>(QStringLiteral("bot_permissions_dialog"));
        QVERIFY(dialog);
        // Walks the whole catalogue rather than the requested bits, so a switch that should not be
        // there fails the test as well as a missing one.
        for (const PermissionInfo &info : permissionCatalogue()) {
            auto *toggle = dialog->findChild<QCheckBox *>(QStringLiteral("bot_perm_%1").arg(info.bit));
            // The request alone decides which switches exist: in the edit row bit 4 is granted but
            // not requested, so it gets none.
            const bool offered = (requested & info.bit) && !(offgrid && info.group == QLatin1String("Pets"));
            QCOMPARE(toggle != nullptr, offered);
        }
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("bot_permissions_none")) != nullptr, answer < 0);
        auto *ok = dialog->findChild<QPushButton *>(QStringLiteral("bot_permissions_confirm"));
        QCOMPARE(ok->text(), confirm);
        if (flip)
            testsupport::click(dialog->findChild<QCheckBox *>(QStringLiteral("bot_perm_%1").arg(flip)));
        // One row is saved, since the name is fixed and the other rows would use it too.
        if (QTest::currentDataTag() == QLatin1String("install 64+2+1"))
            testsupport::saveLive(QStringLiteral("bots-permissions-dialog"), dialog);
        testsupport::click(ok);
        // The answer arrives through the coroutine, so it is waited for. The outer optional is
        // checked first, because reading value() on an empty one throws.
        QTRY_VERIFY(result->has_value());
        QVERIFY(result->value().has_value());
        // Missing bits become -1 here, the same marker the table uses, so they cannot be mistaken
        // for an answer of 0.
        QCOMPARE(result->value()->bits.value_or(-1), answer);
    }

    // Every switch off: the warning shows, and confirming answers 0; cancel answers nothing.
    void emptyWarningAndCancel()
    {
        window();
        auto result = askPermissions(kSendMessages | kViewChannel, std::nullopt, AppMode::core);
        auto *dialog = shown<QDialog>(QStringLiteral("bot_permissions_dialog"));
        QVERIFY(dialog);
        // The warning label exists from the start and is merely hidden, so the same pointer serves
        // for all three checks below.
        auto *warning = dialog->findChild<QLabel *>(QStringLiteral("bot_permissions_empty_warning"));
        QVERIFY(warning && !warning->isVisible());
        testsupport::click(dialog->findChild<QCheckBox *>(QStringLiteral("bot_perm_%1").arg(kSendMessages)));
        // One switch is still on, leaving the bits at 1, so the warning must wait for the second
        // click, which takes them to 0.
        QVERIFY(!warning->isVisible());
        testsupport::click(dialog->findChild<QCheckBox *>(QStringLiteral("bot_perm_%1").arg(kViewChannel)));
        QVERIFY(warning->isVisible());
        testsupport::click(dialog->findChild<QPushButton *>(QStringLiteral("bot_permissions_confirm")));
        QTRY_VERIFY(result->has_value());
        // The fallback of -1 makes this check prove that the bits are present and zero, not
        // absent.
        QCOMPARE(result->value()->bits.value_or(-1), 0);

        auto cancelled = askPermissions(kSendMessages, std::nullopt, AppMode::core);
        // The dialog has to be looked up again: the earlier pointer belongs to the dialog that was
        // just confirmed.
        dialog = shown<QDialog>(QStringLiteral("bot_permissions_dialog"));
        QVERIFY(dialog);
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(cancelled->has_value());
        QVERIFY(!cancelled->value().has_value());
    }

    // The search matches names and descriptions in any case; no match says so; a tap picks.
    void botPicker()
    {
        window();
        auto picked = std::make_shared<std::optional<std::optional<Json>>>();
        // Uses parameters instead of captures for the same lifetime reason as in askPermissions.
        auto runner = [](QCoro::Task<std::optional<Json>> t,
                         std::shared_ptr<std::optional<std::optional<Json>>> out) -> QCoro::Task<> {
            *out = co_await std::move(t);
        };
        // Each bot covers one search case: the first matches "tea" by its name, the third by an
        // upper-case word in its description, and the second not at all.
        const QList<Json> bots{Json{{"id", "mine"}, {"name", "Teabot"}, {"description", "Mine"}},
                               Json{{"id", "dice"}, {"name", "Dice"}, {"description", "Rolls"}},
                               Json{{"id", "host"}, {"name", "Host"}, {"description", "Brews TEA"}}};
        async::detach(runner(bots_ui::showBotPickerDialog(root.get(), fx->app().ui().images(), bots, {"mine"}), picked),
                      "bot picker under test");
        auto *dialog = shown<bots_ui::BotPickerDialog>(QStringLiteral("bot_picker_dialog"));
        QVERIFY(dialog);
        QCOMPARE(dialog->shownIds(), (QStringList{"mine", "dice", "host"}));
        testsupport::saveLive(QStringLiteral("bots-bot-picker"), dialog);
        // The blanks around the word must be trimmed before matching, since neither text contains
        // " tea " with both spaces.
        QTest::keyClicks(dialog->searchField(), QStringLiteral(" Tea "));
        QCOMPARE(dialog->shownIds(), (QStringList{"mine", "host"}));
        // setText replaces the earlier search, whereas keyClicks would add to it.
        dialog->searchField()->setText(QStringLiteral("zebra"));
        QVERIFY(shown<QLabel>(QStringLiteral("bot_picker_no_matches")));
        QCOMPARE(shown<QLabel>(QStringLiteral("bot_picker_no_matches"))->text(),
                 i18n::tr(QStringLiteral("no_public_bots")));
        // Clearing the search brings the rows back; with "zebra" still in the field there would be
        // no visible row to click.
        dialog->searchField()->clear();
        testsupport::click(shown<QAbstractButton>(QStringLiteral("bot_pick_dice")));
        QTRY_VERIFY(picked->has_value());
        QCOMPARE(picked->value().value_or(Json())["id"], Json("dice"));
    }

    // beta allowed, Alpha refused, gamma checking: beta, gamma, Alpha; gamma refused later: beta,
    // Alpha, gamma. Taps on a refused or a checking row do nothing.
    // The server tiles as they lie on screen, top first.
    static QStringList tilesTopDown(QWidget *picker)
    {
        // This helper sits among the slots, but QtTest does not run it as a test because it takes
        // an argument and returns a value.
        QList<QAbstractButton *> tiles;
        // The cancel button shares the tiles' name prefix and has to be left out by its full name.
        for (QAbstractButton *b : picker->findChildren<QAbstractButton *>())
            if (b->objectName().startsWith(QLatin1String("bot_server_")) && b->isVisible() &&
                b->objectName() != QLatin1String("bot_server_picker_cancel"))
                tiles << b;
        // y() is relative to a button's parent, so this comparison relies on the tiles sharing one
        // parent.
        std::sort(tiles.begin(), tiles.end(), [](QAbstractButton *x, QAbstractButton *y) { return x->y() < y->y(); });
        QStringList ids;
        // Cuts the 11 characters of the prefix, so "bot_server_g" gives "g", which compares
        // directly with shownIds().
        for (QAbstractButton *b : tiles)
            ids << b->objectName().mid(int(qstrlen("bot_server_")));
        return ids;
    }

    void serverPickerOrder()
    {
        window();
        CheckGate gate;
        QPointer<CheckGate> held(&gate);
        // The lambda is not a coroutine itself; it hands back the task of a function that copied
        // its arguments. The picker's copy of it therefore holds a QPointer that turns null when
        // the gate on the stack is destroyed.
        bots_ui::InstallCheck check = [held](Server s) {
            if (s.id() == QLatin1String("g"))
                return answerLater(held);
            return answerNow(s.id() == QLatin1String("b"));
        };
        auto *picker = new bots_ui::BotServerPicker(
            check, {pickerServer("a", "Alpha"), pickerServer("b", "beta"), pickerServer("g", "gamma")}, root.get());
        picker->open();
        // Two of three answers are in: "a" and "b" reply at once while "g" waits on the gate,
        // which gives the undecided middle state to test.
        QTRY_COMPARE(picker->answers().size(), 2);
        QCOMPARE(picker->shownIds(), (QStringList{"b", "g", "a"}));
        // Retried because the tiles move when the layout runs, which may come after shownIds() has
        // changed.
        QTRY_COMPARE(tilesTopDown(picker), picker->shownIds());
        QVERIFY(shown<QWidget>(QStringLiteral("bot_server_checking")));
        testsupport::click(shown<QAbstractButton>(QStringLiteral("bot_server_g")));
        testsupport::click(shown<QAbstractButton>(QStringLiteral("bot_server_a")));
        QVERIFY(picker->isVisible() && !picker->picked());
        // The late refusal resumes the check for "g", which drops from between the allowed and the
        // refused server to behind "a".
        gate.open(false);
        QTRY_COMPARE(picker->answers().size(), 3);
        QCOMPARE(picker->shownIds(), (QStringList{"b", "a", "g"}));
        QTRY_COMPARE(tilesTopDown(picker), picker->shownIds());
        QVERIFY(!shown<QWidget>(QStringLiteral("bot_server_checking")));
        testsupport::click(shown<QAbstractButton>(QStringLiteral("bot_server_b")));
        QTRY_VERIFY(picker->picked().has_value());
        QCOMPARE(picker->picked()->id(), QStringLiteral("b"));
        picker->deleteLater();
    }

    // 900 px: a sheet without a close button; 1200 px: a dialog 460 px wide with one. The record
    // shown at once, the full one once it loads: commands, the server count and the maker.
    void details_data()
    {
        QTest::addColumn<int>("windowWidth");
        // The two widths lie on either side of the 992 px limit that the checks in details() use.
        QTest::newRow("900: sheet") << 900;
        QTest::newRow("1200: dialog") << 1200;
    }
    void details()
    {
        QFETCH(int, windowWidth);
        // The gate holds back the reply for the full record, so the state before the load can be
        // checked without racing it. It is shared between the test and the reply.
        auto gate = std::make_shared<testpeer::Gate>();
        // The count of 1 calls for the singular text. One option is required with a range and the
        // other has neither, so both signature forms and the range text are covered.
        const Json full{
            {"server_count", 1},
            {"usage", "Mention it with a roll."},
            {"created_at", "2026-02-01T10:00:00.000Z"},
            {"commands",
             Json::array(
                 {Json{{"name", "roll"},
                       {"description", "Rolls dice"},
                       {"options",
                        Json::array(
                            {Json{{"name", "sides"}, {"type", "integer"}, {"required", true}, {"min", 2}, {"max", 100}},
                             Json{{"name", "note"}, {"type", "string"}}})}}})}};
        peer->route("GET", "/bots/b1", Reply::json(200, json::dump(full)).heldBy(gate));
        peer->route("GET", "/profiles/olga",
                    Reply::json(200, R"({"id":"olga","username":"olga","display_name":"Olga"})"));
        // The routes are set before the view opens, because opening it starts the load.
        window(windowWidth);
        const Json bot{{"id", "b1"},
                       {"name", "Dice"},
                       {"description", "Rolls dice"},
                       {"owner_id", "olga"},
                       {"requested_permissions", kSendMessages | kAdministrator}};
        bool added = false;
        bots_ui::showBotDetails(root.get(), fx->session(), bot, [&added] { added = true; });
        auto *view = shown<bots_ui::BotDetailsView>(QStringLiteral("bot_details"));
        QVERIFY(view);
        QCOMPARE(view->asSheet(), windowWidth < 992);
        QCOMPARE(root->findChild<BottomSheet *>() != nullptr, windowWidth < 992);
        QCOMPARE(view->findChild<QWidget *>(QStringLiteral("bot_details_close")) != nullptr, windowWidth >= 992);
        if (windowWidth >= 992)
            QCOMPARE(shown<QDialog>(QStringLiteral("bot_details_dialog"))->width(), 460);
        // Before the load: the spinner, no count; the permissions in table order, the admin first.
        QVERIFY(view->findChild<QWidget *>(QStringLiteral("bot_details_loading")));
        QVERIFY(!view->findChild<QLabel *>(QStringLiteral("bot_details_server_count")));
        auto *adminRow = view->findChild<QWidget *>(QStringLiteral("bot_details_permission_%1").arg(kAdministrator));
        auto *sendRow = view->findChild<QWidget *>(QStringLiteral("bot_details_permission_%1").arg(kSendMessages));
        QVERIFY(adminRow && sendRow);
        QVERIFY(adminRow->property("danger").toBool() && !sendRow->property("danger").toBool());
        // mapTo brings both rows into the view's coordinates, as y() alone would be relative to
        // their parents. The order is not judged while the admin row is hidden.
        QVERIFY(adminRow->mapTo(view, QPoint()).y() < sendRow->mapTo(view, QPoint()).y() || !adminRow->isVisible());

        gate->open();
        QTRY_VERIFY(view->fullRecordLoaded());
        // The owner's name comes from a separate profile request, so the full record being loaded
        // does not mean that the name is there yet.
        QTRY_VERIFY(!view->ownerName().isEmpty());
        auto *count = view->findChild<QLabel *>(QStringLiteral("bot_details_server_count"));
        QVERIFY(count);
        QCOMPARE(count->text(), i18n::tr(QStringLiteral("bot_server_count_one")));
        auto *command = view->findChild<QWidget *>(QStringLiteral("bot_details_command_roll"));
        QVERIFY(command);
        // A required option is written in angle brackets and an optional one in square brackets.
        QCOMPARE(command->findChild<QLabel *>(QStringLiteral("bot_details_signature"))->text(),
                 QStringLiteral("/roll <sides> [note]"));
        QStringList options;
        for (QLabel *o : command->findChildren<QLabel *>(QStringLiteral("bot_details_option")))
            options << o->text();
        // The type "integer" is shown as "number", and min 2 with max 100 becomes "2 to 100".
        QCOMPARE(options.first(), QStringLiteral("sides: number, 2 to 100"));
        QVERIFY(!view->findChild<QWidget *>(QStringLiteral("bot_details_loading")));
        // Several labels share this object name, so all their texts are collected and searched
        // instead of relying on which one findChild returns.
        QStringList muted;
        for (QLabel *m : view->findChildren<QLabel *>(QStringLiteral("bot_details_muted")))
            muted << m->text();
        QVERIFY(muted.contains(QStringLiteral("Made by Olga")));
        testsupport::saveLive(windowWidth < 992 ? QStringLiteral("bots-details-sheet")
                                                : QStringLiteral("bots-details-dialog"),
                              root.get());
        // The open view's texts follow a theme switch.
        for (const bool light : {false, true}) {
            testsupport::screensHost().applyPalette(paletteFor(AppThemeType::black, light));
            // Lets posted events reach the labels before their palette is read.
            QApplication::processEvents();
            QCOMPARE(
                view->findChild<QLabel *>(QStringLiteral("bot_details_name"))->palette().color(QPalette::WindowText),
                AppColors::onSurface());
        }
        testsupport::click(view->findChild<QPushButton *>(QStringLiteral("bot_details_add")));
        QTRY_VERIFY(added);
    }

    // A failed load keeps what was given: no count, and "bot_details_no_commands".
    void detailsLoadFails()
    {
        peer->route("GET", "/bots/b2", Reply::json(500, R"({"error":"down"})"));
        window(1200);
        bots_ui::showBotDetails(root.get(), fx->session(), Json{{"id", "b2"}, {"name", "Quiet"}}, {});
        auto *view = shown<bots_ui::BotDetailsView>(QStringLiteral("bot_details"));
        QVERIFY(view);
        // The end of loading is awaited first, because fullRecordLoaded() is false before the load
        // finishes too and would prove nothing by itself.
        QTRY_VERIFY(!view->isLoading());
        QVERIFY(!view->fullRecordLoaded());
        QVERIFY(!view->findChild<QLabel *>(QStringLiteral("bot_details_server_count")));
        QStringList muted;
        for (QLabel *m : view->findChildren<QLabel *>(QStringLiteral("bot_details_muted")))
            muted << m->text();
        QVERIFY(muted.contains(i18n::tr(QStringLiteral("bot_details_no_commands"))));
        // The bot was given without requested permissions and the load added none, so the view
        // says that it asks for nothing.
        QVERIFY(muted.contains(i18n::tr(QStringLiteral("bot_details_asks_nothing"))));
    }
};

// The moc include that follows is needed because this .cpp file itself declares Q_OBJECT classes.
VEBRIN_TEST(TestBotDialogs)
#include "bot_dialogs_test.moc"
