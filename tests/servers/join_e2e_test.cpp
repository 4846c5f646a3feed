// Joining through the program's windows, the chat driver as the second person: Bob's invite card
// in a direct conversation opens Ada's preview with the code filled in, she accepts, the server
// opens and Bob's member list holds her; started signed out with a join link carrying a code and
// a channel, Ada signs in (the preview comes back with the code) or goes in as a guest, and the
// linked channel opens.
#include <QtTest>

#include "app/root/auth_or_email_flow_gate.h"
#include "app/root/mode_roots.h"
#include "core/utils/links/deep_link_handler.h"
#include "core/utils/links/pending_join.h"
#include "core/utils/links/share_links.h"
#include "features/bubbles/bubble_list.h"
#include "features/chat/chat_list_model.h"
#include "features/chat/chat_list_view.h"
#include "features/dm/dm_view.h"
#include "features/servers/join_preview_screen.h"
#include "features/shell/shell_hooks.h"
#include "core/servers/server_entry.h"
#include "home/home_driver.h"
#include "home/rail_input.h"
#include "localsvc/second_client.h"
#include "test_registry.h"

using namespace svctest;

// Qt Test runs init() before and cleanup() after each slot and each data row, so the cases share
// the helpers here but no accounts or windows. Ada acts through real widgets, while Bob is driven
// by commands to a second client, each followed by a wait for the reply it names. QVERIFY returns
// from the running slot on failure, so anything that must be undone belongs in cleanup() and not
// at the end of a case.
class TestJoinEndToEnd : public QObject, private testsupport::HomeDriver
{
    Q_OBJECT

    std::unique_ptr<SecondClient> bob;

    // What Bob's client reported about the server it made; `apiUrl` is the base address for
    // requests about that server, such as its channels.
    struct Den
    {
        QString id;
        QString apiUrl;
        QString code;
    };

    // Bob's private server "Bob Den" at "bob-den" and an invite to it, made by the driver.
    std::optional<Den> makeDen()
    {
        // Each command waits for its reply before the next one goes out, because the invite needs
        // the id and address from the first reply. A reply with no "ok" field counts as a failure.
        // The helper returns nullopt instead of using QVERIFY, whose plain return would not
        // compile in a function with a result.
        bob->command(Json{{"cmd", "server_create"}, {"name", "Bob Den"}, {"public", false}, {"slug", "bob-den"}});
        const auto made = bob->waitFor("server_created");
        if (!made || !made->value("ok", false))
            return std::nullopt;
        Den den{json::text((*made)["id"]).value_or(QString()), json::text((*made)["api_url"]).value_or(QString()), {}};
        bob->command(Json{{"cmd", "invite_create"}, {"community_url", den.apiUrl}, {"server_id", den.id}});
        const auto invite = bob->waitFor("invite_created");
        // A missing reply and a reply without a code both end as an empty string, so one check
        // covers both.
        den.code = invite ? json::text((*invite)["code"]).value_or(QString()) : QString();
        if (den.code.isEmpty())
            return std::nullopt;
        return den;
    }
    // Needs the service to be running and `who` to be signed up already, since Bob's client signs
    // in against the fixture's address.
    [[nodiscard]] bool startBob(const Account &who)
    {
        bob = std::make_unique<SecondClient>();
        return bob->start() && bob->signIn(fx->base(), who, Json::object(), "dm_sign_in");
    }

