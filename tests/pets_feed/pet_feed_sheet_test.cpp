// The feed sheet offscreen against scripted servers, as a dialog (992 px) and a bottom sheet
// (600 px): which packs and payers are on offer for a balance and a wallet (7; 3 without the
// right; a wallet of 120, 90 and 72 keeping 70), the button's text, a lost answer retried with
// the same request id, 402 loading the balance again, a hosting refusal without its days filled
// from the wallet, and a paid feeding closing the sheet with the new food. Keeps dark and light
// pictures of the sheet.
#include <QtTest>

#include <QLabel>
#include <QPushButton>
#include <QUuid>

#include "core/l10n/translations.h"
#include "core/shell/settings_launchers.h"
#include "features/pets/pet_feed_sheet.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/pets/pet_list_parts.h"
#include "pet_feed_fixture.h"
#include "screens.h"
#include "test_registry.h"

using petfeedtest::Reply;

namespace {

// Each test scripts the balance, the wallet and the pet's rights, opens the sheet, waits in
// loaded() for the answers and then acts on it with clicks or keys. What the sheet decided is read
// from choice(), inputs() and the rows' properties; what it sent is read from the requests the two
// peers recorded. The routes have to stand before open(), since the sheet asks for its data on its
// own. A finished feeding shows as the sheet's destruction, so the tests watch it through a
// QPointer and then look at the pet's view instead.
Json walletJson(qint64 balance, bool plan, std::optional<qint64> days = std::nullopt)
{
    // With the plan's daily cost of 10, these 7 days give the 70 Sparks a wallet has to keep (10 x
    // 7). Without a plan no daily cost is sent at all.
    Json w{{"balance", balance}, {"min_start_days", 7}};
    if (plan)
        w["plan"] = Json{{"plan", "hosting_small"}, {"state", "active"}, {"daily_cost", 10}, {"debt", 0}};
    // The key is left out, not sent as null, when no days are given; hostingWithoutDays needs a
    // wallet answer that cannot fill them in.
    if (days)
        w["days_left"] = *days;
    return w;
}

// Keeps the fixed order snack, meal, feast, so the joined result can be compared with a plain
// string. A card that is not there yet is skipped just like a disabled one, so callers poll or
// wait for another widget first.
QStringList enabledPacks(QWidget *sheet)
{
    QStringList out;
    for (const char *id : {"snack", "meal", "feast"})
        if (auto *card = sheet->findChild<QPushButton *>(QStringLiteral("pet-card-food-") + id);
            card && card->isEnabled())
            out << id;
    return out;
}

// Reads the note from the row's dynamic property rather than from a label. A missing row gives an
// empty string, which makes a contains() check fail instead of crashing.
QString noteOf(QWidget *sheet, const char *row)
{
    QWidget *r = sheet->findChild<QWidget *>(QString::fromLatin1(row));
    return r ? r->property("petNote").toString() : QString();
}

} // namespace

// QObject has to stay the first base, as moc requires with multiple inheritance. The fixture's
// members live as long as the test object, so start() and stop() renew them around each run.
class TestPetFeedSheet : public QObject, private petfeedtest::PetFixture
{
    Q_OBJECT

    QPointer<pets_ui::PetFeedSheet> sheet;
    // Kept as a member because cleanup() has to hand unregister() the same pointer that init()
    // registered.
    SparksSettingsLauncher::Opener opener;
    int sparksOpened = 0;

