// An empty channel's placeholder against the scripted servers: which variant and which controls a
// member count, the user's bits, the import bridge and the discovery hook give; the chips fill the
// composer; the invite button opens the server's invite greeting in this channel; pictures.
#include <QAbstractButton>
#include <QApplication>
#include <QTextCursor>
#include <QVariantAnimation>

#include "bridge_peer.h"
#include "chat_fixture.h"
#include "chat_view_host.h"
#include "core/chat/chat_attachments.h"
#include "core/services/env.h"
#include "features/chat/chat_view.h"
#include "features/chat/empty_channel_view.h"
#include "features/chat/message_skeleton.h"
#include "features/composer/composer_field.h"
#include "features/composer/gif_picker.h"
#include "features/home/invite_dialog.h"
#include "kit/controls/sheets/bottom_sheet.h"
#include "screens.h"
#include "test_registry.h"
#include "ui_input.h"

using namespace chattest;
using testpeer::Reply;

namespace {
// The order matters: shown() walks this list, so the controls it reports, and the lists expected
// in variants_data(), follow it. A control whose key is missing here would go unnoticed by the
// comparison.
const QStringList kControls{"lonely_invite_cta", "discord_bridge_cta", "lonely_just_looking_discover",
                            "chip_wave_hello",   "chip_roll_dice",     "chip_drop_gif"};

// The body of a member list reply. The first entry is "me" and the rest are numbered from one, so
// membersOf(2) holds "me" and "u1"; a count of one therefore means the user is alone.
QByteArray membersOf(int count)
{
    Json list = Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back(
            Json{{"id", "m" + std::to_string(i)},
                 {"user_id", i ? "u" + std::to_string(i) : std::string("me")},
                 {"user", Json{{"id", i ? "u" + std::to_string(i) : std::string("me")}, {"username", "x"}}}});
    return json::dump(Json{{"members", list}});
}
} // namespace

// Each test first calls serve() to script the replies, then openChatView() to put a window in
// `host`, and then waits on the placeholder, because its state depends on replies that arrive
// later.
class TestEmptyChannel : public QObject
{
    Q_OBJECT

    Fixture f;
    // Stays null unless serve() is asked for a bridge that answers.
    std::unique_ptr<testpeer::BridgePeer> bridge;
    std::unique_ptr<QWidget> host;

