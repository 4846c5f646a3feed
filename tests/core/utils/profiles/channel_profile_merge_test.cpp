// Merging a global profile with a server's member overlay, and when an author map is replaced.
#include <QtTest>

#include "await.h"
#include "core/api/api_config.h"
#include "core/cache/cache_manager.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/home/open_community.h"
#include "core/models/user.h"
#include "core/services/app_mode.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "core/services/env.h"
#include "core/utils/profiles/channel_profile_merge.h"
#include "session_fixture.h"
#include "test_context.h"
#include "test_registry.h"

using namespace profiles;
using testsupport::await;

namespace {

// The caller's fields are laid over the defaults id "u1" and username "ann", so a key given in
// both takes the caller's value. user({}) adds nothing and leaves a profile with neither
// display_name nor avatar_url.
User user(Json fields)
{
    Json base = {{"id", "u1"}, {"username", "ann"}};
    for (auto it = fields.begin(); it != fields.end(); ++it)
        base[it.key()] = it.value();
    return User::fromJson(base);
}

QString textOf(const Json &map, const char *key)
{
    const Json *v = json::member(map, key);
    return v && v->is_string() ? QString::fromStdString(v->get<std::string>()) : QStringLiteral("<none>");
}

} // namespace

class TestChannelProfileMerge : public QObject
{
    Q_OBJECT

private:
    // Exists only between init() and cleanup(); worn(), openServer() and openOne() all dereference
    // it without a check.
    std::unique_ptr<testsupport::SessionFixture> m_session;
    WornCosmetics &worn() { return m_session->session().cosmetics(); }

