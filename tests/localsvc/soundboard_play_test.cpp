// The local service's soundboard: who may play a sound ("soundboard_play": seated in that voice
// channel with the right there, neither blocked, timed out nor server-muted; a sound of the
// server or an unhidden built-in), who hears "soundboard_played" (those who may view the
// channel), and who may hide a built-in.
#include "localsvc_fixture.h"
#include "sound_room.h"
#include "test_registry.h"

using namespace svctest;


class TestLocalSvcSoundboardPlay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void play_data()
    {
        QTest::addColumn<QString>("player");
        QTest::addColumn<QString>("sound");
        QTest::addColumn<bool>("heard");
        QTest::newRow("the owner") << "ada"
                                   << "vebrin:airhorn" << true;
        QTest::newRow("a member with the right") << "cal"
                                                 << "vebrin:airhorn" << true;
        QTest::newRow("a member without it") << "eve"
                                             << "vebrin:airhorn" << false;
        QTest::newRow("a blocked member") << "gus"
                                          << "vebrin:airhorn" << false;
        QTest::newRow("a timed-out member") << "tim"
                                            << "vebrin:airhorn" << false;
        QTest::newRow("a server-muted member") << "sam"
                                               << "vebrin:airhorn" << false;
        QTest::newRow("seated in another channel") << "oth"
                                                   << "vebrin:airhorn" << false;
        QTest::newRow("a hidden built-in") << "cal"
                                           << "vebrin:ding" << false;
        QTest::newRow("an unknown sound") << "cal"
                                          << "vebrin:nope" << false;
        QTest::newRow("another server's sound id") << "cal"
                                                   << "s-123" << false;
    }
    void play()
    {
        QFETCH(QString, player);
        QFETCH(QString, sound);
        QFETCH(bool, heard);
        ServiceFixture fx;
        SoundRoom r = makeSoundRoom(
            fx, {{"cal", kSoundUse}, {"eve", 0}, {"gus", kSoundUse}, {"tim", kSoundUse}, {"sam", kSoundUse}, {"oth", kSoundUse}, {"lis", 0}});
        const Account &ada = r.people[QStringLiteral("ada")];
        QCOMPARE(request("PUT", roomPath(r, QStringLiteral("/soundboard/blocks/") + r.ids["gus"]), Json{{"blocked", true}},
                         ada.access)
                     .status,
                 200);
        QCOMPARE(request("PUT", roomPath(r, QStringLiteral("/soundboard/defaults/vebrin:ding")), Json{{"hidden", true}},
                         ada.access)
                     .status,
                 200);

        std::map<QString, std::unique_ptr<CommunitySocket>> ws;
        // The listener first, so that it hears every seat taken.
        for (const QString &who :
             {QStringLiteral("lis"), QStringLiteral("ada"), QStringLiteral("cal"), QStringLiteral("eve"),
              QStringLiteral("gus"), QStringLiteral("tim"), QStringLiteral("sam"), QStringLiteral("oth")}) {
            ws[who] = std::make_unique<CommunitySocket>(r.apiUrl, r.people[who].access);
            QVERIFY(ws[who]->ready());
            if (who != QLatin1String("lis"))
                ws[who]->send(Json{{"type", "voice_join"},
                                   {"channel_id", (who == QLatin1String("oth") ? r.voice2 : r.voice).toStdString()}});
        }
        QVERIFY(spinUntil([&] { return ws["lis"]->ofType("voice_presence_update").size() >= 7; }));
        QCOMPARE(request("POST", roomPath(r, QStringLiteral("/members/%1/timeout").arg(r.ids["tim"])),
                         Json{{"duration_seconds", 600}}, ada.access)
                     .status,
                 200);
        QCOMPARE(request("POST", roomPath(r, QStringLiteral("/voice/server-mute")),
                         Json{{"user_id", r.ids["sam"].toStdString()}, {"muted", true}}, ada.access)
                     .status,
                 200);

        ws[player]->send(Json{
            {"type", "soundboard_play"}, {"channel_id", r.voice.toStdString()}, {"sound_id", sound.toStdString()}});
        // The service answers a frame without a type on the same socket: once that answer is back the
        // play was handled, and a play the listener hears afterwards comes after anything it caused.
        ws[player]->send(Json::object());
        QVERIFY(spinUntil([&] { return !ws[player]->ofType("error").isEmpty(); }));
        ws["ada"]->send(
            Json{{"type", "soundboard_play"}, {"channel_id", r.voice.toStdString()}, {"sound_id", "vebrin:tada"}});
        QList<Json> got;
        QVERIFY(spinUntil([&] {
            got.clear();
            bool end = false;
            for (const Json &f : ws["lis"]->ofType("soundboard_played")) {
                if (f["sound_id"] == "vebrin:tada" && f["user_id"] == r.ids["ada"].toStdString())
                    end = true;
                else
                    got.push_back(f);
            }
            return end;
        }));
        QCOMPARE(got.size(), heard ? 1 : 0);
        if (heard)
            QCOMPARE(got.first(), (Json{{"type", "soundboard_played"},
                                        {"channel_id", r.voice.toStdString()},
                                        {"sound_id", sound.toStdString()},
                                        {"user_id", r.ids[player].toStdString()}}));
        if (!heard)
            return;
        // The player hears its own play too.
        QVERIFY(spinUntil([&] { return !ws[player]->ofType("soundboard_played").isEmpty(); }));
    }

    void stateAndHiding_data()
    {
        QTest::addColumn<QString>("actor");
        QTest::addColumn<QString>("soundId");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        const QByteArray hide("{\"hidden\":true}");
        QTest::newRow("the owner") << "ada"
                                   << "vebrin:airhorn" << hide << 200 << "";
        QTest::newRow("an administrator") << "bea"
                                          << "vebrin:airhorn" << hide << 200 << "";
        QTest::newRow("a soundboard manager") << "man"
                                              << "vebrin:woah" << hide << 200 << "";
        QTest::newRow("a member who may only play") << "cal"
                                                    << "vebrin:airhorn" << hide << 403 << "MISSING_PERMISSION";
        QTest::newRow("a blocked manager") << "blk"
                                           << "vebrin:airhorn" << hide << 403 << "SOUNDBOARD_BLOCKED";
        QTest::newRow("a timed-out manager") << "tim"
                                             << "vebrin:airhorn" << hide << 403 << "timed_out";
        QTest::newRow("not a built-in") << "ada"
                                        << "vebrin:nope" << hide << 404 << "SOUND_NOT_FOUND";
        QTest::newRow("a bare slug") << "ada"
                                     << "airhorn" << hide << 404 << "SOUND_NOT_FOUND";
        QTest::newRow("without the new state") << "ada"
                                               << "vebrin:airhorn" << QByteArray("{}") << 400 << "FIELD_REQUIRED";
        QTest::newRow("not a flag") << "ada"
                                    << "vebrin:airhorn" << QByteArray("{\"hidden\":\"true\"}") << 400
                                    << "INVALID_FIELD";
    }
    void stateAndHiding()
    {
        QFETCH(QString, actor);
        QFETCH(QString, soundId);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, code);
        ServiceFixture fx;
        SoundRoom r =
            makeSoundRoom(fx, {{"bea", 0x40}, {"man", kSoundManage}, {"cal", kSoundUse}, {"blk", kSoundManage}, {"tim", kSoundManage}});
        const Account &ada = r.people[QStringLiteral("ada")];
        request("PUT", roomPath(r, QStringLiteral("/soundboard/blocks/") + r.ids["blk"]), Json{{"blocked", true}},
                ada.access);
        request("POST", roomPath(r, QStringLiteral("/members/%1/timeout").arg(r.ids["tim"])), Json{{"duration_seconds", 600}},
                ada.access);
        CommunitySocket calWs(r.apiUrl, r.people["cal"].access);
        QVERIFY(calWs.ready());

        const Raw answer = request("PUT", roomPath(r, QStringLiteral("/soundboard/defaults/") + soundId), *json::parse(body),
                                   r.people[actor].access);
        QCOMPARE(answer.status, status);
        const Json *answerCode = json::member(answer.body, "code");
        QCOMPARE(answerCode ? json::text(*answerCode).value_or(QString()) : QString(), code);

        const auto stateOf = [&](const char *who) {
            return request("GET", roomPath(r, "/soundboard"), std::nullopt, r.people[QLatin1String(who)].access).body;
        };
        const Json hidden = stateOf("cal")["hidden_defaults"];
        QCOMPARE(hidden, status == 200 ? Json::array({soundId.toStdString()}) : Json::array());
        if (status == 200)
            QVERIFY(spinUntil([&] { return !calWs.ofType("soundboard_updated").isEmpty(); }));

        // The flags each member reads.
        const Json cal = stateOf("cal");
        QCOMPARE(cal["can_use"], Json(true));
        QCOMPARE(cal["can_add"], Json(false));
        QCOMPARE(cal["sounds"], Json::array());
        QCOMPARE(stateOf("man")["can_add"], Json(true));
        QCOMPARE(stateOf("ada")["can_add"], Json(true));
        const Json blk = stateOf("blk");
        QCOMPARE(blk["blocked"], Json(true));
        QCOMPARE(blk["can_add"], Json(false));
        QCOMPARE(stateOf("tim")["can_add"], Json(false));
    }
};

VEBRIN_TEST(TestLocalSvcSoundboardPlay)
#include "soundboard_play_test.moc"