    // A non-null result says only that the sheet was made; its balance and wallet arrive later,
    // which is what loaded() waits for.
    pets_ui::PetFeedSheet *open()
    {
        sheet = pets_ui::openPetFeed(window.get(), session(), QStringLiteral("s1"));
        return sheet;
    }
    // Looked up anew on each call, and null both before the button exists and after the sheet is
    // gone, so loaded() can poll it.
    QPushButton *button()
    {
        return sheet ? sheet->findChild<QPushButton *>(QStringLiteral("pet-feed-button")) : nullptr;
    }
    // Pass false when the pet's rights leave out feed_server: the wallet is then never asked for
    // and waiting for it would run into the timeout. The balance is an optional, so a loaded
    // balance of 0 counts as present.
    bool loaded(bool wallet)
    {
        return QTest::qWaitFor([&] {
            return sheet && sheet->inputs().mine && (!wallet || sheet->inputs().wallet) && button() != nullptr;
        });
    }

private Q_SLOTS:
    void init()
    {
        QFETCH_GLOBAL(int, width);
        QVERIFY(start(width));
        // One test object serves all runs, so the count of the run before has to be cleared.
        sparksOpened = 0;
        opener = std::make_shared<const std::function<void()>>([this] { ++sparksOpened; });
        SparksSettingsLauncher::setOpener(opener);
    }
    void cleanup()
    {
        // The opener captures this object and its counter, so it is taken back before the session
        // is torn down and does not outlive the run.
        SparksSettingsLauncher::unregister(opener);
        stop();
    }
    // Global rows: every test here runs once per width, and whoPays with its four rows runs eight
    // times. 992 is the smallest width that still gives a dialog.
    void initTestCase_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("dialog") << 992;
        QTest::newRow("sheet") << 600;
    }

    // A wallet can spend what lies above 70, while the own balance can be spent to the end. The
    // price is that of the pack picked when the sheet opens.
    void whoPays_data()
    {
        QTest::addColumn<qint64>("mine");
        QTest::addColumn<bool>("right");
        QTest::addColumn<qint64>("wallet");
        QTest::addColumn<QString>("enabled");
        QTest::addColumn<QString>("buttonKey");
        QTest::addColumn<qint64>("price");
        // 7 covers the snack at 5 but not the meal at 10, so the button falls to the snack's
        // price.
        QTest::newRow("balance 7") << qint64(7) << false << qint64(0) << "snack"
                                   << "pet_feed_for_mine" << qint64(5);
        // 120 - 70 leaves 50, enough for the three packs; the own 3 would not buy even a snack.
        QTest::newRow("wallet 120") << qint64(3) << true << qint64(120) << "snack,meal,feast"
                                    << "pet_feed_for_server" << qint64(10);
        // 90 - 70 leaves 20: the meal at 10 fits, the feast does not.
        QTest::newRow("wallet 90") << qint64(3) << true << qint64(90) << "snack,meal"
                                   << "pet_feed_for_server" << qint64(10);
        // 72 - 70 leaves 2, less than a snack, so the own 30 pays and opens all three packs, the
        // feast included.
        QTest::newRow("wallet 72, own pay") << qint64(30) << true << qint64(72) << "snack,meal,feast"
                                            << "pet_feed_for_mine" << qint64(10);
    }
    void whoPays()
    {
        QFETCH(qint64, mine);
        QFETCH(bool, right);
        QFETCH(qint64, wallet);
        QFETCH(QString, enabled);
        QFETCH(QString, buttonKey);
        QFETCH(qint64, price);
        servePet(Json{{"feed_server", right}});
        peer->route("GET", "/billing/sparks/me", Reply::json(200, json::dump(Json{{"balance", mine}})));
        // Scripted in the row without the right too, so the count of 0 checked below comes from
        // the sheet not asking.
        peer->route("GET", "/billing/sparks/servers/s1", Reply::json(200, json::dump(walletJson(wallet, true, 7))));
        QVERIFY(open());
        QVERIFY(loaded(right));
        // Polled because the balance and the pet's flags arrive in separate answers; once the
        // packs are right, the button can be compared directly.
        QTRY_COMPARE(enabledPacks(sheet).join(QLatin1Char(',')), enabled);
        QCOMPARE(button()->text(), i18n::trArgs(buttonKey, {{QStringLiteral("n"), QString::number(price)}}));
        QVERIFY(button()->isEnabled());
        // No wallet is asked for without the right.
        QCOMPARE(peer->requests("GET", "/billing/sparks/servers/s1").size(), right ? 1 : 0);
        // The row depends on the right and not on the money: with 72 it is there but dimmed.
        QCOMPARE(sheet->findChild<QWidget *>(QStringLiteral("pet-feed-server")) != nullptr, right);
        if (wallet == 72) {
            QVERIFY(noteOf(sheet, "pet-feed-server").contains(QStringLiteral("72")));
            QCOMPARE(sheet->findChild<KitText *>(QStringLiteral("pet-feed-footer"))->text(),
                     i18n::tr(QStringLiteral("pet_feed_plan_note")));
            // Tapping the dimmed server row changes nothing.
            QTest::mouseClick(sheet->findChild<QWidget *>(QStringLiteral("pet-feed-server")), Qt::LeftButton);
            QCOMPARE(sheet->choice().payer, PetFeedPayer::mine);
        }
        if (mine == 7) {
            // The meal asked for by default falls back to the snack; no warning above the price.
            QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("pet-card-food-meal")), Qt::LeftButton);
            QCOMPARE(sheet->choice().selected->id, QStringLiteral("snack"));
            // 7 still buys a snack, so the own row carries no warning; compare
            // notEnoughSparksReloadsTheBalance, where 4 buys nothing.
            QVERIFY(!sheet->findChild<QWidget *>(QStringLiteral("pet-feed-mine"))->property("petWarn").toBool());
        }
        if (wallet == 120) {
            QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("pet-card-food-feast")), Qt::LeftButton);
            QTRY_COMPARE(sheet->choice().selected->id, QStringLiteral("feast"));
            // The width goes into the name so that the dialog's picture and the bottom sheet's do
            // not overwrite each other.
            const QString tag = QStringLiteral("pet-feed-%1").arg(window->width());
            testsupport::saveLive(tag, window.get());
        }
    }

    // A balance of 3 is below the cheapest pack and there is no right to the wallet, so the sheet
    // offers a way to get Sparks in place of a feeding.
    void nobodyPays()
    {
        servePet(Json{{"feed_server", false}});
        peer->route("GET", "/billing/sparks/me", Reply::json(200, R"({"balance":3})"));
        QVERIFY(open());
        auto *get = static_cast<QPushButton *>(nullptr);
        // The assignment inside the macro is repeated on every poll, so the pointer is set as soon
        // as the button appears.
        QTRY_VERIFY((get = sheet->findChild<QPushButton *>(QStringLiteral("pet-feed-get-sparks"))));
        QVERIFY(enabledPacks(sheet).isEmpty());
        QCOMPARE(
            sheet->findChild<KitText *>(QStringLiteral("pet-feed-footer"))->text(),
            i18n::trArgs(QStringLiteral("pet_feed_free_note"), {{QStringLiteral("name"), QStringLiteral("Miso")}}));
        QVERIFY(noteOf(sheet, "pet-feed-mine").contains(QStringLiteral("3")));
        QPointer<QWidget> guard(sheet.data());
        get->click();
        // Compared without polling: the opener has to run within the click itself, while the
        // sheet's end may take the event loop.
        QCOMPARE(sparksOpened, 1);
        QTRY_VERIFY(!guard);
    }

    // A lost answer leaves it open whether the feeding was booked, so the second try has to carry
    // the first one's id. With an own balance of 0 and a wallet of 500 without a plan, the server
    // is the payer from the start.
    void retryKeepsTheRequestId()
    {
        servePet(Json{{"feed_server", true}});
        peer->route("GET", "/billing/sparks/me", Reply::json(200, R"({"balance":0})"));
        peer->route("GET", "/billing/sparks/servers/s1", Reply::json(200, json::dump(walletJson(500, false))));
        community->routeOnce("POST", "/pet/feed-server", Reply::json(500, R"({"error":"boom"})"));
        QVERIFY(open());
        QVERIFY(loaded(true));
        QTRY_VERIFY(button()->isEnabled());
        // Made before the click, or a toast shown early would be missed.
        QSignalSpy toasts(ToastMessenger::of(sheet), &ToastMessenger::toastShown);
        QTest::mouseClick(button(), Qt::LeftButton);
        // Waits for busy() to end as well, because the next click has to reach a button that takes
        // it.
        QTRY_VERIFY(sheet->failed() && !sheet->busy());
        QCOMPARE(toasts.value(0).value(0).toString(),
                 i18n::trArgs(QStringLiteral("pet_feed_failed"), {{QStringLiteral("name"), QStringLiteral("Miso")}}));
        // The choices are locked; the button tries again with the same id, pack and payer.
        QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("pet-card-food-snack")), Qt::LeftButton);
        QCOMPARE(sheet->choice().selected->id, QStringLiteral("meal"));
        community->route("POST", "/pet/feed-server", Reply::json(200, R"({"food":103})"));
        QPointer<QWidget> guard(sheet.data());
        QTest::mouseClick(button(), Qt::LeftButton);
        QTRY_VERIFY(!guard);
        const auto tries = community->requests("POST", "/pet/feed-server");
        QCOMPARE(tries.size(), 2);
        // Equal bodies cover the id and the pack; the payer is covered by both tries going to the
        // same path.
        QCOMPARE(jsonOf(tries[0]), jsonOf(tries[1]));
        QCOMPARE(jsonOf(tries[0])["pack"], "meal");
        // Text that is no UUID parses to a null one, whose version is not Random, so this checks
        // the format too.
        QCOMPARE(QUuid::fromString(jsonOf(tries[0])["request_id"].get<std::string>()).version(), QUuid::Random);
        // GET /pet still answers 3, so 103 can only have come from the feeding's answer.
        QCOMPARE(view().pet->food, 103);
    }

    void notEnoughSparksReloadsTheBalance()
    {
        servePet(Json{{"feed_server", false}});
        // 12 buys the default meal at 10, so the button sends a feeding that the central service
        // then turns down.
        peer->routeOnce("GET", "/billing/sparks/me", Reply::json(200, R"({"balance":12})"));
        peer->route("POST", "/servers/s1/pet/feed", Reply::json(402, R"({"error":"Not enough Sparks"})"));
        QVERIFY(open());
        QVERIFY(loaded(false));
        // Set after the first load and before the click, so the reload that follows the 402 finds
        // 4.
        peer->route("GET", "/billing/sparks/me", Reply::json(200, R"({"balance":4})"));
        QTest::mouseClick(button(), Qt::LeftButton);
        QTRY_COMPARE(sheet->inputs().mine, std::optional<qint64>(4));
        // Unlike a lost answer, a 402 is a clear no: the sheet does not enter the locked state
        // that retries the same request.
        QVERIFY(!sheet->failed());
        QVERIFY(sheet->findChild<QWidget *>(QStringLiteral("pet-feed-mine"))->property("petWarn").toBool());
        QCOMPARE(peer->requests("GET", "/billing/sparks/me").size(), 2);
    }

    // Both payers can pay here (own 30, wallet 300), so the refusal has to move the choice and not
    // just disable the button.
    void hostingWithoutDays()
    {
        servePet(Json{{"feed_server", true}});
        peer->route("GET", "/billing/sparks/me", Reply::json(200, R"({"balance":30})"));
        peer->route("GET", "/billing/sparks/servers/s1", Reply::json(200, json::dump(walletJson(300, false))));
        community->route("POST", "/pet/feed-server", Reply::json(409, R"({"error":"hosting","sparks":40})"));
        QVERIFY(open());
        QVERIFY(loaded(true));
        QTRY_VERIFY(button()->isEnabled());
        // Picks the server explicitly, so the request goes to the wallet whatever payer the sheet
        // starts with.
        sheet->tapPayer(PetFeedPayer::server);
        QCOMPARE(sheet->choice().payer, PetFeedPayer::server);
        QTest::mouseClick(button(), Qt::LeftButton);
        // The days are missing: the wallet is asked again to fill them; it knows none either.
        QTRY_COMPARE(peer->requests("GET", "/billing/sparks/servers/s1").size(), 2);
        // Polled apart from the request count, as the peer records a request before the sheet has
        // its answer.
        QTRY_VERIFY(sheet->choice().refused);
        // Without days the plain text is used, with the 40 from the refusal. The server's name
        // stands between the isolate marks U+2068 and U+2069, which keep its writing direction
        // from disturbing the sentence.
        QCOMPARE(
            noteOf(sheet, "pet-feed-server"),
            i18n::trArgs(QStringLiteral("pet_feed_server_kept_plain"),
                         {{QStringLiteral("left"), QStringLiteral("40")},
                          {QStringLiteral("server"), QChar(0x2068) + QStringLiteral("Tea House") + QChar(0x2069)}}));
        QCOMPARE(sheet->choice().payer, PetFeedPayer::mine);
    }

    // 5 is exactly the snack's price, so a balance equal to the price is enough. The central
    // service takes the payment first and the community server is told afterwards; its 409 must
    // not turn the paid feeding into a failure.
    void ownSparksPayAndTellTheServer()
    {
        servePet(Json{{"feed_server", false}});
        peer->route("GET", "/billing/sparks/me", Reply::json(200, R"({"balance":5})"));
        peer->route("POST", "/servers/s1/pet/feed", Reply::json(200, R"({"food":53})"));
        community->route("POST", "/pet/fed", Reply::json(409, R"({"error":"already posted"})"));
        QVERIFY(open());
        QVERIFY(loaded(false));
        // The footer names the channel only once the channel list is in, so both the widget and
        // its text are polled.
        QTRY_VERIFY(sheet->findChild<KitText *>(QStringLiteral("pet-feed-footer")) &&
                    sheet->findChild<KitText *>(QStringLiteral("pet-feed-footer"))
                        ->text()
                        .contains(QStringLiteral("#general")));
        QPointer<QWidget> guard(sheet.data());
        // From the keyboard: the button takes focus and Space presses it.
        button()->setFocus();
        QTest::keyClick(button(), Qt::Key_Space);
        QTRY_VERIFY(!guard);
        QCOMPARE(jsonOf(peer->requests("POST", "/servers/s1/pet/feed").value(0))["pack"], "snack");
        // The same id goes to both servers, which ties the notice to the payment.
        QCOMPARE(jsonOf(community->requests("POST", "/pet/fed").value(0))["request_id"],
                 jsonOf(peer->requests("POST", "/servers/s1/pet/feed").value(0))["request_id"]);
        QCOMPARE(view().pet->food, 53);
    }
};

VEBRIN_TEST(TestPetFeedSheet)
#include "pet_feed_sheet_test.moc"
