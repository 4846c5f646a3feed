// Every screen and dialog that takes a session goes with its session's root: opened signed in as A
// through the program's own gate, with work of A still under way, then the session changes (to B,
// signed out, or into offgrid mode). A's root and everything under it are gone at once, A's context
// is freed, and clicks, typing, late replies and A's timers afterwards reach none of A's services:
// no request of A's screens leaves, and under the sanitizer nothing reads freed memory.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include "app/controls/dropzone/dropped_file.h"
#include "app/controls/settings/settings_row.h"
#include "app/controls/toasts/toast_messenger.h"
#include "app/root/session_root.h"
#include "bridge_peer.h"
#include "core/api/api_config.h"
#include "core/base/async.h"
#include "core/services/env.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/home/open_community.h"
#include "core/services/discord_bridge/app_import_ops.h"
#include "core/shell/offgrid_service.h"
#include "core/utils/links/open_link.h"
#include "features/auth/auth_gate.h"
#include "features/auth/login_screen.h"
#include "features/discord_bridge/discord_dialogs.h"
#include "features/discord_bridge/discord_flows.h"
#include "features/emoji/emoji_manager.h"
#include "features/emoji/emoji_picker_dialog.h"
#include "features/emoji/emoji_screens.h"
#include "features/home/home_screen.h"
#include "features/settings/settings_window.h"
#include "features/stickers/sticker_manager.h"
#include "features/stickers/sticker_picker_sheet.h"
#include "peer_session.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;

namespace {

QString tokenFor(const QString &user)
{
    return testsupport::jwtExpiringIn(3600, Json{{"sub", user.toStdString()}, {"username", user.toStdString()}});
}

// How the session of A ends in a row.
enum class Change { switchAccount, signOut, offgrid };

// A screen of the session: opened from the home screen of A's root; answers the widget to watch.
using Opener = std::function<QWidget *(SessionContext &session, HomeScreen *home, QWidget *window)>;
// Work started on the open screen before the change (clicks, typing, a pending dialog).
using Poke = std::function<void(QWidget *screen)>;

struct ScreenCase
{
    Opener open;
    Poke poke;
};

// A file chooser that picks a small PNG at once.
QCoro::Task<std::optional<DroppedFile>> pickPicture(QString name)
{
    co_return DroppedFile{QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, 'x'), name, QStringLiteral("image/png")};
}

// The sticker picker over `home`; its answer does not matter here.
QCoro::Task<> pickSticker(QPointer<QWidget> home, SessionContext &session)
{
    auto picking = StickerPickerSheet::pick(std::move(home), session);
    co_await std::move(picking);
}

// Types into an emoji picker once its sections have loaded (every load reached the servers).
void typeIntoPicker(QWidget *screen, const QString &text)
{
    auto *picker = static_cast<CustomEmojiPickerDialog *>(screen);
    QTRY_VERIFY(picker->state().hasStarted() && !picker->state().isLoading());
    QTest::keyClicks(picker->searchField(), text);
}

QWidget *pushed(HomeScreen *home, QWidget *screen)
{
    Navigator::of(home)->push({QStringLiteral("screen"), [screen] { return screen; }, RouteTransition::none});
    return screen;
}

template <typename T> T *waitForChild(QWidget *under, const QString &name = QString())
{
    T *found = nullptr;
    const bool shown = QTest::qWaitFor([&] {
        found = under->findChild<T *>(name);
        return found && found->isVisible();
    });
    return shown ? found : nullptr;
}

