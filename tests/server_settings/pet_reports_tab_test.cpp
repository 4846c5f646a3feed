// The pet reports tab offscreen against a scripted community server: the list (open ones first,
// an unknown reason as "Something else"), Delete marking every open report of that message at
// once, a report another moderator handled first (409) saying so and loading again, the open
// count following "pet_reports" frames; and the settings dialog offering the tab once the server
// has a pet, its nav row counting the open reports. Keeps dark and light pictures of the tab.
#include <QtTest>

#include <QLabel>
#include <QPushButton>

#include "core/api/api_config.h"
#include "core/api/ws_client.h"
#include "core/context/session_context.h"
#include "core/pets/pet_reports.h"
#include "core/pets/pet_states.h"
#include "core/server_settings/settings_tabs.h"
#include "core/utils/permissions/permissions.h"
#include "dialog_fixture.h"
#include "features/pets/pet_reports_tab.h"
#include "kit/controls/settings/settings_nav.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "screens.h"
#include "test_registry.h"

using settingstest::Reply;

namespace {

// Builds one report as the server sends it; only the parts that the cases vary are parameters. The
// std::string in pet_text is needed because two plain character pointers cannot be joined with +.
Json reportOf(const char *id, const char *message, const char *state, const char *reason = "harassment")
{
    return Json{{"id", id},
                {"message_id", message},
                {"channel_id", "c1"},
                {"reporter", "u2"},
                {"reason", reason},
                {"pet_text", std::string("What the pet said in ") + message},
                {"state", state},
                {"created_at", "2026-03-10T12:00:00Z"},
                {"persona", Json{{"name", "Miso"}, {"source", "pet"}}}};
}

// `open` is passed separately and not counted from the list. Some cases use that and send a count
// that differs from the reports, to show which of the two a badge follows.
QByteArray pageOf(const Json &reports, int open)
{
    return json::dump(Json{{"reports", reports}, {"open", open}});
}

// Joins id and state, as in "r1:open", so one comparison covers both the order and the state of
// every report.
QStringList statesOf(const QList<PetReport> &reports)
{
    QStringList out;
    for (const PetReport &r : reports)
        out << r.id + QLatin1Char(':') + r.state;
    return out;
}

} // namespace

// The first cases put the tab alone into `frame`; the last one opens the whole settings dialog
// instead and leaves `frame` empty, so the helpers that search the frame do not apply there.
// Replies are scripted before the action that asks for them, and giving a path a new route is how
// the server's state moves on within a case.
class TestPetReportsTab : public QObject, private settingstest::DialogFixture
{
    Q_OBJECT

    std::unique_ptr<QWidget> frame;

    // The session is told where "s1" lives before the tab is built, since the tab receives only
    // the server's id.
    pets_ui::PetReportsTab *openTab()
    {
        SessionContext &session = fx->session();
        session.pets().noteServerList({{QStringLiteral("s1"), community->baseUrl()}});
        frame = std::make_unique<QWidget>();
        frame->resize(720, 640);
        // The messenger belongs to the frame, so toasts appear among its children, where noted()
        // looks for them.
        ToastMessenger::install(frame.get(), &session.app().timers());
        auto *tab = new pets_ui::PetReportsTab(session, QStringLiteral("s1"), false, frame.get());
        tab->resize(frame->size());
        frame->show();
        return tab;
    }
    // Looks the card up by report id on each call, because a reload may replace the cards and a
    // kept pointer could be stale. Null means that either the card or the button is absent, and
    // the cases use this to show that a handled report has no buttons.
    QPushButton *buttonOf(pets_ui::PetReportsTab *tab, const QString &reportId, const char *name)
    {
        QWidget *card = tab->cardOf(reportId);
        return card ? card->findChild<QPushButton *>(QString::fromLatin1(name)) : nullptr;
    }
    // Needs the exact full text of a label anywhere in the frame, toasts included.
    bool noted(const QString &text)
    {
        const QList<QLabel *> labels = frame->findChildren<QLabel *>();
        return std::any_of(labels.begin(), labels.end(), [&](QLabel *l) { return l->text() == text; });
    }

private Q_SLOTS:
    void init() { QVERIFY(start()); }
    // The frame goes first because the tab inside it works with the fixture's session.
    void cleanup()
    {
        frame.reset();
        stop();
    }