    dm_view::DmView *conversation() const
    {
        return home() ? qobject_cast<dm_view::DmView *>(home()->centre()->view()) : nullptr;
    }
    // The first piece of `kind` in the row of `id`, in viewport coordinates.
    std::optional<bubbles::Piece> pieceOf(const QString &id, bubbles::PieceKind kind) const
    {
        dm_view::DmView *view = conversation();
        ChatListView *list = view ? view->list() : nullptr;
        auto *bubbleList = list ? list->findChild<bubbles::BubbleList *>() : nullptr;
        // A negative row means the message has not reached the model yet. The result is then
        // nullopt, which lets callers poll this inside spinUntil.
        if (!bubbleList || view->model()->rowOfId(id) < 0)
            return std::nullopt;
        // Scrolling comes first because it moves the rows: a rectangle read before it could lie
        // outside the viewport, and a click there would miss.
        list->reveal(id, false);
        const QRectF row = list->rowRect(id);
        ChatListModel &model = *view->model();
        const auto placed = bubbleList->painter().place(model.content(model.rowOfId(id)), int(row.width()));
        // The loop copies each piece, so moving its rectangle leaves the painter's layout as it
        // was. A piece at (40, 80) in a row whose corner is (0, 300), with the layout starting 12
        // down, comes back at (40, 392).
        for (bubbles::Piece p : placed.layout->pieces) {
            if (p.kind == kind) {
                p.rect.translate(row.topLeft() + QPointF(0, placed.top));
                return p;
            }
        }
        return std::nullopt;
    }
    // The preview as a signed-in user meets it, on top of the session's own navigator.
    // gatePreview() finds the other case, where the gate itself holds the preview as its content.
    JoinPreviewScreen *homePreview() const
    {
        SessionRoot *root = gate() ? gate()->sessionRoot() : nullptr;
        return root ? qobject_cast<JoinPreviewScreen *>(root->navigator()->current()) : nullptr;
    }
    JoinPreviewScreen *gatePreview() const { return gate() ? qobject_cast<JoinPreviewScreen *>(gate()->content()) : nullptr; }
    // An empty `channelId` accepts any channel, even none selected. State is read anew on each
    // turn because the home window may not exist yet when the wait begins.
    bool homeShows(const QString &serverId, const QString &channelId = QString()) const
    {
        return spinUntil(
            [&] {
                if (!home())
                    return false;
                const HomeState &s = home()->controller().state();
                return s.selectedServer && s.selectedServer->id() == serverId &&
                       (channelId.isEmpty() || (s.selectedChannel && s.selectedChannel->id() == channelId));
            },
            testsupport::kAwaitMs);
    }

private Q_SLOTS:
    void init() { QVERIFY(startService()); }
    void cleanup()
    {
        // Bob's client goes before the service it is connected to.
        bob.reset();
        if (fx)
            shellHooks(fx->session.app()).modeRoot = nullptr;
        // A case that failed halfway may leave a link or a finished join here, and the next row
        // must not start with it.
        testsupport::app().pendingJoin().clear();
        testsupport::app().pendingJoin().takeJoined();
        stopService();
    }