QHash<QString, ScreenCase> screenCases()
{
    QHash<QString, ScreenCase> cases;
    cases[QStringLiteral("server emojis")] = {
        [](SessionContext &s, HomeScreen *home, QWidget *) { return pushed(home, new ServerEmojisScreen(s, home::openCommunity(s), true)); },
        [](QWidget *screen) {
            // A policy switch whose save is still under way when the session changes.
            auto *emojis = static_cast<ServerEmojisScreen *>(screen);
            QTRY_VERIFY(emojis->manager() && !emojis->manager()->isLoading());
            QTest::mouseClick(emojis->personalSwitch()->toggle(), Qt::LeftButton);
        }};
    cases[QStringLiteral("personal emojis (manager)")] = {
        [](SessionContext &s, HomeScreen *home, QWidget *) { return pushed(home, new PersonalEmojisScreen(s)); },
        [](QWidget *screen) {
            // The upload asks for a name: the name dialog is open when the session changes.
            auto *manager = static_cast<PersonalEmojisScreen *>(screen)->manager();
            QTRY_VERIFY(!manager->isLoading());
            manager->pickAndUpload();
            QVERIFY(waitForChild<QDialog>(screen, QStringLiteral("emoji_name_dialog")));
        }};
    cases[QStringLiteral("emoji picker dialog")] = {
        [](SessionContext &s, HomeScreen *home, QWidget *window) -> QWidget * {
            async::detach(CustomEmojiPickerDialog::show(home, s, [](const QString &) {}), "picker");
            return waitForChild<CustomEmojiPickerDialog>(window);
        },
        [](QWidget *screen) { typeIntoPicker(screen, QStringLiteral("smi")); }};
    cases[QStringLiteral("emoji picker panel")] = {
        [](SessionContext &s, HomeScreen *home, QWidget *window) -> QWidget * {
            CustomEmojiPickerDialog::showAnchored(home, s, home->signOutButton(), false, [](const QString &) {});
            return waitForChild<CustomEmojiPickerDialog>(window);
        },
        [](QWidget *screen) { typeIntoPicker(screen, QStringLiteral("ca")); }};
    cases[QStringLiteral("emoji picker sheet")] = {
        [](SessionContext &s, HomeScreen *home, QWidget *window) -> QWidget * {
            async::detach(CustomEmojiPickerDialog::showMobileSheet(home, s, [](const QString &) {}), "sheet");
            return waitForChild<CustomEmojiPickerDialog>(window);
        },
        [](QWidget *screen) { typeIntoPicker(screen, QStringLiteral("he")); }};
    cases[QStringLiteral("sticker picker")] = {
        [](SessionContext &s, HomeScreen *home, QWidget *window) -> QWidget * {
            async::detach(pickSticker(home, s), "sticker picker");
            return waitForChild<StickerPickerSheet>(window);
        },
        [](QWidget *screen) {
            auto *sheet = static_cast<StickerPickerSheet *>(screen);
            QTRY_VERIFY(!sheet->isLoading()); // every load reached the servers
            QTest::keyClicks(sheet->searchField(), QStringLiteral("ca"));
        }};
    cases[QStringLiteral("sticker manager")] = {[](SessionContext &s, HomeScreen *home, QWidget *) {
                                                    StickerManagerApi api = StickerManagerApi::forSession(s, home::openCommunity(s));
                                                    api.pickFile = [](QWidget *) {
                                                        return pickPicture(QStringLiteral("cat.png"));
                                                    };
                                                    return pushed(home, new StickerManager(std::move(api)));
                                                },
                                                [](QWidget *screen) {
                                                    // An upload started from the header button, once the list has loaded.
                                                    auto *manager = static_cast<StickerManager *>(screen);
                                                    QTRY_VERIFY(!manager->isLoading());
                                                    manager->uploadButton()->click();
                                                    QTRY_VERIFY(!manager->isUploading());
                                                }};
    cases[QStringLiteral("settings window")] = {
        [](SessionContext &, HomeScreen *home, QWidget *window) -> QWidget * {
            home->openSettings(QStringLiteral("emojis"));
            return waitForChild<SettingsWindow>(window);
        },
        [](QWidget *screen) {
            // The user's emoji list has loaded on the page the window opened on.
            QWidget *page = static_cast<SettingsWindow *>(screen)->currentPage();
            auto *emojis = page ? page->findChild<PersonalEmojisScreen *>() : nullptr;
            QVERIFY(emojis);
            QTRY_VERIFY(!emojis->manager()->isLoading());
        }};
    cases[QStringLiteral("home screen")] = {
        [](SessionContext &, HomeScreen *home, QWidget *) -> QWidget * { return home; },
        [](QWidget *screen) { QVERIFY(!static_cast<HomeScreen *>(screen)->titleText().isEmpty()); }};
    cases[QStringLiteral("bridge wait dialog")] = {
        [](SessionContext &s, HomeScreen *home, QWidget *) -> QWidget * {
            auto *dialog =
                new discord::DiscordWaitDialog(s.discordBridge(), s.app().timers(), QStringLiteral("s1"),
                                               QStringLiteral("https://discord.com/x"), SessionRoot::hostFor(home));
            dialog->open();
            return dialog;
        },
        [](QWidget *) {}};
    cases[QStringLiteral("bridge import dialog")] = {
        [](SessionContext &s, HomeScreen *home, QWidget *) -> QWidget * {
            auto *dialog = new discord::DiscordImportDialog(
                s.discordBridge(),
                std::make_shared<discord::AppImportOps>(s, CommunityTarget::atUrl(QString(), QStringLiteral("s1"))),
                QStringLiteral("s1"), SessionRoot::hostFor(home));
            dialog->open();
            return dialog;
        },
        [](QWidget *) {}};
    cases[QStringLiteral("bridge channel picker")] = {
        [](SessionContext &s, HomeScreen *home, QWidget *) -> QWidget * {
            auto *dialog =
                new discord::DiscordChannelPicker(s.discordBridge(), QStringLiteral("s1"), QStringLiteral("c1"),
                                                  QStringLiteral("general"), SessionRoot::hostFor(home));
            dialog->open();
            return dialog;
        },
        [](QWidget *) {}};
    cases[QStringLiteral("bridge status flow")] = {
        [](SessionContext &s, HomeScreen *home, QWidget *window) -> QWidget * {
            async::detach(discord::showDiscordStatus(home, discord::FlowDeps::forSession(s), QStringLiteral("s1")),
                          "bridge status");
            return waitForChild<QDialog>(window, QStringLiteral("discord_status_dialog"));
        },
        [](QWidget *) {}};
    return cases;
}

} // namespace

