// The server's pet end to end through the program's real windows on the local service: Ada owns
// the server and reads its first channel, where the pet talks, in the program while Bob plays from the chat driver in
// its own process. A given egg shows its card; the hatching shows "Vote on its name" without a
// reload; both vote, and the close of the vote turns Ada's open egg flow to the reveal and gives
// the named row that opens it; a would-you-rather question shows both votes' counts on Ada's chips
// as they come, and Bob's answer carries Ada's vote; Bob's petting leaves Ada's hearts alone.
// Bob's report of what the pet said counts on Ada's reports tab, and her delete there removes the
// message for him.
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/pets/pet_states.h"
#include "core/server_settings/settings_tabs.h"
#include "features/bubbles/bubble_list.h"
#include "features/bubbles/bubble_row_painter.h"
#include "features/chat/chat_list_model.h"
#include "features/chat/chat_list_view.h"
#include "features/home/home_screen.h"
#include "features/pets/install_pet_screens.h"
#include "features/pets/pet_egg_flow.h"
#include "features/pets/pet_name_vote.h"
#include "features/pets/pet_reports_tab.h"
#include "features/server_settings/open_settings.h"
#include "features/server_settings/server_settings_dialog.h"
#include "home/channel_driver.h"
#include "kit/controls/settings/settings_nav.h"
#include "localsvc/second_client.h"
#include "test_registry.h"

using namespace svctest;
using namespace std::chrono_literals;

class TestPetEndToEnd : public QObject, private testsupport::ChannelDriver
{
    Q_OBJECT

    Account ada;
    Account bob;
    QString serverId, apiUrl, garden;
    std::unique_ptr<SecondClient> driver; // Bob, in his own process

    int eventsOf(const char *type) const
    {
        return int(std::count_if(driver->events.begin(), driver->events.end(),
                                 [type](const Json &e) { return e.value("event", std::string()) == type; }));
    }
    // Bob's command and the event that answers it.
    std::optional<Json> ask(const Json &line, const char *answer)
    {
        const int before = eventsOf(answer);
        driver->command(line);
        std::optional<Json> found;
        spinUntil(
            [&] {
                if (eventsOf(answer) <= before)
                    return false;
                for (auto it = driver->events.rbegin(); it != driver->events.rend(); ++it)
                    if (it->value("event", std::string()) == answer) {
                        found = *it;
                        return true;
                    }
                return false;
            },
            kPatienceMs);
        return found;
    }
    // The newest shown pet message whose event is of `kind`.
    QString petRow(const char *kind) const
    {
        const QList<ChatMessage> &messages = chat()->state().messages();
        for (auto it = messages.rbegin(); it != messages.rend(); ++it)
            if (it->petEvent() && it->petEvent()->kind() == QLatin1String(kind))
                return it->id();
        return {};
    }
    // The viewport point of the hit of `kind` (the `index`th when given) in the row of `id`; null
    // when the row has none.
    QPoint hitOf(const QString &id, bubbles::HitKind kind, int index = -1)
    {
        ChatListView *list = chat()->list();
        list->reveal(id, false);
        list->visibleIds();
        auto *bubbleList = list->findChild<bubbles::BubbleList *>();
        ChatListModel &model = *chat()->model();
        const QRectF row = list->rowRect(id);
        const auto placed = bubbleList->painter().place(model.content(model.rowOfId(id)), int(row.width()));
        for (const bubbles::HitRegion &hit : placed.layout->hits)
            if (hit.kind == kind && (index < 0 || hit.index == index))
                return (row.topLeft() + QPointF(0, placed.top) + hit.rect.center()).toPoint();
        return {};
    }
    QStringList chipsOf(const QString &id)
    {
        ChatListModel &model = *chat()->model();
        QStringList out;
        const auto placed = chat()->list()->findChild<bubbles::BubbleList *>()->painter().place(
            model.content(model.rowOfId(id)), chat()->list()->viewport()->width());
        for (const bubbles::Piece &p : placed.layout->pieces)
            if (p.kind == bubbles::PieceKind::petChip)
                out << p.text;
        return out;
    }
    void click(QPoint at) { QTest::mouseClick(chat()->list()->viewport(), Qt::LeftButton, {}, at); }
    pets_ui::PetEggFlow *openFlow() const
    {
        for (QWidget *top : QApplication::topLevelWidgets())
            for (auto *flow : top->findChildren<pets_ui::PetEggFlow *>())
                if (flow->isVisible())
                    return flow;
        return nullptr;
    }

