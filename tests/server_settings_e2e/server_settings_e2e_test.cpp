// A server's settings end to end: the owner signs in through the program's real windows, opens
// the server's settings from the server menu, sets the spam limit on the moderation tab, makes a
// one-use invite on the invites tab and turns the welcome on with the newcomer's name placed on a
// picture; the chat driver, in its own process, joins with that invite, which then takes no one
// else, and the owner's chat draws the greeting with its name on the picture; its sixth message
// in a minute is answered with a timeout, and the owner's rename reaches its server list.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include "../server_settings_svc/pictures_fixture.h"
#include "channel_list_probe.h"
#include "core/api/api_config.h"
#include "core/bubbles/bubble_layout.h"
#include "core/context/session_context.h"
#include "core/models/server.h"
#include "core/server_settings/server_scope.h"
#include "core/services/community/server_service.h"
#include "core/services/env.h"
#include "features/bubbles/bubble_list.h"
#include "features/bubbles/bubble_row_painter.h"
#include "features/channel_list/channel_list_view.h"
#include "features/chat/chat_list_model.h"
#include "features/chat/chat_list_view.h"
#include "features/chat/chat_view.h"
#include "features/server_settings/invites_page.h"
#include "features/server_settings/moderation_page.h"
#include "features/server_settings/server_settings_dialog.h"
#include "features/server_settings/welcome_overlay_editor.h"
#include "features/server_settings/welcome_page.h"
#include "kit/controls/dropzone/upload_drop_zone.h"
#include "kit/controls/settings/segmented_tabs.h"
#include "kit/controls/settings/settings_nav.h"
#include "kit/controls/settings/settings_row.h"
#include "home/home_driver.h"
#include "home/rail_input.h"
#include "localsvc/second_client.h"
#include "test_registry.h"

using namespace svctest;
using testsupport::await;

namespace {
// Picks the entry of `value` as a user would and lets the page hear it.
void choose(QComboBox *box, qint64 value)
{
    // findData gives -1 for a value the box does not offer, and the check stops there, since
    // setting index -1 would clear the selection instead. The entries are expected to carry their
    // data as qint64.
    const int at = box->findData(QVariant::fromValue(value));
    QVERIFY(at >= 0);
    box->setCurrentIndex(at);
    // setCurrentIndex emits currentIndexChanged but not activated, which Qt keeps for a choice
    // made by the user. A page listening for activated would miss the change without this line.
    Q_EMIT box->activated(at);
}

// Searches again on each pass, because the dialog may be created some time after the click that
// asks for it. A null result means no dialog of that name turned up. The lookup is by object name,
// so the wording on screen plays no part.
QDialog *settingsDialogShown(QWidget *under, const QString &name)
{
    QDialog *found = nullptr;
    spinUntil([&] {
        found = under->findChild<QDialog *>(name);
        return found && found->isVisible();
    });
    return found;
}
} // namespace

