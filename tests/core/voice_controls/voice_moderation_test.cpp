// Voice moderation, isolation and logging rules: what the permission bits offer, a refused
// moderation request shown as "action_failed", the isolation each input profile switches on a
// scripted native half, and the log form of a data payload.
#include <stdexcept>

#include "../../media_plugin/scripted_half.h"
#include "await.h"
#include "core/utils/permissions/permissions.h"
#include "core/voice/voice_moderation.h"
#include "core/voice/voice_state.h"
#include "test_registry.h"

using voice::VoiceModeration;

namespace {

QCoro::Task<bool> answerWith(int outcome, std::shared_ptr<QStringList> sent, QString what)
{
    sent->push_back(what);
    if (outcome == 2)
        throw std::runtime_error("offline");
    co_return outcome == 0;
}

} // namespace

class TestVoiceModeration : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void thePermissionBitsDecideTheMenu_data()
    {
        QTest::addColumn<qint64>("bits");
        QTest::addColumn<QString>("allowed"); // s speak, c camera, m mute, d deafen, x disconnect, b soundboard
        using namespace permissions;
        QTest::newRow("administrator") << kAdministrator << "scmdxb";
        QTest::newRow("mute members alone") << kMuteMembers << "mb";
        QTest::newRow("deafen members") << kDeafenMembers << "d";
        QTest::newRow("manage members") << kManageMembers << "x";
        QTest::newRow("manage soundboard") << kManageSoundboard << "b";
        QTest::newRow("speak and camera") << (kSpeak | kUseCamera) << "sc";
        QTest::newRow("connect only") << kConnect << "";
    }
    void thePermissionBitsDecideTheMenu()
    {
        QFETCH(qint64, bits);
        QFETCH(QString, allowed);
        voice::VoiceSessionState state;
        state.permissions = bits;
        QString got;
        got += state.canSpeak() ? "s" : "";
        got += state.canUseCamera() ? "c" : "";
        got += state.canMuteMembers() ? "m" : "";
        got += state.canDeafenMembers() ? "d" : "";
        got += state.canDisconnectMembers() ? "x" : "";
        got += state.canBlockSoundboard() ? "b" : "";
        QCOMPARE(got, allowed);
    }

    void aRefusedModerationRequestSaysSo_data()
    {
        QTest::addColumn<int>("outcome"); // 0 taken, 1 refused, 2 threw
        QTest::addColumn<bool>("error");
        QTest::newRow("taken") << 0 << false;
        QTest::newRow("refused") << 1 << true;
        QTest::newRow("failed") << 2 << true;
    }
    void aRefusedModerationRequestSaysSo()
    {
        QFETCH(int, outcome);
        QFETCH(bool, error);
        auto sent = std::make_shared<QStringList>();
        const auto answer = [outcome, sent](QString what) { return answerWith(outcome, sent, std::move(what)); };
        VoiceModeration::Calls calls;
        calls.serverMute = [answer](QString id, bool on) { return answer(QStringLiteral("mute:%1:%2").arg(id).arg(on)); };
        calls.serverDeafen = [answer](QString id, bool on) {
            return answer(QStringLiteral("deafen:%1:%2").arg(id).arg(on));
        };
        calls.disconnect = [answer](QString id) { return answer("disconnect:" + id); };
        QStringList shown;
        VoiceModeration moderation(calls, [&shown](const QString &key) { shown << key; });

        testsupport::await(moderation.voiceServerMuteMember(QStringLiteral("ada"), true));
        testsupport::await(moderation.voiceServerDeafenMember(QStringLiteral("bob"), false));
        testsupport::await(moderation.voiceDisconnectMember(QStringLiteral("cy")));
        QCOMPARE(*sent, (QStringList{"mute:ada:1", "deafen:bob:0", "disconnect:cy"}));
        QCOMPARE(shown, error ? QStringList(3, QStringLiteral("action_failed")) : QStringList{});
    }

    void eachInputProfileSwitchesItsIsolation_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("backendId");
        QTest::newRow("expensive") << "isolation_expensive" << true << 2;
        QTest::newRow("older name") << "isolation" << true << 2;
        QTest::newRow("simple") << "isolation_simple" << true << 1;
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
        testsupport::await(voice::applyAudioSettings(*plugin, profile));
    }

    void aPayloadIsLoggedEscapedAndCut_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("logged");
        QTest::newRow("plain") << QByteArray("{\"viewer\":1}") << "{\\\"viewer\\\":1}";
        QTest::newRow("line breaks and controls") << QByteArray("a\nb\x1b[2Jc\r") << "a\\nb\\u001b[2Jc\\r";
        QTest::newRow("bidi override") << QString::fromUtf8("x\u202Ey").toUtf8() << "x\\u202ey";
        QTest::newRow("long") << QByteArray(300, 'z') << QString(200, 'z');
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
