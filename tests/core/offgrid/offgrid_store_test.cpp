// The saved self-hosted servers: merges by normalised address, the stored form, entry-by-entry
// reading with a backup of what could not be read, and writes started together.
#include <QtTest>

#include "await.h"
#include "core/context/app_context.h"
#include "core/models/server.h"
#include "core/services/app_mode.h"
#include "core/services/community/server_service.h"
#include "core/services/offgrid_server_store.h"
#include "session_fixture.h"
#include "test_context.h"
#include "test_registry.h"

using testsupport::await;

namespace {
OffgridBookmark saved()
{
    OffgridBookmark b;
    b.url = QStringLiteral("https://chat.example.org:8443");
    b.serverId = QStringLiteral("s1");
    b.name = QStringLiteral("Team");
    b.ownerId = QStringLiteral("o1");
    b.iconUrl = QStringLiteral("i1");
    b.userId = QStringLiteral("u1");
    b.username = QStringLiteral("ann");
    b.lastChannelId = QStringLiteral("c1");
    return b;
}

std::optional<QString> optionalText(const QString &text)
{
    return text == QLatin1String("-") ? std::nullopt : std::optional<QString>(text);
}

QStringList urls(const QList<OffgridBookmark> &list)
{
    QStringList out;
    for (const OffgridBookmark &b : list)
        out << b.url + QLatin1Char('@') + QString::number(b.position);
    return out;
}
} // namespace

class TestOffgridStore : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::SessionFixture> fx;

    OffgridServerStore &store() { return fx->app().offgridServers(); }
    Json storedList()
    {
        return Json::parse(
            fx->prefs->string(QLatin1String(OffgridServerStore::kListKey)).value_or("null").toStdString());
    }