// One long test tells one story, and later steps use what earlier ones left behind: the limit of 5
// decides which message is refused, the invite's code lets the driver in, and the saved overlay
// box is what the greeting is compared with. Moving a step means checking what it hands on.
class TestServerSettingsEndToEnd : public QObject, private testsupport::HomeDriver
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before the test function and skips that function when the check fails, so
    // the test body can count on a running service.
    void init() { QVERIFY(startService()); }
    void cleanup()
    {
        // Takes back the picture source that the test puts in for the welcome. Qt Test calls
        // cleanup after an early return from a failed check as well, so this is the place for it
        // and not the end of the test.
        fx->session.app().ui().setImages(nullptr);
        stopService();
    }

    void ownerModeratesAndInvitesTheDriver()
    {
        // Ada owns the server and uses the windows, bob is the account of the driver process, and
        // carol exists to try the invite once it is used up.
        const Account ada = fx->signUp(QStringLiteral("ada"));
        const Account bob = fx->signUp(QStringLiteral("bob"));
        const Account carol = fx->signUp(QStringLiteral("carol"));
        const Raw created =
            request("POST", fx->base() + QStringLiteral("/servers"), Json{{"name", "Tea room"}}, ada.access);
        const Server record = Server::fromJson(created.body["server"]);
        // The server has an address of its own. Its channels, settings, messages and joins are
        // asked for there, while the server itself was created at fx->base().
        const QString apiUrl = record.apiUrl();
        QVERIFY(!apiUrl.isEmpty());
        // The first listed channel serves throughout: the owner opens it, the welcome is posted to
        // it, and the driver joins and writes in it.
        const QString general = *json::text(
            request("GET", apiUrl + QStringLiteral("/channels"), std::nullopt, ada.access).body["channels"][0]["id"]);

        // The owner signs in, opens the server and its settings from the server menu, then the
        // moderation tab.
        QVERIFY(signIn(ada));
        // Taken after the sign-in, when the controller has a session to give. The rename at the
        // end goes through it.
        SessionContext &a = *home()->controller().session();
        QVERIFY(spinUntil([&] { return testsupport::tileListed(home(), record.id()); }, kPatienceMs));
        QVERIFY(testsupport::clickTile(home(), record.id()));
        QVERIFY(spinUntil([&] { return testsupport::hasChannelRow(home(), general); }, kPatienceMs));
        // Opening a server may already have selected this channel, so the row is clicked just when
        // it is not the current one.
        if (!testsupport::channelRowSelected(home(), general))
            QVERIFY(testsupport::clickChannelRow(home(), general));
        settle();
        ChannelListView *channels = testsupport::channelListIn(home());
        channels->openServerOptions();
        QVERIFY(channels->openMenu());
        // Found by object name and triggered directly, so neither the entry's label nor its place
        // in the menu matters.
        QAction *settingsEntry = channels->openMenu()->findChild<QAction *>(QStringLiteral("server_settings"));
        QVERIFY(settingsEntry);
        settingsEntry->trigger();
        ServerSettingsDialog *dialog = nullptr;
        QVERIFY(spinUntil([&] {
            dialog = ServerSettingsDialog::find(home(), record.id());
            return dialog && dialog->isVisible();
        }));
        server_settings::ServerScope &scope = dialog->scope();
        // The row is waited for before it is used, since navRow can answer null and the next line
        // calls through the pointer.
        QVERIFY(spinUntil([&] { return dialog->navRow(server_settings::kModerationTab) != nullptr; }, kPatienceMs));
        dialog->navRow(server_settings::kModerationTab)->click();
        server_settings::ModerationPage *moderation = nullptr;
        // The assignment inside the condition is meant: the cast stays null until the dialog has
        // switched to the moderation page, and the pointer is kept for the steps below.
        QVERIFY(spinUntil(
            [&] { return (moderation = qobject_cast<server_settings::ModerationPage *>(dialog->currentPage())); }));
        // Without this wait, the 0 compared next could be a value the page holds before it has
        // read anything from the service.
        QVERIFY(spinUntil([&] { return moderation->isLoaded(); }, kPatienceMs));
        QCOMPARE(moderation->values().spamMaxPerMinute, 0); // off until set
        // The spy has to exist before the choice is made, or a quick answer could be missed.
        QSignalSpy saved(moderation, &server_settings::ModerationPage::messageShown);
        // Sets the limit that the last part of the test runs into: with 5 a minute, messages 1 to
        // 5 pass and message 6 does not.
        choose(moderation->rateBox(), 5);
        QVERIFY(spinUntil([&] { return !saved.isEmpty(); }, kPatienceMs));
        QCOMPARE(saved.first().first().toString(), QStringLiteral("saved"));

        QVERIFY(spinUntil([&] { return dialog->navRow(server_settings::kInvitesTab) != nullptr; }, kPatienceMs));
        dialog->navRow(server_settings::kInvitesTab)->click();
        QVERIFY(spinUntil([&] { return qobject_cast<server_settings::InvitesPage *>(dialog->currentPage()); }));
        auto *invites = qobject_cast<server_settings::InvitesPage *>(dialog->currentPage());
        QSignalSpy settled(invites, &server_settings::InvitesPage::settled);
        // Two conditions, because the next line reads through the optional list, which must be
        // filled by then, and the button must be there to be clicked.
        QVERIFY(spinUntil([&] { return scope.invites().has_value() && !invites->createButton()->isHidden(); },
                          kPatienceMs));
        // Kept so that success can be told by growth of exactly one, whatever number of invites
        // the server began with.
        const qsizetype before = scope.invites()->size();
        invites->createButton()->click();
        QDialog *create = settingsDialogShown(invites, QStringLiteral("create_invite_dialog"));
        QVERIFY(create);
        choose(create->findChild<QComboBox *>(QStringLiteral("max_uses")), 1);
        // Drops signals from before the click, for instance from loading the list, so that the
        // wait below answers to this creation.
        settled.clear();
        create->findChild<QPushButton *>(QStringLiteral("create"))->click();
        QVERIFY(spinUntil([&] { return !settled.isEmpty() && scope.invites()->size() == before + 1; }, kPatienceMs));
        QString code;
        // The new invite is known by its limit of one use, not by its place in the list. If
        // several had that limit, the last one would be taken.
        for (const Invite &invite : *scope.invites())
            if (invite.maxUses() == 1)
                code = invite.code();
        QVERIFY(!code.isEmpty());

        // The welcome: on, in the general channel, with the newcomer's name placed on a picture.
        fx->session.app().ui().setImages(
            std::make_shared<pictures_test::InstantImages>(QImage::fromData(pictures_test::png(800, 400))));
        QVERIFY(dialog->navRow(server_settings::kWelcomeTab));
        dialog->navRow(server_settings::kWelcomeTab)->click();
        QVERIFY(spinUntil([&] { return qobject_cast<server_settings::WelcomePage *>(dialog->currentPage()); }));
        auto *welcome = qobject_cast<server_settings::WelcomePage *>(dialog->currentPage());
        // The fields are changed after the page has loaded, so that the edits start from the
        // stored settings.
        QVERIFY(spinUntil([&] { return welcome->isLoaded(); }, kPatienceMs));
        welcome->enabledRow()->click();
        welcome->messageField()->setFocus();
        // The placeholder is stored as typed and filled in when someone joins: the settings are
        // expected to hold {username}, the greeting to read "Welcome, bob!".
        QTest::keyClicks(welcome->messageField(), QStringLiteral("Welcome, {username}!"));
        // Waits until the box offers the channel, as it may be filled later than the rest of the
        // page.
        QVERIFY(spinUntil([&] { return welcome->channelBox()->findData(general) >= 0; }, kPatienceMs));
        const int channelAt = welcome->channelBox()->findData(general);
        welcome->channelBox()->setCurrentIndex(channelAt);
        // Done by hand here because choose() looks up qint64 data, while a channel's id is a
        // string.
        Q_EMIT welcome->channelBox()->activated(channelAt);
        // Hands the bytes straight to the drop zone, which spares the test a real drag or a file
        // dialog. The preview that follows still has to be confirmed.
        welcome->dropZone()->deliver(
            {DroppedFile{pictures_test::png(300, 200), QStringLiteral("cups.png"), std::nullopt}});
        QVERIFY(pictures_test::answer(welcome, QStringLiteral("upload_preview"), QStringLiteral("upload_confirm")));
        // The picture must be in the settings before its row is asked for by index 0 and its
        // address is used as a key.
        QVERIFY(spinUntil([&] { return welcome->settings().imageUrls.size() == 1; }, kPatienceMs));
        welcome->modeSwitch()->segment(1)->click();
        auto *pictureRow = qobject_cast<SettingsRow *>(welcome->imageRow(0));
        QVERIFY(pictureRow);
        pictureRow->click();
        // The editor is saved as it opens, without moving the box. The test therefore expects no
        // fixed position and takes the box from the service below.
        auto *editor = pictures_test::waitForDialog<WelcomeOverlayEditor>(welcome);
        QVERIFY(editor);
        editor->findChild<QPushButton *>(QStringLiteral("welcome_overlay_save"))->click();
        const std::string picture = welcome->settings().imageUrls.first().toStdString();
        Json box;
        // Asks the service and not the page, so what counts is what was stored. It polls until the
        // switch, mode, message, channel and overlay are all there, since the edits above need not
        // arrive together.
        QVERIFY(spinUntil(
            [&] {
                const Json s = request("GET", apiUrl + QStringLiteral("/settings"), std::nullopt, ada.access).body;
                if (s.value("welcome_enabled", false) != true || s.value("welcome_mode", "") != "name_on_image" ||
                    s.value("welcome_message", "") != "Welcome, {username}!" ||
                    s.value("welcome_channel_id", "") != general.toStdString() ||
                    !s["welcome_image_overlays"].contains(picture))
                    return false;
                // The overlays are keyed by picture address. This box is kept to compare with the
                // one the greeting carries.
                box = s["welcome_image_overlays"][picture];
                return true;
            },
            kPatienceMs));

        // The driver joins with it; no one else can after.
        SecondClient b;
        QVERIFY2(b.start(), "VEBRIN_CHAT_DRIVER names the chat driver");
        QVERIFY(b.signIn(fx->base(), bob));
        // The driver knows nothing of the owner's windows, so the command brings along the code,
        // the server's address and the channel to use.
        b.command(Json{{"cmd", "join"}, {"code", code}, {"community_url", apiUrl}, {"channel_id", general}});
        const std::optional<Json> joined = b.waitFor("joined");
        QVERIFY(joined);
        QCOMPARE(json::text((*joined)["result"]), QStringLiteral("JoinOk"));
        // Has to come after bob's join, which spends the single use. Tried earlier, carol would
        // take it herself. A status of 400 or above counts as a refusal, whichever it is.
        QVERIFY(request("POST", apiUrl + QStringLiteral("/members/join"), Json{{"code", code}}, carol.access).status >=
                400);

        // The owner's channel greets the driver: its name, on the picture, in the box placed above.
        const QString bobId = fx->userId(bob);
        // A default Json is null, which serves as the sign that no greeting has been found yet.
        Json greeting;
        QVERIFY(spinUntil(
            [&] {
                const Json listed = request("GET", apiUrl + QStringLiteral("/channels/%1/messages").arg(general),
                                            std::nullopt, ada.access)
                                        .body;
                // Takes both shapes of answer, a bare array or an object with the array under
                // "messages". Without either it is an empty array and the search goes on.
                const Json &messages = listed.is_array() ? listed : listed.value("messages", Json::array());
                for (const Json &m : messages)
                    if (json::text(m.value("welcome_user_id", Json())) == bobId)
                        greeting = m;
                return !greeting.is_null();
            },
            kPatienceMs));
        QCOMPARE(json::text(greeting["content"]).value_or(QString()), QStringLiteral("Welcome, bob!"));
        QVERIFY(!json::text(greeting.value("attachment_url", Json())).value_or(QString()).isEmpty());
        // The expected overlay is the stored box with one field added, so comparing the whole
        // object also shows that the position came through unchanged.
        Json named = box;
        named["name"] = "bob";
        QCOMPARE(greeting.value("welcome_overlay", Json()), named);
        // The owner's chat draws it: the picture, and the driver's name written into it.
        ChatView *chat = home()->findChild<ChatView *>();
        QVERIFY(chat);
        const QString greetingId = json::text(greeting.value("id", Json())).value_or(QString());
        // The greeting reaches the owner's chat apart from the request above. Its row must exist
        // before drawn() is called, which looks up the content by that row.
        QVERIFY(spinUntil([&] { return chat->model()->rowOfId(greetingId) >= 0; }, kPatienceMs));
        const bubbles::BubbleList *list = chat->list()->findChild<bubbles::BubbleList *>();
        QVERIFY(list);
        // Lays out the greeting's row with the list's own painter at the present width and copies
        // out the pieces of one kind, so the test sees what would be painted without comparing
        // pixels. The layout is made anew on each call, which lets it be polled.
        const auto drawn = [&](bubbles::PieceKind kind) {
            QList<bubbles::Piece> out;
            const ChatListModel &model = *chat->model();
            const auto placed =
                list->painter().place(model.content(model.rowOfId(greetingId)), chat->list()->viewport()->width());
            for (const bubbles::Piece &p : placed.layout->pieces)
                if (p.kind == kind)
                    out.append(p);
            return out;
        };
        // Waits for the name to be part of the layout. At that point there must be one picture
        // with it, not a name alone.
        QVERIFY(spinUntil([&] { return !drawn(bubbles::PieceKind::welcomeName).isEmpty(); }, kPatienceMs));
        QCOMPARE(drawn(bubbles::PieceKind::welcomeName).value(0).text, QStringLiteral("bob"));
        QCOMPARE(drawn(bubbles::PieceKind::image).size(), 1);

        // Five messages a minute pass; the sixth is answered with a timeout.
        for (int i = 1; i <= 6; ++i) {
            // Clears the answers so far, so that the "sent" of the previous round is not taken for
            // the answer to this message.
            b.events.clear();
            b.command(Json{{"cmd", "send"}, {"content", QStringLiteral("cup %1").arg(i)}});
            const std::optional<Json> sent = b.waitFor("sent");
            QVERIFY(sent);
            QVERIFY2(json::text((*sent)["result"]) == QString::fromLatin1(i < 6 ? "ok" : "timed_out"),
                     qPrintable(QStringLiteral("message %1: %2").arg(i).arg(QString::fromStdString(sent->dump()))));
        }

        // The owner renames the server; the driver's list shows the new name.
        ServerProfilePatch rename;
        // Only the name is filled in on this patch before it is sent.
        rename.name = QStringLiteral("Tea house");
        QVERIFY(await(a.servers().updateServer(record.id(), rename)));
        QVERIFY(spinUntil(
            [&] {
                // The driver is asked again on each pass, because an answer shows its list as it
                // stood at that moment and the rename may arrive later.
                b.events.clear();
                b.command(Json{{"cmd", "servers"}});
                const std::optional<Json> listed = b.waitFor("servers");
                if (!listed)
                    return false;
                for (const Json &s : (*listed)["servers"])
                    if (json::text(s["id"]) == record.id() && json::text(s["name"]) == QStringLiteral("Tea house"))
                        return true;
                return false;
            },
            kPatienceMs));
    }
};

// The class has Q_OBJECT and is declared in a .cpp, so moc's output is included right below.
// Without that include its meta-object would be undefined at link time.
VEBRIN_TEST(TestServerSettingsEndToEnd)
#include "server_settings_e2e_test.moc"