    // Ada owns the server and reads its first text channel in the program; Bob, a member, runs
    // the chat driver there.
    void meet()
    {
        ada = fx->signUp(QStringLiteral("ada"));
        bob = fx->signUp(QStringLiteral("bob"));
        std::tie(serverId, apiUrl) = makeCommunity(ada, QStringLiteral("Tea Room"));
        // The pet talks in the server's first text channel, the one every new server has.
        const Raw channels = request("GET", apiUrl + QStringLiteral("/channels"), std::nullopt, ada.access);
        const Json list = channels.body.is_array() ? channels.body : channels.body.value("channels", Json::array());
        for (const Json &c : list)
            if (c.value("name", std::string()) == "general")
                garden = json::text(c["id"]).value_or(QString());
        QVERIFY(!garden.isEmpty());
        joinCommunity(apiUrl, ada, bob);
        QVERIFY(signIn(ada));
        // The program's boot fills the pet's hooks; this window is built without it.
        installPetScreens(testsupport::app());
        testsupport::app().session().pets().setJitter([] { return 0ms; });
        QVERIFY(openChannel(serverId, garden));
        driver = std::make_unique<SecondClient>();
        QVERIFY2(driver->start(), "VEBRIN_CHAT_DRIVER names the chat driver");
        QVERIFY(driver->signIn(fx->base(), bob, Json{{"community_url", apiUrl}, {"channel_id", garden}}));
    }

private Q_SLOTS:
    void init() { QVERIFY(startService()); }
    void cleanup()
    {
        driver.reset();
        stopService();
    }

    void eggHatchVoteAndName()
    {
        meet();
        if (QTest::currentTestFailed())
            return;

        // A given egg: its news card with the egg, which opens the egg flow.
        fx->service->givePetEgg(serverId);
        QVERIFY(spinUntil([&] { return !petRow("egg_found").isEmpty(); }, kPatienceMs));
        const QString eggRow = petRow("egg_found");
        QVERIFY(spinUntil([&] { return !hitOf(eggRow, bubbles::HitKind::petEgg).isNull(); }, kPatienceMs));
        click(hitOf(eggRow, bubbles::HitKind::petEgg));
        QVERIFY(spinUntil([&] { return openFlow() && openFlow()->stage() == pets_ui::PetEggFlow::Stage::egg; },
                          kPatienceMs));

        // It hatches: the flow turns to the vote and the row offers it, with no reload asked.
        fx->service->hatchPet(serverId, QStringLiteral("snow"));
        QVERIFY(spinUntil([&] { return openFlow() && openFlow()->stage() == pets_ui::PetEggFlow::Stage::vote; },
                          kPatienceMs));
        QVERIFY(spinUntil([&] { return !petRow("hatched").isEmpty(); }, kPatienceMs));
        const QString hatchedRow = petRow("hatched");
        QVERIFY(spinUntil([&] { return !hitOf(hatchedRow, bubbles::HitKind::petNameVote).isNull(); }, kPatienceMs));

        // Bob votes from the driver, Ada in the flow; the tally shows both.
        const auto bobVoted = ask(Json{{"cmd", "pet_name_vote"}, {"server_id", serverId}, {"name", "Miso"}}, "pet_voted");
        QVERIFY(bobVoted && bobVoted->value("ok", false));
        pets_ui::PetNameVote *vote = openFlow()->vote();
        QVERIFY(vote);
        vote->field()->setFocus();
        QTest::keyClicks(vote->field(), QStringLiteral("miso"));
        QTest::mouseClick(vote->voteButton(), Qt::LeftButton);
        QVERIFY(spinUntil(
            [&] {
                pets_ui::PetNameVote *v = openFlow() ? openFlow()->vote() : nullptr;
                auto *state = testsupport::app().session().pets().provider(serverId);
                return v && v->rowOf("Miso") && v->rowOf("Miso")->mine() && state && state->read().view &&
                       state->read().view->tally == QList<NameTally>{{"Miso", 2}};
            },
            kPatienceMs));

        // The close names the kitten: the open flow shows the reveal, the named row opens it.
        QVERIFY(fx->service->closeNameVote(serverId));
        QVERIFY(spinUntil([&] { return openFlow() && openFlow()->stage() == pets_ui::PetEggFlow::Stage::named; },
                          kPatienceMs));
        QVERIFY(spinUntil([&] { return !petRow("named").isEmpty(); }, kPatienceMs));
        const QString namedRow = petRow("named");
        QVERIFY(spinUntil([&] { return !hitOf(namedRow, bubbles::HitKind::petNamed).isNull(); }, kPatienceMs));
        // Named: no more vote (the row is laid out again on the list's next pass).
        QVERIFY(spinUntil([&] { return hitOf(hatchedRow, bubbles::HitKind::petNameVote).isNull(); }, kPatienceMs));
        QPointer<pets_ui::PetEggFlow> first = openFlow();
        QTest::keyClick(openFlow(), Qt::Key_Escape);
        // The dialog and its flow are gone once the loop deletes what ended.
        QVERIFY(spinUntil(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return !first;
            },
            kPatienceMs));
        click(hitOf(namedRow, bubbles::HitKind::petNamed));
        QVERIFY(spinUntil([&] { return openFlow() && openFlow()->stage() == pets_ui::PetEggFlow::Stage::named; },
                          kPatienceMs));
        QTest::keyClick(openFlow(), Qt::Key_Escape);
        QVERIFY(spinUntil([&] { return !openFlow(); }, kPatienceMs));

        // Bob pets the kitten: his hearts, not Ada's (the frames that follow on her socket come
        // after that petting's).
        const auto petted = ask(Json{{"cmd", "pet_pet"}, {"server_id", serverId}}, "pet_petted");
        QVERIFY(petted && petted->value("ok", false));
        QCOMPARE(petted->value("hearts", 0), 1);