private Q_SLOTS:
    void init() { fx = std::make_unique<testsupport::SessionFixture>(); }
    void cleanup()
    {
        fx.reset();
        testsupport::app().mode().reset();
    }

    // In offgrid mode a session's server list is the saved servers: listed, found by id, their
    // owner found by any spelling of the address (none when unknown), and leaving one forgets it.
    void sessionServerListIsTheBookmarks()
    {
        OffgridBookmark second = saved();
        second.url = QStringLiteral("https://den.example.org");
        second.serverId = QStringLiteral("s2");
        second.ownerId.clear();
        store().upsertNow(saved());
        store().upsertNow(second);
        fx->app().mode().enterOffgrid();
        ServerService &servers = fx->session().servers();

        const ListLoad<Server> load = await(servers.loadServers());
        QVERIFY(!load.failed());
        QCOMPARE(load.items.size(), 2);
        QCOMPARE(load.items.first().id(), QStringLiteral("s1"));
        QCOMPARE(load.items.first().apiUrl(), saved().url);
        QCOMPARE(await(servers.getServer(QStringLiteral("s2")))->name(), second.name);
        QVERIFY(!await(servers.getServer(QStringLiteral("s3"))));
        const std::shared_ptr<OffgridServers> bookmarks = servers.offgridServers();
        QCOMPARE(await(bookmarks->ownerForUrl(QStringLiteral("chat.example.org:8443"))),
                 std::optional<QString>(QStringLiteral("o1")));
        QCOMPARE(await(bookmarks->ownerForUrl(second.url)), std::nullopt);

        QVERIFY(await(servers.leaveServer(QStringLiteral("s2"))));
        QCOMPARE(urls(store().listNow()), QStringList{saved().url + QStringLiteral("@0")});
    }

    void merges_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("serverId");
        QTest::addColumn<QString>("ownerId");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("icon"); // "-": none
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("username"); // "-": none
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QString>("merged"); // the JSON of the bookmark at the saved address
        const QString kept =
            QStringLiteral(R"({"url":"https:/)") +
            QStringLiteral(
                R"(/chat.example.org:8443","server_id":"s1","name":"Team","owner_id":"o1","icon_url":"i1","user_id":"u1","username":"ann","position":1,"last_channel_id":"c1"})");
        const QString saved = QStringLiteral("https://chat.example.org:8443@1");
        QTest::newRow("host case, path and query merge, empty and absent keep")
            << " Chat.EXAMPLE.org:8443/x?y=1"
            << ""
            << ""
            << ""
            << "-"
            << ""
            << "-" << QStringList{QStringLiteral("https://first.example@0"), saved} << kept;
        // A sign-in that finds the server reinstalled: new server and owner ids replace the old.
        QTest::newRow("given values win") << "https://chat.example.org:8443"
                                          << "s2"
                                          << "o2"
                                          << "Renamed"
                                          << "i2"
                                          << "u2"
                                          << "bob" << QStringList{QStringLiteral("https://first.example@0"), saved}
                                          << QString(kept)
                                                 .replace(QLatin1String("\"s1\""), QLatin1String("\"s2\""))
                                                 .replace(QLatin1String("\"o1\""), QLatin1String("\"o2\""))
                                                 .replace(QLatin1String("Team"), QLatin1String("Renamed"))
                                                 .replace(QLatin1String("\"i1\""), QLatin1String("\"i2\""))
                                                 .replace(QLatin1String("\"u1\""), QLatin1String("\"u2\""))
                                                 .replace(QLatin1String("\"ann\""), QLatin1String("\"bob\""));
        QTest::newRow("another port is another server, appended")
            << "chat.example.org"
            << ""
            << ""
            << ""
            << "-"
            << ""
            << "-"
            << QStringList{QStringLiteral("https://first.example@0"), saved,
                           QStringLiteral("https://chat.example.org@2")}
            << kept;
        QTest::newRow("no host: nothing")
            << "https://"
            << "s3"
            << "o3"
            << "X"
            << "-"
            << ""
            << "-" << QStringList{QStringLiteral("https://first.example@0"), saved} << kept;
    }
    void merges()
    {
        QFETCH(QString, url);
        QFETCH(QString, serverId);
        QFETCH(QString, ownerId);
        QFETCH(QString, name);
        QFETCH(QString, icon);
        QFETCH(QString, userId);
        QFETCH(QString, username);
        QFETCH(QStringList, order);
        QFETCH(QString, merged);
        OffgridBookmark first;
        first.url = QStringLiteral("first.example");
        store().upsertNow(first);
        store().upsertNow(saved());
        OffgridBookmark incoming;
        incoming.url = url;
        incoming.serverId = serverId;
        incoming.ownerId = ownerId;
        incoming.name = name;
        incoming.iconUrl = optionalText(icon);
        incoming.userId = userId;
        incoming.username = optionalText(username);
        incoming.position = 7; // ignored
        store().upsertNow(incoming);
        QCOMPARE(urls(store().listNow()), order);
        const auto found = store().byUrlNow(QStringLiteral("https://CHAT.example.org:8443/"));
        QVERIFY(found);
        QCOMPARE(json::dumpText(found->toJson()), merged);
        // Looked up by the server id the merge left.
        const QString idNow = QString::fromStdString(Json::parse(merged.toStdString())["server_id"].get<std::string>());
        QCOMPARE(store().byServerIdNow(idNow)->url, found->url);
        // What is stored reads back the same in a new store.
        OffgridServerStore again(fx->prefs);
        QCOMPARE(urls(again.listNow()), order);
        QCOMPARE(json::dumpText(again.byUrlNow(saved().url)->toJson()), merged);
    }

    void removeClearAndSelection()
    {
        QVERIFY(!store().lastSelectedUrlNow());
        for (const char *host : {"a.example", "b.example", "c.example"}) {
            OffgridBookmark b = saved();
            b.url = QString::fromLatin1(host);
            store().upsertNow(b);
        }
        QCOMPARE(store().lastSelectedUrlNow(), std::optional<QString>(QStringLiteral("https://a.example")));
        store().setLastSelectedNow(QStringLiteral("B.example/x"));
        QCOMPARE(store().lastSelectedUrlNow(), std::optional<QString>(QStringLiteral("https://b.example")));

        store().removeNow(QStringLiteral("a.example"));
        QCOMPARE(urls(store().listNow()), (QStringList{"https://b.example@0", "https://c.example@1"}));
        QCOMPARE(storedList()[1]["position"], Json(1));
        store().removeNow(QStringLiteral("https://b.example:443"));
        QCOMPARE(store().lastSelectedUrlNow(), std::optional<QString>(QStringLiteral("https://c.example")));
        QVERIFY(!fx->prefs->contains(QLatin1String(OffgridServerStore::kLastSelectedKey)));

        store().clearAccountStateNow(QStringLiteral("c.example"));
        const auto cleared = store().byServerIdNow(QStringLiteral("s1"));
        QVERIFY(cleared);
        QCOMPARE(cleared->userId, QString());
        QVERIFY(!cleared->username && !cleared->lastChannelId);
        QCOMPARE(cleared->name, QStringLiteral("Team"));
        QCOMPARE(cleared->iconUrl, std::optional<QString>(QStringLiteral("i1")));
        QCOMPARE(storedList()[0]["username"], Json(nullptr));
        QVERIFY(!store().byServerIdNow(QString()));
    }

    void readsEntryByEntry_data()
    {
        QTest::addColumn<QByteArray>("stored"); // the stored text; "ARRAY:" stores the array itself
        QTest::addColumn<QStringList>("read");
        QTest::addColumn<bool>("backedUp");
        // "~" stands for the https scheme and its slashes.
        QTest::newRow("a position of the wrong type skips its entry")
            << QByteArray(R"([{"url":"~a.example","position":1},{"url":"~b.example","position":"0"},)"
                          R"({"url":"~c.example","position":0}])")
            << QStringList{"~c.example@0", "~a.example@1"} << true;
        QTest::newRow("non-objects skipped")
            << QByteArray(R"([1,null,{"url":"~a.example"}])") << QStringList{"~a.example@0"} << true;
        QTest::newRow("malformed") << QByteArray("[{\"url\":") << QStringList{} << true;
        QTest::newRow("an object") << QByteArray("{}") << QStringList{} << true;
        QTest::newRow("entries without an address dropped quietly")
            << QByteArray(R"([{"url":""},{"name":"x"},{"url":"~a.example","icon_url":null}])")
            << QStringList{"~a.example@0"} << false;
        QTest::newRow("the array itself")
            << QByteArray(R"(ARRAY:[{"url":"~a.example"}])") << QStringList{"~a.example@0"} << false;
    }
    void readsEntryByEntry()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QStringList, read);
        QFETCH(bool, backedUp);
        const QString scheme = QStringLiteral("https:") + QStringLiteral("//");
        stored.replace('~', scheme.toUtf8());
        read.replaceInStrings(QStringLiteral("~"), scheme);
        const QString key = QLatin1String(OffgridServerStore::kListKey);
        const Json original =
            stored.startsWith("ARRAY:") ? Json::parse(stored.mid(6).toStdString()) : Json(QString::fromUtf8(stored));
        QVERIFY(fx->prefs->setValue(key, original));
        QCOMPARE(urls(store().listNow()), read);
        QVERIFY(!fx->prefs->contains(QLatin1String(OffgridServerStore::kBackupKey))); // reading writes nothing

        OffgridBookmark added;
        added.url = QStringLiteral("new.example");
        store().upsertNow(added);
        QCOMPARE(urls(store().listNow()),
                 read + QStringList{QStringLiteral("https://new.example@%1").arg(read.size())});
        QCOMPARE(fx->prefs->value(QLatin1String(OffgridServerStore::kBackupKey)),
                 backedUp ? std::optional<Json>(original) : std::nullopt);
        // The backup is taken once, not replaced by later writes.
        store().removeNow(QStringLiteral("new.example"));
        QCOMPARE(fx->prefs->value(QLatin1String(OffgridServerStore::kBackupKey)),
                 backedUp ? std::optional<Json>(original) : std::nullopt);
    }

    void writesStartedTogetherAllLand()
    {
        for (int i = 0; i < 20; ++i) {
            OffgridBookmark b;
            b.url = QStringLiteral("s%1.example").arg(i);
            b.userId = QStringLiteral("u%1").arg(i);
            store().upsertNow(b);
            if (i % 5 == 4)
                store().clearAccountStateNow(QStringLiteral("s%1.example").arg(i - 1));
        }
        store().removeNow(QStringLiteral("s0.example"));
        OffgridServerStore again(fx->prefs);
        const auto list = again.listNow();
        QCOMPARE(list.size(), 19);
        for (int i = 1; i < 20; ++i) {
            QCOMPARE(list[i - 1].url, QStringLiteral("https://s%1.example").arg(i));
            QCOMPARE(list[i - 1].userId, i % 5 == 3 ? QString() : QStringLiteral("u%1").arg(i));
        }
    }

    void toServer()
    {
        OffgridBookmark b = saved();
        b.name.clear();
        b.position = 3;
        const Server server = b.toServer();
        QCOMPARE(server.name(), QStringLiteral("chat.example.org"));
        QCOMPARE(server.apiUrl(), b.url);
        QCOMPARE(server.id(), QStringLiteral("s1"));
        QCOMPARE(server.position(), qint64(3));
        QCOMPARE(server.lastChannelId(), std::optional<QString>(QStringLiteral("c1")));
        QVERIFY(server.online() && server.isPublic() && server.searchIndexing());
        QCOMPARE(b.displayHost(), QStringLiteral("chat.example.org"));
        QCOMPARE(saved().displayHost(), QStringLiteral("Team"));
    }
};

VEBRIN_TEST(TestOffgridStore)
#include "offgrid_store_test.moc"
