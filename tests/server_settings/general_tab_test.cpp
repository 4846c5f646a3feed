// The general tab offscreen, as the owner of a server on the scripted central service: typing
// saves once after the pause and at once on closing, a blank name says so and sends nothing,
// the slug's refusal stands under its field, tags stop at 20, the listing ban hides the switches,
// and deleting asks first.
#include <QtTest>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>

#include "core/server_settings/settings_saver.h"
#include "core/services/offgrid_server_store.h"
#include "core/server_settings/settings_tabs.h"
#include "dialog_fixture.h"
#include "features/home/account_pane.h"
#include "features/server_settings/general_tab.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/settings/settings_row.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "screens.h"
#include "test_registry.h"

using namespace server_settings;
using namespace std::chrono_literals;
using settingstest::Reply;

namespace {
// A body that doesn't parse becomes a null value, in which contains() finds no key. Checks for a
// missing key therefore pass on it, while comparisons with an expected body fail.
Json bodyOf(const testpeer::Request &request)
{
    return json::parse(request.body).value_or(Json());
}
} // namespace

class TestGeneralTab : public QObject, private settingstest::DialogFixture
{
    Q_OBJECT

    ServerSettingsDialog *dialog = nullptr;

    // Keys in extra replace those of the fixture's record. The result is null when no dialog
    // opened or another page is in front.
    GeneralTab *openGeneral(const Json &extra = Json::object(), QSize size = {900, 760})
    {
        dialog = open(server(QStringLiteral("me"), extra), size, ServerSettingsOptions{.initialTab = kGeneralTab});
        return qobject_cast<GeneralTab *>(dialog ? dialog->currentPage() : nullptr);
    }
    // Counts saves at the central service. A self-hosted server is saved through the community
    // peer instead and doesn't show up here.
    int saves() const { return peer->count("PATCH", QStringLiteral("/servers/s1")); }
    // Needs at least one save to have arrived, so callers wait for a request before they read it.
    Json lastSave() const { return bodyOf(peer->requests("PATCH", QStringLiteral("/servers/s1")).constLast()); }

private Q_SLOTS:
    void init()
    {
        QVERIFY(start());
        // Saves succeed unless a test sets another route; those that want a refusal or a lost
        // request do so after this.
        peer->route("PATCH", "/servers/s1", Reply::json(200, R"({"id":"s1","name":"Tea"})"));
    }
    void cleanup()
    {
        dialog = nullptr;
        stop();
    }

    void typingSavesOnceAfterThePause()
    {
        GeneralTab *tab = openGeneral();
        QVERIFY(tab);
        tab->nameField()->selectAll();
        QTest::keyClicks(tab->nameField(), QStringLiteral("Tea Room"));
        tab->descriptionField()->moveCursor(QTextCursor::End);
        QTest::keyClicks(tab->descriptionField(), QStringLiteral(" and cups"));
        // Two fields were edited but one timer runs: the second field's typing restarts or shares
        // the pause and doesn't add one of its own.
        QCOMPARE(timers().activeCount(SettingsSaver::kTypingDelay), 1);
        QCOMPARE(saves(), 0);
        // The timers are manual, so the pause ends when the test fires it and not by the clock.
        // That is why no save can slip in before this line.
        QVERIFY(timers().fire(SettingsSaver::kTypingDelay));
        QVERIFY(peer->waitForRequests("PATCH", QStringLiteral("/servers/s1"), 1));
        const Json body = lastSave();
        QCOMPARE(QString::fromStdString(body["name"].get<std::string>()), QStringLiteral("Tea Room"));
        QCOMPARE(QString::fromStdString(body["description"].get<std::string>()), QStringLiteral("Leaves and cups"));
        // The icon wasn't touched, so its key stays out of the body.
        QVERIFY(!body.contains("icon_url"));
        // The count is taken again once the saver is idle, so a second save started by the first
        // would be noticed.
        QTRY_VERIFY(!dialog->scope().saver().isSaving());
        QCOMPARE(saves(), 1);
    }