class TestSessionRoot : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    std::unique_ptr<testsupport::ManualTimers> timers;
    std::unique_ptr<testpeer::TestPeer> community;
    std::unique_ptr<testpeer::TestPeer> selfHosted;
    std::unique_ptr<testpeer::BridgePeer> bridge;
    std::unique_ptr<QWidget> window;
    AuthGate *gate = nullptr;

    // Requests that only A's screens send: the community server's, the bridge's and the central
    // service's emoji, sticker and server lists (what comes next starts with its own profile).
    int screenRequests() const
    {
        int n = community->requests().size() + bridge->peer.requests().size();
        for (const QString &path : {QStringLiteral("/emojis"), QStringLiteral("/servers")})
            n += peer->count("GET", path);
        return n;
    }

    void signIn(const QString &user)
    {
        await(fx->tokens().setTokens(tokenFor(user), QStringLiteral("refresh-") + user));
    }

    void change(Change how)
    {
        switch (how) {
        case Change::switchAccount:
            signIn(QStringLiteral("user-b")); // B opens no community server: all it sends is its own start
            break;
        case Change::signOut:
            await(fx->tokens().clearTokens(QStringLiteral("test")));
            break;
        case Change::offgrid:
            await(fx->app().offgrid().activateSession(
                OffgridServerInfo::fromJson(
                    selfHosted->baseUrl(),
                    Json{{"server_id", "s9"}, {"offgrid", true}, {"name", "Team"}, {"icon_url", ""}}),
                tokenFor(QStringLiteral("user-c")), QStringLiteral("refresh-c"), QStringLiteral("user-c"),
                QStringLiteral("carol")));
            break;
        }
    }

    // Lets everything queued run: deferred deletes (A's context among them), resumed frames, and
    // every timer that is still armed.
    void settle()
    {
        constexpr int kRounds = 5;
        constexpr int kTimersPerRound = 50; // timers that arm themselves again stop here
        for (int round = 0; round < kRounds; ++round) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
            for (int fired = 0; fired < kTimersPerRound && timers->fireNext(); ++fired)
                QCoreApplication::processEvents();
        }
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startPeerSession());
        timers = std::make_unique<testsupport::ManualTimers>();
        community = std::make_unique<testpeer::TestPeer>();
        selfHosted = std::make_unique<testpeer::TestPeer>();
        bridge = std::make_unique<testpeer::BridgePeer>();
        QVERIFY(community->listen() && selfHosted->listen() && bridge->listen());
        bridge->guild = testpeer::BridgePeer::smallGuild();
        bridge->linked = true;
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), peer->baseUrl()},
                                {QStringLiteral("DISCORD_BRIDGE_URL"), bridge->baseUrl()}});
        links::setExternalLinkLauncher([](QUrl) -> QCoro::Task<bool> { co_return true; });
        fx->app().shellHooks().emojiFilePicker = [](QWidget *) { return pickPicture(QStringLiteral("smile.png")); };

        peer->route("GET", "/profiles/me", Reply::json(200, R"({"id":"user-a","username":"ada"})"));
        peer->route("GET", "/emojis", Reply::json(200, R"({"emojis":[]})"));
        peer->route("GET", "/servers", Reply::json(200, "[]"));
        community->route("GET", "/settings", Reply::json(200, R"({"allow_personal_emojis":true})"));
        community->route("GET", "/info", Reply::json(200, R"({"server_id":"s1"})"));
        community->route("GET", "/emojis", Reply::json(200, R"({"emojis":[],"limit":50,"can_manage":true})"));
        community->route("GET", "/stickers", Reply::json(200, R"({"stickers":[],"can_manage":true})"));
        community->route("GET", "/channels", Reply::json(200, "[]"));
        // The policy switch's save is still under way when the session changes.
        community->route("PATCH", "/settings", Reply::noAnswer());
        selfHosted->route("GET", "/info", Reply::json(200, R"({"server_id":"s9","offgrid":true,"name":"Team"})"));

        signIn(QStringLiteral("user-a"));
        await(ApiConfig::setCurrentCommunityBaseUrl(community->baseUrl()));
        window = std::make_unique<QWidget>();
        window->resize(900, 760);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        gate = new AuthGate(fx->app());
        layout->addWidget(gate);
        ToastMessenger::install(window.get());
        window->show();
    }
    void cleanup()
    {
        window.reset();
        gate = nullptr;
        links::setExternalLinkLauncher({});
        timers.reset();
        stopPeerSession();
        bridge.reset();
        selfHosted.reset();
        community.reset();
    }

    void screensGoWithTheirSession_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<int>("how");
        const auto cases = screenCases();
        QStringList names = cases.keys();
        names.sort();
        for (const QString &name : names) {
            QTest::addRow("%s, switch to B", qPrintable(name)) << name << int(Change::switchAccount);
            QTest::addRow("%s, sign out", qPrintable(name)) << name << int(Change::signOut);
            QTest::addRow("%s, offgrid", qPrintable(name)) << name << int(Change::offgrid);
        }
    }
    void screensGoWithTheirSession()
    {
        QFETCH(QString, screen);
        QFETCH(int, how);
        const ScreenCase test = screenCases().value(screen);

        // Signed in as A: the gate shows A's root with its home screen.
        QPointer<SessionContext> sessionA(&fx->session());
        QPointer<SessionRoot> rootA(gate->sessionRoot());
        QVERIFY(rootA);
        QCOMPARE(rootA->session(), sessionA.data());
        auto *home = qobject_cast<HomeScreen *>(rootA->navigator()->current());
        QVERIFY(home);

        QPointer<QWidget> opened(test.open(*sessionA, home, window.get()));
        QVERIFY2(opened, "the screen did not open");
        QVERIFY2(SessionRoot::of(opened) == rootA, "the screen does not hang under its session's root");
        test.poke(opened);
        QVERIFY(!QTest::currentTestFailed());
        QCoreApplication::processEvents();

        change(Change(how));
        // A's root and the screen are gone at once, before A's context was shut down and freed.
        QVERIFY(!rootA);
        QVERIFY(!opened);
        if (Change(how) == Change::signOut)
            QVERIFY(qobject_cast<LoginScreen *>(gate->content()));
        else
            QVERIFY(gate->sessionRoot() && gate->sessionRoot()->session() == &fx->session());

        community->clearRequests();
        bridge->peer.clearRequests();
        peer->clearRequests();
        settle();
        QVERIFY(!sessionA); // freed
        // Late answers (the servers drop what they kept waiting) and A's timers.
        community->closeHttpConnections();
        bridge->peer.closeHttpConnections();
        settle();
        QCOMPARE(screenRequests(), 0);
    }

    // A screen kept outside any root (as a test or a careless host may keep one) still never
    // reaches its freed session: its closures and switches find the session gone.
    void screenOutsideARootFindsItsSessionGone()
    {
        auto host = std::make_unique<QWidget>();
        ToastMessenger::install(host.get());
        auto *screen = new ServerEmojisScreen(fx->session(), home::openCommunity(fx->session()), true, host.get());
        host->show();
        QTRY_VERIFY(screen->manager() && !screen->manager()->isLoading());
        QPointer<SessionContext> sessionA(&fx->session());

        change(Change::switchAccount);
        community->clearRequests();
        settle();
        QVERIFY(!sessionA);
        QTest::mouseClick(screen->personalSwitch()->toggle(), Qt::LeftButton);
        QTest::mouseClick(screen->externalSwitch()->toggle(), Qt::LeftButton);
        screen->manager()->pickAndUpload();
        settle();
        QCOMPARE(community->requests().size(), 0);
    }
};

VEBRIN_TEST(TestSessionRoot)
#include "session_root_test.moc"
