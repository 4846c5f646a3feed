// The server settings' soundboard tab, offscreen, against the scripted peer: the server's sounds
// with their lengths, a rename refused for a taken name (the dialog says so and stays) and then
// taken, a delete after its confirmation, a built-in hidden by its switch; pictures of the tab and
// the edit dialog.
#include <QtTest>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "await.h"
#include "core/api/api_clients.h"
#include "core/base/json.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/soundboard/soundboard_player.h"
#include "core/soundboard/soundboard_service.h"
#include "features/soundboard/add_sound_dialog.h"
#include "features/soundboard/crop_window.h"
#include "features/soundboard/soundboard_settings_tab.h"
#include "kit/controls/dropzone/upload_drop_zone.h"
#include "kit/controls/settings/settings_row.h"
#include "screens.h"
#include "session_fixture.h"
#include "test_context.h"
#include "test_peer.h"
#include "test_registry.h"

using soundboard::SoundboardService;
using soundboard_view::EditSoundDialog;
using soundboard_view::SoundboardSettingsTab;
using testsupport::await;

namespace {

// Drives the settings tab through its own widgets and checks both the requests the scripted peer
// receives and what the tab shows afterwards. init() gives the peer a default sound list, and a
// test changes the server's behaviour by setting a route again before the step that uses it. A
// change ends with the tab's settled signal, which the long test counts to know when it may go on.
// Rows are made again after a reload, so widgets are fetched from the tab anew rather than kept.
QString tabToken()
{
    const auto part = [](const QByteArray &bytes) {
        return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    // Header, claims and a placeholder signature, joined by dots: enough for code that reads the
    // claims, not for a check of the signature.
    return QString::fromLatin1(part(json::dump(Json{{"alg", "HS256"}, {"typ", "JWT"}})) + '.' +
                               part(json::dump(Json{{"sub", "me"}, {"exp", 4102444800}})) + '.' + part("sig"));
}

} // namespace

// The service refers to the player and reaches the session through a callback, so init() builds
// them in that order and cleanup() undoes it backwards.
class TestSoundboardSettingsTab : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::SessionFixture> fx;
    std::unique_ptr<testpeer::TestPeer> peer;
    std::unique_ptr<soundboard::SoundboardPlayer> player;
    std::unique_ptr<SoundboardService> service;

private Q_SLOTS:
    void init()
    {
        fx = std::make_unique<testsupport::SessionFixture>();
        peer = std::make_unique<testpeer::TestPeer>();
        QVERIFY(peer->listen());
        await(testsupport::app().tokens().setTokens(tabToken(), QStringLiteral("refresh")));
        // The default answer: one sound of the server's own and one built-in marked hidden. A test
        // that needs another list replaces this route before it builds its tab.
        peer->route(
            "GET", QStringLiteral("/soundboard"),
            testpeer::Reply::json(
                200,
                json::dump(Json{
                    {"sounds",
                     Json::array(
                         {Json{{"id", "snd1"}, {"name", "Boop"}, {"emoji", "🐸"}, {"start_ms", 0}, {"end_ms", 2500}}})},
                    {"hidden_defaults", Json::array({"vebrin:ding"})}})));
        player = std::make_unique<soundboard::SoundboardPlayer>(testsupport::app().timers(), nullptr,
                                                                soundboard::SoundboardPlayer::FallbackFactory{});
        // The voice socket callback is left unset; what these tests check goes over HTTP.
        SoundboardService::Wiring wiring;
        wiring.apiClientFor = [this](const QString &url) { return fx->session().api().clientFor(url); };
        service = std::make_unique<SoundboardService>(testsupport::app().timers(), std::move(wiring), *player);
        service->rememberApiUrl(QStringLiteral("s1"), peer->baseUrl());
    }
    void cleanup()
    {
        service.reset();
        player.reset();
        peer.reset();
        fx.reset();
    }

