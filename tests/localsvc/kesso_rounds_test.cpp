// The local service's egg-hunt rounds: only members sitting in the voice channel start and
// play them, each player learns the round with their role, one grab ends it, and every refusal
// carries a lower-case code as its error text.
#include "community_socket.h"
#include "localsvc_fixture.h"
#include "sound_room.h"
#include "test_registry.h"

using namespace svctest;

// One test plays a whole round over HTTP, while open community sockets keep three members in the
// voice channel and a fourth stays outside. The service hands out the roles, so the test first
// asks each player for theirs and then acts as whoever became seeker or fox. The steps build on
// each other: joins, start, roles, refused grabs, the one grab that counts, the result, and the
// choice of the next starter.
class TestLocalSvcKessoRounds : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rounds()
    {
        ServiceFixture fx;
        SoundRoom r = makeSoundRoom(fx, {{"bea", 0}, {"cyd", 0}, {"out", 0}});
        // The sockets stay open for the whole test because the members joined the channel through
        // them. They are held by pointer since their handlers capture the object's address, which
        // must not change.
        std::map<QString, std::unique_ptr<CommunitySocket>> ws;
        for (const char *who : {"ada", "bea", "cyd"}) {
            const QString name = QLatin1String(who);
            ws[name] = std::make_unique<CommunitySocket>(r.apiUrl, r.people[name].access);
            QVERIFY(ws[name]->ready());
            ws[name]->send(Json{{"type", "voice_join"}, {"channel_id", r.voice.toStdString()}});
        }
        // Joins are sent without waiting for an answer. Three presence updates at Ada's socket
        // show that they were handled before a round is asked for.
        QVERIFY(spinUntil([&] { return ws["ada"]->ofType("voice_presence_update").size() >= 3; }));
        const QString base = QStringLiteral("/voice/") + r.voice + QStringLiteral("/kesso-trail");
        const auto call = [&](const char *verb, const QString &path, const char *who,
                              std::optional<Json> body = std::nullopt) {
            return request(verb, roomPath(r, path), std::move(body), r.people[QLatin1String(who)].access);
        };
        // Status and error code become one string, such as "403 not_in_voice", so a single
        // comparison checks both.
        const auto refusal = [](const Raw &answer) {
            return QStringLiteral("%1 %2").arg(answer.status).arg(json::text(answer.body["error"]).value_or(QString()));
        };
        // The list names Bea, Cyd and the outsider, but not Ada, who starts the round.
        const Json players{{"players", Json::array({r.ids["bea"].toStdString(), r.ids["cyd"].toStdString(),
                                                    r.ids["out"].toStdString()})}};

        QCOMPARE(refusal(call("POST", base + "/rounds", "out", players)), QStringLiteral("403 not_in_voice"));
        QCOMPARE(refusal(call("POST", base + "/rounds", "ada", Json{{"players", Json::array({1})}})),
                 QStringLiteral("400 bad_players"));
        const Raw started = call("POST", base + "/rounds", "ada", players);
        QCOMPARE(started.status, 201);
        const QString id = *json::text(started.body["id"]);
        // Three are named, the outsider is dropped and Ada is added as the starter, which makes
        // three again.
        QCOMPARE(started.body["players"].size(), std::size_t(3)); // the one outside the channel is left out

        // Each player's round: one fox, one guide, one seeker; the secrets travel, the program hides them.
        QStringList roles;
        QString seeker, fox;
        int bomb = -1;
        for (const char *who : {"ada", "bea", "cyd"}) {
            const Raw me = call("GET", base + "/rounds/" + id + "/me", who);
            QCOMPARE(me.status, 200);
            const QString role = *json::text(me.body["role"]);
            roles << role;
            // The field is read from each player's answer whatever the role, and the last value is
            // kept for the grab below.
            bomb = me.body["bomb"].get<int>();
            if (role == QLatin1String("seeker"))
                seeker = QLatin1String(who);
            if (role == QLatin1String("fox"))
                fox = QLatin1String(who);
        }
        // Roles arrive in no fixed order. Sorted, they must equal the three names exactly, so a
        // doubled or missing role fails.
        roles.sort();
        QCOMPARE(roles, (QStringList{"fox", "guide", "seeker"}));
        QCOMPARE(refusal(call("GET", base + "/rounds/" + id + "/me", "out")), QStringLiteral("403 not_in_voice"));
        QCOMPARE(refusal(call("GET", base + "/rounds/nope/me", "ada")), QStringLiteral("404 no_round"));
        QCOMPARE(refusal(call("GET", base + "/rounds/" + id + "/result", "ada")), QStringLiteral("409 not_over"));

        const QByteArray s = seeker.toLatin1();
        const QByteArray f = fox.toLatin1();
        QCOMPARE(refusal(call("POST", base + "/rounds/" + id + "/grab", f.constData(), Json{{"egg", 0}})),
                 QStringLiteral("403 fox_cannot_grab"));
        // Neither this refusal nor the fox's uses up the round, as the seeker's next grab still
        // gets 200.
        QCOMPARE(refusal(call("POST", base + "/rounds/" + id + "/grab", s.constData(), Json{{"egg", 9}})),
                 QStringLiteral("400 bad_egg"));
        // The seeker takes the bomb on purpose, which makes the outcome certain: the fox wins and
        // no egg is dropped.
        const Raw grabbed = call("POST", base + "/rounds/" + id + "/grab", s.constData(), Json{{"egg", bomb}});
        QCOMPARE(grabbed.status, 200);
        QCOMPARE(grabbed.body["result"], Json("fox"));
        QCOMPARE(grabbed.body["egg_dropped"], Json(false));
        QCOMPARE(refusal(call("POST", base + "/rounds/" + id + "/grab", s.constData(), Json{{"egg", 1}})),
                 QStringLiteral("409 round_over"));
        const Raw result = call("GET", base + "/rounds/" + id + "/result", "bea");
        QCOMPARE(result.status, 200);
        // The result, refused with 409 before the grab, now names the egg that was taken.
        QCOMPARE(result.body["grabbed"], Json(bomb));

        // The next round starts with someone other than the last fox.
        const Raw next = call("GET", base + "/next?players=" + r.ids[fox] + "," + r.ids[seeker], "ada");
        // The last fox stands first in the query, so getting the seeker's id shows that the fox
        // was passed over and not that the first name was taken.
        QCOMPARE(next.body["next"], Json(r.ids[seeker].toStdString()));
    }
};

VEBRIN_TEST(TestLocalSvcKessoRounds)
#include "kesso_rounds_test.moc"