    // Passing std::nullopt leaves no server chosen. The call is awaited, so an openOne() made
    // afterwards sees the new address.
    void openServer(const std::optional<QString> &url)
    {
        await(ApiConfig::setCurrentCommunityBaseUrl(m_session->session(), url, /*isServerOnline=*/false));
    }
    // The server the window shows, as a screen names it.
    CommunityTarget openOne() { return home::openCommunity(m_session->session().api()); }

private Q_SLOTS:
    void init()
    {
        m_session = std::make_unique<testsupport::SessionFixture>();
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), QStringLiteral("https://c.example")}});
        await(ApiConfig::initApiClients(m_session->app()));
    }
    void cleanup()
    {
        // The environment was set through a static call and not on the fixture, so it is unloaded
        // here separately from the session.
        EnvFile::unload();
        m_session.reset();
    }

    void overlayKeys()
    {
        // U+001F stands between the server address and the user id. Without a server the address
        // part is empty and the key begins with the separator.
        const QChar us(0x1F);
        QCOMPARE(communityMemberOverlayKey(openOne(), QStringLiteral("u1")), QStringLiteral("https://c.example") + us + "u1");
        openServer(QStringLiteral("https://guild.example"));
        QCOMPARE(communityMemberOverlayKey(openOne(), QStringLiteral("u1")), QStringLiteral("https://guild.example") + us + "u1");
        openServer(std::nullopt);
        m_session->app().mode().enterOffgrid();
        QCOMPARE(communityMemberOverlayKey(openOne(), QStringLiteral("u1")), QString(us) + "u1");

        // The entry is stored under a key built by hand, then read by target and user id, so
        // overlayOn() must form the same key itself. It is also written through testsupport::app()
        // and read through m_session, which works only while both reach the same caches.
        testsupport::app().session().caches().memberOverlays.put(QString(us) + "u1",
                                                                 {QStringLiteral("Nick"), std::nullopt, false});
        QVERIFY(overlayOn(m_session->session().caches(), openOne(), QStringLiteral("u1")) ==
                (CommunityMemberOverlay{QStringLiteral("Nick"), std::nullopt, false}));
        QVERIFY(!overlayOn(m_session->session().caches(), openOne(), QStringLiteral("u2")));
    }

    void displayNameRules_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("nickname"); // "<none>": no overlay
        QTest::addColumn<QString>("shown");
        QTest::newRow("server nickname") << R"({"display_name":"Ann A."})"
                                         << "Annie"
                                         << "Annie";
        // Emptiness counts differently for the two names: an empty nickname gives way to the
        // global name, while an empty global name, as in the next row, is shown and does not fall
        // back to the username.
        QTest::newRow("empty nickname falls back") << R"({"display_name":"Ann A."})"
                                                   << ""
                                                   << "Ann A.";
        QTest::newRow("empty global name is used") << R"({"display_name":""})"
                                                   << "<none>"
                                                   << "";
        QTest::newRow("no global name: username") << "{}"
                                                  << ""
                                                  << "ann";
    }
    void displayNameRules()
    {
        QFETCH(QString, profile);
        QFETCH(QString, nickname);
        QFETCH(QString, shown);
        std::optional<CommunityMemberOverlay> overlay;
        if (nickname != QLatin1String("<none>"))
            overlay = CommunityMemberOverlay{nickname, std::nullopt, false};
        const Json map = buildChannelProfileMap(user(*json::parse(profile.toUtf8())), overlay, openOne(), worn());
        QCOMPARE(textOf(map, "display_name"), shown);
        // The nickname affects display_name alone; username stays "ann" in every row.
        QCOMPARE(textOf(map, "username"), QStringLiteral("ann"));
    }

    void serverAvatarIsResolvedAndRemembered()
    {
        openServer(QStringLiteral("https://guild.example"));
        const User ann = user({{"avatar_url", "https://cdn.example/a.png"}});
        // The global avatar is kept both without an overlay and, in the next check, with an
        // overlay whose avatar is an empty string.
        QCOMPARE(textOf(buildChannelProfileMap(ann, std::nullopt, openOne(), worn()), "avatar_url"),
                 QStringLiteral("https://cdn.example/a.png"));
        QCOMPARE(textOf(buildChannelProfileMap(ann, CommunityMemberOverlay{{}, QString(), false}, openOne(), worn()),
                      "avatar_url"),
                 QStringLiteral("https://cdn.example/a.png"));

        const Json map = buildChannelProfileMap(
            ann, CommunityMemberOverlay{{}, QStringLiteral(" uploads/b.png "), false}, openOne(), worn());
        QCOMPARE(textOf(map, "avatar_url"), QStringLiteral("https://guild.example/uploads/b.png"));
        // Building the map has a side effect: the resolved address, not the relative path, is
        // stored with the user's id as its owner.
        QCOMPARE(worn().avatarOwnerOf(QStringLiteral("https://guild.example/uploads/b.png")),
                 std::optional<QString>(QStringLiteral("u1")));

        // A member of another server than the one shown: its avatar is that server's.
        const Json other =
            buildChannelProfileMap(ann, CommunityMemberOverlay{{}, QStringLiteral("c.png"), false},
                                   CommunityTarget::atUrl(QStringLiteral("https://other.example/")), worn());
        // The target passed in decides the address, although guild.example is still the open
        // server. The slash that ends the base address is not doubled.
        QCOMPARE(textOf(other, "avatar_url"), QStringLiteral("https://other.example/c.png"));

        // Offgrid with no server chosen: nothing to join a relative path to.
        openServer(std::nullopt);
        m_session->app().mode().enterOffgrid();
        const Json offgrid =
            buildChannelProfileMap(ann, CommunityMemberOverlay{{}, QStringLiteral("x.png"), false}, openOne(), worn());
        QCOMPARE(textOf(offgrid, "avatar_url"), QStringLiteral("x.png"));
    }

    void botAndProvisionalMaps()
    {
        // Comparing the dumped text pins the key order too. A bot without a name is called "Bot",
        // and its missing avatar is written as null instead of being left out.
        QCOMPARE(json::dumpText(buildBotProfileMap({std::nullopt, std::nullopt, true}, openOne())),
                 QStringLiteral(R"({"display_name":"Bot","avatar_url":null,"is_bot":true})"));
        QCOMPARE(textOf(buildBotProfileMap({QStringLiteral("Helper"), QStringLiteral("h.png"), true}, openOne()), "avatar_url"),
                 QStringLiteral("https://c.example/h.png"));

        // With no user there must be something to show: neither a missing overlay nor one holding
        // only empty strings yields a map.
        QVERIFY(!buildAuthorProfileMap(nullptr, std::nullopt, openOne(), worn()));
        QVERIFY(
            !buildAuthorProfileMap(nullptr, CommunityMemberOverlay{QString(), QString(), false}, openOne(), worn()));
        // A nickname is enough for a map without a user, but the result carries "_partial", which
        // shouldReplaceAuthorProfile() later uses to rank it below a full profile.
        const auto partial = buildAuthorProfileMap(nullptr, CommunityMemberOverlay{QStringLiteral("Nick"), {}, false},
                                                   openOne(), worn());
        QVERIFY(partial);
        QCOMPARE(json::dumpText(*partial), QStringLiteral(R"({"display_name":"Nick","_partial":true})"));
        QVERIFY(isProvisionalProfileMap(partial));
        // The bot mark alone is also enough, and this map counts as final, not provisional.
        const auto bot = buildAuthorProfileMap(nullptr, CommunityMemberOverlay{{}, {}, true}, openOne(), worn());
        QVERIFY(bot && !isProvisionalProfileMap(bot));
        const User ann = user({});
        // Once the user is known the map is a full one: the nickname is still applied, and no
        // partial mark is set even though the overlay says bot.
        const auto full =
            buildAuthorProfileMap(&ann, CommunityMemberOverlay{QStringLiteral("Nick"), {}, true}, openOne(), worn());
        QCOMPARE(textOf(*full, "display_name"), QStringLiteral("Nick"));
        QVERIFY(!isProvisionalProfileMap(full));
        // Only a boolean true marks a map as provisional; the string "true" does not.
        QVERIFY(!isProvisionalProfileMap(Json{{"_partial", "true"}}));
    }

    void replacingAuthorMaps_data()
    {
        QTest::addColumn<QString>("current"); // "": none
        QTest::addColumn<QString>("next");
        QTest::addColumn<bool>("replace");
        QTest::newRow("no next") << R"({"a":1})"
                                 << "" << false;
        QTest::newRow("no current") << ""
                                    << R"({"a":1})" << true;
        // A deleted account's map stays even when the next one is full and different.
        QTest::newRow("deleted account kept") << R"({"_deleted":true})"
                                              << R"({"a":2})" << false;
        QTest::newRow("partial never over full") << R"({"display_name":"Ann"})"
                                                 << R"({"display_name":"N","_partial":true})" << false;
        // Between two partial maps the ordinary rule holds, so the changed name "B" replaces "A".
        QTest::newRow("partial over partial") << R"({"display_name":"A","_partial":true})"
                                              << R"({"display_name":"B","_partial":true})" << true;
        // Both maps show the same name, yet the full one wins because the partial mark itself is a
        // difference.
        QTest::newRow("full over partial") << R"({"display_name":"A","_partial":true})"
                                           << R"({"display_name":"A"})" << true;
        // Key order must not matter, so comparing the dumped text of the two maps would give the
        // wrong answer here.
        QTest::newRow("equal maps") << R"({"a":1,"b":[1]})"
                                    << R"({"b":[1],"a":1})" << false;
        QTest::newRow("different value") << R"({"a":1})"
                                         << R"({"a":2})" << true;
        // A key holding null is not the same as a missing key, so the maps differ.
        QTest::newRow("extra key") << R"({"a":1})"
                                   << R"({"a":1,"b":null})" << true;
    }
    void replacingAuthorMaps()
    {
        QFETCH(QString, current);
        QFETCH(QString, next);
        QFETCH(bool, replace);
        // An empty cell becomes std::nullopt, meaning no map at all, which is not the same as an
        // empty JSON object.
        const auto parse = [](const QString &t) { return t.isEmpty() ? std::nullopt : json::parse(t.toUtf8()); };
        QCOMPARE(shouldReplaceAuthorProfile(parse(current), parse(next)), replace);
    }
};

VEBRIN_TEST(TestChannelProfileMerge)
#include "channel_profile_merge_test.moc"