    // Closing half a second after a keystroke sends it at once; the save outlives the dialog.
    void closingSendsTheTypingAtOnce()
    {
        GeneralTab *tab = openGeneral();
        tab->descriptionField()->moveCursor(QTextCursor::End);
        QTest::keyClicks(tab->descriptionField(), QStringLiteral("!"));
        QCOMPARE(saves(), 0);
        // The typing timer is never fired here, so the request can only come from closing.
        dialog->reject();
        QVERIFY(peer->waitForRequests("PATCH", QStringLiteral("/servers/s1"), 1));
        QCOMPARE(QString::fromStdString(lastSave()["description"].get<std::string>()), QStringLiteral("Leaves!"));
        // The waiting timer must be gone as well, or the same text would be sent a second time
        // after the dialog closed.
        QCOMPARE(timers().activeCount(SettingsSaver::kTypingDelay), 0);
    }

    // A slug typed and not sent yet goes when the dialog closes, the rest after it.
    void closingSendsATypedSlug()
    {
        GeneralTab *tab = openGeneral();
        tab->slugField()->selectAll();
        QTest::keyClicks(tab->slugField(), QStringLiteral("tea-room"));
        dialog->reject();
        // Two requests are expected, and their order matters: the slug travels alone in the first,
        // and the name and the other fields follow in the second.
        QVERIFY(peer->waitForRequests("PATCH", QStringLiteral("/servers/s1"), 2));
        const auto sent = peer->requests("PATCH", QStringLiteral("/servers/s1"));
        QCOMPARE(bodyOf(sent.at(0)), (Json{{"slug", "tea-room"}}));
        QVERIFY(bodyOf(sent.at(1)).contains("name"));
    }

    // A blank name sends nothing and says so; the switch made meanwhile goes with the next name.
    void blankNameWaits()
    {
        GeneralTab *tab = openGeneral();
        QVERIFY(tab->nameError()->isHidden());
        tab->nameField()->selectAll();
        // The space replaces the selected name, which leaves a text that isn't empty but is blank.
        // It must count as no name.
        QTest::keyClick(tab->nameField(), Qt::Key_Space);
        QVERIFY(!tab->nameError()->isHidden());
        tab->publicRow()->toggle()->click();
        // The edit is kept although nothing could be sent, which is what lets the next valid save
        // carry it.
        QCOMPARE(tab->edits().isPublic, false);
        // The switch's own save went at once and sent nothing; no typing save waits.
        QCOMPARE(timers().activeCount(SettingsSaver::kTypingDelay), 0);
        QTest::qWait(0); // a turn for a save, which must not be sent
        QCOMPARE(saves(), 0);
        // The letters go in after the space, so the name is no longer blank and the error hides
        // while typing, before any save.
        QTest::keyClicks(tab->nameField(), QStringLiteral("Tea"));
        QVERIFY(tab->nameError()->isHidden());
        QVERIFY(timers().fire(SettingsSaver::kTypingDelay));
        QVERIFY(peer->waitForRequests("PATCH", QStringLiteral("/servers/s1"), 1));
        // The typing save was set off by the name, yet it brings the switch along, as a save
        // carries the waiting edits together.
        QCOMPARE(lastSave()["is_public"], Json(false));
    }