    void inviteCardInADirectMessage()
    {
        const Account ada = fx->signUp(QStringLiteral("ada"));
        const Account bobAccount = fx->signUp(QStringLiteral("bob"));
        QVERIFY(startBob(bobAccount));
        const auto den = makeDen();
        QVERIFY(den);
        const QString adaId = fx->userId(ada);
        bob->command(Json{{"cmd", "dm_open"}, {"user_id", adaId}});
        const auto opened = bob->waitFor("dm_opened");
        QVERIFY(opened);
        const QString conversationId = json::text((*opened)["conversation_id"]).value_or(QString());
        // The message is sent before Ada signs in, so it is already in the conversation when her
        // window loads it.
        bob->command(Json{{"cmd", "dm_send"},
                          {"conversation_id", conversationId},
                          {"content", QStringLiteral("come in: ") + links::buildJoinLink(QStringLiteral("bob-den"), den->code)}});
        const auto sent = bob->waitFor("dm_sent");
        QVERIFY(sent && sent->value("ok", false));
        const QString messageId = json::text((*sent)["id"]).value_or(QString());

        installModeRoots(testsupport::app());
        QVERIFY(signIn(ada));
        // Ada asks for a conversation with Bob by his user id. It has to be the one Bob opened,
        // because the wait below looks in it for the id of the message he sent.
        const Raw conv = request("POST", fx->base() + QStringLiteral("/dm/conversations"),
                                 Json{{"participant_ids", Json::array({fx->userId(bobAccount).toStdString()})}},
                                 ada.access);
        home()->controller().onOpenConversation({.conversation = Conversation::fromJson(conv.body)});
        QVERIFY(spinUntil([&] { return conversation() && conversation()->model()->rowOfId(messageId) >= 0; },
                          testsupport::kAwaitMs));
        // The message text holds just the slug and the code, so the name "Bob Den" can appear only
        // once the card has been filled in from the service. The join button is looked up after
        // that, when the card has its final content.
        QVERIFY(spinUntil(
            [&] {
                const auto name = pieceOf(messageId, bubbles::PieceKind::cardName);
                return name && name->text == QStringLiteral("Bob Den");
            },
            testsupport::kAwaitMs));
        const auto join = pieceOf(messageId, bubbles::PieceKind::joinButton);
        QVERIFY(join);
        // The button is a painted piece of the row and not a widget, so the click goes to the
        // viewport at the centre of the piece.
        QTest::mouseClick(conversation()->list()->viewport(), Qt::LeftButton, {}, join->rect.center().toPoint());

        QVERIFY(spinUntil([&] { return homePreview() && !homePreview()->isLoading(); }, testsupport::kAwaitMs));
        JoinPreviewScreen *preview = homePreview();
        QCOMPARE(preview->view(), QStringLiteral("card"));
        QCOMPARE(preview->codeField()->text(), den->code);
        // Both navigators, the window's and the session's, finish their animations so that the
        // saved picture shows the screen at rest.
        nav->finishTransitions();
        gate()->sessionRoot()->navigator()->finishTransitions();
        testsupport::saveLive(QStringLiteral("join-preview-from-card"), nav.get());
        // `preview` is not used after this click, since accepting replaces the screen it points
        // to.
        testsupport::click(preview->primaryButton());
        QVERIFY(homeShows(den->id));

        // Membership is checked from Bob's side, so the case proves that the service recorded the
        // join and not just that Ada's window changed. The ids are searched as text, which makes
        // their order irrelevant.
        bob->command(Json{{"cmd", "server_members"}, {"community_url", den->apiUrl}, {"server_id", den->id}});
        const auto members = bob->waitFor("server_members");
        QVERIFY(members && members->value("ok", false));
        QVERIFY((*members)["user_ids"].dump().find(adaId.toStdString()) != std::string::npos);
    }

    // The home window says when a server shows with its channels, opened from the rail or loaded
    // anew with it selected (as a new server is); a wait for it ends well before its limit.
    void homeSignalsTheServerItShows()
    {
        // Both servers exist before the sign-in, so the first one can be listed in the rail
        // without a reload.
        const Account ada = fx->signUp(QStringLiteral("ada"));
        const Raw tea = request("POST", fx->base() + QStringLiteral("/servers"),
                                Json{{"name", "Tea Room"}, {"api_url", ""}, {"is_public", false}}, ada.access);
        const Raw den = request("POST", fx->base() + QStringLiteral("/servers"),
                                Json{{"name", "Ada Den"}, {"api_url", ""}, {"is_public", false}}, ada.access);
        const QString teaId = json::text(tea.body["server"]["id"]).value_or(QString());
        const QString denId = json::text(den.body["server"]["id"]).value_or(QString());
        QVERIFY(!teaId.isEmpty() && !denId.isEmpty());
        QVERIFY(signIn(ada));
        servers::ServerEntry &entry = testsupport::app().serverEntry();
        for (const QString &id : {teaId, denId}) {
            // Shared with the coroutine because a failed QVERIFY leaves this slot while the wait
            // may still be running and would then write to a dead local.
            auto ended = std::make_shared<bool>(false);
            async::detach(
                [](servers::ServerEntry &e, QString server, std::shared_ptr<bool> done) -> QCoro::Task<> {
                    // The server id and the flag come in as parameters, which are copied into the
                    // coroutine's frame. Captures would die with the temporary lambda at its first
                    // suspension.
                    auto waiting = e.waitReady(std::move(server));
                    co_await std::move(waiting);
                    *done = true;
                }(entry, id, ended),
                "test wait");
            // The wait is already running when the server is opened. The first id takes the click
            // path and the second the reload path.
            if (id == teaId) {
                QVERIFY(spinUntil([&] { return testsupport::tileListed(home(), teaId); }));
                QVERIFY(testsupport::clickTile(home(), teaId));
            } else {
                HomeController &controller = home()->controller();
                async::detach(&controller, controller.loadServers(denId), "test load");
            }
            // Well before the 8 s limit of the wait.
            QVERIFY2(spinUntil([&] { return *ended; }, 5000), qPrintable(id));
            QCOMPARE(home()->controller().state().selectedServer->id(), id);
        }
    }

