// The local service's pet settings and personality: who may change them (the owner, an
// administrator, a holder of the pet-manage bit; not a plain member, not an outsider), the
// values it refuses as a whole (hours, answers, zones, diary channels, long personalities), and
// that the pet's view shows what was saved.
#include "localsvc_fixture.h"
#include "test_registry.h"

using namespace svctest;

namespace {

// These values go straight into the roles that grant() creates, so they have to match the bits the
// service checks; otherwise the "administrator" and "pet bit" rows would get 403.
constexpr qint64 kPetManageBit = 0x800000;
constexpr qint64 kAdminBit = 0x40;

// A server of ada's with a hatched kitten; adm holds a role with 0x40, kim one with the pet bit,
// gus none; fay is outside.
struct SettingsServer
{
    ServiceFixture fx;
    Account ada = fx.signUp("ada");
    Account adm = fx.signUp("adm");
    Account kim = fx.signUp("kim");
    Account gus = fx.signUp("gus");
    Account fay = fx.signUp("fay");
    QString api;
    QString id;

    SettingsServer()
    {
        const Raw created = request("POST", fx.base() + QStringLiteral("/servers"),
                                    Json{{"name", "Room"}, {"api_url", ""}, {"is_public", false}}, ada.access);
        api = json::text(created.body["server"]["api_url"]).value_or(QString());
        id = json::text(created.body["server"]["id"]).value_or(QString());
        // Each of the three joins with an invite of its own. This has to come before the grants,
        // which address adm and kim as members.
        for (const Account *who : {&adm, &kim, &gus}) {
            const Raw invite = request("POST", api + QStringLiteral("/invites"), Json::object(), ada.access);
            request("POST", api + QStringLiteral("/members/join"), Json{{"code", invite.body["code"]}}, who->access);
        }
        grant(adm, kAdminBit);
        grant(kim, kPetManageBit);
        fx.service->givePetEgg(id);
        fx.service->hatchPet(id, QStringLiteral("snow"));
    }
    // Makes a new role holding just these bits and assigns it to the member, both as ada. The
    // role's id is dereferenced for the second address, so the first request must have succeeded.
    void grant(const Account &who, qint64 bits)
    {
        const Raw role =
            request("POST", api + QStringLiteral("/roles"), Json{{"name", "r"}, {"permissions", bits}}, ada.access);
        request("PUT", api + QStringLiteral("/members/%1/roles/%2").arg(fx.userId(who), *json::text(role.body["id"])),
                Json::object(), ada.access);
    }
    // Creates the channel as ada and returns its id. The id is dereferenced directly, so name,
    // type and visibility must be ones the service accepts.
    QString channel(const char *name, const char *type, const char *visibility)
    {
        return *json::text(request("POST", api + QStringLiteral("/channels"),
                                   Json{{"name", name}, {"type", type}, {"visibility", visibility}}, ada.access)
                               .body["id"]);
    }
    Raw put(const Account &who, const char *path, const Json &body)
    {
        return request("PUT", api + QLatin1String(path), body, who.access);
    }
    // Asks the service anew on each call and always as ada, so tests see what is stored whoever
    // sent the change.
    Json settings() { return request("GET", api + QStringLiteral("/pet"), std::nullopt, ada.access).body["settings"]; }
};

} // namespace

class TestLocalSvcPetSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void whoMayChange_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<int>("status");
        QTest::newRow("owner") << "ada" << 200;
        QTest::newRow("administrator") << "adm" << 200;
        QTest::newRow("pet bit") << "kim" << 200;
        QTest::newRow("member without the bit") << "gus" << 403;
        QTest::newRow("not a member") << "fay" << 403;
    }
    void whoMayChange()
    {
        QFETCH(QString, who);
        QFETCH(int, status);
        SettingsServer p;
        // The data rows can only carry names, because the accounts don't exist until the slot has
        // built its server. Each "who" must be a key here, or value() returns a null pointer that
        // is then dereferenced.
        const QHash<QString, const Account *> accounts{
            {"ada", &p.ada}, {"adm", &p.adm}, {"kim", &p.kim}, {"gus", &p.gus}, {"fay", &p.fay}};
        const Account &account = *accounts.value(who);
        // Both values differ from the defaults of 20 answers and greet on, so a refused change can
        // be told from a saved one.
        QCOMPARE(p.put(account, "/pet/settings", Json{{"answers_per_day", 7}, {"greet", false}}).status, status);
        QCOMPARE(p.put(account, "/pet/personality", Json{{"text", "Shy"}}).status, status);
        const Json shown = p.settings();
        QCOMPARE(shown["answers_per_day"], status == 200 ? 7 : 20);
        // True exactly when the change was refused: after a 200 greet is false as sent, after a
        // 403 it keeps its default.
        QCOMPARE(shown["greet"], status != 200);
        const Raw pet = request("GET", p.api + QStringLiteral("/pet"), std::nullopt, p.ada.access);
        QCOMPARE(pet.body["remote"]["pet"]["personality"], status == 200 ? "Shy" : "");
    }

    // Each body pairs a valid "greet": false with one bad value. If the service saved fields one
    // at a time, greet would be switched off despite the 400, and the last check of the slot would
    // catch it.
    void refusesAsAWhole_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("field");
        // The bad numbers lie right beside accepted ones: savesAndShows stores the hours 0 and 23
        // and 200 answers, while 24, -1 and 201 are refused here.
        QTest::newRow("hour 24") << QByteArray(R"({"greet":false,"sleep_from":24})") << "sleep_from";
        QTest::newRow("hour -1") << QByteArray(R"({"greet":false,"sleep_to":-1})") << "sleep_to";
        QTest::newRow("answers 0") << QByteArray(R"({"greet":false,"answers_per_day":0})") << "answers_per_day";
        QTest::newRow("answers 201") << QByteArray(R"({"greet":false,"answers_per_day":201})") << "answers_per_day";
        QTest::newRow("unknown zone") << QByteArray(R"({"greet":false,"tz":"Mars/Olympus"})") << "tz";
        QTest::newRow("empty zone") << QByteArray(R"({"greet":false,"tz":""})") << "tz";
        QTest::newRow("no such channel") << QByteArray(R"({"greet":false,"diary_channel":"nope"})") << "diary_channel";
        // The channel exists and is a text channel, so only its visibility can be the reason for
        // refusal; in the voice row it is only the type. Their ids are filled in by the slot.
        QTest::newRow("private channel") << QByteArray(R"({"greet":false,"diary_channel":"@private"})")
                                         << "diary_channel";
        QTest::newRow("voice channel") << QByteArray(R"({"greet":false,"diary_channel":"@voice"})") << "diary_channel";
    }
    void refusesAsAWhole()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, field);
        SettingsServer p;
        QByteArray text = body;
        // Both channels are created for every row, as the arguments are evaluated either way;
        // replace() changes nothing in a body that doesn't contain the marker.
        text.replace("@private", p.channel("secret", "text", "private").toUtf8());
        text.replace("@voice", p.channel("Lounge", "voice", "public").toUtf8());
        const Raw answer = p.put(p.ada, "/pet/settings", json::parse(text).value());
        QCOMPARE(answer.status, 400);
        QCOMPARE(answer.body["field"], field.toStdString());
        // For zones and diary channels the answer's "code" repeats the field name. For hours and
        // answers the code isn't checked.
        if (field == QLatin1String("tz") || field == QLatin1String("diary_channel"))
            QCOMPARE(answer.body["code"], field.toStdString());
        QCOMPARE(p.settings()["greet"], true); // nothing changed
    }

    void savesAndShows()
    {
        SettingsServer p;
        const QString diary = p.channel("diary", "text", "public");
        const Raw saved = p.put(p.kim, "/pet/settings",
                                Json{{"greet", false},
                                     {"diary", false},
                                     {"diary_channel", diary.toStdString()},
                                     {"sleep", false},
                                     {"sleep_from", 0},
                                     {"sleep_to", 23},
                                     {"tz", "Europe/Berlin"},
                                     {"answers_per_day", 200},
                                     {"visits_open", true}});
        QCOMPARE(saved.status, 200);
        // The answer to kim's save must equal what ada reads afterwards, so it shows the stored
        // settings in full and not just an echo to the sender.
        QCOMPARE(saved.body, p.settings());
        QCOMPARE(saved.body["diary_channel"], diary.toStdString());
        QCOMPARE(saved.body["tz"], "Europe/Berlin");
        QCOMPARE(saved.body["sleep_from"], 0);
        // Without "tz" the zone stays; an empty channel clears the diary's.
        const Raw again = p.put(p.kim, "/pet/settings", Json{{"diary_channel", ""}});
        // A save touches only the fields it names: the second body holds just the channel, so the
        // zone and visits_open stay as first saved.
        QCOMPARE(again.body["tz"], "Europe/Berlin");
        QCOMPARE(again.body["diary_channel"], nullptr);
        QCOMPARE(again.body["visits_open"], true);
    }

    // The device zone a manager's GET carries is taken only when the service knows it.
    void claimedZoneMustBeKnown()
    {
        SettingsServer p;
        const auto zoneAfter = [&](const char *tz) {
            return request("GET", p.api + QStringLiteral("/pet?tz=") + QLatin1String(tz), std::nullopt, p.kim.access)
                .body["settings"]["tz"];
        };
        // An unknown zone is ignored and leaves UTC in place without using up the single chance,
        // so the valid one sent next is taken. kim's pet bit is enough to claim it.
        QCOMPARE(zoneAfter("Mars%2FOlympus"), "UTC");
        QCOMPARE(zoneAfter("Europe%2FBerlin"), "Europe/Berlin");
    }

    void personalityLength_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("status");
        QTest::newRow("2000 wide characters") << 2000 << 200;
        QTest::newRow("2001") << 2001 << 400;
    }
    void personalityLength()
    {
        QFETCH(int, points);
        QFETCH(int, status);
        SettingsServer p;
        QString text;
        // 2000 rounds give 4000 UTF-16 units, or 8000 bytes once toStdString() turns them into
        // UTF-8. As that is accepted and one more character is not, the limit must count code
        // points.
        for (int i = 0; i < points; ++i)
            text += QString::fromUcs4(U"\U0001F431", 1); // two UTF-16 units each
        QCOMPARE(p.put(p.ada, "/pet/personality", Json{{"text", text.toStdString()}}).status, status);
    }
};

VEBRIN_TEST(TestLocalSvcPetSettings)
#include "pet_settings_routes_test.moc"
