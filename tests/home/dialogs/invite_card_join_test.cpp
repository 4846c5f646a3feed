// The join button of an invite card in the program's real windows on the local service: Bob taps
// Join on a card for Ada's public server in his own channel; the server's preview shows, he
// accepts, the service has him as a member and the window opens her server. Tapped again from his
// own server, the card opens hers without the preview or a second join. The same card in a direct
// conversation leads to the same preview.
#include <QSignalSpy>
#include <QtTest>

#include "kit/controls/toasts/toast_messenger.h"
#include "await.h"
#include "channel_list_probe.h"
#include "core/l10n/translations.h"
#include "core/utils/links/share_links.h"
#include "features/bubbles/bubble_list.h"
#include "features/chat/chat_list_model.h"
#include "features/chat/chat_list_view.h"
#include "features/chat/chat_view.h"
#include "features/dm/dm_view.h"
#include "home/home_driver.h"
#include "home/rail_input.h"
#include "localsvc/localsvc_fixture.h"
#include "app/root/mode_roots.h"
#include "features/servers/join_preview_screen.h"
#include "kit/controls/buttons/kit_text.h"
#include "features/shell/shell_hooks.h"
#include "test_registry.h"

using namespace svctest;

class TestInviteCardJoin : public QObject, private testsupport::HomeDriver
{
    Q_OBJECT

    ChatView *chat() const { return home() ? qobject_cast<ChatView *>(home()->centre()->view()) : nullptr; }
    dm_view::DmView *conversation() const
    {
        return home() ? qobject_cast<dm_view::DmView *>(home()->centre()->view()) : nullptr;
    }
    // The message list in the centre: a channel's or a conversation's.
    ChatListView *list() const { return chat() ? chat()->list() : conversation() ? conversation()->list() : nullptr; }
    ChatListModel *model() const
    {
        return chat() ? chat()->model() : conversation() ? conversation()->model() : nullptr;
    }