        // A would-you-rather question: Ada's vote, then Bob's, both counted on her chips.
        fx->service->setPetFood(serverId, 10);
        const Raw asked = request("POST", apiUrl + QStringLiteral("/pet/trick"), Json{{"trick", "rather"}}, ada.access);
        QCOMPARE(asked.status, 200);
        QVERIFY(spinUntil([&] { return !petRow("rather").isEmpty(); }, kPatienceMs));
        const QString question = petRow("rather");
        QVERIFY(spinUntil([&] { return !hitOf(question, bubbles::HitKind::petRather, 0).isNull(); }, kPatienceMs));
        click(hitOf(question, bubbles::HitKind::petRather, 0));
        QVERIFY(spinUntil([&] { return chipsOf(question).value(0).endsWith(QStringLiteral(" · 1")); }, kPatienceMs));
        const auto bobRather = ask(Json{{"cmd", "pet_rather"}, {"server_id", serverId},
                                        {"message_id", question}, {"option", 1}},
                                   "pet_rathered");
        QVERIFY(bobRather && bobRather->value("ok", false));
        QCOMPARE(bobRather->value("counts", Json()), Json::array({1, 1}));
        QVERIFY(spinUntil([&] { return chipsOf(question).value(1).endsWith(QStringLiteral(" · 1")); }, kPatienceMs));
        QVERIFY(chipsOf(question).value(0).endsWith(QStringLiteral(" · 1")));
        auto *state = testsupport::app().session().pets().provider(serverId);
        QVERIFY(state && state->read().view);
        QCOMPARE(state->read().view->myHearts, 0);
    }

    // Bob reports what the pet said: the reports tab of Ada's server settings counts it on its
    // row; she deletes the message from the tab and it goes for Bob.
    void reportBadgesTheTabAndDeleteRemovesIt()
    {
        meet();
        if (QTest::currentTestFailed())
            return;
        fx->service->givePetEgg(serverId);
        fx->service->hatchPet(serverId, QStringLiteral("snow"));
        fx->service->setPetFood(serverId, 10);
        const Raw asked = request("POST", apiUrl + QStringLiteral("/pet/trick"), Json{{"trick", "rather"}}, ada.access);
        QCOMPARE(asked.status, 200);
        QVERIFY(spinUntil([&] { return !petRow("rather").isEmpty(); }, kPatienceMs));
        const QString said = petRow("rather");

        HomeScreen *screen = home();
        QVERIFY(screen);
        std::optional<Server> server;
        QVERIFY(spinUntil(
            [&] {
                for (const Server &listed : screen->controller().state().servers)
                    if (listed.id() == serverId)
                        server = listed;
                return server.has_value();
            },
            kPatienceMs));
        ServerSettingsDialog *dialog = server_settings::openFromHome(screen, screen->controller(), *server);
        QVERIFY(dialog);
        const auto badge = [&] {
            SettingsNavRow *row = dialog->navRow(server_settings::kPetReportsTab);
            return row ? row->badgeText() : QStringLiteral("<no row>");
        };
        QVERIFY(spinUntil([&] { return badge().isEmpty(); }, kPatienceMs));

        const auto reported = ask(Json{{"cmd", "pet_report"},
                                       {"server_id", serverId},
                                       {"message_id", said},
                                       {"channel_id", garden},
                                       {"reason", "harassment"},
                                       {"excerpt", "the pet says"}},
                                  "pet_reported");
        QVERIFY(reported && reported->value("ok", false));
        QVERIFY(spinUntil([&] { return badge() == QStringLiteral("1"); }, kPatienceMs));

        dialog->selectTab(server_settings::kPetReportsTab);
        pets_ui::PetReportsTab *tab = nullptr;
        QVERIFY(spinUntil(
            [&] {
                tab = qobject_cast<pets_ui::PetReportsTab *>(dialog->currentPage());
                return tab && tab->view() == QLatin1String("list") && tab->reports().size() == 1;
            },
            kPatienceMs));
        QWidget *card = tab->cardOf(tab->reports().first().id);
        QPushButton *remove = card ? card->findChild<QPushButton *>(QStringLiteral("pet-report-delete")) : nullptr;
        QVERIFY(remove);
        const int heard = eventsOf("message_deleted");
        remove->click();
        QVERIFY(spinUntil(
            [&] {
                for (const Json &e : driver->events)
                    if (e.value("event", std::string()) == "message_deleted" &&
                        json::text(e.value("message_id", Json())).value_or(QString()) == said)
                        return true;
                return false;
            },
            kPatienceMs));
        QVERIFY(eventsOf("message_deleted") > heard);
        QVERIFY(spinUntil([&] { return badge().isEmpty(); }, kPatienceMs));
        QVERIFY(spinUntil([&] { return chat()->model()->rowOfId(said) < 0; }, kPatienceMs));
    }
};

VEBRIN_TEST(TestPetEndToEnd)
#include "pet_e2e_test.moc"