    // Follows two reports about one message, m1, through a deletion, with a third about m2 that is
    // already dismissed and must stay as it is.
    void listAndHandle()
    {
        community->route("GET", "/pet", Reply::json(200, R"({"remote":{"pet":{"name":"Miso","coat":"snow"}}})"));
        // The server lists the dismissed r3 first and gives r1 the reason "rude", which is no
        // known one, so both the sorting and the fallback have something to do.
        community->route(
            "GET", "/pet/reports",
            Reply::json(200, pageOf(Json::array({reportOf("r3", "m2", "dismissed"),
                                                 reportOf("r1", "m1", "open", "rude"), reportOf("r2", "m1", "open")}),
                                    2)));
        pets_ui::PetReportsTab *tab = openTab();
        QTRY_COMPARE(tab->view(), QStringLiteral("list"));
        // value(0) yields an empty request if none arrived, so the comparison fails cleanly
        // instead of reading past the end.
        QCOMPARE(community->requests("GET", "/pet/reports").value(0).query, QStringLiteral("state=all"));
        // From r3, r1, r2 the open reports move to the front and keep their own order, which gives
        // r1, r2, r3.
        QCOMPARE(statesOf(tab->reports()), (QStringList{"r1:open", "r2:open", "r3:dismissed"}));
        QCOMPARE(tab->reports()[0].reason, PetReportReason::other); // an unknown reason
        QCOMPARE(tab->findChild<QLabel *>(QStringLiteral("pet-reports-open"))->text(), QStringLiteral("2 open"));
        QVERIFY(!buttonOf(tab, "r3", "pet-report-delete")); // handled: no buttons
        testsupport::saveLive(QStringLiteral("pet-reports-tab"), frame.get());

        // Deleting one marks every open report of that message at once; the list loads again.
        community->route("POST", "/pet/reports/r1/delete", Reply::json(200, R"({"ok":true,"open":0})").delay(200));
        // The new list must be in place before the click, because the tab reads it again once the
        // deletion is answered.
        community->route(
            "GET", "/pet/reports",
            Reply::json(200, pageOf(Json::array({reportOf("r1", "m1", "deleted"), reportOf("r2", "m1", "deleted"),
                                                 reportOf("r3", "m2", "dismissed")}),
                                    0)));
        buttonOf(tab, "r1", "pet-report-delete")->click();
        // The 200 ms delay on the POST leaves time to see the button disabled. The null check
        // covers a moment when the card is not there.
        QTRY_VERIFY(buttonOf(tab, "r1", "pet-report-delete") && !buttonOf(tab, "r1", "pet-report-delete")->isEnabled());
        // r2 turns to deleted without a click of its own, because it is an open report about the
        // same message as r1.
        QTRY_COMPARE(statesOf(tab->reports()), (QStringList{"r1:deleted", "r2:deleted", "r3:dismissed"}));
        QCOMPARE(community->requests("POST", "/pet/reports/r1/delete").size(), 1);
        QTRY_COMPARE(tab->findChild<QLabel *>(QStringLiteral("pet-reports-open"))->text(), QStringLiteral("0 open"));
    }

    // The tab still shows r1 as open when the server answers 409. The refusal has to lead to both
    // a message and a new read, since the list on screen is out of date.
    void handledElsewhereSaysSo()
    {
        community->route("GET", "/pet", Reply::json(200, R"({"remote":{"pet":{"name":"Miso"}}})"));
        community->route("GET", "/pet/reports",
                         Reply::json(200, pageOf(Json::array({reportOf("r1", "m1", "open")}), 1)));
        pets_ui::PetReportsTab *tab = openTab();
        QTRY_VERIFY(buttonOf(tab, "r1", "pet-report-dismiss"));
        community->route("POST", "/pet/reports/r1/dismiss", Reply::json(409, R"({"error":"handled"})"));
        // Set before the click so that the read after the 409 already finds the other moderator's
        // result.
        community->route("GET", "/pet/reports",
                         Reply::json(200, pageOf(Json::array({reportOf("r1", "m1", "deleted")}), 0)));
        buttonOf(tab, "r1", "pet-report-dismiss")->click();
        QTRY_VERIFY(noted(QStringLiteral("Another moderator already handled this one.")));
        QTRY_COMPARE(statesOf(tab->reports()), QStringList{"r1:deleted"});
        // One read from opening the tab and one after the conflict.
        QCOMPARE(community->requests("GET", "/pet/reports").size(), 2);
    }

    // A reply with no reports is a view of its own and not a failure, and a reload leads from one
    // to the other.
    void emptyAndFailed()
    {
        community->route("GET", "/pet/reports", Reply::json(500, "{}"));
        pets_ui::PetReportsTab *tab = openTab();
        QTRY_COMPARE(tab->view(), QStringLiteral("failed"));
        community->route("GET", "/pet/reports", Reply::json(200, pageOf(Json::array(), 0)));
        tab->reload();
        QTRY_COMPARE(tab->view(), QStringLiteral("empty"));
    }

