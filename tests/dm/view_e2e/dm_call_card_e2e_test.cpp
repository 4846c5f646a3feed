// The card of an incoming call in the home window on the local service: A signed in through the
// program's windows, B the chat driver. B's call shows the card with B's name over A's window;
// declined, the card goes and the call ends missed; B's next call, accepted, opens the
// conversation in the centre and A is in the call there.
#include <QLabel>
#include <QtTest>

#include "core/dm/dm_call_service.h"
#include "core/l10n/translations.h"
#include "driver_heard.h"
#include "features/dm/dm_call_card_host.h"
#include "features/dm/dm_call_views.h"
#include "features/dm/dm_view.h"
#include "home/home_driver.h"
#include "localsvc/second_client.h"
#include "test_registry.h"

using namespace svctest;
using testsupport::click;

class TestDmCallCard : public QObject, private testsupport::HomeDriver
{
    Q_OBJECT

    // The card the window shows now, if any.
    dm_view::IncomingCallCard *card() const
    {
        for (auto *found : home()->findChildren<dm_view::IncomingCallCard *>(QStringLiteral("dm_incoming_call")))
            if (found->isVisible())
                return found;
        return nullptr;
    }

private Q_SLOTS:
    void init() { QVERIFY(startService()); }
    void cleanup() { stopService(); }

    void ringingCallShowsTheCard()
    {
        const Account ada = fx->signUp(QStringLiteral("ada"));
        const Account bob = fx->signUp(QStringLiteral("bob"));
        const QString adaId = fx->userId(ada);
        QVERIFY(signIn(ada));
        SessionContext *session = home()->controller().session();
        QVERIFY(session);

        SecondClient b;
        QVERIFY2(b.start(), "VEBRIN_CHAT_DRIVER names the chat driver");
        b.command(
            Json{{"cmd", "dm_sign_in"}, {"core_url", fx->base()}, {"email", bob.email}, {"password", bob.password}});
        QVERIFY(b.waitFor("ready"));
        b.command(Json{{"cmd", "dm_open"}, {"user_id", adaId}});
        const QString conv = json::text((*b.waitFor("dm_opened"))["conversation_id"]).value_or(QString());
        QVERIFY(!conv.isEmpty());
        // A takes B's message request: a stranger's call waits for that.
        QCOMPARE(request("POST", fx->base() + "/dm/conversations/" + conv + "/accept", Json::object(), ada.access).status,
                 200);

        // B rings: the card names B, centred near the top of A's window.
        const QString calling =
            i18n::trArgs(QStringLiteral("dm_call_is_calling"), {{QStringLiteral("name"), bob.username}});
        b.command(Json{{"cmd", "dm_call"}, {"conversation_id", conv}});
        QVERIFY(spinUntil([&] { return card() && card()->headline()->text() == calling; }, kPatienceMs));
        QCOMPARE(card()->y(), dm_view::DmCallCardHost::kTopInset);
        QVERIFY(qAbs(card()->geometry().center().x() - home()->width() / 2) <= 1);
        shoot(QStringLiteral("dm_incoming_call_home"), QSize(1280, 800));
        QVERIFY(card());

        // Declined: the card goes, and the call ends as missed.
        click(card()->declineButton());
        QVERIFY(spinUntil([&] { return !card(); }, kPatienceMs));
        QVERIFY(spinUntil([&] { return dmtest::heardMissedCall(b.events); }, kPatienceMs));
        // A hears the end on its own socket, not before B necessarily.
        QVERIFY(spinUntil([&] { return !session->dmCalls().callIn(conv); }, kPatienceMs));

        // Rung again and accepted: the conversation opens in the centre and A is in the call.
        b.command(Json{{"cmd", "dm_call"}, {"conversation_id", conv}});
        QVERIFY(spinUntil([&] { return card() != nullptr; }, kPatienceMs));
        click(card()->acceptButton());
        QVERIFY(spinUntil([&] { return !card(); }, kPatienceMs));
        const HomeState &state = home()->controller().state();
        QVERIFY(state.selectedConversation && state.selectedConversation->id() == conv);
        QVERIFY(spinUntil(
            [&] {
                auto *view = find<dm_view::DmView>(QStringLiteral("dm_view"));
                return view && view->callPanel();
            },
            kPatienceMs));
        const auto call = session->dmCalls().callIn(conv);
        QVERIFY(call && call->inRoomIds().contains(adaId));
    }
};

VEBRIN_TEST(TestDmCallCard)
#include "dm_call_card_e2e_test.moc"
