// Every screen and dialog that takes a session goes with its session's root: opened signed in as A
// through the program's own gate, with work of A still under way, then the session changes (to B,
// signed out, or into offgrid mode). A's root and everything under it are gone at once, A's context
// is freed, and clicks, typing, late replies and A's timers afterwards reach none of A's services:
// no request of A's screens leaves, and under the sanitizer nothing reads freed memory.
#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <algorithm>

#include "app/root/auth_gate.h"
#include "app/root/session_root.h"
#include "bridge_peer.h"
#include "bubbles/fake_player.h"
#include "clocked_peer_session.h"
#include "core/api/api_config.h"
#include "core/api/community_target.h"
#include "core/base/async.h"
#include "core/bubbles/attachment_owner.h"
#include "core/context/app_context.h"
#include "core/context/bridge_services.h"
#include "core/context/session_context.h"
#include "core/crypto/e2ee_context.h"
#include "core/crypto/e2ee_service.h"
#include "core/crypto/sealing.h"
#include "core/crypto/secret_bytes.h"
#include "core/dm/dm_chat_state.h"
#include "core/dm/dm_service.h"
#include "core/home/open_community.h"
#include "core/models/channel.h"
#include "core/services/discord_bridge/app_import_ops.h"
#include "core/services/env.h"
#include "core/shell/offgrid_service.h"
#include "core/utils/links/open_link.h"
#include "features/auth/login_screen.h"
#include "features/bubbles/bubble_editor.h"
#include "features/bubbles/bubble_list.h"
#include "features/bubbles/image_viewer.h"
#include "features/bubbles/message_dialogs.h"
#include "features/bubbles/video_viewer.h"
#include "features/chat/chat_list_view.h"
#include "features/chat/chat_view.h"
#include "features/chat/empty_channel_view.h"
#include "features/composer/style_help_dialog.h"
#include "features/discord_bridge/discord_channel_picker.h"
#include "features/discord_bridge/discord_dialogs.h"
#include "features/discord_bridge/discord_flows.h"
#include "features/dm/dm_call_views.h"
#include "features/dm/dm_view.h"
#include "features/emoji/emoji_manager.h"
#include "features/emoji/emoji_picker_dialog.h"
#include "features/emoji/emoji_screens.h"
#include "features/home/home_screen.h"
#include "features/home/home_skeletons.h"
#include "features/home/kicked_banned_dialog.h"
#include "features/home/status_menu.h"
#include "features/reports/report_dialog.h"
#include "features/server_settings/notifications_tab.h"
#include "features/server_settings/server_settings_dialog.h"
#include "features/servers/server_premiere.h"
#include "features/settings/settings_window.h"
#include "features/shell/shell_hooks.h"
#include "features/stickers/sticker_manager.h"
#include "features/stickers/sticker_picker_sheet.h"
#include "kit/controls/dropzone/dropped_file.h"
#include "kit/controls/settings/settings_row.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "peer_session.h"
#include "test_registry.h"

using bubbles::Action;
using bubbles::BubbleList;
using bubbles::BubbleListHost;
using dm_view::DmView;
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

// A picture and its file key; the central service holds it sealed at kSealedPath.
const QString kSealedPath = QStringLiteral("/files/photo.enc");
const QByteArray kFileKey(32, 'f');

QByteArray picturePng()
{
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    return png;
}

// The sealed picture of a direct message, opened as the bubble list opens one: its bytes come out
// of the session's attachment cache (fetched and opened with the file key), then the viewer.
QWidget *openSealedPicture(SessionContext &s, HomeScreen *home, const QString &centralUrl)
{
    AttachmentRef::Parts parts;
    parts.fk = QString::fromLatin1(kFileKey.toBase64());
    parts.n = QStringLiteral("photo.png");
    parts.m = QStringLiteral("image/png");
    const AttachmentRef ref(parts);
    const QByteArray bytes = await(s.attachments().load(ref, centralUrl + kSealedPath));
    if (bytes != picturePng())
        return nullptr;
    auto *viewer = bubbles::ImageViewer::openBytes(home, bytes, ref.n());
    return viewer->image().isNull() ? nullptr : viewer;
}

