// The summon dialog and the visit screens offscreen against scripted servers, as a dialog
// (992 px) and a bottom sheet (600 px): every permission asked at once, the channels offered by
// their bits (a failed lookup kept), the channel being viewed picked, the answered place shown,
// the refusals' texts; the host list with a pending visit's host appended, an ask's refusal, the
// host's prompt and its answers, and the channel watch opening each asked visit's prompt once.
// Keeps dark and light pictures of both.
#include <QtTest>

#include <QLabel>
#include <QPushButton>

#include "core/l10n/translations.h"
#include "core/pets/pet_hooks.h"
#include "features/pets/pet_screen_parts.h"
#include "features/pets/pet_summon_dialog.h"
#include "features/pets/pet_visit_dialogs.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/pets/pet_dialog.h"
#include "kit/pets/pet_list_parts.h"
#include "kit/theme/style_roles.h"
#include "pet_feed_fixture.h"
#include "screens.h"
#include "test_registry.h"

using petfeedtest::Reply;
using pets_ui::petMarks;

namespace {

// One class drives the summon dialog, the other the visit screens and the channel watch, both on
// the shared fixture with the JSON helpers below. A test scripts the pet and the other answers,
// opens a screen, waits for its data and acts; the outcome is read from the recorded requests, the
// toasts and the pet's view. The watch tests put their own functions into the app's pet hooks and
// change the view through apply(), so they count openings without building a dialog. What is
// viewed or already revealed lives in marks on the app, outside any one screen.
const char *kChannels = R"({"channels":[
  {"id":"t1","name":"general","type":"text"},
  {"id":"t2","name":"art","type":"text"},
  {"id":"th","name":"a thread","type":"text","parent_channel_id":"t1"},
  {"id":"shut","name":"staff","type":"text","has_access":false},
  {"id":"v1","name":"Lounge","type":"voice"},
  {"id":"v2","name":"Stage","type":"voice"},
  {"id":"v3","name":"Quiet","type":"voice"}]})";

// Finds rows by object name and cuts the prefix off: "pet-summon-t1" gives "t1". Names ending in
// "button" or "title" share the prefix without being rows. Other widgets with the prefix are still
// reported, such as the away text.
QStringList rowIds(QWidget *dialog, const char *prefix)
{
    QStringList ids;
    for (QWidget *w : dialog->findChildren<QWidget *>())
        if (w->objectName().startsWith(QString::fromLatin1(prefix)) &&
            !w->objectName().endsWith(QLatin1String("button")) && !w->objectName().endsWith(QLatin1String("title")))
            ids << w->objectName().mid(int(qstrlen(prefix)));
    // Sorted so that a comparison does not depend on the order in which the widgets were created.
    ids.sort();
    return ids;
}

// Serves visits in both directions; tests vary the id, the state and the host. "asked" is a visit
// still waiting for its answer, "active" one that was let in. The visiting pet is Biscuit, so its
// name cannot be mistaken for Miso's.
Json visitJson(const char *id, const char *state, const char *host, const char *hostName)
{
    return Json{{"id", id},
                {"state", state},
                {"host_server", host},
                {"host_server_name", hostName},
                {"pet_server_name", "Tea House"},
                {"pet_name", "Biscuit"},
                {"pet_coat", "snow"},
                {"pet_server_online", 4}};
}

} // namespace

class TestPetSummonDialog : public QObject, private petfeedtest::PetFixture
{
    Q_OBJECT

    QPointer<pets_ui::PetSummonDialog> dialog;
    // Shared by the five permission answers, which stay held until it opens. servePlaces() makes a
    // new one, so each run starts with it closed.
    std::shared_ptr<testpeer::Gate> gate;