    // A reply without a text gets a message built from its status, so 409 with {} shows "Slug
    // rejected (HTTP 409)". A reply with an error text shows that text and no status.
    void slugRefusal_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("shown");
        QTest::newRow("taken, no text") << 409 << QByteArray("{}") << "Slug rejected (HTTP 409)";
        QTest::newRow("the service's text") << 400 << QByteArray(R"({"error":"Too short"})") << "Too short";
    }
    // The slug goes first when its field loses focus; refused, its text stands under the field
    // and nothing else is sent in that run.
    void slugRefusal()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, shown);
        // Just the first save is refused. A further one would succeed under the route from init()
        // and be recorded, so the loop below would see a name sent after the refusal.
        peer->routeOnce("PATCH", "/servers/s1", Reply::json(status, reply));
        GeneralTab *tab = openGeneral();
        tab->slugField()->selectAll();
        QTest::keyClicks(tab->slugField(), QStringLiteral("Tea-Room"));
        QVERIFY(tab->slugDirty());
        tab->saveNow(true);
        QTRY_VERIFY(!tab->slugError()->isHidden());
        QCOMPARE(tab->slugError()->text(), shown);
        const auto sent = peer->requests("PATCH", QStringLiteral("/servers/s1"));
        // Typed as "Tea-Room", sent as "tea-room": the slug is put in lower case before it goes
        // out.
        QCOMPARE(bodyOf(sent.first()), (Json{{"slug", "tea-room"}}));
        // Waiting for both flags lets the run end completely, including a save that was still
        // queued, before the requests are searched for a name.
        QTRY_VERIFY(!dialog->scope().saver().isSaving() && !dialog->scope().saver().isPending());
        for (const auto &request : peer->requests("PATCH", QStringLiteral("/servers/s1")))
            QVERIFY(!bodyOf(request).contains("name"));
        // Typing again clears it.
        QTest::keyClicks(tab->slugField(), QStringLiteral("x"));
        QVERIFY(tab->slugError()->isHidden());
    }

    // A slug request lost on the way says the save failed; nothing stands under the field.
    void slugLostInTransport()
    {
        // The connection is dropped for the slug alone, while a save of the other fields would be
        // answered. A missing name below thus means that it wasn't sent, not that it was lost too.
        peer->routeHandler("PATCH", "/servers/s1", [](const testpeer::Request &request) {
            return bodyOf(request).contains("slug") ? Reply::drop() : Reply::json(200, R"({"id":"s1"})");
        });
        GeneralTab *tab = openGeneral();
        // Attached before the save, so the toast is recorded however soon it appears.
        QSignalSpy said(ToastMessenger::of(dialog->toastHost()), &ToastMessenger::toastShown);
        tab->slugField()->selectAll();
        QTest::keyClicks(tab->slugField(), QStringLiteral("tea-room"));
        tab->saveNow(true);
        QTRY_VERIFY(said.contains(QVariantList{QVariant(i18n::tr(QStringLiteral("action_failed")))}));
        QVERIFY(tab->slugError()->isHidden());
        QTRY_VERIFY(!dialog->scope().saver().isSaving());
        // The rest of that save waits for the next one.
        for (const auto &request : peer->requests("PATCH", QStringLiteral("/servers/s1")))
            QVERIFY(!bodyOf(request).contains("name"));
    }

    // A slug that differs only in letter case is no change.
    void caseOnlySlugSendsNoSlug()
    {
        GeneralTab *tab = openGeneral();
        tab->slugField()->selectAll();
        // The record's slug is "tea-house". In lower case the typed text is the same, so the save
        // goes out with the name and without a slug.
        QTest::keyClicks(tab->slugField(), QStringLiteral("TEA-House"));
        tab->saveNow(true);
        QVERIFY(peer->waitForRequests("PATCH", QStringLiteral("/servers/s1"), 1));
        QTRY_VERIFY(!dialog->scope().saver().isSaving());
        QVERIFY(!lastSave().contains("slug"));
        QVERIFY(lastSave().contains("name"));
    }

    void tagsStopAtTwenty()
    {
        GeneralTab *tab = openGeneral();
        QCOMPARE(tab->edits().tags, QStringList{QStringLiteral("tea")});
        // Four inputs leave one new tag. "Café & Crème!" loses its accents and signs and becomes
        // "cafe-creme", "tea" is there already, "!!" has nothing left to keep, and "a" is refused.
        for (const char *typed : {"Café & Crème!", "tea", "!!", "a"}) {
            tab->tagField()->setText(QString::fromUtf8(typed));
            tab->addTagButton()->click();
        }
        QCOMPARE(tab->edits().tags, (QStringList{QStringLiteral("tea"), QStringLiteral("cafe-creme")}));
        // Refused input stays in the field.
        QCOMPARE(tab->tagField()->text(), QStringLiteral("a"));
        // The loop runs until the list is full, with i there just to make each text different.
        // From 2 tags to the limit of 20 it adds 18, "tag 0" to "tag 17", this time with the
        // Return key instead of the button.
        for (int i = 0; tab->edits().tags.size() < GeneralTab::kMaxTags; ++i) {
            tab->tagField()->setText(QStringLiteral("tag %1").arg(i));
            QTest::keyClick(tab->tagField(), Qt::Key_Return);
        }
        QVERIFY(tab->tagInputRow()->isHidden());
        QVERIFY(!tab->maxTagsHint()->isHidden());
        QCOMPARE(tab->tagChips().size(), GeneralTab::kMaxTags);
        // Scrolled into view so that the saved picture shows the hint.
        if (auto *scroll = tab->findChild<QScrollArea *>())
            scroll->ensureWidgetVisible(tab->maxTagsHint());
        testsupport::saveLive(QStringLiteral("server-settings-general-20-tags"), dialog);
        // A click on a chip removes its tag. One below the limit, the input comes back and the
        // hint goes.
        tab->tagChips().constLast()->click();
        QCOMPARE(tab->edits().tags.size(), GeneralTab::kMaxTags - 1);
        QVERIFY(!tab->tagInputRow()->isHidden());
        QVERIFY(tab->maxTagsHint()->isHidden());
        // Many edits were made in a row, so the saver must have nothing running and nothing queued
        // before the last request is taken as the final state of 19 tags.
        QTRY_VERIFY(!dialog->scope().saver().isSaving() && !dialog->scope().saver().isPending());
        QCOMPARE(lastSave()["tags"].size(), std::size_t(GeneralTab::kMaxTags - 1));
    }

    // The search and checklist rows show when the server is public and not banned. In the last row
    // the record says public, and the ban still hides them.
    void listing_data()
    {
        QTest::addColumn<bool>("banned");
        QTest::addColumn<bool>("isPublic");
        QTest::addColumn<bool>("switches"); // search indexing and the checklist shown
        QTest::newRow("public") << false << true << true;
        QTest::newRow("not public") << false << false << false;
        QTest::newRow("banned") << true << true << false;
    }
    void listing()
    {
        QFETCH(bool, banned);
        QFETCH(bool, isPublic);
        QFETCH(bool, switches);
        // The reason comes with blanks around it and must be shown trimmed, as "spam" inside the
        // notice.
        peer->route("GET", "/servers/s1/moderation",
                    Reply::json(200, R"({"public_listing_banned":true,"reason":"  spam  "})"));
        GeneralTab *tab = openGeneral(Json{{"public_listing_banned", banned}, {"is_public", isPublic}});
        if (banned)
            QTRY_COMPARE(tab->banText()->text(),
                         i18n::trArgs(QStringLiteral("public_listing_banned_body"), {{QStringLiteral("reason"), "spam"}}));
        QCOMPARE(tab->banNotice()->isHidden(), !banned);
        // Under a ban the switch stands off and can't be used, whatever the record says.
        QCOMPARE(tab->publicRow()->value(), isPublic && !banned);
        QCOMPARE(tab->publicRow()->isEnabled(), !banned);
        QCOMPARE(tab->indexingRow()->isHidden(), !switches);
        QCOMPARE(tab->checklist()->isHidden(), !switches);
        tab->categoryBox()->setCurrentIndex(2);
        // Setting the index in code doesn't emit activated(), which Qt keeps for a choice made by
        // the user, so the signal is sent by hand to start the save.
        Q_EMIT tab->categoryBox()->activated(2);
        QVERIFY(peer->waitForRequests("PATCH", QStringLiteral("/servers/s1"), 1));
        QTRY_VERIFY(!dialog->scope().saver().isSaving());
        // While banned the save leaves is_public out, so the switch that is forced off isn't
        // stored as the owner's choice. The category is still saved.
        QCOMPARE(lastSave().contains("is_public"), !banned);
        QCOMPARE(lastSave()["category"], Json("tech"));
    }

    // The checklist follows the description as it is typed.
    void checklistFollowsTyping()
    {
        // A description of blanks counts as missing, so the second entry is open. Once "Cups" is
        // typed it is done, and the note goes even though the first entry is still open.
        GeneralTab *tab = openGeneral(Json{{"description", "   "}});
        QCOMPARE(tab->checklistDone(), (QList<bool>{false, false, true}));
        QVERIFY(tab->checklistNoteShown());
        tab->descriptionField()->moveCursor(QTextCursor::End);
        QTest::keyClicks(tab->descriptionField(), QStringLiteral("Cups"));
        QCOMPARE(tab->checklistDone(), (QList<bool>{false, true, true}));
        QVERIFY(!tab->checklistNoteShown());
    }

    void nameColour()
    {
        GeneralTab *tab = openGeneral(Json{{"name_color", "#F43F5E"}});
        // Collects every checked swatch, so comparing with a list of one name also proves that no
        // second one is checked.
        const auto checked = [tab] {
            QStringList names;
            for (QAbstractButton *swatch : tab->colorSwatches())
                if (swatch->isChecked())
                    names << swatch->objectName();
            return names;
        };
        // The record has the colour in capitals and the swatch's name has it in small letters, so
        // the match must not depend on case.
        QCOMPARE(checked(), QStringList{QStringLiteral("name_color_#f43f5e")});
        QCOMPARE(tab->colorPreview()->color(), QColor(0xF4, 0x3F, 0x5E));
        tab->colorSwatches().first()->click();
        QCOMPARE(checked(), QStringList{QStringLiteral("name_color_default")});
        QVERIFY(peer->waitForRequests("PATCH", QStringLiteral("/servers/s1"), 1));
        QTRY_VERIFY(!dialog->scope().saver().isSaving());
        // Going back to the default sends an empty string. Leaving the key out would not tell the
        // service to drop the stored colour.
        QCOMPARE(lastSave()["name_color"], Json(""));
    }

    void deleteAsksFirst_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("cancel") << false;
        QTest::newRow("delete") << true;
    }
    void deleteAsksFirst()
    {
        QFETCH(bool, confirm);
        peer->route("DELETE", "/servers/s1", Reply::json(200, "{}"));
        // The community server can answer a removal of the own membership too; the checks below
        // count the deletion at the central service.
        community->route("DELETE", "/members/me", Reply::json(200, "{}"));
        bool updated = false;
        // Opened without the helper, because this test needs the callback that tells the opener
        // about a change.
        dialog = open(server(QStringLiteral("me")), {900, 760},
                      ServerSettingsOptions{.initialTab = kGeneralTab, .onUpdated = [&updated] { updated = true; }});
        auto *tab = qobject_cast<GeneralTab *>(dialog->currentPage());
        // The dialog may be deleted once it closes. The guarded pointer then turns null, so the
        // check below accepts a deleted dialog as well as a hidden one.
        QPointer<ServerSettingsDialog> guard(dialog);
        tab->deleteButton()->click();
        DangerConfirmDialog *ask = nullptr;
        QTRY_VERIFY((ask = window->findChild<DangerConfirmDialog *>()));
        // The pictures are taken of separate dialogs with the same texts, so the one waiting for
        // an answer is left alone.
        testsupport::saveScreens(QStringLiteral("server-settings-delete-confirm"), []() -> QWidget * {
            return new DangerConfirmDialog(i18n::tr(QStringLiteral("delete_server")),
                                           i18n::tr(QStringLiteral("delete_server_confirm")),
                                           i18n::tr(QStringLiteral("delete")));
        });
        (confirm ? ask->confirmButton() : ask->cancelButton())->click();
        if (confirm) {
            // Only after the dialog has gone are the callback and the request checked, since the
            // deletion is answered over the network.
            QTRY_VERIFY(!guard || !guard->isVisible());
            QVERIFY(updated);
            QCOMPARE(peer->count("DELETE", QStringLiteral("/servers/s1")), 1);
        } else {
            QTest::qWait(0); // a turn for a deletion, which must not be sent
            QVERIFY(guard && guard->isVisible());
            QCOMPARE(peer->count("DELETE", QStringLiteral("/servers/s1")), 0);
            QVERIFY(!updated);
        }
    }

    // Only the owner finds the danger zone.
    void noDangerZoneForAnAdministrator()
    {
        // The owner is "boss", so "me" has no more than the role's bits. The button must not exist
        // at all, hence the test for null and not for hidden.
        serveBits(0x40);
        dialog = open(server(QStringLiteral("boss")), {900, 760}, ServerSettingsOptions{.initialTab = kGeneralTab});
        auto *tab = qobject_cast<GeneralTab *>(dialog->currentPage());
        QVERIFY(tab);
        QVERIFY(!tab->deleteButton());
    }

    // The failed read leaves the mode unknown and the save must not make one up, so the key is
    // absent. In the last row the read says "open" and the earlier choice "closed" has to win.
    void selfHostedRegistrationMode_data()
    {
        QTest::addColumn<int>("status");     // of the settings read
        QTest::addColumn<QString>("choose"); // chosen before the read answers; empty: none
        QTest::addColumn<QString>("sent");   // "registration_mode" of the save; empty: absent
        QTest::newRow("loaded") << 200 << QString() << "open";
        QTest::newRow("read failed") << 500 << QString() << QString();
        QTest::newRow("chosen before the answer") << 200 << "closed" << "closed";
    }
    // The self-hosted save sends the mode only once it was read or chosen; a late read never
    // overwrites a choice.
    void selfHostedRegistrationMode()
    {
        QFETCH(int, status);
        QFETCH(QString, choose);
        QFETCH(QString, sent);
        // The mode is switched before the tab is opened, as the tab is built differently for a
        // self-hosted server: it has no slug, listing switch or delete button, but a button to
        // forget the server.
        fx->app().mode().enterOffgrid();
        fx->app().mode().notifySwitched();
        QVERIFY(fx->app().offgridMode());
        community->route("GET", "/settings", Reply::json(status, R"({"registration_mode":"open"})"));
        community->route("PATCH", "/settings", Reply::json(200, "{}"));
        GeneralTab *tab = openGeneral();
        QVERIFY(tab && tab->offgrid());
        QVERIFY(!tab->slugField() && !tab->publicRow() && !tab->deleteButton());
        QVERIFY(tab->forgetButton());
        if (!choose.isEmpty()) {
            // The rows are told apart by object name, so "closed" clicks offgrid_reg_closed. The
            // choice is saved at once, without the typing pause.
            for (QAbstractButton *row : tab->registrationRows())
                if (row->objectName() == QStringLiteral("offgrid_reg_") + choose)
                    row->click();
            QVERIFY(community->waitForRequests("PATCH", QStringLiteral("/settings"), 1));
        }
        QVERIFY(community->waitForRequests("GET", QStringLiteral("/settings"), 1));
        if (status == 200 && choose.isEmpty()) {
            // The read's answer has landed once its mode shows chosen.
            const auto shown = [tab] {
                for (QAbstractButton *row : tab->registrationRows())
                    if (row->isChecked())
                        return row->objectName();
                return QString();
            };
            QTRY_COMPARE(shown(), QStringLiteral("offgrid_reg_open"));
        } else {
            QTest::qWait(20); // room for a registration read, which must not come
        }
        tab->nameField()->selectAll();
        QTest::keyClicks(tab->nameField(), QStringLiteral("Den"));
        QVERIFY(timers().fire(SettingsSaver::kTypingDelay));
        // The typed name makes one save. A chosen mode has made one before it, so the wait is for
        // 2 there and the last request is the one with the name.
        const int saves = choose.isEmpty() ? 1 : 2;
        QVERIFY(community->waitForRequests("PATCH", QStringLiteral("/settings"), saves));
        const Json body = bodyOf(community->requests("PATCH", QStringLiteral("/settings")).constLast());
        // The self-hosted server takes the name under another key, server_name, in its own
        // settings, and the central service must get no save.
        QCOMPARE(body["server_name"], Json("Den"));
        QCOMPARE(body.contains("registration_mode"), !sent.isEmpty());
        if (!sent.isEmpty())
            QCOMPARE(QString::fromStdString(body["registration_mode"].get<std::string>()), sent);
        QCOMPARE(peer->count("PATCH", QStringLiteral("/servers/s1")), 0);
        // The bookmark of the server on this device carries the new name.
        QTRY_COMPARE(fx->app().offgridServers().byUrlNow(community->baseUrl()).value_or(OffgridBookmark()).name,
                     QStringLiteral("Den"));
        // The picture is taken in the row where the mode was read and shown, so it is saved once
        // and not overwritten by the other rows.
        if (status == 200 && choose.isEmpty())
            testsupport::saveLive(QStringLiteral("server-settings-general-self-hosted"), dialog);
    }

    // Forgetting a self-hosted server asks first, then closes the dialog; nothing goes to the server.
    void forgetAsksFirst()
    {
        fx->app().mode().enterOffgrid();
        fx->app().mode().notifySwitched();
        GeneralTab *tab = openGeneral();
        // Turns null if the dialog is deleted on closing, so both a deleted and a hidden dialog
        // pass below.
        QPointer<ServerSettingsDialog> guard(dialog);
        tab->forgetButton()->click();
        DangerConfirmDialog *ask = nullptr;
        QTRY_VERIFY((ask = window->findChild<DangerConfirmDialog *>()));
        testsupport::saveLive(QStringLiteral("server-settings-forget-confirm"), ask);
        // Counted just before the answer is given, so the requests that opening the tab sent are
        // left out and the loop sees those that follow the confirmation.
        const int before = community->requests().size();
        ask->confirmButton()->click();
        QTRY_VERIFY(!guard || !guard->isVisible());
        // A dialog that still exists must have closed as accepted, which tells it apart from one
        // that was merely dismissed.
        QVERIFY(guard.isNull() || guard->result() == QDialog::Accepted);
        for (const auto &request : community->requests().mid(before))
            QVERIFY2(request.method != "DELETE" && request.method != "PATCH", request.path.toUtf8());
    }
};

VEBRIN_TEST(TestGeneralTab)
#include "general_tab_test.moc"