    // c1 empty with `permissions`, server s1 (at the peer) with `members` members (0: the list
    // fails), and an import bridge that answers or not.
    void serve(int permissions, int members, bool bridgeUp)
    {
        // Comes first, since the routes and addresses below are taken from the fixture's peer.
        f.setUp(permissions);
        // The server's api_url points back at the same peer, so one peer can answer for the server
        // as well and count its requests.
        f.peer->route(
            "GET", "/servers/s1",
            Reply::json(200, json::dump(Json{{"id", "s1"}, {"name", "Base"}, {"api_url", f.peer->baseUrl()}})));
        // Zero members stands for a failed request, not for an empty list: the reply is a 500.
        f.peer->route("GET", "/members", members ? Reply::json(200, membersOf(members)) : Reply::json(500, "{}"));
        QString bridgeUrl = QStringLiteral("http://127.0.0.1:1");
        if (bridgeUp) {
            bridge = std::make_unique<testpeer::BridgePeer>();
            QVERIFY(bridge->listen());
            bridgeUrl = bridge->baseUrl();
        }
        // Set after the bridge is listening, when its address is known, and before a test opens
        // its view.
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), f.peer->baseUrl()},
                                {QStringLiteral("DISCORD_BRIDGE_URL"), bridgeUrl}});
    }
    // The keys of the controls on show, in the order of kControls. Visibility is asked relative to
    // the placeholder, so a hidden window around it does not matter, and a button that was never
    // made is skipped.
    static QStringList shown(EmptyChannelView *placeholder)
    {
        QStringList keys;
        for (const QString &key : kControls)
            if (QAbstractButton *b = placeholder->button(key); b && b->isVisibleTo(placeholder))
                keys << key;
        return keys;
    }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void cleanup()
    {
        // The window goes first, while the bridge and the fixture's peer that its view talks to
        // still exist.
        host.reset();
        bridge.reset();
        EnvFile::setForTesting({});
        f.tearDown();
    }

    void variants_data()
    {
        QTest::addColumn<int>("permissions");
        QTest::addColumn<int>("members");
        QTest::addColumn<bool>("bridgeUp");
        QTest::addColumn<bool>("discovery");
        QTest::addColumn<QStringList>("controls");
        const QStringList lonely{"lonely_invite_cta", "lonely_just_looking_discover"};
        QTest::newRow("alone, may invite, no bridge") << 0x1003 << 1 << false << true << lonely;
        // Differs from the row above only in the bridge answering: with these permission bits that
        // adds no control.
        QTest::newRow("alone, may invite, bridge but no managing") << 0x1003 << 1 << true << true << lonely;
        QTest::newRow("alone as admin with the bridge")
            << 0x40 << 1 << true << true
            << QStringList{"lonely_invite_cta", "discord_bridge_cta", "lonely_just_looking_discover"};
        // The first row without a discovery handler: the discovery button alone disappears.
        QTest::newRow("alone, no discovery") << 0x1003 << 1 << false << false << QStringList{"lonely_invite_cta"};
        // 0x3 is 0x1003 without the bit 0x1000. That one bit turns a lonely channel's controls
        // into the greeting chips.
        QTest::newRow("alone without invite rights: greeting")
            << 0x3 << 1 << false << true << QStringList{"chip_wave_hello", "chip_roll_dice"};
        QTest::newRow("two members, may attach")
            << 0x3003 << 2 << false << true << QStringList{"chip_wave_hello", "chip_roll_dice", "chip_drop_gif"};
        // With company, the bridge control takes the place of the chips instead of joining them.
        QTest::newRow("two members, manager with the bridge")
            << 0x803 << 2 << true << true << QStringList{"discord_bridge_cta"};
        // The same bits and bridge as the admin row, which shows three controls; without a member
        // count none may appear.
        QTest::newRow("member list fails: nothing") << 0x40 << 0 << true << true << QStringList{};
    }
    void variants()
    {
        QFETCH(int, permissions);
        QFETCH(int, members);
        QFETCH(bool, bridgeUp);
        QFETCH(bool, discovery);
        QFETCH(QStringList, controls);
        serve(permissions, members, bridgeUp);
        ChatView *view = openChatView(f, host);
        // Having a handler is what counts here; it is not called, so an empty one will do.
        if (discovery)
            view->setOnOpenDiscovery([] {});
        EmptyChannelView *placeholder = view->placeholder();
        QTRY_VERIFY(placeholder->isVisible());
        if (members) {
            // Both answers are awaited before the controls are compared. Otherwise the row with a
            // bridge but no managing could pass before the bridge had replied, as its expected
            // list is the same without one.
            QTRY_COMPARE(placeholder->memberCount(), std::optional<int>(members));
            if (bridgeUp)
                QTRY_VERIFY(placeholder->bridgeAvailable());
        } else {
            // An empty list could match before anything was asked, so the request must at least
            // have reached the peer.
            QTRY_VERIFY(f.peer->count("GET", "/members") > 0);
        }
        QTRY_COMPARE(shown(placeholder), controls);
        // 0x1040 joins 0x1000 and 0x40, the bits of the one-member rows that get the invite
        // button. For 0x3 the mask gives 0, and the subtitle is not looked up.
        if (members == 1 && (permissions & 0x1040))
            QCOMPARE(placeholder->findChild<QWidget *>(QStringLiteral("lonely_hero_sub"))->maximumWidth(),
                     EmptyChannelView::kSubtitleWidth);
    }

    // Wave replaces what was typed; dice leaves "/roll " with the caret after the space.
    void chipsFillTheComposer()
    {
        serve(0x3, 2, false);
        ChatView *view = openChatView(f, host);
        QTRY_VERIFY(view->placeholder()->button(QStringLiteral("chip_roll_dice")));
        view->composer()->setText(QStringLiteral("draft words"));
        testsupport::click(view->placeholder()->button(QStringLiteral("chip_wave_hello")));
        QCOMPARE(view->composer()->text(), QStringLiteral("\U0001F44B"));
        testsupport::click(view->placeholder()->button(QStringLiteral("chip_roll_dice")));
        QCOMPARE(view->composer()->text(), QStringLiteral("/roll "));
        const QTextCursor caret = view->composer()->textCursor();
        // "/roll " has six characters, so position 6 is just behind the space.
        QCOMPARE(caret.position(), 6);
        QVERIFY(!caret.hasSelection());
        // The chips only fill the field; nothing may have been sent.
        QCOMPARE(f.peer->count("POST", "/channels/c1/messages"), 0);
    }

    // The GIF chip opens the picker; a pick is staged for the next send, a dismissal stages nothing.
    void gifChipStagesThePick()
    {
        serve(0x3003, 2, false);
        ChatView *view = openChatView(f, host);
        QAbstractButton *chip = nullptr;
        QTRY_VERIFY((chip = view->placeholder()->button(QStringLiteral("chip_drop_gif"))) != nullptr);
        // The dismissal runs first, because a staged pick would still be pending in the next round
        // and spoil its count of 0.
        for (const bool pick : {false, true}) {
            testsupport::click(chip);
            GifPickerSheet *sheet = nullptr;
            QTRY_VERIFY((sheet = host->findChild<GifPickerSheet *>()) != nullptr);
            if (pick) {
                // Emitting the grid's signal stands in for a click on a result, so no search has
                // to deliver one.
                Q_EMIT sheet->grid()->picked(GifItem{QStringLiteral("https://gifs.example/cat.gif"), {}, 0, 0});
            } else {
                BottomSheet *bottom = host->findChild<BottomSheet *>();
                QVERIFY(bottom);
                bottom->dismiss();
            }
            // The old sheet must be gone before the next round, or the search there could find it
            // again.
            QTRY_VERIFY(!host->findChild<GifPickerSheet *>());
            QCOMPARE(view->attachments()->pending().size(), pick ? 1 : 0);
        }
        QCOMPARE(view->attachments()->pending().first().remoteUrl,
                 std::optional<QString>(QStringLiteral("https://gifs.example/cat.gif")));
    }

    void inviteGreetsInThisChannel()
    {
        serve(0x1003, 1, false);
        // No invite exists yet, so the code checked below can only come from the POST reply.
        f.peer->route("GET", "/invites", Reply::json(200, R"({"invites": []})"));
        f.peer->route("POST", "/invites", Reply::json(200, R"({"code": "hello42"})"));
        f.peer->route("GET", "/profiles/me", Reply::json(200, R"({"id": "me", "username": "ada"})"));
        ChatView *view = openChatView(f, host);
        QAbstractButton *invite = nullptr;
        QTRY_VERIFY((invite = view->placeholder()->button(QStringLiteral("lonely_invite_cta"))) != nullptr);
        testsupport::click(invite);
        InviteDialog *dialog = nullptr;
        // The dialog may sit inside the host window, be a top-level window itself or be a child of
        // another one; all three places are searched on each try.
        QTRY_VERIFY((dialog = host->findChild<InviteDialog *>()) != nullptr || [&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if ((dialog = top->findChild<InviteDialog *>()) != nullptr ||
                    (dialog = qobject_cast<InviteDialog *>(top)))
                    return true;
            return false;
        }());
        QCOMPARE(dialog->body().code, QStringLiteral("hello42"));
        QCOMPARE(dialog->body().welcomeChannelId, std::optional<QString>(QStringLiteral("c1")));
        dialog->close();
    }

    void pictures()
    {
        for (const bool lonely : {true, false}) {
            serve(lonely ? 0x1003 : 0x3003, lonely ? 1 : 3, false);
            testsupport::saveScreens(
                lonely ? QStringLiteral("chat-empty-lonely") : QStringLiteral("chat-empty-regular"),
                [&] {
                    ChatView *view = openChatView(f, host, QSize(760, 520));
                    view->setOnOpenDiscovery([] {});
                    (void)QTest::qWaitFor(
                        [&] { return view->placeholder()->shape().variant != empty_channel::Variant::blank; });
                    // The skeleton's fade out runs to its end.
                    QVariantAnimation *fade = view->skeleton()->fadeAnimation();
                    // Jumping to the end keeps a half-faded skeleton out of the picture, whatever
                    // the timing.
                    if (fade->state() == QAbstractAnimation::Running)
                        fade->setCurrentTime(fade->duration());
                    QApplication::processEvents();
                    // Releasing leaves `host` null, so cleanup() does not delete the window a
                    // second time.
                    return host.release(); // the shot owns it
                },
                QSize(760, 520));
            // The next serve() sets the fixture up again, so this round's has to be torn down
            // before it.
            if (lonely)
                cleanup(); // the regular one is left to the test's own
        }
    }
};

VEBRIN_TEST(TestEmptyChannel)
#include "empty_channel_test.moc"