// A chat of channel c1 of A's server on the home screen, its first page (one message) shown.
ChatView *openChat(SessionContext &s, HomeScreen *home, const QString &communityUrl)
{
    auto *chat = new ChatView(s, CommunityTarget::atUrl(communityUrl, QStringLiteral("s1")),
                              Channel::fromJson(Json{{"id", "c1"}, {"name", "general"}}));
    pushed(home, chat);
    const bool shown = QTest::qWaitFor([chat] { return chat->state().messages().size() == 1; });
    return shown ? chat : nullptr;
}

// The bubble list's command `action` on the chat's message, as its action bar runs it.
template <typename Dialog>
QWidget *bubbleCommand(SessionContext &s, HomeScreen *home, QWidget *window, const QString &communityUrl, Action action)
{
    ChatView *chat = openChat(s, home, communityUrl);
    if (!chat)
        return nullptr;
    const BubbleListHost host = BubbleList::sessionHost(s, chat->state(), *chat->list());
    host.action(chat->state().messages().first(), action);
    return waitForChild<Dialog>(window);
}

// The status menu over `home`; its answer does not matter here.
QCoro::Task<> pickStatus(QPointer<QWidget> home)
{
    auto picking = StatusMenu::pick(home, QStringLiteral("online"));
    co_await std::move(picking);
}

// A provision that names the new server at once; the show then waits for its view.
QCoro::Task<std::optional<QString>> provisioned()
{
    co_return QStringLiteral("s42");
}

// The premiere of a new server over `home`, until its view is ready (it never is here).
QCoro::Task<> premiere(QPointer<QWidget> home, TimerSource &timers)
{
    auto playing = ServerPremiere::play(
        home, QStringLiteral("Cove"), timers, provisioned, [](const QString &) {},
        [](const QString &, std::function<void()>) {});
    co_await std::move(playing);
}

