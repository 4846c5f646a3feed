// Voice moderation, isolation and logging rules: what the permission bits offer, the one
// moderation request against a scripted server (which server, which request, taken or not), the
// isolation each input profile switches on a scripted native half, and the log form of a data
// payload.
#include "../../media_plugin/scripted_half.h"
#include "await.h"
#include "core/api/api_config.h"
#include "core/api/token_manager.h"
#include "core/context/session_context.h"
#include "core/utils/permissions/permissions.h"
#include "core/voice/voice_moderation.h"
#include "core/voice/voice_state.h"
#include "peer_session.h"
#include "test_registry.h"

using testpeer::Reply;
using voice::MemberAction;

// QTest keeps table columns as QVariant, so a MemberAction can be a column of the moderation table
// only once it is a known metatype. The macro has to stand at global scope, ahead of the addColumn
// and QFETCH that use the type.
Q_DECLARE_METATYPE(voice::MemberAction)

namespace {

// A signed-in session whose community servers are paths of one scripted peer.
struct ModerationPeer : testsupport::PeerSession
{
    bool start()
    {
        // The session and the peer are usable only after this succeeds, so a test checks start()
        // before it touches fx or peer.
        if (!startPeerSession())
            return false;
        // The token has an hour to run, so it does not expire during a test. Awaiting the call
        // puts the tokens in place before the first request.
        testsupport::await(
            fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("refresh")));
        return true;
    }
    // Runs on every way out of a test, also when a failed QVERIFY returns early or start() gave
    // false, so stopping has to cope with a session that did not come up.
    ~ModerationPeer() { stopPeerSession(); }
    using PeerSession::fx;
    using PeerSession::peer;
};

} // namespace

