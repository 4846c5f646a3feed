// Merging a global profile with a server's member overlay, and when an author map is replaced.
#include <QTemporaryDir>
#include <QtTest>

#include "core/base/preferences.h"
#include "core/models/user.h"
#include "core/services/app_mode.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "core/utils/profiles/channel_profile_merge.h"
#include "test_registry.h"

using namespace profiles;

namespace {

User user(Json fields)
{
    Json base = {{"id", "u1"}, {"username", "ann"}};
    for (auto it = fields.begin(); it != fields.end(); ++it)
        base[it.key()] = it.value();
    return User::fromJson(base);
}

QString text(const Json &map, const char *key)
{
    const Json *v = json::member(map, key);
    return v && v->is_string() ? QString::fromStdString(v->get<std::string>()) : QStringLiteral("<none>");
}

} // namespace

class TestChannelProfileMerge : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::optional<QString> m_current;

private Q_SLOTS:
    void init()
    {
        Preferences::setInstance(std::make_shared<Preferences>(m_dir.filePath(QStringLiteral("prefs.json"))));
        AppModeController::resetForTesting();
        WornCosmetics::resetForTesting();
        profiles::resetForTesting();
        m_current.reset();
        setCommunityAddresses({[this] { return m_current; }, [] { return QStringLiteral("https://c.example"); }});
    }
    void cleanup()
    {
        profiles::resetForTesting();
        AppModeController::resetForTesting();
        Preferences::setInstance(nullptr);
    }

    void overlayKeys()
    {
        const QChar us(0x1F);
        QCOMPARE(communityMemberOverlayKey(QStringLiteral("u1")), QStringLiteral("https://c.example") + us + "u1");
        m_current = QStringLiteral("https://guild.example");
        QCOMPARE(communityMemberOverlayKey(QStringLiteral("u1")), QStringLiteral("https://guild.example") + us + "u1");
        m_current.reset();
        AppModeController::enterOffgrid();
        QCOMPARE(communityMemberOverlayKey(QStringLiteral("u1")), QString(us) + "u1");

        OverlayCache::instance().put(QString(us) + "u1", {QStringLiteral("Nick"), std::nullopt, false});
        QVERIFY(overlayForCurrentCommunity(QStringLiteral("u1")) ==
                (CommunityMemberOverlay{QStringLiteral("Nick"), std::nullopt, false}));
        QVERIFY(!overlayForCurrentCommunity(QStringLiteral("u2")));
    }

    void overlayCacheIsBounded()
    {
        OverlayCache &cache = OverlayCache::instance();
        for (int i = 0; i < OverlayCache::kCapacity; ++i)
            cache.put(QString::number(i), {});
        QVERIFY(cache.get(QStringLiteral("0"))); // now the most recently used
        cache.put(QStringLiteral("new"), {});
        QCOMPARE(cache.size(), OverlayCache::kCapacity);
        QVERIFY(cache.get(QStringLiteral("0")));
        QVERIFY(!cache.get(QStringLiteral("1")));
        cache.put(QStringLiteral("new"), {QStringLiteral("again"), {}, true});
        QCOMPARE(cache.size(), OverlayCache::kCapacity);
        QCOMPARE(cache.get(QStringLiteral("new"))->nickname, std::optional<QString>(QStringLiteral("again")));
    }

    void displayNameRules_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("nickname"); // "<none>": no overlay
        QTest::addColumn<QString>("shown");
        QTest::newRow("server nickname") << R"({"display_name":"Ann A."})"
                                         << "Annie"
                                         << "Annie";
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
        const Json map = buildChannelProfileMap(user(*json::parse(profile.toUtf8())), overlay);
        QCOMPARE(text(map, "display_name"), shown);
        QCOMPARE(text(map, "username"), QStringLiteral("ann"));
    }

    void serverAvatarIsResolvedAndRemembered()
    {
        m_current = QStringLiteral("https://guild.example");
        const User ann = user({{"avatar_url", "https://cdn.example/a.png"}});
        QCOMPARE(text(buildChannelProfileMap(ann, std::nullopt), "avatar_url"),
                 QStringLiteral("https://cdn.example/a.png"));
        QCOMPARE(text(buildChannelProfileMap(ann, CommunityMemberOverlay{{}, QString(), false}), "avatar_url"),
                 QStringLiteral("https://cdn.example/a.png"));

        const Json map =
            buildChannelProfileMap(ann, CommunityMemberOverlay{{}, QStringLiteral(" uploads/b.png "), false});
        QCOMPARE(text(map, "avatar_url"), QStringLiteral("https://guild.example/uploads/b.png"));
        QCOMPARE(WornCosmetics::instance().avatarOwnerOf(QStringLiteral("https://guild.example/uploads/b.png")),
                 std::optional<QString>(QStringLiteral("u1")));
        QCOMPARE(resolveAttachmentUrl(QStringLiteral("/x.png")), QStringLiteral("https://guild.example/x.png"));
        QCOMPARE(resolveAttachmentUrl(QStringLiteral("http://o.example/x")), QStringLiteral("http://o.example/x"));

        // Offgrid with no server chosen: nothing to join a relative path to.
        m_current.reset();
        AppModeController::enterOffgrid();
        QCOMPARE(resolveAttachmentUrl(QStringLiteral(" x.png ")), QStringLiteral("x.png"));
    }

    void botAndProvisionalMaps()
    {
        QCOMPARE(json::dumpText(buildBotProfileMap({std::nullopt, std::nullopt, true})),
                 QStringLiteral(R"({"display_name":"Bot","avatar_url":null,"is_bot":true})"));
        QCOMPARE(text(buildBotProfileMap({QStringLiteral("Helper"), QStringLiteral("h.png"), true}), "avatar_url"),
                 QStringLiteral("https://c.example/h.png"));

        QVERIFY(!buildAuthorProfileMap(nullptr, std::nullopt));
        QVERIFY(!buildAuthorProfileMap(nullptr, CommunityMemberOverlay{QString(), QString(), false}));
        const auto partial = buildAuthorProfileMap(nullptr, CommunityMemberOverlay{QStringLiteral("Nick"), {}, false});
        QVERIFY(partial);
        QCOMPARE(json::dumpText(*partial), QStringLiteral(R"({"display_name":"Nick","_partial":true})"));
        QVERIFY(isProvisionalProfileMap(partial));
        const auto bot = buildAuthorProfileMap(nullptr, CommunityMemberOverlay{{}, {}, true});
        QVERIFY(bot && !isProvisionalProfileMap(bot));
        const User ann = user({});
        const auto full = buildAuthorProfileMap(&ann, CommunityMemberOverlay{QStringLiteral("Nick"), {}, true});
        QCOMPARE(text(*full, "display_name"), QStringLiteral("Nick"));
        QVERIFY(!isProvisionalProfileMap(full));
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
        QTest::newRow("deleted account kept") << R"({"_deleted":true})"
                                              << R"({"a":2})" << false;
        QTest::newRow("partial never over full") << R"({"display_name":"Ann"})"
                                                 << R"({"display_name":"N","_partial":true})" << false;
        QTest::newRow("partial over partial") << R"({"display_name":"A","_partial":true})"
                                              << R"({"display_name":"B","_partial":true})" << true;
        QTest::newRow("full over partial") << R"({"display_name":"A","_partial":true})"
                                           << R"({"display_name":"A"})" << true;
        QTest::newRow("equal maps") << R"({"a":1,"b":[1]})"
                                    << R"({"b":[1],"a":1})" << false;
        QTest::newRow("different value") << R"({"a":1})"
                                         << R"({"a":2})" << true;
        QTest::newRow("extra key") << R"({"a":1})"
                                   << R"({"a":1,"b":null})" << true;
    }
    void replacingAuthorMaps()
    {
        QFETCH(QString, current);
        QFETCH(QString, next);
        QFETCH(bool, replace);
        const auto parse = [](const QString &t) { return t.isEmpty() ? std::nullopt : json::parse(t.toUtf8()); };
        QCOMPARE(shouldReplaceAuthorProfile(parse(current), parse(next)), replace);
    }

    void overlaysChangedCounter()
    {
        int heard = 0;
        QObject owner;
        communityOverlaysChanged().listen(&owner, [&heard](const int &) { ++heard; });
        notifyCommunityOverlaysChanged();
        notifyCommunityOverlaysChanged();
        QCOMPARE(communityOverlaysChanged().value(), 2);
        QCOMPARE(heard, 2);
    }
};

VEBRIN_TEST(TestChannelProfileMerge)
#include "channel_profile_merge_test.moc"