// `community` is A's server (null where only the names are asked for).
QHash<QString, ScreenCase> screenCases(const QString &centralUrl = {}, testpeer::TestPeer *community = nullptr)
{
    QHash<QString, ScreenCase> cases;
    const QString communityUrl = community ? community->baseUrl() : QString();
    cases[QStringLiteral("picture viewer (sealed picture)")] = {
        [centralUrl](SessionContext &s, HomeScreen *home, QWidget *) { return openSealedPicture(s, home, centralUrl); },
        [](QWidget *) {}};
    cases[QStringLiteral("video viewer")] = {
        [](SessionContext &s, HomeScreen *home, QWidget *) -> QWidget * {
            return bubbles::VideoViewer::open(home, QUrl(QStringLiteral("https://x/clip.mp4")),
                                              bubbles::processLivePlayers(), testsupport::fakes(), s.app().timers());
        },
        [](QWidget *screen) { QVERIFY(static_cast<bubbles::VideoViewer *>(screen)->video().isPlaying()); }};
    cases[QStringLiteral("report dialog (bubble list)")] = {
        [communityUrl](SessionContext &s, HomeScreen *home, QWidget *window) {
            return bubbleCommand<reports::ReportDialog>(s, home, window, communityUrl, Action::report);
        },
        [](QWidget *) {}};
    cases[QStringLiteral("delete dialog (bubble list)")] = {
        [communityUrl](SessionContext &s, HomeScreen *home, QWidget *window) {
            return bubbleCommand<bubbles::DeleteConfirmDialog>(s, home, window, communityUrl, Action::remove);
        },
        [](QWidget *) {}};
    cases[QStringLiteral("edit history (bubble list)")] = {
        [community, communityUrl](SessionContext &s, HomeScreen *home, QWidget *window) -> QWidget * {
            ChatView *chat = openChat(s, home, communityUrl);
            auto *list = chat ? chat->list()->findChild<BubbleList *>() : nullptr;
            if (!list)
                return nullptr;
            list->showHistory(chat->state().messages().first().id());
            // Its load has reached the server (which holds the answer) before the session changes.
            if (!community->waitForRequests(QByteArrayLiteral("GET"), QStringLiteral("/messages/m1/edits"), 1))
                return nullptr;
            return waitForChild<bubbles::EditHistoryDialog>(window);
        },
        [](QWidget *) {}};
    cases[QStringLiteral("status menu")] = {[](SessionContext &, HomeScreen *home, QWidget *window) -> QWidget * {
                                                async::detach(pickStatus(home), "status menu");
                                                return waitForChild<StatusMenu>(window, QStringLiteral("status_menu"));
                                            },
                                            [](QWidget *) {}};
    cases[QStringLiteral("style help")] = {
        [](SessionContext &, HomeScreen *home, QWidget *window) -> QWidget * {
            async::detach(StyleHelpDialog::ask(home, Json::array(), true), "style help");
            return waitForChild<StyleHelpDialog>(window, QStringLiteral("style_help_dialog"));
        },
        [](QWidget *) {}};
    cases[QStringLiteral("kicked dialog")] = {[](SessionContext &, HomeScreen *home, QWidget *) -> QWidget * {
                                                  return KickedBannedDialog::openOver(home, QStringLiteral("kick"),
                                                                                      QString());
                                              },
                                              [](QWidget *) {}};
    cases[QStringLiteral("banned dialog")] = {[](SessionContext &, HomeScreen *home, QWidget *) -> QWidget * {
                                                  return KickedBannedDialog::openOver(home, QStringLiteral("ban"),
                                                                                      QStringLiteral("spam"));
                                              },
                                              [](QWidget *) {}};
    cases[QStringLiteral("server premiere")] = {[](SessionContext &s, HomeScreen *home, QWidget *window) -> QWidget * {
                                                    async::detach(premiere(home, s.app().timers()), "server premiere");
                                                    return waitForChild<ServerPremiere>(
                                                        window, QStringLiteral("server_premiere"));
                                                },
                                                [](QWidget *) {}};
    cases[QStringLiteral("server emojis")] = {
        [](SessionContext &s, HomeScreen *home, QWidget *) { return pushed(home, new ServerEmojisScreen(s, home::openCommunity(s.api()), true)); },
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
                                                    StickerManagerApi api = StickerManagerApi::forSession(s, home::openCommunity(s.api()));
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
    cases[QStringLiteral("server settings (a switch on its way)")] = {
        [communityUrl](SessionContext &s, HomeScreen *home, QWidget *) -> QWidget * {
            const Server server = Server::fromJson(Json{{"id", "s1"},
                                                        {"name", "Tea"},
                                                        {"owner_id", "someone-else"},
                                                        {"api_url", communityUrl.toStdString()}});
            return ServerSettingsDialog::open(home, s, server, {});
        },
        [](QWidget *screen) {
            // A notification switch whose save the server holds.
            auto *dialog = static_cast<ServerSettingsDialog *>(screen);
            dialog->selectTab(server_settings::kNotificationsTab);
            auto *tab = qobject_cast<server_settings::NotificationsTab *>(dialog->currentPage());
            QVERIFY(tab);
            QTRY_VERIFY(tab->loaded());
            tab->setSwitch(server_settings::NotificationsTab::kVoiceActivity, false);
        }};
    cases[QStringLiteral("home screen")] = {
        [](SessionContext &, HomeScreen *home, QWidget *) -> QWidget * { return home; },
        [](QWidget *screen) { QVERIFY(!static_cast<HomeScreen *>(screen)->titleText().isEmpty()); }};
    cases[QStringLiteral("bridge wait dialog")] = {
        [](SessionContext &s, HomeScreen *home, QWidget *) -> QWidget * {
            auto *dialog = new discord::DiscordWaitDialog(s.discordBridge(), s.app().timers(), s.app().clock(),
                                                          QStringLiteral("s1"), QStringLiteral("https://discord.com/x"),
                                                          SessionRoot::hostFor(home));
            dialog->open();
            return dialog;
        },
        [](QWidget *) {}};
    cases[QStringLiteral("bridge import dialog")] = {
        [](SessionContext &s, HomeScreen *home, QWidget *) -> QWidget * {
            auto *dialog = new discord::DiscordImportDialog(
                s.discordBridge(),
                std::make_shared<discord::AppImportOps>(discord::importOpsServicesOf(s), CommunityTarget::atUrl(QString(), QStringLiteral("s1"))),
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
    // Whose bearer token a request carries ("" without one).
    static QString senderOf(const testpeer::Request &r)
    {
        const QList<QByteArray> parts = r.header("authorization").mid(7).split('.');
        if (parts.size() < 2)
            return {};
        const std::optional<Json> claims = json::parse(
            QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        return claims ? json::text(claims->value("sub", Json(""))).value_or(QString()) : QString();
    }

    // Requests of A's screens: anything but the start of the account that came after A (whose
    // own loads may reach the services after A's have been cleared on a busy machine).
    int screenRequests() const
    {
        const auto notTheNext = [](const testpeer::Request &r) {
            const QString who = senderOf(r);
            return who != u"user-b" && who != u"user-c";
        };
        // The next account's own community and bridge calls (its restored chat reads its server) are
        // not A's either.
        int n = 0;
        for (const QList<testpeer::Request> &list : {community->requests(), bridge->peer.requests()})
            n += int(std::count_if(list.cbegin(), list.cend(), notTheNext));
        for (const testpeer::Request &r : peer->requests())
            if (r.method == "GET" && (r.path == u"/emojis" || r.path == u"/servers") && notTheNext(r))
                ++n;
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
                QStringLiteral("carol"), home::openCommunityUrl(fx->app().session().api())));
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
        shellHooks(fx->app()).emojiFilePicker = [](QWidget *) { return pickPicture(QStringLiteral("smile.png")); };

        peer->route("GET", "/profiles/me", Reply::json(200, R"({"id":"user-a","username":"ada"})"));
        peer->route("GET", "/emojis", Reply::json(200, R"({"emojis":[]})"));
        peer->route("GET", "/servers", Reply::json(200, "[]"));
        community->route("GET", "/settings", Reply::json(200, R"({"allow_personal_emojis":true})"));
        community->route("GET", "/info", Reply::json(200, R"({"server_id":"s1"})"));
        community->route("GET", "/emojis", Reply::json(200, R"({"emojis":[],"limit":50,"can_manage":true})"));
        community->route("GET", "/stickers", Reply::json(200, R"({"stickers":[],"can_manage":true})"));
        community->route("GET", "/channels", Reply::json(200, "[]"));
        community->route("GET", "/channels/c1/my-permissions", Reply::json(200, R"({"permissions":3})"));
        community->route(
            "GET", "/channels/c1/messages",
            Reply::json(200, testsupport::messagePage({Json{{"id", "m1"},
                                                            {"channel_id", "c1"},
                                                            {"author_id", "user-a"},
                                                            {"content", "mine"},
                                                            {"edited_at", testsupport::isoAt(testsupport::kBaseMs)},
                                                            {"created_at", testsupport::isoAt(testsupport::kBaseMs)}}},
                                                      false)));
        // The edit history is still on its way when the session changes.
        community->route("GET", "/messages/m1/edits", Reply::noAnswer());
        // The policy switch's save is still under way when the session changes.
        community->route("PATCH", "/settings", Reply::noAnswer());
        selfHosted->route("GET", "/info", Reply::json(200, R"({"server_id":"s9","offgrid":true,"name":"Team"})"));
        peer->route("GET", kSealedPath,
                    Reply::json(200, crypto::sealFile(picturePng(), crypto::SecretBytes::fromByteArray(kFileKey))));

        signIn(QStringLiteral("user-a"));
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), community->baseUrl()));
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
        const ScreenCase test = screenCases(peer->baseUrl(), community.get()).value(screen);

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
        // What a chat opened with the screen reads as it opens (the members, then its own pins) has
        // reached the server before A goes: on a busy machine a read still on its way would land
        // after the count below begins, as if A's screens had asked after they went.
        for (QWidget *w : QApplication::allWidgets())
            if (auto *chat = qobject_cast<ChatView *>(w); chat && SessionRoot::of(chat) == rootA) {
                QTRY_VERIFY(!community->requests("GET", QStringLiteral("/members")).isEmpty());
                QTRY_VERIFY(!chat->placeholder() || !chat->placeholder()->loading());
                if (!chat->state().showSkeleton())
                    QTRY_VERIFY(!community->requests("GET", QStringLiteral("/channels/c1/pinned/me")).isEmpty());
            }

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
        QStringList heard;
        for (const QList<testpeer::Request> &list : {community->requests(), bridge->peer.requests()})
            for (const testpeer::Request &r : list)
                heard << QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path + QLatin1Char(' ') + senderOf(r);
        QVERIFY2(screenRequests() == 0, qPrintable(heard.join(QStringLiteral(", "))));
    }

    // A lock of the encryption with a direct conversation open: the conversation shows its locked
    // band at once, and no text opened from a seal stays, neither in the open list nor in the
    // service (the pages it caches, also the one the view writes when it closes).
    void aLockDropsWhatAConversationOpened_data()
    {
        QTest::addColumn<bool>("forget");
        QTest::newRow("identity replaced on another device") << false;
        QTest::newRow("forgotten on this device") << true;
    }
    void aLockDropsWhatAConversationOpened()
    {
        QFETCH(bool, forget);
        const QString secret = QStringLiteral("the plan, opened from its seal");
        const auto sealedIn = [&](const char *conversation) {
            return Json{{"id", std::string(conversation) + "-m1"},
                        {"conversation_id", conversation},
                        {"sender_id", "u2"},
                        {"content", secret.toStdString()},
                        {"content_enc", "sealed-body"},
                        {"created_at", testsupport::isoAt(testsupport::kBaseMs)}};
        };
        const auto holdsSecret = [&](const QList<DmMessage> &messages) {
            return std::any_of(messages.begin(), messages.end(), [&](const DmMessage &m) {
                return m.content().contains(secret) || m.attachment().has_value();
            });
        };
        peer->route("GET", "/dm/conversations/c1/messages",
                    Reply::json(200, testsupport::messagePage({sealedIn("c1")}, false)));
        peer->route("PUT", "/dm/conversations/c1/read", Reply::json(200, "{}"));
        SessionContext &s = fx->session();
        dm::DMService &dms = s.dms();
        // A conversation read and closed before.
        dms.setCachedMessages(QStringLiteral("c2"), {DmMessage::fromJson(sealedIn("c2"))});

        auto *home = qobject_cast<HomeScreen *>(gate->sessionRoot()->navigator()->current());
        QVERIFY(home);
        const Json conversation{{"id", "c1"},
                                {"e2ee_since", testsupport::isoAt(testsupport::kBaseMs - 86'400'000)},
                                {"participants", Json::array({Json{{"user_id", "user-a"}}, Json{{"user_id", "u2"}}})}};
        QPointer<DmView> view = new DmView(s, Conversation::fromJson(conversation));
        pushed(home, view);
        QTRY_VERIFY(holdsSecret(view->state().messages()));
        QVERIFY(!view->lockedBanner()->isVisible());

        crypto::E2eeService &e2ee = s.e2ee().service();
        if (forget)
            await(e2ee.forgetOnThisDevice());
        else
            e2ee.onIdentityChanged(QStringLiteral("user-a"));
        QVERIFY(view);
        QVERIFY(view->lockedBanner()->isVisible());
        QCOMPARE(view->state().messages().size(), 1); // the message stays, as its envelope
        QVERIFY(!holdsSecret(view->state().messages()));
        QVERIFY(!holdsSecret(dms.cachedMessages(QStringLiteral("c2")).value_or(QList<DmMessage>())));
        QCOMPARE(dms.cachedMessages(QStringLiteral("c2")).value_or(QList<DmMessage>()).size(), 1);

        // Closed after the lock, the conversation writes nothing opened into the service's cache.
        Navigator::of(view)->pop();
        QTRY_VERIFY(!view);
        const std::optional<QList<DmMessage>> written = dms.cachedMessages(QStringLiteral("c1"));
        QVERIFY(written && written->size() == 1);
        QVERIFY(!holdsSecret(*written));
    }

    // A screen kept outside any root (as a test or a careless host may keep one) still never
    // reaches its freed session: its closures and switches find the session gone.
    void screenOutsideARootFindsItsSessionGone()
    {
        auto host = std::make_unique<QWidget>();
        ToastMessenger::install(host.get());
        auto *screen = new ServerEmojisScreen(fx->session(), home::openCommunity(fx->session().api()), true, host.get());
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
