// The local service's chess reports: each account reports a game of a voice channel once (a
// second report is refused), a report names both players with text moves, and only members of
// the server reach a voice channel's games.
#include "localsvc_fixture.h"
#include "test_registry.h"

using namespace svctest;

// A single run shares one server and its reports, so the order of the checks matters: the refused
// repeat depends on the reports made before it.
class TestLocalSvcChessAttest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void attests()
    {
        ServiceFixture fx;
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account bea = fx.signUp(QStringLiteral("bea"));
        const Account cy = fx.signUp(QStringLiteral("cyd"));
        // Not public, so Bea needs the invite below; Cy is given none and stays outside.
        const Raw created = request("POST", fx.base() + QStringLiteral("/servers"),
                                    Json{{"name", "Room"}, {"api_url", ""}, {"is_public", false}}, ada.access);
        const QString api = *json::text(created.body["server"]["api_url"]);
        const QString lounge = *json::text(
            request("POST", api + QStringLiteral("/channels"), Json{{"name", "Lounge"}, {"type", "voice"}}, ada.access)
                .body["id"]);
        // The server's first listed channel serves as the one that is not a voice channel.
        const QString text = *json::text(
            request("GET", api + QStringLiteral("/channels"), std::nullopt, ada.access).body["channels"][0]["id"]);
        const Raw invite = request("POST", api + QStringLiteral("/invites"), Json::object(), ada.access);
        request("POST", api + QStringLiteral("/members/join"), Json{{"code", invite.body["code"]}}, bea.access);

        const Json game{{"white", "u1"},
                        {"black", "u2"},
                        {"sans", Json::array({"e4", "e5"})},
                        {"watchersAtStart", Json::array()},
                        {"watchersAtEnd", Json::array({"u3"})}};
        // Folds status and error code into one string, so a single comparison checks both. An
        // accepted report has no code, which leaves the trailing space in "201 ".
        const auto attest = [&](const Account &who, const QString &channel, const QString &gameSegment,
                                const Json &body) {
            const Raw answer =
                request("POST", api + QStringLiteral("/voice/%1/chess/games/%2/attest").arg(channel, gameSegment), body,
                        who.access);
            const Json *code = json::member(answer.body, "code");
            return QStringLiteral("%1 %2")
                .arg(answer.status)
                .arg(code ? json::text(*code).value_or(QString()) : QString());
        };
        QCOMPARE(attest(ada, lounge, QStringLiteral("g1"), game), QStringLiteral("201 "));
        // Bea may report the game Ada has reported, and Ada's own second report is then refused:
        // what counts is the pair of account and game.
        QCOMPARE(attest(bea, lounge, QStringLiteral("g1"), game), QStringLiteral("201 "));
        QCOMPARE(attest(ada, lounge, QStringLiteral("g1"), game), QStringLiteral("409 ALREADY_ATTESTED"));
        // An encoded slash never reaches a route as a path of its own.
        QCOMPARE(attest(ada, lounge, QStringLiteral("a%2Fb"), game), QStringLiteral("400 INVALID_PATH"));
        QCOMPARE(attest(ada, text, QStringLiteral("g2"), game), QStringLiteral("404 NOT_VOICE_CHANNEL"));
        // The channel is a real voice channel and the body is valid, so the refusal is about Cy's
        // membership.
        QCOMPARE(attest(cy, lounge, QStringLiteral("g3"), game), QStringLiteral("403 NOT_A_MEMBER"));
        // A copy, so the valid game stays intact; one number among the text moves is enough to
        // refuse the report.
        Json badMove = game;
        badMove["sans"] = Json::array({"e4", 5});
        // This game id has not been used before, nor has the one below, so neither refusal can be
        // mistaken for a repeat.
        QCOMPARE(attest(ada, lounge, QStringLiteral("g4"), badMove), QStringLiteral("400 INVALID_BODY"));
        Json noBlack = game;
        noBlack.erase("black");
        QCOMPARE(attest(ada, lounge, QStringLiteral("g5"), noBlack), QStringLiteral("400 INVALID_BODY"));
    }
};

VEBRIN_TEST(TestLocalSvcChessAttest)
#include "chess_attest_test.moc"
