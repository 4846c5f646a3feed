// The personal bots screen and its dialogs, clicked and typed offscreen against the scripted peer:
// the list's states, creation (the credentials once, the limit's text), editing through the form,
// rotation, deletion, transfer and the clan, a failed reload that keeps the list, and pictures of
// the screen and each dialog in both palettes.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include "avatar_editor_answer.h"
#include "core/theme/theme_palette.h"
#include "features/settings/bot_dialogs.h"
#include "features/settings/bots_tab.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/settings/settings_row.h"
#include "log_capture.h"
#include "screens.h"
#include "settings_fixture.h"
#include "test_registry.h"
#include "ui_input.h"

using testpeer::Reply;
using testsupport::click;

namespace {

// The three entries differ on purpose of the checks: 8195 is 0x2003, the bits 0x2000, 0x2 and 0x1;
// b2 carries is_public as a string and has no server_count; b3 has a count of one and no
// is_public. Several tests rely on there being exactly three bots and on b1 being named Helper.
const QByteArray kThreeBots = R"j({"bots":[
  {"id":"b1","name":"Helper","description":"Says hi to newcomers","usage":"@Helper hi","icon_url":"","is_public":true,"server_count":7,"requested_permissions":8195},
  {"id":"b2","name":"Quiet","is_public":"true"},
  {"id":"b3","name":"Counter","server_count":1}],
  "can_create":true,"reason":""})j";

