// The sticker service against a scripted community server: the refusal keys of uploads by status
// and text, the name proposed from a file name, the MIME types, list parsing, the requests of
// update and delete (ids as one path segment), the policy read, and the picker's groups of every
// joined server.
#include <QtTest>

#include "await.h"
#include "core/api/api_config.h"
#include "core/api/api_errors.h"
#include "core/base/json.h"
#include "core/context/session_context.h"
#include "core/services/sticker_service.h"
#include "peer_session.h"
#include "test_peer.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;

namespace {

Json stickerJson(const char *id, const char *name, const char *emoji = "")
{
    return Json{{"id", id}, {"name", name}, {"url", std::string("/uploads/") + id}, {"emoji", emoji}};
}

QByteArray listJson(const QList<Json> &stickers, bool canManage = false)
{
    Json list = Json::array();
    for (const Json &s : stickers)
        list.push_back(s);
    return json::dump(Json{{"stickers", list}, {"can_manage", canManage}});
}

QStringList namesOf(const QList<Sticker> &stickers)
{
    QStringList out;
    for (const Sticker &s : stickers)
        out << s.name();
    return out;
}

} // namespace

class TestStickerService : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    StickerService &stickers() { return fx->session().stickers(); }
    QString community() const { return peer->baseUrl() + QStringLiteral("/c/open"); }
    // The server every call names; the window shows another one, so a call that read the
    // selection would go there instead.
    CommunityTarget open() const { return CommunityTarget::atUrl(community()); }

    // The joined servers on the central service: the open one and the given others.
    void routeServers(const QList<Json> &servers)
    {
        Json list = Json::array();
        int position = 0;
        for (const Json &s : servers)
            list.push_back(Json{{"server", s}, {"position", position++}});
        peer->route("GET", "/me/servers", Reply::json(200, json::dump(Json{{"servers", list}})));
    }
    Json server(const char *id, const char *name, const QString &apiUrl)
    {
        return Json{{"id", id}, {"name", name}, {"api_url", apiUrl}, {"icon_url", std::string("https://i/") + id}};
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startPeerSession());
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("refresh")));
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), peer->baseUrl() + QStringLiteral("/c/elsewhere"),
                                                    false));
    }
    void cleanup() { stopPeerSession(); }

    // A refused upload, as the server answers it, gives the key of the manager's message.
    void errorKeyOfRefusedUpload_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("key");
        QTest::newRow("400 dimensions") << 400 << "Sticker dimensions are too large" << "sticker_too_big";
        QTest::newRow("400 dimensions and 512: first row wins")
            << 400 << "dimensions over 512x512" << "sticker_too_big";
        QTest::newRow("400 512") << 400 << "File exceeds 512 KB" << "sticker_file_too_large";
        QTest::newRow("400 name") << 400 << "Invalid sticker name" << "sticker_name_invalid";
        QTest::newRow("400 name is case-sensitive") << 400 << "Bad Name" << "sticker_invalid_type";
        QTest::newRow("400 other") << 400 << "Unsupported file type" << "sticker_invalid_type";
        QTest::newRow("403 limit") << 403 << "This server reached its sticker limit" << "sticker_limit_reached";
        QTest::newRow("403 other") << 403 << "Missing permission" << "sticker_no_permission";
        QTest::newRow("409") << 409 << "taken" << "sticker_name_taken";
        QTest::newRow("503") << 503 << "storage down" << "emoji_storage_unavailable";
        QTest::newRow("500 dimensions") << 500 << "dimensions" << "sticker_upload_failed";
    }
    void errorKeyOfRefusedUpload()
    {
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(QString, key);
        peer->route("POST", "/c/open/stickers", Reply::json(status, json::dump(Json{{"error", error}})));
        std::exception_ptr failure;
        try {
            await(stickers().upload(open(), QStringLiteral("cat"), QString(), QByteArray("GIF89a..."), QStringLiteral("cat.gif"),
                                    QStringLiteral("image/gif")));
        } catch (...) {
            failure = std::current_exception();
        }
        QVERIFY(failure);
        QCOMPARE(StickerService::errorKey(failure), key);
    }

    void errorKeyOfOtherFailures()
    {
        peer->route("POST", "/c/open/stickers", Reply::drop());
        std::exception_ptr failure;
        try {
            await(stickers().upload(open(), QStringLiteral("cat"), QString(), QByteArray("x"), QStringLiteral("cat.gif"),
                                    QStringLiteral("image/gif")));
        } catch (...) {
            failure = std::current_exception();
        }
        QVERIFY(failure);
        QCOMPARE(StickerService::errorKey(failure), QStringLiteral("sticker_upload_failed"));
        QCOMPARE(StickerService::errorKey(std::make_exception_ptr(std::runtime_error("x"))),
                 QStringLiteral("sticker_upload_failed"));
        // A refused session (the client has already tried its one refresh) is no sticker refusal.
        QCOMPARE(StickerService::errorKey(std::make_exception_ptr(ApiException(401, QStringLiteral("name")))),
                 QStringLiteral("sticker_upload_failed"));
    }

    void nameFromFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("name");
        QTest::newRow("underscore and hyphen runs") << "happy-cat_2.png" << "happy cat 2";
        QTest::newRow("mixed runs") << "my_sticker--final.webp" << "my sticker final";
        QTest::newRow("three words") << "big_red-dog.gif" << "big red dog";
        QTest::newRow("one letter") << "x.png" << "sticker";
        QTest::newRow("leading dot kept") << ".hidden" << ".hidden";
        QTest::newRow("only the last extension") << "a.b.c.png" << "a.b.c";
        QTest::newRow("white space runs") << "  so \t  wide  .png" << "so wide";
        QTest::newRow("40 characters cut to 30, trimmed")
            << "abcdefghijklmnopqrstuvwxyz abcdefghijklm" << "abcdefghijklmnopqrstuvwxyz abc";
        QTest::newRow("cut lands on a blank") << "abcdefghijklmnopqrstuvwxyzabc defghij" << "abcdefghijklmnopqrstuvwxyzabc";
        QTest::newRow("only separators") << "__--__.gif" << "sticker";
        QTest::newRow("empty") << "" << "sticker";
    }
    void nameFromFile()
    {
        QFETCH(QString, file);
        QFETCH(QString, name);
        QCOMPARE(StickerService::nameFromFile(file), name);
    }

    void mimeForExtension_data()
    {
        QTest::addColumn<QString>("extension"); // "<none>" for none
        QTest::addColumn<QString>("mime");      // "" for none
        QTest::newRow("png") << "png" << "image/png";
        QTest::newRow("APNG upper case") << "APNG" << "image/png";
        QTest::newRow("gif") << "gif" << "image/gif";
        QTest::newRow("WebP mixed case") << "WebP" << "image/webp";
        QTest::newRow("jpg") << "jpg" << "";
        QTest::newRow("jpeg") << "jpeg" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("none") << "<none>" << "";
    }
    void mimeForExtension()
    {
        QFETCH(QString, extension);
        QFETCH(QString, mime);
        const auto got = StickerService::mimeForExtension(
            extension == QLatin1String("<none>") ? std::nullopt : std::optional<QString>(extension));
        QCOMPARE(got.value_or(QString()), mime);
        QCOMPARE(got.has_value(), !mime.isEmpty());
    }

    void listParsing_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("canManage");
        QTest::newRow("stickers not a list") << QByteArray(R"({"stickers":{"id":"a"},"can_manage":true})")
                                             << QStringList{} << true;
        QTest::newRow("can_manage as text") << QByteArray(R"({"stickers":[],"can_manage":"true"})") << QStringList{}
                                            << false;
        QTest::newRow("non-maps skipped in order")
            << QByteArray(R"({"stickers":[{"id":"a","name":"one","url":"u"},7,"x",null,{"id":"b","name":"two","url":"v"}]})")
            << QStringList{"one", "two"} << false;
        QTest::newRow("an unreadable sticker is skipped")
            << QByteArray(R"({"stickers":[{"id":5,"name":"bad"},{"id":"b","name":"good","url":"v"}]})")
            << QStringList{"good"} << false;
        QTest::newRow("missing keys") << QByteArray(R"({})") << QStringList{} << false;
    }
    void listParsing()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, names);
        QFETCH(bool, canManage);
        peer->route("GET", "/c/open/stickers", Reply::json(200, reply));
        const StickerList list = await(stickers().listCurrent(open()));
        QCOMPARE(namesOf(list.stickers), names);
        QCOMPARE(list.canManage, canManage);
    }

    void serverIdReplacesTheStickersOwn()
    {
        peer->route("GET", "/c/open/stickers",
                    Reply::json(200, R"({"stickers":[{"id":"a","name":"one","url":"u","server_id":"other"},)"
                                     R"({"id":"b","name":"two","url":"v"}]})"));
        const StickerList given = await(stickers().listCurrent(open(), QStringLiteral("s-open")));
        QCOMPARE(given.stickers.size(), 2);
        for (const Sticker &s : given.stickers)
            QCOMPARE(s.serverId(), std::optional<QString>(QStringLiteral("s-open")));
        const StickerList own = await(stickers().listCurrent(open()));
        QCOMPARE(own.stickers[0].serverId(), std::optional<QString>(QStringLiteral("other")));
        QCOMPARE(own.stickers[1].serverId(), std::nullopt);
    }

    void updateSendsOnlyWhatIsGiven_data()
    {
        QTest::addColumn<QString>("name"); // "<none>" leaves it out
        QTest::addColumn<QString>("emoji");
        QTest::addColumn<QString>("body");
        QTest::newRow("emoji alone") << "<none>" << "😺" << R"({"emoji":"😺"})";
        QTest::newRow("name alone") << "cat" << "<none>" << R"({"name":"cat"})";
        QTest::newRow("both, emoji cleared") << "cat" << "" << R"({"name":"cat","emoji":""})";
        QTest::newRow("neither") << "<none>" << "<none>" << R"({})";
    }
    void updateSendsOnlyWhatIsGiven()
    {
        QFETCH(QString, name);
        QFETCH(QString, emoji);
        QFETCH(QString, body);
        const auto given = [](const QString &v) {
            return v == QLatin1String("<none>") ? std::nullopt : std::optional<QString>(v);
        };
        // An id holding "/" and "?" stays one path segment.
        peer->route("PATCH", "/c/open/stickers/a%2Fb%3Fc", Reply::json(200, R"({"id":"a/b?c","name":"cat","url":"u"})"));
        const Sticker changed = await(stickers().update(open(), QStringLiteral("a/b?c"), given(name), given(emoji)));
        QCOMPARE(changed.id(), QStringLiteral("a/b?c"));
        const QList<testpeer::Request> sent = peer->requests("PATCH", QStringLiteral("/c/open/stickers/a%2Fb%3Fc"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(QString::fromUtf8(sent[0].body), body);
    }

    void deleteAndUploadRequests()
    {
        peer->route("DELETE", "/c/open/stickers/..%2Fsettings", Reply::json(200, R"({"ok":true})"));
        await(stickers().remove(open(), QStringLiteral("../settings")));
        QCOMPARE(peer->count("DELETE", QStringLiteral("/c/open/stickers/..%2Fsettings")), 1);
        QCOMPARE(peer->count("DELETE", QStringLiteral("/c/settings")), 0);

        peer->route("POST", "/c/open/stickers", Reply::json(201, R"({"id":"n1","name":"cat","url":"u","emoji":"😺"})"));
        const Sticker made = await(stickers().upload(open(), QStringLiteral("cat"), QStringLiteral("😺"), QByteArray("PNGDATA"),
                                                     QStringLiteral("cat.png"), QStringLiteral("image/png")));
        QCOMPARE(made.emoji(), QStringLiteral("😺"));
        const QByteArray form = peer->requests("POST", QStringLiteral("/c/open/stickers")).value(0).body;
        QVERIFY(form.contains("name=\"file\"; filename=\"cat.png\""));
        QVERIFY(form.contains("Content-Type: image/png\r\n\r\nPNGDATA"));
        QVERIFY(form.contains("name=\"name\"\r\n\r\ncat"));
        QVERIFY(form.contains(QStringLiteral("name=\"emoji\"\r\n\r\n😺").toUtf8()));
    }

    void policyRead_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("result"); // -1 none, 0 false, 1 true
        QTest::addColumn<int>("cached");
        QTest::newRow("missing counts as true") << QByteArray("{}") << 200 << 1 << 1;
        QTest::newRow("false") << QByteArray(R"({"allow_external_emojis":false})") << 200 << 0 << 0;
        QTest::newRow("failure keeps the cache") << QByteArray(R"({"error":"x"})") << 500 << -1 << 0;
    }
    void policyRead()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(int, result);
        QFETCH(int, cached);
        stickers().storeAllowsExternal(false);
        peer->route("GET", "/c/open/settings", Reply::json(status, reply));
        const std::optional<bool> got = await(stickers().readAllowsExternal(open()));
        QCOMPARE(got ? int(*got) : -1, result);
        QCOMPARE(int(stickers().cachedAllowsExternal().value_or(true)), cached);
    }

    // The open server first (found by its API URL, trailing "/" ignored), then the others that
    // have stickers as they answer; empty and failing servers give no group.
    void loadAllGroups()
    {
        routeServers({server("s2", "Zebra", peer->baseUrl() + QStringLiteral("/c/slow")),
                      server("s1", "Open", community() + QStringLiteral("/")),
                      server("s3", "Alpha", peer->baseUrl() + QStringLiteral("/c/fast")),
                      server("s4", "Empty", peer->baseUrl() + QStringLiteral("/c/empty")),
                      server("s5", "Broken", peer->baseUrl() + QStringLiteral("/c/broken")),
                      server("s6", "Nowhere", QString())});
        peer->route("GET", "/c/open/stickers", Reply::json(200, listJson({stickerJson("o1", "open one")}, true)));
        peer->route("GET", "/c/slow/stickers", Reply::json(200, listJson({stickerJson("z1", "zebra")})).delay(300));
        peer->route("GET", "/c/fast/stickers", Reply::json(200, listJson({stickerJson("a1", "alpha")})));
        peer->route("GET", "/c/empty/stickers", Reply::json(200, listJson({})));
        peer->route("GET", "/c/broken/stickers", Reply::json(500, R"({"error":"down"})"));

        QList<StickerGroup> groups;
        await(stickers().loadAll(open(), [&groups](const StickerGroup &g) { groups.append(g); }));
        QCOMPARE(groups.size(), 3);
        QCOMPARE(groups[0].name, QStringLiteral("Open"));
        QVERIFY(groups[0].isCurrent);
        QCOMPARE(groups[0].iconUrl, std::optional<QString>(QStringLiteral("https://i/s1")));
        QCOMPARE(groups[0].stickers.value(0).serverId(), std::optional<QString>(QStringLiteral("s1")));
        // The slow server answers last and does not hold the fast one back.
        QCOMPARE(groups[1].name, QStringLiteral("Alpha"));
        QCOMPARE(groups[2].name, QStringLiteral("Zebra"));
        QVERIFY(!groups[1].isCurrent && !groups[2].isCurrent);
        QCOMPARE(groups[2].stickers.value(0).serverId(), std::optional<QString>(QStringLiteral("s2")));
        QCOMPARE(peer->count("GET", QStringLiteral("/c/open/stickers")), 1);
        QCOMPARE(peer->count("GET", QStringLiteral("/c/empty/stickers")), 1);
    }

    void loadAllWithoutTheOpenServerListed()
    {
        routeServers({server("s3", "Alpha", peer->baseUrl() + QStringLiteral("/c/fast"))});
        peer->route("GET", "/c/open/stickers", Reply::json(200, listJson({stickerJson("o1", "open one")})));
        peer->route("GET", "/c/fast/stickers", Reply::json(200, listJson({stickerJson("a1", "alpha")})));
        QList<StickerGroup> groups;
        await(stickers().loadAll(open(), [&groups](const StickerGroup &g) { groups.append(g); }));
        QCOMPARE(groups.size(), 2);
        QCOMPARE(groups[0].name, QString());
        QVERIFY(groups[0].isCurrent);
        QCOMPARE(namesOf(groups[0].stickers), QStringList{QStringLiteral("open one")});
        QCOMPARE(groups[0].stickers[0].serverId(), std::nullopt);
        QCOMPARE(groups[1].name, QStringLiteral("Alpha"));
    }

    void loadAllWhenTheOpenServerFails()
    {
        peer->route("GET", "/me/servers", Reply::json(500, R"({"error":"x"})"));
        peer->route("GET", "/c/open/stickers", Reply::json(403, R"({"error":"no"})"));
        QList<StickerGroup> groups;
        await(stickers().loadAll(open(), [&groups](const StickerGroup &g) { groups.append(g); }));
        QCOMPARE(groups.size(), 1);
        QVERIFY(groups[0].isCurrent);
        QVERIFY(groups[0].stickers.isEmpty());
    }
};

VEBRIN_TEST(TestStickerService)
#include "sticker_service_test.moc"