    void renameDeleteAndHide()
    {
        SoundboardSettingsTab tab(*service, QStringLiteral("s1"), QStringLiteral("Tea room"));
        tab.resize(640, 900);
        tab.show();
        // Nothing was loaded in advance here: the tab fetches the list itself, so wait for that
        // before looking for rows.
        QTRY_VERIFY(!tab.loading());
        QTRY_VERIFY(tab.editButton(QStringLiteral("snd1")));
        QCOMPARE(tab.countLabel()->text(),
                 i18n::trArgs(QStringLiteral("soundboard_count"), {{QStringLiteral("count"), QStringLiteral("1")}}));
        // A switch that is on means shown: ding is in hidden_defaults and reads false, while
        // airhorn is not and reads true.
        QVERIFY(!tab.builtInRow(QStringLiteral("vebrin:ding"))->value());
        QVERIFY(tab.builtInRow(QStringLiteral("vebrin:airhorn"))->value());
        testsupport::saveLive(QStringLiteral("soundboard-settings-tab"), &tab);

        // A taken name: the dialog says so and stays; then the server takes the new name.
        peer->route("PATCH", QStringLiteral("/soundboard/snd1"),
                    testpeer::Reply::json(409, "{\"error\":\"A sound with that name exists\"}"));
        // A click is sent to the button's centre, so the button needs a real size and place first.
        QTRY_VERIFY(tab.editButton(QStringLiteral("snd1"))->isVisible() &&
                    !tab.editButton(QStringLiteral("snd1"))->size().isEmpty());
        QTest::mouseClick(tab.editButton(QStringLiteral("snd1")), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<EditSoundDialog *>(tab.openDialog()));
        auto *edit = qobject_cast<EditSoundDialog *>(tab.openDialog());
        // The field starts with the current name, so what is saved later is a change from "Boop".
        QCOMPARE(edit->nameField()->text(), QStringLiteral("Boop"));
        edit->nameField()->setText(QStringLiteral("Bang"));
        edit->emojiField()->setText(QString::fromUtf8("🐸💥")); // the newer emoji replaces the old
        QCOMPARE(edit->emojiField()->text(), QString::fromUtf8("💥"));
        testsupport::saveLive(QStringLiteral("soundboard-edit-dialog"), edit);
        QTest::mouseClick(edit->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!edit->errorLabel()->isHidden());
        // The label shows the app's own translated text, not the message in the server's 409 body.
        QCOMPARE(edit->errorLabel()->text(), i18n::tr(QStringLiteral("soundboard_error_name_taken")));
        QVERIFY(edit->isVisible());
        // Replaces the 409 answer. The dialog stayed open with its edits, so the second save sends
        // them without typing again.
        peer->route("PATCH", QStringLiteral("/soundboard/snd1"), testpeer::Reply::json(200, "{}"));
        // Created after the refused save, so its count starts at the accepted one: rename 1, hide
        // 2, delete 3.
        QSignalSpy settled(&tab, &SoundboardSettingsTab::settled);
        QTest::mouseClick(edit->saveButton(), Qt::LeftButton);
        QTRY_COMPARE(settled.size(), 1);
        // Two PATCH requests have gone out by now, the refused one and the accepted one; the last
        // is the one read.
        const Json sent =
            Json::parse(peer->requests("PATCH", QStringLiteral("/soundboard/snd1")).last().body.toStdString());
        // The whole body is compared: only name and emoji are sent, and the sound's start and end
        // times stay out.
        QCOMPARE(sent, (Json{{"name", "Bang"}, {"emoji", "💥"}}));

        // Hiding a built-in sends it and shows the server's answer.
        peer->route("PUT", QStringLiteral("/soundboard/defaults/vebrin%3Aairhorn"), testpeer::Reply::json(200, "{}"));
        // The colon in the id may reach the peer percent-encoded or plain, so both spellings are
        // routed and their counts are added below.
        peer->route("PUT", QStringLiteral("/soundboard/defaults/vebrin:airhorn"), testpeer::Reply::json(200, "{}"));
        // The list is made again after each reload: wait until its new switch is laid out.
        const auto laidOut = [](QWidget *w) { return w && w->isVisible() && !w->size().isEmpty(); };
        // The row is looked up again on each try, because a reload may have replaced the switch
        // from the try before.
        QTRY_VERIFY(laidOut(tab.builtInRow(QStringLiteral("vebrin:airhorn"))->toggle()));
        QTest::mouseClick(tab.builtInRow(QStringLiteral("vebrin:airhorn"))->toggle(), Qt::LeftButton);
        QTRY_COMPARE(settled.size(), 2);
        QCOMPARE(settled.last().first().toString(), QString());
        QCOMPARE(peer->count("PUT", QStringLiteral("/soundboard/defaults/vebrin%3Aairhorn")) +
                     peer->count("PUT", QStringLiteral("/soundboard/defaults/vebrin:airhorn")),
                 1);

        // Delete: nothing before the confirmation, then the request.
        peer->route("DELETE", QStringLiteral("/soundboard/snd1"), testpeer::Reply::json(200, "{}"));
        QTRY_VERIFY(laidOut(tab.deleteButton(QStringLiteral("snd1"))));
        QTest::mouseClick(tab.deleteButton(QStringLiteral("snd1")), Qt::LeftButton);
        // Polled, since the confirmation opens after the click; it is recognised by its object
        // name.
        QTRY_VERIFY(tab.openDialog() && tab.openDialog()->objectName() == QLatin1String("soundboard_delete_confirm"));
        // The confirmation is open and unanswered here, so a request counted now would have been
        // sent too early.
        QCOMPARE(peer->count("DELETE", QStringLiteral("/soundboard/snd1")), 0);
        tab.openDialog()->accept();
        // Waits for the third settled signal before counting, so that the request has been
        // answered. The list route still returns snd1, which is why the request is checked and not
        // the row's disappearance.
        QTRY_COMPARE(settled.size(), 3);
        QCOMPARE(peer->count("DELETE", QStringLiteral("/soundboard/snd1")), 1);
    }