// A body that is not a JSON object comes back as an empty object, in which no key is found. A
// check that a key is absent therefore means something only next to one that finds an expected
// value.
QJsonObject bodyOf(const testpeer::Request &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace

// Each test scripts the peer's answers, opens the screen, starts an action and then drives the
// dialog that the action brings up. The outcome is read in two places: the requests the peer
// counted and the screen's last message.
class TestBotsScreen : public QObject, private settingstest::WindowFixture
{
    Q_OBJECT

    BotsSettingsScreen *openBots(QSize size = {1280, 900})
    {
        SettingsInputs inputs;
        inputs.initialTab = QStringLiteral("bots");
        SettingsWindow *w = open(size, inputs);
        auto *screen = w ? qobject_cast<BotsSettingsScreen *>(w->currentPage()) : nullptr;
        // Opening the page starts a load, so a test that needs another list has to route it before
        // this call. The wait lets that load finish, whether it succeeds or fails, and its result
        // is dropped, so a load that never ends is met by the caller's own checks.
        if (screen)
            (void)QTest::qWaitFor([screen] { return !screen->loading(); }, 5000);
        return screen;
    }
    // The search starts at the root and not at the window, so it also finds a dialog that outlives
    // the window. Hidden dialogs are skipped: one that was closed but not yet deleted is not
    // mistaken for the next of its type. The result is null when none is visible.
    template <typename T> T *dialog() const
    {
        for (T *d : root->findChildren<T *>())
            if (d->isVisible())
                return d;
        return nullptr;
    }
    // The condition is polled while events run, which is what lets a detached action go on to the
    // point where it shows its dialog.
    void waitDialog(const std::function<bool()> &shown) { QVERIFY(QTest::qWaitFor(shown, 5000)); }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init()
    {
        QVERIFY(start());
        // This is the default list. A test that routes the same method and path again replaces the
        // answer for the loads that follow.
        peer->route("GET", "/bots/mine", Reply::json(200, kThreeBots));
    }
    void cleanup() { stop(); }

    // The rows in the order received, the public badge only for the JSON true, the counts' labels.
    void rowsAndLabels()
    {
        BotsSettingsScreen *screen = openBots();
        QVERIFY(screen);
        QCOMPARE(screen->rows().size(), 3);
        QCOMPARE(screen->rows()[0].name, QStringLiteral("Helper"));
        QVERIFY(screen->rows()[0].isPublic);
        QVERIFY(!screen->rows()[1].isPublic);
        QCOMPARE(user_settings::botServerCountLabel(screen->rows()[0].serverCount), QStringLiteral("On 7 communities"));
        // b2 was sent without a server_count, and the missing number is worded like a count of
        // zero.
        QCOMPARE(user_settings::botServerCountLabel(screen->rows()[1].serverCount), QStringLiteral("Not added anywhere yet"));
        QCOMPARE(user_settings::botServerCountLabel(screen->rows()[2].serverCount), QStringLiteral("On 1 community"));
        QVERIFY(screen->listView()->boxOf(QStringLiteral("bot_row_b2")).has_value());
        QVERIFY(screen->intro()->isVisible());
        QVERIFY(screen->createButton()->isVisible());
        // The menu is built for one bot without being popped up, so its entries can be read with
        // no menu loop running. The test owns it and deletes it at the end of the scope.
        std::unique_ptr<QMenu> menu(screen->menuFor(QStringLiteral("b1")));
        QStringList entries;
        for (QAction *a : menu->actions())
            entries << a->objectName();
        // Object names are compared instead of texts, so the check holds for the order and the
        // bot's id and does not depend on the wording.
        QCOMPARE(entries, (QStringList{"bot_edit_b1", "bot_rotate_b1", "bot_clan_b1", "bot_transfer_b1", "bot_delete_b1"}));
        QVERIFY(menu->actions().last()->property("danger").toBool());
    }

    // Empty lists show the empty state or, for an account that may not create, its reason.
    void listStates_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("controls");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QByteArray(R"j({"bots":[]})j") << true << "empty" << "";
        QTest::newRow("guest") << QByteArray(R"j({"bots":[],"can_create":false,"reason":"guest"})j") << false << "not offered"
                               << "Guest accounts cannot own a bot. Make an account, confirm your email, and you can make one.";
        QTest::newRow("unconfirmed") << QByteArray(R"j({"bots":[],"can_create":false,"reason":"unconfirmed"})j") << false
                                     << "not offered" << "Confirm your email address and you can make a bot.";
        QTest::newRow("rolling out") << QByteArray(R"j({"bots":[],"can_create":false,"reason":"beta"})j") << false << "not offered"
                                     << "Bots are being rolled out gradually. Nothing you need to do: we will turn them on for you.";
        QTest::newRow("bots without creation") << QByteArray(R"j({"bots":[{"id":"x","name":"X"}],"can_create":false})j") << false
                                               << "rows" << "";
    }
    void listStates()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, controls);
        QFETCH(QString, state);
        QFETCH(QString, text);
        // This has to replace the default list before the screen opens, since opening it loads.
        peer->route("GET", "/bots/mine", Reply::json(200, answer));
        BotsSettingsScreen *screen = openBots();
        QCOMPARE(screen->intro()->isVisible(), controls);
        QCOMPARE(screen->createButton()->isVisible(), controls);
        // All three parts are checked against the same word, so a page that shows two of them at
        // once fails as surely as one that shows the wrong one.
        QCOMPARE(screen->emptyState()->isVisible(), state == QLatin1String("empty"));
        QCOMPARE(screen->notOffered()->isVisible(), state == QLatin1String("not offered"));
        QCOMPARE(screen->listView()->isVisible(), state == QLatin1String("rows"));
        if (!text.isEmpty())
            QCOMPARE(screen->notOfferedText()->text(), text);
    }

    // A first load that failed offers a retry; a reload that failed keeps the list and says so.
    void failedLoads()
    {
        peer->route("GET", "/bots/mine", Reply::json(500, R"j({"error":"down"})j"));
        BotsSettingsScreen *screen = openBots();
        QVERIFY(screen->loadFailed()->isVisible());
        // The good answer is in place before the click, because the retry sends its request at
        // once and must not meet the old 500.
        peer->route("GET", "/bots/mine", Reply::json(200, kThreeBots));
        click(screen->findChild<QPushButton *>(QStringLiteral("bots_retry")));
        QTRY_COMPARE(screen->rows().size(), 3);
        peer->route("GET", "/bots/mine", Reply::json(500, R"j({"error":"down"})j"));
        // The reload is awaited here, so the checks below see its finished result. Three rows are
        // still expected although the answer carried none.
        testsupport::await(screen->load());
        QCOMPARE(screen->rows().size(), 3);
        QVERIFY(screen->listView()->isVisible());
        QCOMPARE(screen->lastMessage(), i18n::tr(QStringLiteral("bots_reload_failed")));
    }

    // A creation refused for the limit names it: from the body's limit, else the bots listed.
    void createRefusals_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shown");
        // The limit of 5 differs from the three bots listed, so this row can pass only when the
        // number comes from the body. The next row has no limit and falls back to the count of the
        // list, 3.
        QTest::newRow("limit 5") << 409 << QByteArray(R"j({"code":"too_many_bots","error":"too_many_bots","limit":5})j")
                                 << "You already have 5 bots. Delete one to make another.";
        QTest::newRow("no limit") << 409 << QByteArray(R"j({"code":"too_many_bots","error":"too_many_bots"})j")
                                  << "You already have 3 bots. Delete one to make another.";
        QTest::newRow("400") << 400 << QByteArray(R"j({"code":"INVALID_FIELD","error":"name"})j")
                             << "Something in that bot was not accepted. Check the name, description and picture.";
        QTest::newRow("500") << 500 << QByteArray(R"j({"error":"boom"})j") << "That did not work. Please try again.";
    }
    void createRefusals()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        peer->route("POST", "/bots", Reply::json(status, body));
        BotsSettingsScreen *screen = openBots();
        click(screen->createButton());
        waitDialog([this] { return dialog<BotFormDialog>() != nullptr; });
        BotFormDialog *form = dialog<BotFormDialog>();
        // The same dialog serves creation and editing; opened from the create button it must be in
        // its creation form.
        QVERIFY(!form->isEdit());
        QVERIFY(!form->submitButton()->isEnabled());
        QTest::keyClicks(form->nameField(), QStringLiteral("   "));
        QVERIFY(!form->submitButton()->isEnabled()); // spaces are no name
        // The name is typed after the spaces already in the field, which then holds three spaces
        // and Greeter. That is enough to enable the button.
        QTest::keyClicks(form->nameField(), QStringLiteral("Greeter"));
        click(form->submitButton());
        QTRY_COMPARE(screen->lastMessage(), shown);
        // A refusal must not lead on to the credentials, which belong to an answer that made a
        // bot.
        QVERIFY(!dialog<BotCredentialsDialog>());
    }

    // Creation shows the key, then the secret, and only "I saved them" closes it; then "Bot
    // created" and a reload. An answer without a secret shows no credentials but still the text.
    // Neither the bodies nor the secret reach the log.
    void createShowsCredentialsOnce()
    {
        // The capture starts before the screen opens, so the log checks at the end cover both
        // creations from their first request on.
        testsupport::LogCapture log;
        peer->route("POST", "/bots", Reply::json(201, R"j({"id":"b9","name":"Greeter","key":"vbk_k","secret":"s3cr3t"})j"));
        BotsSettingsScreen *screen = openBots();
        // The count is taken after the first load, so that loads + 1 stands for the reload after
        // the first creation and loads + 2 for the one after the second.
        const int loads = peer->count("GET", "/bots/mine");
        click(screen->createButton());
        waitDialog([this] { return dialog<BotFormDialog>() != nullptr; });
        BotFormDialog *form = dialog<BotFormDialog>();
        QTest::keyClicks(form->nameField(), QStringLiteral(" Greeter "));
        // The row is found by its permission bit, and the sum of the bits switched on is what gets
        // sent: only 0x2 here, so requested_permissions is 2.
        click(form->permissionRow(0x2)->toggle());
        click(form->submitButton());
        waitDialog([this] { return dialog<BotCredentialsDialog>() != nullptr; });
        const QJsonObject sent = bodyOf(peer->requests("POST", "/bots").last());
        QCOMPARE(sent.value("name").toString(), QStringLiteral("Greeter"));
        QCOMPARE(sent.value("requested_permissions").toInt(), 2);
        // On creation an untouched description is left out of the body. Editing differs: there a
        // cleared description is sent as an empty text.
        QVERIFY(!sent.contains("description"));
        BotCredentialsDialog *credentials = dialog<BotCredentialsDialog>();
        QCOMPARE(credentials->valueFields().size(), 2);
        QCOMPARE(credentials->valueFields()[0]->text(), QStringLiteral("vbk_k"));
        QCOMPARE(credentials->valueFields()[1]->text(), QStringLiteral("s3cr3t"));
        // Escape would close an ordinary dialog. Here it must not, since the secret is shown only
        // this once and closing by accident would lose it.
        QTest::keyClick(credentials, Qt::Key_Escape);
        QVERIFY(credentials->isVisible());
        // The message is still empty because the creation waits for the credentials dialog to be
        // closed before it reports success.
        QVERIFY(screen->lastMessage().isEmpty());
        click(credentials->savedButton());
        QTRY_COMPARE(screen->lastMessage(), QStringLiteral("Bot created"));
        QTRY_COMPARE(peer->count("GET", "/bots/mine"), loads + 1);

        peer->route("POST", "/bots", Reply::json(201, R"j({"id":"b10","name":"Plain"})j"));
        click(screen->createButton());
        waitDialog([this] { return dialog<BotFormDialog>() != nullptr; });
        form = dialog<BotFormDialog>();
        QTest::keyClicks(form->nameField(), QStringLiteral("Plain"));
        screen->setProperty("lastSeen", screen->lastMessage());
        click(form->submitButton());
        // The message already reads Bot created from the first round, so waiting for it would
        // prove nothing. The second reload is the sign that this creation went through.
        QTRY_COMPARE(peer->count("GET", "/bots/mine"), loads + 2);
        QVERIFY(!dialog<BotCredentialsDialog>());
        QCOMPARE(screen->lastMessage(), QStringLiteral("Bot created"));
        QVERIFY(!log.contains(QStringLiteral("s3cr3t")));
        QVERIFY(!log.contains(QStringLiteral("vbk_k")));
    }

    // Editing a bot asking for 0x2003 shows exactly its three bits on; clearing the description
    // sends it empty with all six fields.
    void editWithItsPermissions()
    {
        peer->route("PATCH", "/bots/b1", Reply::json(200, R"j({"id":"b1","name":"Helper"})j"));
        BotsSettingsScreen *screen = openBots();
        // The edit does not finish until its dialog is answered. It is detached so that the test
        // can go on and give that answer; awaiting it here would block before the form could be
        // filled in.
        async::detach(screen, screen->edit(QStringLiteral("b1")), "test edit");
        waitDialog([this] { return dialog<BotFormDialog>() != nullptr; });
        BotFormDialog *form = dialog<BotFormDialog>();
        QVERIFY(form->isEdit());
        QCOMPARE(form->submitButton()->text(), QStringLiteral("Save"));
        // The whole catalogue is walked and not just the three expected bits, so a row that is on
        // without being asked for fails too. 0x2003 is 8195, the value b1 has in the list.
        for (const permissions::PermissionInfo &info : permissions::permissionCatalogue())
            QCOMPARE(form->permissionRow(info.bit)->value(), info.bit == 0x1 || info.bit == 0x2 || info.bit == 0x2000);
        QVERIFY(form->publicRow()->value());
        form->descriptionField()->clear();
        click(form->submitButton());
        QTRY_COMPARE(peer->count("PATCH", "/bots/b1"), 1);
        const QJsonObject sent = bodyOf(peer->requests("PATCH", "/bots/b1").first());
        // QJsonObject returns its keys sorted, which is why the expected names are in alphabetical
        // order and not in the order of the form.
        QCOMPARE(sent.keys(), (QStringList{"description", "icon_url", "is_public", "name", "requested_permissions", "usage"}));
        // A missing key would also read as an empty string, so it is the key list above that
        // proves the description was really sent.
        QCOMPARE(sent.value("description").toString(), QString());
        QCOMPARE(sent.value("requested_permissions").toInt(), 0x2003);
        QTRY_COMPARE(screen->lastMessage(), QStringLiteral("Bot updated"));
    }

    // A picture that fails to upload says so under its label and keeps the old one.
    void failedPictureUpload()
    {
        peer->route("POST", "/uploads/image", Reply::json(500, R"j({"error":"storage down"})j"));
        BotsSettingsScreen *screen = openBots();
        async::detach(screen, screen->edit(QStringLiteral("b1")), "test edit");
        waitDialog([this] { return dialog<BotFormDialog>() != nullptr; });
        BotFormDialog *form = dialog<BotFormDialog>();
        // A real PNG is encoded in memory, so the picture can be decoded on its way and the
        // failure comes from the upload's 500 and not from the data.
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        // The answer has to exist before setPicture is awaited, as the editor comes up during that
        // call and nothing else in the test would respond to it. The count of 1 below confirms
        // that the picture passed through the editor before the upload failed.
        testsupport::AvatarEditorAnswer editor;
        testsupport::await(form->setPicture([screen, png] { return screen->uploadBotPicture(png, QStringLiteral("p.png")); }));
        QCOMPARE(editor.shown(), 1);
        QCOMPARE(form->pictureError(), QStringLiteral("Upload failed"));
        QCOMPARE(form->pictureUrl(), QString());
        // The form must leave its uploading state after a failure as well, or it would look busy
        // for good.
        QVERIFY(!form->uploading());
    }

    // Rotation asks first, then shows only the secret; when the screen closed meanwhile the secret
    // still shows over the session's root.
    void rotateShowsOnlyTheSecret()
    {
        testsupport::LogCapture log;
        peer->route("POST", "/bots/b1/rotate-secret", Reply::json(200, R"j({"secret":"n3w"})j"));
        BotsSettingsScreen *screen = openBots();
        // Nothing is sent until the confirmation is clicked, so the rotation is detached and the
        // test answers the dialog itself.
        async::detach(screen, screen->rotate(QStringLiteral("b1")), "test rotate");
        waitDialog([this] { return dialog<BotConfirmDialog>() != nullptr; });
        click(dialog<BotConfirmDialog>()->confirmButton());
        waitDialog([this] { return dialog<BotCredentialsDialog>() != nullptr; });
        BotCredentialsDialog *credentials = dialog<BotCredentialsDialog>();
        // The scripted answer has a secret but no key, and there is one field for each value
        // shown: one here, against two after a creation.
        QCOMPARE(credentials->valueFields().size(), 1);
        QCOMPARE(credentials->valueFields()[0]->text(), QStringLiteral("n3w"));
        click(credentials->savedButton());
        QTRY_COMPARE(screen->lastMessage(), QStringLiteral("Secret rotated"));

        // The second secret differs from the first, so the dialog found later can be told from the
        // one already closed.
        peer->route("POST", "/bots/b1/rotate-secret", Reply::json(200, R"j({"secret":"l4te"})j"));
        async::detach(screen, screen->rotate(QStringLiteral("b1")), "test rotate");
        waitDialog([this] { return dialog<BotConfirmDialog>() != nullptr; });
        // The window goes as the answer is on its way.
        BotConfirmDialog *ask = dialog<BotConfirmDialog>();
        click(ask->confirmButton());
        // The deletion is only queued here and runs once events are processed, in the wait below.
        // The click has started the rotation by then, so the screen goes away in the middle of it
        // and not before it.
        window()->deleteLater();
        waitDialog([this] { return dialog<BotCredentialsDialog>() != nullptr; });
        QCOMPARE(dialog<BotCredentialsDialog>()->valueFields()[0]->text(), QStringLiteral("l4te"));
        // The root outlives the window and can hold the dialog. As a child of the window the
        // dialog would be destroyed with it, and the new secret would be lost after the old one
        // had been replaced.
        QCOMPARE(dialog<BotCredentialsDialog>()->parentWidget(), root.get());
        QVERIFY(!log.contains(QStringLiteral("n3w")));
        QVERIFY(!log.contains(QStringLiteral("l4te")));
    }

    // Deletion is confirmed in red; cancel sends nothing, yes deletes and reloads.
    void deleteAsksFirst()
    {
        peer->route("DELETE", "/bots/b2", Reply::json(200, R"j({"ok":true})j"));
        BotsSettingsScreen *screen = openBots();
        async::detach(screen, screen->remove(QStringLiteral("b2")), "test delete");
        waitDialog([this] { return dialog<BotConfirmDialog>() != nullptr; });
        click(dialog<BotConfirmDialog>()->findChild<QPushButton *>(QStringLiteral("bot_confirm_cancel")));
        QTest::qWait(20); // room for a deletion, which must not be sent
        QCOMPARE(peer->count("DELETE", "/bots/b2"), 0);
        // The cancelled removal has ended, so the second attempt starts over and has to ask again.
        async::detach(screen, screen->remove(QStringLiteral("b2")), "test delete");
        waitDialog([this] { return dialog<BotConfirmDialog>() != nullptr; });
        click(dialog<BotConfirmDialog>()->confirmButton());
        QTRY_COMPARE(screen->lastMessage(), QStringLiteral("Bot deleted"));
        // The count covers both attempts. One request in all means that the cancelled one sent
        // nothing, even late.
        QCOMPARE(peer->count("DELETE", "/bots/b2"), 1);
    }

    // Enter in an empty field does nothing; the address goes without its spaces; the server's
    // refusals are worded.
    void transfer()
    {
        peer->route("POST", "/bots/b1/transfer", Reply::json(200, R"j({"ok":true})j"));
        BotsSettingsScreen *screen = openBots();
        async::detach(screen, screen->transfer(QStringLiteral("b1")), "test transfer");
        waitDialog([this] { return dialog<BotTransferDialog>() != nullptr; });
        BotTransferDialog *ask = dialog<BotTransferDialog>();
        // Clicking is ruled out by the disabled button, but the Enter key takes another way in, so
        // it is tried separately below.
        QVERIFY(!ask->confirmButton()->isEnabled());
        QTest::keyClick(ask->emailField(), Qt::Key_Return);
        QVERIFY(ask->isVisible());
        QTest::keyClicks(ask->emailField(), QStringLiteral("  bob@example.test  "));
        // With an address in the field, Enter submits just as the button does. The second half of
        // the test uses the button, so both ways are covered.
        QTest::keyClick(ask->emailField(), Qt::Key_Return);
        QTRY_COMPARE(peer->count("POST", "/bots/b1/transfer"), 1);
        QCOMPARE(bodyOf(peer->requests("POST", "/bots/b1/transfer").first()).value("email").toString(),
                 QStringLiteral("bob@example.test"));
        // The message takes the bot's name from the list and the address as it was sent, without
        // the spaces.
        QTRY_COMPARE(screen->lastMessage(), QStringLiteral("Helper now belongs to bob@example.test."));

        // The scripted list still contains b1 after the first transfer, so the same bot can be
        // used again for the refusal.
        peer->route("POST", "/bots/b1/transfer", Reply::json(404, R"j({"code":"no_such_account","error":"none"})j"));
        async::detach(screen, screen->transfer(QStringLiteral("b1")), "test transfer");
        waitDialog([this] { return dialog<BotTransferDialog>() != nullptr; });
        QTest::keyClicks(dialog<BotTransferDialog>()->emailField(), QStringLiteral("nobody@example.test"));
        click(dialog<BotTransferDialog>()->confirmButton());
        QTRY_COMPARE(screen->lastMessage(), i18n::tr(QStringLiteral("bot_transfer_no_account")));
    }

    // The clan worn, or None while none is, sends nothing; another choice is saved; without
    // eligible communities only the empty text and cancel show.
    void clanChoice_data()
    {
        // The last column holds the HTTP method the choice should lead to: PUT to wear a clan,
        // DELETE to wear none.
        QTest::addColumn<QByteArray>("choices");
        QTest::addColumn<QString>("tap");
        QTest::addColumn<QByteArray>("sent"); // "": no request
        // One list serves three rows: s1 is worn, s2 is the other valid choice, and s3 has a tag
        // of seven letters and must not be offered.
        const QByteArray two = R"j({"worn_server_id":"s1","choices":[{"server_id":"s1","clan_tag":"TEA","server_name":"Tea room"},
            {"server_id":"s2","clan_tag":"OWL","server_name":"Owls"},{"server_id":"s3","clan_tag":"toolong","server_name":"Bad"}]})j";
        QTest::newRow("the worn one") << two << "s1" << QByteArray();
        QTest::newRow("another") << two << "s2" << QByteArray("PUT");
        QTest::newRow("none") << two << "" << QByteArray("DELETE");
        QTest::newRow("none while none") << QByteArray(R"j({"worn_server_id":null,"choices":[{"server_id":"s1","clan_tag":"TEA","server_name":"Tea room"}]})j")
                                         << "" << QByteArray();
    }
    void clanChoice()
    {
        QFETCH(QByteArray, choices);
        QFETCH(QString, tap);
        QFETCH(QByteArray, sent);
        peer->route("GET", "/bots/b1/clan", Reply::json(200, choices));
        // Both saving routes are scripted in every row, including those that expect no request, so
        // that a save sent by mistake gets a normal answer and is counted.
        peer->route("PUT", "/bots/b1/clan", Reply::json(200, R"j({"ok":true})j"));
        peer->route("DELETE", "/bots/b1/clan", Reply::json(200, R"j({"ok":true})j"));
        peer->route("POST", "/bots/clans", Reply::json(200, R"j({"clans":{}})j"));
        BotsSettingsScreen *screen = openBots();
        async::detach(screen, screen->pickClan(QStringLiteral("b1")), "test clan");
        waitDialog([this] { return dialog<BotClanDialog>() != nullptr; });
        BotClanDialog *ask = dialog<BotClanDialog>();
        QVERIFY(!ask->findChild<QWidget *>(QStringLiteral("bot_clan_option_s3"))); // not a three-letter tag
        // Each option's object name ends in its server's id, so the tapped id picks the button
        // directly.
        click(ask->findChild<QAbstractButton *>(QStringLiteral("bot_clan_option_") + tap));
        if (sent.isEmpty()) {
            QTest::qWait(30); // room for a save, which must not be sent
            // Both methods are added up, so a save of either kind fails the row. The empty message
            // also shows that an unchanged choice is not reported as saved.
            QCOMPARE(peer->count("PUT", "/bots/b1/clan") + peer->count("DELETE", "/bots/b1/clan"), 0);
            QVERIFY(screen->lastMessage().isEmpty());
        } else {
            // The expected method is itself the argument, so one line checks the PUT row and the
            // DELETE row.
            QTRY_COMPARE(peer->count(sent, "/bots/b1/clan"), 1);
            QTRY_COMPARE(screen->lastMessage(), QStringLiteral("Clan saved."));
        }
    }

    void clanWithoutChoices()
    {
        peer->route("GET", "/bots/b1/clan", Reply::json(200, R"j({"worn_server_id":null,"choices":[]})j"));
        BotsSettingsScreen *screen = openBots();
        async::detach(screen, screen->pickClan(QStringLiteral("b1")), "test clan");
        waitDialog([this] { return dialog<BotClanDialog>() != nullptr; });
        BotClanDialog *ask = dialog<BotClanDialog>();
        QVERIFY(ask->findChild<QWidget *>(QStringLiteral("bot_clan_empty")));
        // With no communities to choose from, the option for wearing none is left out as well.
        QVERIFY(!ask->findChild<QWidget *>(QStringLiteral("bot_clan_option_")));
        // A single push button is left, the one for cancelling. A button added to this dialog will
        // change the count.
        QCOMPARE(ask->findChildren<QPushButton *>().size(), 1);
    }

    // The pictures are saved for looking at and are not compared with stored ones. The test fails
    // only if an image cannot be written or a step on the way there fails.
    void pictures()
    {
        AppearanceHost &host = testsupport::screensHost();
        peer->route("GET", "/bots/b1/clan", Reply::json(200, R"j({"worn_server_id":"s1","choices":[
            {"server_id":"s1","clan_tag":"TEA","server_name":"Tea room"},{"server_id":"s2","clan_tag":"OWL","server_name":"Owls"}]})j"));
        // Each call writes two files, dark first and then light, for example
        // settings-bots-wide-dark.png and settings-bots-wide-light.png. The light palette stays
        // applied afterwards, so each picture depends on the palette being set again inside the
        // loop.
        const auto save = [&host](QWidget *what, const QString &name) {
            for (const bool light : {false, true}) {
                host.applyPalette(paletteFor(AppThemeType::black, light));
                // Pending events are handled before the grab, so that updates queued by the new
                // palette are in the picture.
                QApplication::processEvents();
                QVERIFY(what->grab().toImage().save(
                    QDir(testsupport::screensDir()).filePath(QStringLiteral("settings-%1-%2.png").arg(name, light ? "light" : "dark"))));
            }
        };
        for (const bool narrow : {false, true}) {
            openBots(narrow ? QSize(480, 900) : QSize(1280, 900));
            save(window(), QStringLiteral("bots-") + (narrow ? "narrow" : "wide"));
            // The window of this size is dropped before the next one is opened.
            root.reset();
        }
        peer->route("GET", "/bots/mine", Reply::json(200, R"j({"bots":[],"can_create":true})j"));
        openBots();
        save(window(), QStringLiteral("bots-empty"));
        root.reset();

        // The empty list was routed for the picture before, so the three bots have to be restored:
        // the dialogs below are opened for b1.
        peer->route("GET", "/bots/mine", Reply::json(200, kThreeBots));
        BotsSettingsScreen *screen = openBots();
        async::detach(screen, screen->edit(QStringLiteral("b1")), "test edit");
        waitDialog([this] { return dialog<BotFormDialog>() != nullptr; });
        save(dialog<BotFormDialog>(), QStringLiteral("bot-form"));
        // Rejecting the form ends the edit that waits on it, and leaves the screen free for the
        // clan dialog further down.
        dialog<BotFormDialog>()->reject();
        // This dialog is built directly with sample values, so no creation has to be scripted.
        // Like the others below it belongs to the root, and deleting it by hand takes it out
        // before the next picture.
        auto *credentials = new BotCredentialsDialog(QStringLiteral("vbk_8d1f0c2a"), QStringLiteral("Q2pff6TeDSYgr1JwksA8LHBqINJuwf1ii9L3ZBv2UCKeXRB"), root.get());
        credentials->show();
        save(credentials, QStringLiteral("bot-credentials"));
        delete credentials;
        auto *ask = new BotTransferDialog(QStringLiteral("Helper"), root.get());
        ask->show();
        save(ask, QStringLiteral("bot-transfer"));
        delete ask;
        // The clan dialog is reached through the screen and not built by hand, so its choices come
        // from the route set at the start of this test.
        async::detach(screen, screen->pickClan(QStringLiteral("b1")), "test clan");
        waitDialog([this] { return dialog<BotClanDialog>() != nullptr; });
        save(dialog<BotClanDialog>(), QStringLiteral("bot-clan"));
        dialog<BotClanDialog>()->reject();
        auto *confirm = new BotConfirmDialog(i18n::tr(QStringLiteral("bot_delete_confirm")), i18n::tr(QStringLiteral("delete")), true, root.get());
        confirm->show();
        save(confirm, QStringLiteral("bot-delete-confirm"));
        delete confirm;
    }
};

VEBRIN_TEST(TestBotsScreen)
#include "bots_tab_test.moc"