    void signedOutLinkJoinsIntoTheChannel_data()
    {
        QTest::addColumn<bool>("asGuest");
        QTest::newRow("after signing in") << false;
        QTest::newRow("as a guest") << true;
    }
    void signedOutLinkJoinsIntoTheChannel()
    {
        QFETCH(bool, asGuest);
        const Account ada = fx->signUp(QStringLiteral("ada"));
        const Account bobAccount = fx->signUp(QStringLiteral("bob"));
        QVERIFY(startBob(bobAccount));
        const auto den = makeDen();
        QVERIFY(den);
        const Raw made = request("POST", den->apiUrl + QStringLiteral("/channels"), Json{{"name", "garden"}},
                                 bobAccount.access);
        // Accepts the new channel either wrapped or bare: {"channel": {"id": "7"}} and {"id": "7"}
        // both give "7".
        const QString garden =
            json::text(made.body.contains("channel") ? made.body["channel"]["id"] : made.body["id"]).value_or(QString());
        QVERIFY(!garden.isEmpty());

        AppContext &app = testsupport::app();
        installModeRoots(app);
        const QUrl link(QStringLiteral("vebrin://j/bob-den?code=%1&channel=%2").arg(den->code, garden));
        // The link is applied before the gate is built, as at a start from a link. The gate must
        // then hold the preview from the outset, which is why its content is checked below without
        // a wait.
        QVERIFY(app.deepLinks().applyUri(app.mode(), link));
        nav = std::make_unique<Navigator>();
        nav->setAttribute(Qt::WA_DontShowOnScreen);
        nav->resize(1280, 800);
        nav->push({QStringLiteral("first"), [&app] { return new AuthOrEmailFlowGate(app); }, RouteTransition::none});
        nav->show();
        auto *first = qobject_cast<AuthOrEmailFlowGate *>(nav->current());
        QVERIFY(first);
        auto *preview = qobject_cast<JoinPreviewScreen *>(first->content());
        QVERIFY(preview);
        QVERIFY(spinUntil([&] { return !preview->isLoading(); }));
        QCOMPARE(preview->codeField()->text(), den->code);
        QVERIFY(!preview->isSignedIn());
        if (asGuest) {
            testsupport::click(preview->primaryButton());
        } else {
            // From here on the screens are looked up afresh through login() and gatePreview(),
            // because the gate may have destroyed the one `preview` points to.
            testsupport::click(preview->loginButton());
            QVERIFY(spinUntil([&] { return login() != nullptr; }, testsupport::kAwaitMs));
            QVERIFY(spinUntil([&] { return login()->primaryButton()->isEnabled(); }));
            testsupport::type(login()->emailField(), ada.email);
            testsupport::type(login()->passwordField(), ada.password);
            testsupport::click(login()->primaryButton());
            QVERIFY(spinUntil([&] { return gatePreview() && !gatePreview()->isLoading(); }, testsupport::kAwaitMs));
            QCOMPARE(gatePreview()->codeField()->text(), den->code);
            QVERIFY(gatePreview()->isSignedIn());
            testsupport::click(gatePreview()->primaryButton());
        }
        QVERIFY(homeShows(den->id, garden));
        // Tells the two ways in apart: both end in the same channel, but only the guest row may
        // hold a guest token.
        QCOMPARE(app.tokens().isGuest(), asGuest);
        // The link has been used up, so it cannot open the preview a second time.
        QVERIFY(!app.pendingJoin().isPending());
    }
};

// The include below must follow the class: a Q_OBJECT class defined in a .cpp file needs its moc
// code in the same file.
VEBRIN_TEST(TestJoinEndToEnd)
#include "join_e2e_test.moc"