    // The first piece of `kind` in the row of `id` (scrolled into view), in viewport coordinates;
    // none while the row has none.
    std::optional<bubbles::Piece> pieceOf(const QString &id, bubbles::PieceKind kind) const
    {
        ChatListView *list = this->list();
        auto *bubbleList = list ? list->findChild<bubbles::BubbleList *>() : nullptr;
        if (!bubbleList || model()->rowOfId(id) < 0)
            return std::nullopt;
        list->reveal(id, false);
        const QRectF row = list->rowRect(id);
        ChatListModel &model = *this->model();
        const auto placed = bubbleList->painter().place(model.content(model.rowOfId(id)), int(row.width()));
        for (bubbles::Piece p : placed.layout->pieces) {
            if (p.kind == kind) {
                p.rect.translate(row.topLeft() + QPointF(0, placed.top));
                return p;
            }
        }
        return std::nullopt;
    }
    QString cardName(const QString &id) const
    {
        const auto name = pieceOf(id, bubbles::PieceKind::cardName);
        return name ? name->text : QString();
    }
    void clickJoin(const QString &id)
    {
        const auto join = pieceOf(id, bubbles::PieceKind::joinButton);
        QVERIFY(join);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, join->rect.center().toPoint());
    }
    bool memberOf(const Account &who, const QString &serverId) const
    {
        const Raw list = request("GET", fx->base() + QStringLiteral("/me/servers"), std::nullopt, who.access);
        const Json &items = list.body.is_array() ? list.body : list.body.value("servers", Json::array());
        for (const Json &item : items) {
            const Json &server = item.contains("server") ? item["server"] : item;
            if (json::text(server.value("id", Json())).value_or(QString()) == serverId)
                return true;
        }
        return false;
    }
    QString selectedServer() const
    {
        const auto &selected = home()->controller().state().selectedServer;
        return selected ? selected->id() : QString();
    }
    // Ada's public server "Tea Room" (its invite slug "tea-room"): its id, or empty when refused.
    QString teaRoomOf(const Account &ada)
    {
        const Raw tea = request("POST", fx->base() + QStringLiteral("/servers"),
                                Json{{"name", "Tea Room"}, {"api_url", ""}, {"is_public", true}}, ada.access);
        return tea.status == 201 ? json::text(tea.body["server"]["id"]).value_or(QString()) : QString();
    }
    // Bob's own server open on its garden, where his message with the card shows.
    void openGarden(const QString &denId, const QString &garden, const QString &messageId)
    {
        QVERIFY(testsupport::clickTile(home(), denId));
        QVERIFY(spinUntil([&] { return testsupport::hasChannelRow(home(), garden); }));
        QVERIFY(testsupport::clickChannelRow(home(), garden));
        QVERIFY(spinUntil([&] { return chat() && !chat()->state().showSkeleton(); }, testsupport::kAwaitMs));
        settle();
        QVERIFY(spinUntil([&] { return chat()->model()->rowOfId(messageId) >= 0; }));
    }

    // The preview the card pushed over the home window, once it has its answer.
    JoinPreviewScreen *preview() const
    {
        SessionRoot *root = gate() ? gate()->sessionRoot() : nullptr;
        auto *screen = root ? qobject_cast<JoinPreviewScreen *>(root->navigator()->current()) : nullptr;
        return screen && !screen->isLoading() ? screen : nullptr;
    }
    // Accepts the preview of "Tea Room".
    void accept()
    {
        QVERIFY(spinUntil([&] { return preview() != nullptr; }, testsupport::kAwaitMs));
        QCOMPARE(preview()->titleText()->text(), QStringLiteral("Tea Room"));
        QVERIFY(preview()->primaryButton()->isEnabled());
        testsupport::click(preview()->primaryButton());
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startService());
        installModeRoots(testsupport::app());
    }
    void cleanup()
    {
        if (fx)
            shellHooks(testsupport::app()).modeRoot = nullptr;
        stopService();
    }

    void joinsThenOpensTheServer()
    {
        const Account ada = fx->signUp(QStringLiteral("ada"));
        const Account bob = fx->signUp(QStringLiteral("bob"));
        const QString teaId = teaRoomOf(ada);
        QVERIFY(!teaId.isEmpty());
        const Raw den = request("POST", fx->base() + QStringLiteral("/servers"),
                                Json{{"name", "Bob Den"}, {"api_url", ""}, {"is_public", false}}, bob.access);
        QCOMPARE(den.status, 201);
        const QString denId = *json::text(den.body["server"]["id"]);
        const QString denApi = *json::text(den.body["server"]["api_url"]);
        const Raw made = request("POST", denApi + QStringLiteral("/channels"), Json{{"name", "garden"}}, bob.access);
        const QString garden =
            *json::text(made.body.contains("channel") ? made.body["channel"]["id"] : made.body["id"]);
        const QString invite = links::buildJoinLink(QStringLiteral("tea-room"));
        const Raw posted = request("POST", denApi + QStringLiteral("/channels/") + garden + QStringLiteral("/messages"),
                                   Json{{"content", QStringLiteral("tea at five: ") + invite}}, bob.access);
        const QString messageId = json::text(posted.body.value("id", Json())).value_or(QString());
        QVERIFY(!messageId.isEmpty());
        QVERIFY(!memberOf(bob, teaId));

        QVERIFY(signIn(bob));
        openGarden(denId, garden, messageId);
        QVERIFY2(spinUntil([&] { return cardName(messageId) == QStringLiteral("Tea Room"); }, testsupport::kAwaitMs),
                 qPrintable(cardName(messageId)));
        clickJoin(messageId);
        accept();
        QVERIFY2(spinUntil([&] { return home() && selectedServer() == teaId; }, testsupport::kAwaitMs),
                 qPrintable(home() ? selectedServer() : QString()));
        QVERIFY(memberOf(bob, teaId));
        QVERIFY(spinUntil([&] { return testsupport::tileListed(home(), teaId); }));

        // From his own server again: the card opens Ada's server, without the preview.
        openGarden(denId, garden, messageId);
        QVERIFY(spinUntil([&] { return cardName(messageId) == QStringLiteral("Tea Room"); }, testsupport::kAwaitMs));
        HomeScreen *window = home();
        clickJoin(messageId);
        QVERIFY2(spinUntil([&] { return selectedServer() == teaId; }, testsupport::kAwaitMs), qPrintable(selectedServer()));
        QCOMPARE(home(), window);
    }

    // Ada sends Bob the invite in a direct conversation: his Join there joins her server and opens
    // it, as from a channel.
    void joinsFromAConversation()
    {
        const Account ada = fx->signUp(QStringLiteral("ada"));
        const Account bob = fx->signUp(QStringLiteral("bob"));
        const QString teaId = teaRoomOf(ada);
        QVERIFY(!teaId.isEmpty());
        const Raw opened = request("POST", fx->base() + QStringLiteral("/dm/conversations"),
                                   Json{{"participant_ids", Json::array({fx->userId(ada).toStdString()})}}, bob.access);
        const QString conv = json::text(opened.body.value("id", Json())).value_or(QString());
        QVERIFY(!conv.isEmpty());
        const Raw posted = request(
            "POST", fx->base() + QStringLiteral("/dm/conversations/") + conv + QStringLiteral("/messages"),
            Json{{"content", QStringLiteral("tea at five: ") + links::buildJoinLink(QStringLiteral("tea-room"))}},
            ada.access);
        const QString messageId = json::text(posted.body.value("id", Json())).value_or(QString());
        QVERIFY(!messageId.isEmpty());
        QVERIFY(!memberOf(bob, teaId));

        QVERIFY(signIn(bob));
        home()->controller().onOpenConversation({.conversation = Conversation::fromJson(opened.body)});
        QVERIFY(spinUntil([&] { return conversation() && model()->rowOfId(messageId) >= 0; }, testsupport::kAwaitMs));
        QVERIFY2(spinUntil([&] { return cardName(messageId) == QStringLiteral("Tea Room"); }, testsupport::kAwaitMs),
                 qPrintable(cardName(messageId)));
        clickJoin(messageId);
        accept();
        QVERIFY2(spinUntil([&] { return home() && selectedServer() == teaId; }, testsupport::kAwaitMs),
                 qPrintable(home() ? selectedServer() : QString()));
        QVERIFY(spinUntil([&] { return !conversation(); }, testsupport::kAwaitMs));
        QVERIFY(memberOf(bob, teaId));
    }
};

VEBRIN_TEST(TestInviteCardJoin)
#include "invite_card_join_test.moc"