    // The bits decide who is offered: text t1 with 3 is, t2 with 1 is not, so text needs the bit
    // of value 2; voice v1 with 129 (128 + 1) is, v2 with 3 is not, so voice needs 128. v3 fails
    // with a 500 and is kept. The thread and the channel without access have no route here, as
    // they are not asked about.
    void servePlaces()
    {
        community->route("GET", "/channels", Reply::json(200, kChannels));
        // Has to exist before the routes below, which take a share of it.
        gate = std::make_shared<testpeer::Gate>();
        community->route("GET", "/channels/t1/my-permissions", Reply::json(200, R"({"permissions":3})").heldBy(gate));
        community->route("GET", "/channels/t2/my-permissions", Reply::json(200, R"({"permissions":1})").heldBy(gate));
        community->route("GET", "/channels/v1/my-permissions", Reply::json(200, R"({"permissions":129})").heldBy(gate));
        community->route("GET", "/channels/v2/my-permissions", Reply::json(200, R"({"permissions":3})").heldBy(gate));
        community->route("GET", "/channels/v3/my-permissions", Reply::json(500, R"({"error":"boom"})").heldBy(gate));
        // v1 has one person and v2 an empty list, to tell a counted channel from one without an
        // entry.
        community->route("GET", "/voice/presence",
                         Reply::json(200, R"({"channels":{"v1":[{"user_id":"a"}],"v2":[]}})"));
    }

private Q_SLOTS:
    void initTestCase_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("dialog") << 992;
        QTest::newRow("sheet") << 600;
    }
    void init()
    {
        QFETCH_GLOBAL(int, width);
        QVERIFY(start(width));
    }
    void cleanup() { stop(); }

    void placesAndPick()
    {
        // The pet already sits in v1, which makes that row the one that must refuse a tap.
        servePet(Json{{"summon", true}}, Json{{"kind", "voice"}, {"channel_id", "v1"}});
        servePlaces();
        // Set before the dialog opens, so that it can start with the viewed channel picked. The
        // channel comes first, then its server.
        petMarks(fx->app()).viewed.set(pets_ui::PetViewedChannel{QStringLiteral("t1"), QStringLiteral("s1")});
        dialog = pets_ui::openPetSummon(window.get(), session(), QStringLiteral("s1"));
        QVERIFY(dialog);
        // Every candidate's permissions are asked before any answer comes.
        const auto asked = [&] {
            int n = 0;
            for (const auto &r : community->requests())
                n += r.path.endsWith(QLatin1String("/my-permissions"));
            return n;
        };
        // Seven channels less the thread and the closed one make five. With the gate shut no
        // answer can have come, so reaching five shows that no lookup waits for another.
        QTRY_COMPARE(asked(), 5);
        // The places stay unset until the held answers are in; there is no partial list.
        QVERIFY(!dialog->places());
        gate->open();
        QTRY_VERIFY(dialog->places().has_value());
        // The rows come once the places and the pet are both in, whichever answer is last.
        QTRY_COMPARE(rowIds(dialog, "pet-summon-"), (QStringList{"t1", "v1", "v3"}));
        // The people counts come from a request of their own, so they are polled apart from the
        // rows.
        QTRY_COMPARE(dialog->voiceCounts().value("v1"), 1);
        QVERIFY(!dialog->voiceCounts().contains("v2"));
        // The viewed channel is picked; the pet's own channel takes no tap.
        QCOMPARE(dialog->picked()->id(), QStringLiteral("t1"));
        // The place's name is wrapped in U+2068 and U+2069, so the expected text has to carry the
        // same marks.
        QCOMPARE(dialog->summonButton()->text(),
                 i18n::trArgs(QStringLiteral("pet_summon_to"),
                              {{QStringLiteral("place"), QChar(0x2068) + QStringLiteral("#general") + QChar(0x2069)}}));
        QTest::mouseClick(dialog->findChild<QWidget *>(QStringLiteral("pet-summon-v1")), Qt::LeftButton);
        QCOMPARE(dialog->picked()->id(), QStringLiteral("t1"));
        testsupport::saveLive(QStringLiteral("pet-summon-%1").arg(window->width()), window.get());

        // Summoned to voice: kind voice goes out; the answered place is what the view holds.
        QTest::mouseClick(dialog->findChild<QWidget *>(QStringLiteral("pet-summon-v3")), Qt::LeftButton);
        // v3 is the channel whose permissions could not be read; it can be picked like the others,
        // and the server has the last word.
        QCOMPARE(dialog->picked()->id(), QStringLiteral("v3"));
        // The answer differs on purpose from what is asked for (voice v3), so the t1 found in the
        // view later cannot come from the request.
        community->route("POST", "/pet/summon", Reply::json(200, R"({"place":{"kind":"text","channel_id":"t1"}})"));
        QPointer<QWidget> guard(dialog.data());
        QTest::mouseClick(dialog->summonButton(), Qt::LeftButton);
        QTRY_VERIFY(!guard);
        const Json sent = jsonOf(community->requests("POST", "/pet/summon").value(0));
        QCOMPARE(sent["kind"], "voice");
        QCOMPARE(sent["channel_id"], "v3");
        // GET /pet still says v1, so t1 is proof that the summon's answer was put into the view.
        QCOMPARE(view().place.channelId, std::optional<QString>("t1"));
    }

    // The toast depends on the status and the error together: 403 has its own text, 409 with
    // "away" borrows the one used for tricks, and a plain 500 gets the general failure.
    void refusals_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("key");
        QTest::newRow("403") << 403 << "Missing permission"
                             << "pet_summon_forbidden";
        QTest::newRow("away") << 409 << "away"
                              << "pet_trick_away";
        QTest::newRow("other") << 500 << "boom"
                               << "pet_summon_failed";
    }
    void refusals()
    {
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(QString, key);
        // With a hidden place no row is the pet's own, so t1 is free to be tapped.
        servePet(Json{{"summon", true}}, Json{{"kind", "hidden"}});
        servePlaces();
        // Opened before the dialog exists, because the order of the lookups does not matter here.
        gate->open();
        community->route("POST", "/pet/summon", Reply::json(status, json::dump(Json{{"error", error.toStdString()}})));
        dialog = pets_ui::openPetSummon(window.get(), session(), QStringLiteral("s1"));
        // The rows come once the places and the pet are both in, whichever answer is last.
        QTRY_VERIFY(dialog->places().has_value() && rowIds(dialog, "pet-summon-").contains(QStringLiteral("t1")));
        QTest::mouseClick(dialog->findChild<QWidget *>(QStringLiteral("pet-summon-t1")), Qt::LeftButton);
        // Created after the dialog, since the messenger is looked up from it, and before the click
        // that brings the toast.
        QSignalSpy toasts(ToastMessenger::of(dialog), &ToastMessenger::toastShown);
        QTest::mouseClick(dialog->summonButton(), Qt::LeftButton);
        QTRY_COMPARE(toasts.size(), 1);
        QCOMPARE(toasts[0][0].toString(), i18n::trArgs(key, {{QStringLiteral("name"), QStringLiteral("Miso")}}));
        // Still open and usable.
        QVERIFY(dialog && !dialog->busy() && dialog->summonButton()->isEnabled());
    }

    // Away wins over the places: although the channel answers are free to arrive and the right to
    // summon is there, the dialog shows its away text and cannot summon.
    void awayShowsNoPlaces()
    {
        servePet(Json{{"summon", true}}, Json{{"kind", "away"}});
        servePlaces();
        gate->open();
        dialog = pets_ui::openPetSummon(window.get(), session(), QStringLiteral("s1"));
        QTRY_VERIFY(dialog->findChild<KitText *>(QStringLiteral("pet-summon-away")));
        // The away text's own name starts with the prefix too, so the list may hold "away"; the
        // disabled button is what counts.
        QVERIFY(rowIds(dialog, "pet-summon-").isEmpty() || !dialog->summonButton()->isEnabled());
        QVERIFY(!dialog->summonButton()->isEnabled());
    }
};