    // Checks the two list rules directly on values, without a tab or a server.
    void orderAndHandledRules()
    {
        QList<PetReport> list;
        // Three of the four reports are about m1: a is dismissed already, b and d are open. c is
        // about m2 and serves as the one that must never change.
        for (const auto &[id, message, state] : {std::tuple{"a", "m1", "dismissed"}, std::tuple{"b", "m1", "open"},
                                                 std::tuple{"c", "m2", "open"}, std::tuple{"d", "m1", "open"}}) {
            PetReport r;
            r.id = QString::fromLatin1(id);
            r.messageId = QString::fromLatin1(message);
            r.state = QString::fromLatin1(state);
            list << r;
        }
        // Only a moves, to the end; b, c and d stay in the order they came in.
        QCOMPARE(statesOf(pets_ui::PetReportsTab::ordered(list)),
                 (QStringList{"b:open", "c:open", "d:open", "a:dismissed"}));
        // A dismissal affects the named report alone: d stays open although it shares m1 with b.
        // The result also keeps the order of the input, so sorting remains a separate step.
        QCOMPARE(statesOf(pets_ui::PetReportsTab::handled(list, "b", "dismissed", "me")),
                 (QStringList{"a:dismissed", "b:dismissed", "c:open", "d:open"}));
        // A deletion of b takes d along (same message, still open) but neither a (same message,
        // already handled) nor c (another message).
        const QList<PetReport> deleted = pets_ui::PetReportsTab::handled(list, "b", "deleted", "me");
        QCOMPARE(statesOf(deleted), (QStringList{"a:dismissed", "b:deleted", "c:open", "d:deleted"}));
        // The moderator is recorded on d too, which was changed only through b, while a keeps no
        // handler because it was not touched.
        QCOMPARE(deleted[3].handledBy, QStringLiteral("me"));
        QCOMPARE(deleted[0].handledBy, std::nullopt);
    }

    // The dialog offers the tab to a moderator once the server has a pet.
    void dialogOffersTheTab()
    {
        // The permission bits have to be served before the dialog opens and reads them.
        serveBits(permissions::kManageMessages);
        fx->session().pets().noteServerList({{QStringLiteral("s1"), community->baseUrl()}});
        community->route("GET", "/pet", Reply::json(404, R"({"error":"NO_PET"})"));
        ServerSettingsDialog *dialog = open(server(QStringLiteral("boss")));
        // Waits for the member data first, so the check that the tab is absent does not run on a
        // dialog that is still loading.
        QTRY_VERIFY(dialog->scope().members());
        const auto offered = [&] {
            for (const server_settings::SettingsTab &t : dialog->tabs())
                if (t.id == server_settings::kPetReportsTab)
                    return true;
            return false;
        };
        QVERIFY(!offered());
        community->route("GET", "/pet", Reply::json(200, R"({"remote":{"pet":{"name":"Miso"}}})"));
        // One report with a count of 3: the badge must show the server's number and not the length
        // of the list.
        community->route("GET", "/pet/reports", Reply::json(200, pageOf(Json::array({reportOf("r1", "m1", "open")}), 3)));
        testsupport::await(fx->session().pets().reload(QStringLiteral("s1")));
        QTRY_VERIFY(offered());

        // The tab's row counts the open reports before the tab is opened, and follows the
        // moderators' frames; none open: no badge.
        const auto badge = [&] {
            // A missing row gets a text of its own, since a row without a badge gives an empty
            // text and the last check expects exactly that.
            SettingsNavRow *row = dialog->navRow(server_settings::kPetReportsTab);
            return row ? row->badgeText() : QStringLiteral("<no row>");
        };
        QTRY_COMPARE(badge(), QStringLiteral("3"));
        // The address is set before the socket connects, so that the connection goes to the
        // scripted server.
        testsupport::await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), community->baseUrl(), false));
        testsupport::await(fx->session().api().communityWs->connect());
        // A frame reaches only sockets that are already connected, so sending must wait for one.
        QVERIFY(community->waitForSockets(1));
        // The server's list agrees with its frames (a reconnect loads the count again).
        community->route("GET", "/pet/reports", Reply::json(200, pageOf(Json::array(), 4)));
        community->sendFrame(R"({"type":"pet_reports","open":4})");
        QTRY_COMPARE(badge(), QStringLiteral("4"));
        // The route changes before the frame is sent, so that a read caused by the frame or by a
        // reconnect cannot bring back 4.
        community->route("GET", "/pet/reports", Reply::json(200, pageOf(Json::array(), 0)));
        community->sendFrame(R"({"type":"pet_reports","open":0})");
        // Zero is shown as no badge at all and not as "0".
        QTRY_COMPARE(badge(), QString());
    }
};

VEBRIN_TEST(TestPetReportsTab)
#include "pet_reports_tab_test.moc"