    // Adding is offered where the server would take it: the button opens the dialog, a dropped
    // file opens it on that file; without the right neither is there.
    void addsWhereTheServerTakesThem_data()
    {
        QTest::addColumn<bool>("canAdd");
        QTest::newRow("may add") << true;
        QTest::newRow("may not") << false;
    }
    void addsWhereTheServerTakesThem()
    {
        QFETCH(bool, canAdd);
        // Replaces the list from init() and must come before the tab, which loads on its own. The
        // empty list leaves can_add as the only difference between the rows.
        peer->route("GET", QStringLiteral("/soundboard"),
                    testpeer::Reply::json(200, json::dump(Json{{"sounds", Json::array()}, {"can_add", canAdd}})));
        SoundboardSettingsTab tab(*service, QStringLiteral("s1"), QStringLiteral("Tea room"));
        tab.resize(640, 600);
        tab.show();
        QTRY_VERIFY(!tab.loading());
        QTRY_COMPARE(tab.uploadButton()->isVisible(), canAdd);
        // A hundred 'x' bytes under an .ogg name: enough to be taken as a dropped file, though not
        // real audio.
        const DroppedFile boop{QByteArray(100, 'x'), QStringLiteral("boop.ogg"), std::nullopt};
        if (!canAdd) {
            tab.dropZone()->deliver({boop});
            // Checked at once, without polling. That is meaningful because in the other row the
            // dialog is already there when deliver() returns.
            QVERIFY(!tab.openDialog()); // refused
            return;
        }
        QTest::mouseClick(tab.uploadButton(), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<soundboard_view::AddSoundDialog *>(tab.openDialog()));
        tab.openDialog()->reject();
        // Wait until the first dialog is gone; otherwise the lookup after the drop could find the
        // old one.
        QTRY_VERIFY(!tab.openDialog());
        tab.dropZone()->deliver({boop});
        auto *dialog = qobject_cast<soundboard_view::AddSoundDialog *>(tab.openDialog());
        QVERIFY(dialog);
        // The dialog reads the dropped file asynchronously. Even with these bytes it must finish
        // and offer the crop window.
        QTRY_VERIFY(!dialog->loading());
        // Asks whether the crop window is shown within its dialog, whatever the state of the
        // windows above.
        QVERIFY(dialog->cropWindow()->isVisibleTo(dialog));
        dialog->reject();
    }
};

VEBRIN_TEST(TestSoundboardSettingsTab)
#include "soundboard_settings_tab_test.moc"