// Each test is a table and a body that runs once per row; the server and the plugin are built
// inside the body, so no scripted reply or recorded request carries over to the next row.
class TestVoiceModeration : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void thePermissionBitsDecideTheMenu_data()
    {
        QTest::addColumn<qint64>("bits");
        QTest::addColumn<QString>("allowed"); // s speak, c camera, m mute, d deafen, x disconnect, b soundboard
        using namespace permissions;
        // The administrator bit alone, with none of the single rights set, has to grant all six.
        QTest::newRow("administrator") << kAdministrator << "scmdxb";
        // Muting members brings blocking the soundboard with it, whereas the soundboard right
        // further down brings no muting.
        QTest::newRow("mute members alone") << kMuteMembers << "mb";
        QTest::newRow("deafen members") << kDeafenMembers << "d";
        QTest::newRow("manage members") << kManageMembers << "x";
        QTest::newRow("manage soundboard") << kManageSoundboard << "b";
        QTest::newRow("speak and camera") << (kSpeak | kUseCamera) << "sc";
        // Being allowed into the channel grants none of the six by itself.
        QTest::newRow("connect only") << kConnect << "";
    }
    void thePermissionBitsDecideTheMenu()
    {
        QFETCH(qint64, bits);
        QFETCH(QString, allowed);
        voice::VoiceSessionState state;
        state.permissions = bits;
        // The letters are joined in this fixed order, so the expected strings have to keep it:
        // "scmdxb", not an alphabetical one.
        QString got;
        got += state.canSpeak() ? "s" : "";
        got += state.canUseCamera() ? "c" : "";
        got += state.canMuteMembers() ? "m" : "";
        got += state.canDeafenMembers() ? "d" : "";
        got += state.canDisconnectMembers() ? "x" : "";
        got += state.canBlockSoundboard() ? "b" : "";
        QCOMPARE(got, allowed);
    }

    // Each act is one request to the server the caller names, whichever server is open; the
    // answer says whether it was taken.
    void aModerationActGoesToTheServerNamed_data()
    {
        QTest::addColumn<MemberAction>("action");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        const QString u2 = QStringLiteral("u2");
        QTest::newRow("server mute") << MemberAction::serverMute(u2, true) << "/voice/server-mute"
                                     << QByteArray(R"({"user_id":"u2","muted":true})") << 200;
        QTest::newRow("server deafen off") << MemberAction::serverDeafen(u2, false) << "/voice/server-deafen"
                                           << QByteArray(R"({"user_id":"u2","deafened":false})") << 200;
        QTest::newRow("disconnect") << MemberAction::disconnect(u2) << "/voice/disconnect"
                                    << QByteArray(R"({"user_id":"u2"})") << 200;
        QTest::newRow("move") << MemberAction::move(u2, QStringLiteral("c2")) << "/voice/move"
                              << QByteArray(R"({"user_id":"u2","channel_id":"c2"})") << 200;
        // The same request as in the row above; only the reply differs, so the false answer can
        // come from nothing but the status.
        QTest::newRow("refused") << MemberAction::move(u2, QStringLiteral("c2")) << "/voice/move"
                                 << QByteArray(R"({"user_id":"u2","channel_id":"c2"})") << 403;
        QTest::newRow("server failure") << MemberAction::serverMute(u2, false) << "/voice/server-mute"
                                        << QByteArray(R"({"user_id":"u2","muted":false})") << 500;
        // 0: the server drops the connection, so the request throws rather than answers.
        QTest::newRow("connection dropped") << MemberAction::disconnect(u2) << "/voice/disconnect"
                                            << QByteArray(R"({"user_id":"u2"})") << 0;
    }
    void aModerationActGoesToTheServerNamed()
    {
        QFETCH(MemberAction, action);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        ModerationPeer server;
        QVERIFY(server.start());
        // The named server lives under /c/call and the open one under /c/open on the same peer, so
        // the path of a request tells which of them it was meant for.
        const QString call = QStringLiteral("/c/call") + path;
        server.peer->route("POST", call,
                           status == 0 ? Reply::drop()
                                       : Reply::json(status, status == 200 ? "{}" : R"({"error":"MISSING_PERMISSION"})"));
        // Opens the other community first. A request that followed the open server instead of the
        // target would carry /c/open in its path and fail the comparison below.
        testsupport::await(
            ApiConfig::setCurrentCommunityBaseUrl(server.fx->session(), server.peer->baseUrl() + "/c/open", false));
        const CommunityTarget target =
            CommunityTarget::atUrl(server.peer->baseUrl() + QStringLiteral("/c/call"), QStringLiteral("s1"));
        // The action is moved away here and must not be read afterwards; the checks use the path
        // and body columns instead.
        const bool taken =
            testsupport::await(voice::moderateMember(server.fx->session().moderation(), target, std::move(action)));
        // Only the 200 rows count as taken. For 403, 500 and the dropped connection the answer is
        // a plain false, so the exception of a dropped request must not get past moderateMember.
        QCOMPARE(taken, status == 200);
        const QList<testpeer::Request> sent = server.peer->requests();
        // Without this check the loop would pass on an empty list and a request that was never
        // sent would go unnoticed.
        QVERIFY(!sent.isEmpty());
        // Holds for whatever reached the peer, so a request sent again would have to name the same
        // server and carry the same body.
        for (const testpeer::Request &request : sent) {
            QCOMPARE(request.path, call);
            // Both sides are parsed first, so spacing in the body does not matter.
            QCOMPARE(*json::parse(request.body), *json::parse(body));
        }
    }

    void eachInputProfileSwitchesItsIsolation_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("backendId");
        QTest::newRow("expensive") << "isolation_expensive" << true << 2;
        // A profile stored under this name must go on giving the same backend as
        // "isolation_expensive".
        QTest::newRow("older name") << "isolation" << true << 2;
        QTest::newRow("simple") << "isolation_simple" << true << 1;
        // Switching off is a message too: the plugin is told enabled false with backend 0, so
        // isolation left on by an earlier profile does not stay on.
        QTest::newRow("standard") << "standard" << false << 0;
    }
    void eachInputProfileSwitchesItsIsolation()
    {
        QFETCH(QString, profile);
        QFETCH(bool, enabled);
        QFETCH(int, backendId);
        testsupport::ScriptedPlugin plugin;
        testsupport::await(voice::applyAudioSettings(*plugin, profile));
        const Json sent = plugin.half->last(QStringLiteral("audioProcessing/setEnabled"));
        QVERIFY(sent == (Json{{"enabled", enabled}, {"backendId", backendId}}));

        // A refusal is only logged.
        plugin.half->fail(QStringLiteral("audioProcessing/setEnabled"), QStringLiteral("no isolator"));
        // Nothing is compared after this: the step passes if the await comes back without an
        // exception although the plugin refused.
        testsupport::await(voice::applyAudioSettings(*plugin, profile));
    }

    void aPayloadIsLoggedEscapedAndCut_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("logged");
        // Quotes are escaped as inside a JSON string, so a payload that is itself JSON shows a
        // backslash before each quote.
        QTest::newRow("plain") << QByteArray("{\"viewer\":1}") << "{\\\"viewer\\\":1}";
        // A raw line break could pass for a new log entry and the escape byte could drive a
        // terminal, so both come out as visible text.
        QTest::newRow("line breaks and controls") << QByteArray("a\nb\x1b[2Jc\r") << "a\\nb\\u001b[2Jc\\r";
        // U+202E reverses the order in which the following text is displayed. JSON does not
        // require it to be escaped, so plain JSON escaping would not be enough.
        QTest::newRow("bidi override") << QString::fromUtf8("x\u202Ey").toUtf8() << "x\\u202ey";
        QTest::newRow("long") << QByteArray(300, 'z') << QString(200, 'z');
        // The line break becomes two characters, which makes 199 + 2 = 201, one over the limit of
        // 200. The whole escape is dropped; a cut at exactly 200 would leave a lone backslash at
        // the end.
        QTest::newRow("an escape is not cut") << QByteArray(199, 'z') + "\n" << QString(199, 'z');
    }
    void aPayloadIsLoggedEscapedAndCut()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QString, logged);
        QCOMPARE(voice::loggablePayload(payload), logged);
    }
};

VEBRIN_TEST(TestVoiceModeration)
#include "voice_moderation_test.moc"