// The screens differ from test to test, so each test keeps its own QPointer and there is no shared
// dialog member.
class TestPetVisits : public QObject, private petfeedtest::PetFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("dialog") << 992;
        QTest::newRow("sheet") << 600;
    }
    void init()
    {
        QFETCH_GLOBAL(int, width);
        QVERIFY(start(width));
    }
    void cleanup() { stop(); }

    // Goes through a refused ask and then an accepted one in the same dialog, so it also shows
    // that a refusal leaves the dialog usable.
    void hostsAndAsk()
    {
        servePet(Json{{"manage", true}});
        community->route("GET", "/pet/visit-hosts",
                         Reply::json(200, R"({"hosts":[{"id":"h1","name":"Garden","online_count":0},
                                                       {"id":"h2","name":"Attic","online_count":3}]})"));
        QPointer<pets_ui::PetSendOnVisit> d = pets_ui::openSendOnVisit(window.get(), session(), QStringLiteral("s1"));
        // The buttons are built from the host list, so they are looked for only once it is in.
        QTRY_VERIFY(d->hosts().has_value());
        QPushButton *first = d->findChild<QPushButton *>(QStringLiteral("pet-visit-ask-h1"));
        QPushButton *second = d->findChild<QPushButton *>(QStringLiteral("pet-visit-ask-h2"));
        QVERIFY(first && second);
        QCOMPARE(buttonVariant(second), ButtonVariant::outlined);
        QVERIFY(buttonVariant(first) != ButtonVariant::outlined);
        // A host with nobody online still shows its count and the welcome.
        auto *row = d->findChild<PetListRow *>(QStringLiteral("pet-visit-host-h1"));
        QVERIFY(row->noteText());
        testsupport::saveLive(QStringLiteral("pet-visits-%1").arg(window->width()), window.get());

        // A refused ask says why; "busy" loads the pet again.
        community->routeOnce("POST", "/pet/visits", Reply::json(409, R"({"error":"busy"})"));
        QSignalSpy toasts(ToastMessenger::of(d), &ToastMessenger::toastShown);
        // Counted before the ask, so that any further load can be put down to the refusal.
        const int loads = int(community->requests("GET", "/pet").size());
        first->click();
        QTRY_COMPARE(toasts.size(), 1);
        QCOMPARE(toasts[0][0].toString(),
                 i18n::trArgs(QStringLiteral("pet_visit_busy"), {{QStringLiteral("name"), QStringLiteral("Miso")}}));
        QTRY_VERIFY(community->requests("GET", "/pet").size() > loads);
        // The next ask has to wait for this one to end, or its click could be lost.
        QTRY_VERIFY(!d->asking());

        // An accepted ask: the host's row waits and every Ask is off.
        community->route("POST", "/pet/visits", Reply::json(200, json::dump(visitJson("v9", "asked", "h2", "Attic"))));
        // Looked up again instead of using the earlier pointer, since the rows may have been
        // rebuilt after the pet was loaded again.
        d->findChild<QPushButton *>(QStringLiteral("pet-visit-ask-h2"))->click();
        QTRY_VERIFY(!d->findChild<QPushButton *>(QStringLiteral("pet-visit-ask-h2")));
        // The refused ask for h1 was recorded too, so the accepted one is the last.
        QCOMPARE(jsonOf(community->requests("POST", "/pet/visits").last())["host_server_id"], "h2");
        // The served pet lists no visits, so v9 comes from the answer to the ask.
        QCOMPARE(view().visitsOut.last().id, QStringLiteral("v9"));
        QVERIFY(!d->findChild<QPushButton *>(QStringLiteral("pet-visit-ask-h1"))->isEnabled());
    }

    // A pending visit can name a host the server no longer lists. Its row is built from the visit
    // itself and put after the listed ones, so the user still sees where the ask went.
    void askedHostIsAppended()
    {
        // The extra object replaces "remote" as a whole, so the pet has to be given again beside
        // its visits.
        servePet(Json{{"manage", true}}, Json{{"kind", "hidden"}}, 3,
                 Json{{"remote",
                       {{"pet", {{"name", "Miso"}, {"coat", "ginger"}}},
                        {"visits_out", Json::array({visitJson("v1", "asked", "gone", "Old Barn")})}}}});
        community->route("GET", "/pet/visit-hosts", Reply::json(200, R"({"hosts":[{"id":"h1","name":"Garden"}]})"));
        QPointer<pets_ui::PetSendOnVisit> d = pets_ui::openSendOnVisit(window.get(), session(), QStringLiteral("s1"));
        QTRY_VERIFY(d->hosts().has_value());
        QCOMPARE(d->rows().size(), 2);
        QCOMPARE(d->rows().last().id, QStringLiteral("gone"));
        auto *row = d->findChild<PetListRow *>(QStringLiteral("pet-visit-host-gone"));
        QVERIFY(row && !row->noteText()); // no online count, no welcome
        // One waiting visit turns Ask off for the other hosts as well.
        QVERIFY(!d->findChild<QPushButton *>(QStringLiteral("pet-visit-ask-h1"))->isEnabled());
    }

    // The prompt closes when there is nothing left to answer, be it through this answer or because
    // the visit is no longer asked; both are silent. Other refusals keep it open and explain
    // themselves. The toast column is read only in the rows that stay open.
    void requestAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QString>("toast");
        QTest::newRow("let in") << 200 << "" << true << "";
        QTest::newRow("not asked any more") << 409 << "not_asked" << true << "";
        QTest::newRow("not yours") << 409 << "not_yours" << false << "pet_visit_not_yours";
        QTest::newRow("something else") << 409 << "odd" << false << "pet_visit_answer_failed";
    }
    void requestAnswers()
    {
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(bool, closes);
        QFETCH(QString, toast);
        // The pet's channel and the visitor's are both t1, whose name the prompt has to show.
        servePet(Json{{"manage", true}}, Json{{"kind", "text"}, {"channel_id", "t1"}}, 3,
                 Json{{"visitor_channel_id", "t1"},
                      {"remote",
                       {{"pet", {{"name", "Miso"}, {"coat", "ginger"}}},
                        {"visits_in", Json::array({visitJson("v7", "asked", "s1", "Tea House")})}}}});
        // The accepted row answers with the visit now active; the others answer with the row's
        // error alone.
        community->route("POST", "/pet/visits/v7/answer",
                         Reply::json(status, status == 200 ? json::dump(visitJson("v7", "active", "s1", "Tea House"))
                                                           : json::dump(Json{{"error", error.toStdString()}})));
        QPointer<pets_ui::PetVisitRequest> d =
            pets_ui::openVisitRequest(window.get(), session(), QStringLiteral("s1"), QStringLiteral("v7"));
        QTRY_VERIFY(d->answering());
        // The channel's name comes from the channel list, which may arrive after the visit, so the
        // text is polled.
        QTRY_VERIFY(d->findChild<KitText *>(QStringLiteral("pet-visit-request-body"))->text().contains("#general"));
        if (status == 200)
            testsupport::saveLive(QStringLiteral("pet-visit-request-%1").arg(window->width()), window.get());
        QSignalSpy toasts(ToastMessenger::of(d), &ToastMessenger::toastShown);
        // Taken before the answer goes out, so the load expected after closing is a new one.
        const int loads = int(community->requests("GET", "/pet").size());
        QPushButton *letIn = d->findChild<QPushButton *>(QStringLiteral("pet-visit-let-in"));
        // The answer is given from the keyboard, which shows that the button takes focus and that
        // Space presses it.
        letIn->setFocus();
        QTest::keyClick(letIn, Qt::Key_Space);
        QTRY_COMPARE(community->requests("POST", "/pet/visits/v7/answer").size(), 1);
        QCOMPARE(jsonOf(community->requests("POST", "/pet/visits/v7/answer").value(0))["accept"], true);
        if (closes) {
            QTRY_VERIFY(!d);
            // Also expected when the visit was no longer asked, since the view that offered it was
            // out of date.
            QTRY_VERIFY(community->requests("GET", "/pet").size() > loads);
            QVERIFY(toasts.isEmpty());
        } else {
            QTRY_COMPARE(toasts.size(), 1);
            QCOMPARE(toasts[0][0].toString(), i18n::tr(toast));
            // Still there and idle, so the user can answer again or close it.
            QVERIFY(d && !d->busy());
        }
    }

    // The served pet has no visit v1, as when a prompt is opened for a visit settled in the
    // meantime. The dialog has to say so and keep its close button, not stay empty.
    void goneRequest()
    {
        servePet(Json{{"manage", true}});
        QPointer<pets_ui::PetVisitRequest> d =
            pets_ui::openVisitRequest(window.get(), session(), QStringLiteral("s1"), QStringLiteral("v1"));
        QTRY_VERIFY(d->findChild<KitText *>(QStringLiteral("pet-empty-text")));
        QCOMPARE(d->findChild<KitText *>(QStringLiteral("pet-empty-text"))->text(),
                 i18n::tr(QStringLiteral("pet_visit_request_gone")));
        QVERIFY(d->findChild<PetDialogClose *>());
    }

    // Two visits wait from the start, yet one change of the view brings one prompt. The visits
    // already prompted are remembered beyond the watch, so a new watch on another channel starts
    // with nothing to show.
    void watchPromptsOncePerVisit()
    {
        QFETCH_GLOBAL(int, width);
        if (width != 992)
            QSKIP("one width is enough for the watch");
        servePet(Json{{"manage", true}}, Json{{"kind", "text"}, {"channel_id", "t1"}}, 3,
                 Json{{"remote",
                       {{"pet", {{"name", "Miso"}, {"coat", "ginger"}}},
                        {"visits_in", Json::array({visitJson("a", "asked", "s1", "Tea House"),
                                                   visitJson("b", "asked", "s1", "Tea House")})}}}});
        QStringList prompts;
        // Records the visit's id in place of opening a dialog. It refers to a local list, so the
        // page and its watch are deleted before the test returns.
        petHooks(fx->app()).visitRequest = [&](QWidget *, const QString &, const QString &visit) { prompts << visit; };
        auto *page = new QWidget(window.get());
        page->show();
        // The page owns the watch, as it would own a channel's other parts, so deleting the page
        // ends it.
        auto *watch = new pets_ui::PetChannelWatch(session(), QStringLiteral("s1"), QStringLiteral("t1"), page);
        // The mark is set in the constructor; no event has to run first.
        QCOMPARE(petMarks(fx->app()).viewed.value()->channelId, QStringLiteral("t1"));
        // Just "a": the second visit does not come in the same go.
        QTRY_COMPARE(prompts, QStringList{"a"});
        // The second on a later change of the view; each once.
        session().pets().apply("s1", [](PetView &v) { v.myHearts += 1; });
        QTRY_COMPARE(prompts, (QStringList{"a", "b"}));
        session().pets().apply("s1", [](PetView &v) { v.myHearts += 1; });
        // Reopening the channel does not bring a dismissed prompt back.
        delete watch;
        // The watch clears the mark when it goes, so a summon dialog opened afterwards has no
        // viewed channel to pick.
        QVERIFY(!petMarks(fx->app()).viewed.value());
        new pets_ui::PetChannelWatch(session(), QStringLiteral("s1"), QStringLiteral("t2"), page);
        session().pets().apply("s1", [](PetView &v) { v.myHearts += 1; });
        // Gives a late prompt its chance before the list is compared; an unchanged list cannot be
        // polled for.
        QCoreApplication::processEvents();
        QCOMPARE(prompts, (QStringList{"a", "b"}));
        QCOMPARE(petMarks(fx->app()).viewed.value()->channelId, QStringLiteral("t2"));
        delete page;
    }

    // The naming reveal opens by itself for a watch that saw the pet unnamed, once per server
    // and name ("" stands for no name; "mark" records the name as revealed elsewhere first).
    void watchRevealsTheNamingOnce_data()
    {
        // The first name is what the server sends when the pet loads; the rest are applied to the
        // view one after another while the watch runs.
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("reveals");
        // The step from no name to "Miso" reveals once; "Miso" again is a change of the view but
        // not of the name.
        QTest::newRow("saw it unnamed") << QStringList{"", "Miso", "Miso"} << 1;
        QTest::newRow("named when first seen") << QStringList{"Miso", "Miso"} << 0;
        // Spaces are not empty, so they are sent as a name and the watch has to treat them as
        // none.
        QTest::newRow("a blank name is none") << QStringList{"  ", "Miso"} << 1;
        QTest::newRow("revealed by the flow first") << QStringList{"", "mark", "Miso"} << 0;
        // The memory is per name: "Miso" and "Nori" each get their reveal, which makes 2.
        QTest::newRow("then another name") << QStringList{"", "Miso", "Nori"} << 2;
    }
    void watchRevealsTheNamingOnce()
    {
        QFETCH_GLOBAL(int, width);
        if (width != 992)
            QSKIP("one width is enough for the watch");
        QFETCH(QStringList, names);
        QFETCH(int, reveals);
        Json pet{{"coat", "ginger"}};
        // For "" the key is left out, so the pet arrives without a name instead of with an empty
        // one.
        if (!names.first().isEmpty())
            pet["name"] = names.first().toStdString();
        servePet(Json{{"manage", true}}, Json{{"kind", "text"}, {"channel_id", "t1"}}, 3,
                 Json{{"remote", {{"pet", pet}}}});
        // The view has to be in before the watch is made, so that its first look sees the starting
        // name. The this-> is needed because the local JSON hides the fixture's member.
        QTRY_VERIFY(this->pet->state().read().view);
        QStringList shown;
        petHooks(fx->app()).named = [&](QWidget *, const QString &serverId) { shown << serverId; };
        auto *page = new QWidget(window.get());
        page->show();
        new pets_ui::PetChannelWatch(session(), QStringLiteral("s1"), QStringLiteral("t1"), page);
        // Starts at the second entry, as the first was served with the pet.
        for (const QString &name : names.mid(1)) {
            if (name == QLatin1String("mark")) {
                // The key is the server's id, a colon and the name. Nothing is applied in this
                // step; the next one brings the name, which then counts as seen.
                petMarks(fx->app()).namedSeen.insert(QStringLiteral("s1:Miso"));
                continue;
            }
            // The name is captured by value, so the change does not depend on the loop's variable.
            session().pets().apply("s1", [name](PetView &v) {
                v.pet->name = name;
                v.myHearts += 1; // a change even when the name stays
            });
            // Run after each step, so that two names in a row are seen as two changes and not as
            // the last one alone.
            QCoreApplication::processEvents(); // the watch opens its reveal after the change's frame
        }
        QCOMPARE(shown.size(), reveals);
        // as_const keeps the loop from detaching the shared list.
        for (const QString &server : std::as_const(shown))
            QCOMPARE(server, QStringLiteral("s1"));
        // Reopening the channel brings no reveal back.
        delete page;
        page = new QWidget(window.get());
        page->show();
        // This watch first sees the pet with a name, and that name is already marked, so a further
        // change must leave the count as it is.
        new pets_ui::PetChannelWatch(session(), QStringLiteral("s1"), QStringLiteral("t1"), page);
        session().pets().apply("s1", [](PetView &v) { v.myHearts += 1; });
        QCoreApplication::processEvents();
        QCOMPARE(shown.size(), reveals);
        delete page;
    }
};

// Both classes are registered separately, while the one .moc include below serves the two of them.
VEBRIN_TEST(TestPetSummonDialog)
VEBRIN_TEST(TestPetVisits)
#include "pet_summon_visits_test.moc"
