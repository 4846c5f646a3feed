// The voice invite dialog clicked offscreen against the local service: Ada's friends are listed,
// the search shows only above six of them, a chosen friend gets a direct message with the join
// link of Ada's live invite, the row shows the invite sent, and a failure keeps its friend chosen
// with the error under the list. Pictures of the dialog in both palettes.
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "community_socket.h"
#include "core/api/api_config.h"
#include "core/channel_list/voice_invite.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/env.h"
#include "core/services/friend_service.h"
#include "features/channel_list/voice_invite_dialog.h"
#include "features/home/invite_dialog.h"
#include "localsvc/localsvc_fixture.h"
#include "localsvc/second_client.h"
#include "screens.h"
#include "test_registry.h"

using namespace svctest;
using testsupport::await;

namespace {

QCoro::Task<std::optional<QString>> fixedCode()
{
    co_return QStringLiteral("c0de");
}

// Sends to everyone but `refused`.
QCoro::Task<bool> sendUnless(QString refused, QString userId, QString)
{
    co_return userId != refused;
}

QWidget *rowOfVoiceInviteDialog(const VoiceInviteDialog &dialog, const QString &userId)
{
    return dialog.findChild<QWidget *>(QStringLiteral("voice_invite_row_") + userId);
}

void tap(QWidget *row)
{
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
}

} // namespace

class TestVoiceInviteDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServiceFixture> fx;
    Account ada;
    QStringList friendIds;            // Ada's friends in the order they were made
    QHash<QString, Account> accounts; // by user id
    Server server;
    Channel lounge;

    // `name` signs up and becomes Ada's friend.
    QString befriend(const QString &name)
    {
        const Account other = fx->signUp(name);
        request("POST", fx->base() + QStringLiteral("/friends/request"), Json{{"username", name}}, ada.access);
        const Raw incoming =
            request("GET", fx->base() + QStringLiteral("/friends/requests/incoming"), std::nullopt, other.access);
        const QString requestId = *json::text(incoming.body["requests"][0]["id"]);
        request("PUT", fx->base() + QStringLiteral("/friends/requests/") + requestId + QStringLiteral("/accept"),
                std::nullopt, other.access);
        friendIds << fx->userId(other);
        accounts.insert(friendIds.last(), other);
        return friendIds.last();
    }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init()
    {
        fx = std::make_unique<ServiceFixture>();
        QVERIFY(fx->started);
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), fx->base()}});
        await(ApiConfig::initApiClients(fx->session.app()));
        ada = fx->signUp(QStringLiteral("ada"));
        friendIds.clear();
        accounts.clear();
        const Raw created = request("POST", fx->base() + QStringLiteral("/servers"),
                                    Json{{"name", "Tea room"}, {"api_url", ""}}, ada.access);
        server = Server::fromJson(created.body["server"]);
        const Raw made = request("POST", server.apiUrl() + QStringLiteral("/channels"),
                                 Json{{"name", "Late lounge"}, {"type", "voice"}}, ada.access);
        lounge = Channel::fromJson(made.body.contains("channel") ? made.body["channel"] : made.body);
        QVERIFY(!lounge.id().isEmpty());
    }
    void cleanup()
    {
        EnvFile::unload();
        fx.reset();
    }

    // A chosen friend receives the join link of Ada's live invite by direct message.
    void invitedFriendGetsTheLink()
    {
        const QString bob = befriend(QStringLiteral("bob"));
        const QString cara = befriend(QStringLiteral("cara"));
        // A live invite of Ada's is reused.
        const Raw live = request("POST", server.apiUrl() + QStringLiteral("/invites"), Json::object(), ada.access);
        const QString liveCode = *json::text(live.body["code"]);
        fx->useSession(ada);
        await(testsupport::joinCommunitySocket(fx->session.session(), server.apiUrl()));
        SessionContext &session = fx->session.session();

        VoiceInviteDialog::Deps deps;
        deps.code = [&session, this] { return InviteDialog::inviteCodeFor(session, CommunityTarget::of(server)); };
        auto *dialog = new VoiceInviteDialog(session, server, lounge, std::move(deps));
        QPointer<VoiceInviteDialog> guard(dialog);
        dialog->setAttribute(Qt::WA_DontShowOnScreen);
        dialog->show();
        QVERIFY(spinUntil([&] { return !dialog->loading() && dialog->shownRows().size() == 2; }, kPatienceMs));
        QVERIFY(!dialog->searchField()->isVisibleTo(dialog));
        QVERIFY(!dialog->sendButton()->isEnabled());
        QCOMPARE(dialog->sendButton()->text(), i18n::tr(QStringLiteral("people_voice_invite_send")));

        tap(rowOfVoiceInviteDialog(*dialog, bob));
        QVERIFY(dialog->run().isSelected(bob));
        QVERIFY(dialog->run().frozen());
        QCOMPARE(dialog->sendButton()->text(),
                 i18n::trArgs(QStringLiteral("people_voice_invite_send_count"), {{QStringLiteral("count"), "1"}}));
        QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
        QVERIFY(spinUntil([&] { return dialog->run().isSent(bob); }, kPatienceMs));
        QVERIFY(!dialog->run().isSent(cara) && !dialog->run().isSelected(cara));
        QCOMPARE(dialog->shownError(), QString());
        QVERIFY(!dialog->sendButton()->isEnabled());
        // A tap on the invited row changes nothing.
        tap(rowOfVoiceInviteDialog(*dialog, bob));
        QVERIFY(!dialog->run().isSelected(bob));

        // Bob's side of the service holds one message: the link to the lounge with the live code.
        const Raw conversations =
            request("GET", fx->base() + QStringLiteral("/dm/conversations"), std::nullopt, accounts.value(bob).access);
        QCOMPARE(conversations.status, 200);
        QCOMPARE(conversations.body["conversations"].size(), size_t(1));
        const QString conversationId = *json::text(conversations.body["conversations"][0]["id"]);
        const Raw messages = request(
            "GET", fx->base() + QStringLiteral("/dm/conversations/") + conversationId + QStringLiteral("/messages"),
            std::nullopt, accounts.value(bob).access);
        QCOMPARE(messages.body["messages"].size(), size_t(1));
        QCOMPARE(json::text(messages.body["messages"][0]["content"]),
                 std::optional<QString>(voice_invite::inviteBody(server.slug(), liveCode, lounge.id(), lounge.name())));
        QVERIFY(
            json::text(messages.body["messages"][0]["content"])->contains(QStringLiteral("channel=") + lounge.id()));

        dialog->close();
        QVERIFY(spinUntil([&] { return guard.isNull(); }, kPatienceMs));
    }

    // Seven friends bring the search; a refused send keeps its friend chosen under the error.
    void searchAndAFailedSend()
    {
        for (const char *name : {"bob", "cara", "dan", "eve", "finn", "gus", "hal"})
            befriend(QString::fromLatin1(name));
        fx->useSession(ada);
        SessionContext &session = fx->session.session();
        const QString dan = friendIds.at(2);
        const QString eve = friendIds.at(3);
        const auto make = [&session, this, dan] {
            VoiceInviteDialog::Deps deps;
            deps.code = [] { return fixedCode(); };
            deps.sender = [dan](QString userId, QString body) {
                return sendUnless(dan, std::move(userId), std::move(body));
            };
            return new VoiceInviteDialog(session, server, lounge, std::move(deps));
        };
        std::unique_ptr<VoiceInviteDialog> dialog(make());
        dialog->setAttribute(Qt::WA_DontShowOnScreen);
        dialog->show();
        QVERIFY(spinUntil([&] { return !dialog->loading() && dialog->shownRows().size() == 7; }, kPatienceMs));
        QVERIFY(dialog->searchField()->isVisibleTo(dialog.get()));
        QTest::keyClicks(dialog->searchField(), QStringLiteral(" DA"));
        QCOMPARE(dialog->shownRows(), QStringList{dan});
        // The field stays while the filter narrows the list.
        QVERIFY(dialog->searchField()->isVisibleTo(dialog.get()));
        tap(rowOfVoiceInviteDialog(*dialog, dan));
        dialog->searchField()->clear();
        QCOMPARE(dialog->shownRows().size(), 7);
        tap(rowOfVoiceInviteDialog(*dialog, eve));
        QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
        QVERIFY(spinUntil([&] { return !dialog->run().busy() && dialog->run().isSent(eve); }, kPatienceMs));
        QVERIFY(dialog->run().isSelected(dan));
        QCOMPARE(dialog->shownError(), i18n::tr(QStringLiteral("people_voice_invite_failed")));
        QVERIFY(dialog->sendButton()->isEnabled());
        dialog.reset();

        // The dialog with a friend chosen, one invited and the error, in both palettes.
        testsupport::saveScreens(QStringLiteral("channel-voice-invite"), [&] {
            VoiceInviteDialog *shot = make();
            shot->run().toggle(friendIds.at(0));
            shot->run().toggle(dan);
            testsupport::await(shot->run().send());
            shot->run().toggle(friendIds.at(4));
            return shot;
        });
    }
};

VEBRIN_TEST(TestVoiceInviteDialog)
#include "voice_invite_dialog_test.moc"
