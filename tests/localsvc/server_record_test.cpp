// The local service's server record: PATCH "/servers/<id>" and the listing verdict admit the
// owner, administrators and holders of manage-server, refuse everyone else, and hold each field
// to its bounds; members hear "servers_changed".
#include "localsvc_fixture.h"
#include "ranked_server.h"
#include "test_registry.h"

using namespace svctest;

namespace {
// A small PNG upload of the caller's; its address.
QString uploadPicture(ServiceFixture &fx, const QString &bearer)
{
    // The header names the boundary as it stands here, while in the body each delimiter line puts
    // two more dashes in front, and the last one ends in two as well. Changing one of these places
    // alone breaks the form.
    const QByteArray boundary = "----vebrin-record-boundary";
    // The eight bytes are the PNG signature, followed by 64 letters as filler. The explicit length
    // 8 matches the signature exactly, and the blank line before it ends the part's headers.
    const QByteArray body = "--" + boundary +
                            "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.png\"\r\n"
                            "Content-Type: image/png\r\n\r\n" +
                            QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, 'p') + "\r\n--" + boundary + "--\r\n";
    // The client is owned by this function and must outlive the request, so the reply is awaited
    // here before the function returns.
    std::unique_ptr<QNetworkAccessManager> client(http::createHttpClient());
    QNetworkRequest req{QUrl(fx.base() + QStringLiteral("/uploads/image"))};
    req.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    req.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    const http::Result r = testsupport::await(http::send(client.get(), req, "POST", body, std::chrono::seconds(10)));
    // A reply that does not parse becomes a null Json instead of an empty optional being read; the
    // callers check the address for emptiness before they use it.
    return RankedServer::textOf(json::parse(r.body).value_or(Json()), "url");
}

} // namespace

// Each row builds its own service and RankedServer, so a change made by one row cannot reach the
// next. Changes go through central() for the server record and community() for channels and
// settings. The tests then read the stored state back, because a refusal must also leave the old
// value in place.
class TestLocalSvcServerRecord : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void whoMayManage_data()
    {
        // The names are keys for RankedServer::byName. The non-member gets 403 just like the
        // member without the right, so the two cannot be told apart by status.
        QTest::addColumn<QString>("who");
        QTest::addColumn<int>("status");
        QTest::newRow("owner") << "ada" << 200;
        QTest::newRow("administrator") << "adam" << 200;
        QTest::newRow("manage server") << "mia" << 200;
        QTest::newRow("member without the bit") << "pat" << 403;
        QTest::newRow("not a member") << "sol" << 403;
    }
    void whoMayManage()
    {
        QFETCH(QString, who);
        QFETCH(int, status);
        ServiceFixture fx;
        QVERIFY(fx.started);
        RankedServer r(fx);
        const Account &caller = r.byName(who);
        // The same caller tries both the change and the moderation verdict, and one expected
        // status serves for both: whoever may edit the record may read the verdict.
        const Raw patched = r.central("PATCH", "", Json{{"name", "Renamed"}, {"description", "Cups"}}, caller);
        QCOMPARE(patched.status, status);
        const Raw verdict =
            request("GET", fx.base() + QStringLiteral("/servers/%1/moderation").arg(r.id), std::nullopt, caller.access);
        QCOMPARE(verdict.status, status);
        // The owner reads the record, not the caller, so the check also works for refused callers.
        // After a refusal the name must still be "Tea room", the one RankedServer starts with.
        const Raw record = request("GET", fx.base() + QStringLiteral("/servers/") + r.id, std::nullopt, r.ada.access);
        QCOMPARE(record.body["name"], Json(status == 200 ? "Renamed" : "Tea room"));
        if (status == 200) {
            QCOMPARE(patched.body["description"], Json("Cups"));
            // Without a ban the reason is present as null, not left out.
            QCOMPARE(verdict.body, (Json{{"public_listing_banned", false}, {"reason", nullptr}}));
        }
        // The owner sends this one, so 404 speaks of the unknown id and not of missing rights.
        QCOMPARE(request("PATCH", fx.base() + QStringLiteral("/servers/unknown"), Json{{"name", "X"}}, r.ada.access).status,
                 404);
    }

    void bounds_data()
    {
        // Each body must hold exactly one field, because bounds() takes the first key as the field
        // to check. A refused value must also differ from what a new server already holds, or the
        // check that it was not stored fails.
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        const QString name100(100, QLatin1Char('n'));
        QTest::newRow("name of 1") << R"({"name":"n"})" << 200;
        QTest::newRow("name of 100") << QString(R"({"name":"%1"})").arg(name100) << 200;
        QTest::newRow("name of 101") << QString(R"({"name":"%1n"})").arg(name100) << 400;
        QTest::newRow("blank name") << R"({"name":"   "})" << 400;
        QString tags;
        // Each pass adds a comma and a quoted tag, giving ,"tag-0" up to ,"tag-20". Dropping the
        // first character with mid(1) leaves a list of 21, and section(',', 0, 19) keeps fields 0
        // to 19, which are 20 tags.
        for (int i = 0; i < 21; ++i)
            tags += QStringLiteral(R"(,"tag-%1")").arg(i);
        QTest::newRow("20 tags") << QString(R"({"tags":[%1]})").arg(tags.mid(1).section(',', 0, 19)) << 200;
        QTest::newRow("21 tags") << QString(R"({"tags":[%1]})").arg(tags.mid(1)) << 400;
        QTest::newRow("tag of 24") << QString(R"({"tags":["%1"]})").arg(QString(24, 'a')) << 200;
        QTest::newRow("tag of 25") << QString(R"({"tags":["%1"]})").arg(QString(25, 'a')) << 400;
        // Tags have a lower bound too: one letter is refused, although 24 are accepted.
        QTest::newRow("tag of 1") << R"({"tags":["a"]})" << 400;
        QTest::newRow("tag not normalised") << R"({"tags":["Tea Time"]})" << 400;
        QTest::newRow("a listed category") << R"({"category":"finance"})" << 200;
        // An empty text is accepted for category, colour and icon, where it clears the field; it
        // is not measured against the list or the format.
        QTest::newRow("no category") << R"({"category":""})" << 200;
        QTest::newRow("unknown category") << R"({"category":"cooking"})" << 400;
        QTest::newRow("colour") << R"({"name_color":"#A0b1C2"})" << 200;
        QTest::newRow("colour cleared") << R"({"name_color":""})" << 200;
        QTest::newRow("colour without #") << R"({"name_color":"a0b1c2"})" << 400;
        QTest::newRow("colour of 7 digits") << R"({"name_color":"#a0b1c2d"})" << 400;
        // Both ends belong to the range: 0 and 1 pass, while 1.01 and -0.01 fail.
        QTest::newRow("banner position 0") << R"({"banner_position":0})" << 200;
        QTest::newRow("banner position 1") << R"({"banner_position":1})" << 200;
        QTest::newRow("banner position past 1") << R"({"banner_position":1.01})" << 400;
        QTest::newRow("banner position below 0") << R"({"banner_position":-0.01})" << 400;
        QTest::newRow("slug of 3") << R"({"slug":"tea"})" << 200;
        QTest::newRow("slug of 32") << QString(R"({"slug":"%1"})").arg(QString(32, 't')) << 200;
        QTest::newRow("slug of 2") << R"({"slug":"te"})" << 400;
        QTest::newRow("slug of 33") << QString(R"({"slug":"%1"})").arg(QString(33, 't')) << 400;
        QTest::newRow("slug with capitals") << R"({"slug":"Tea-room"})" << 400;
        QTest::newRow("icon not an upload") << R"({"icon_url":"https://elsewhere.example/a.png"})" << 400;
        QTest::newRow("icon removed") << R"({"icon_url":""})" << 200;
    }
    void bounds()
    {
        QFETCH(QString, body);
        QFETCH(int, status);
        ServiceFixture fx;
        QVERIFY(fx.started);
        RankedServer r(fx);
        const Json sent = Json::parse(body.toStdString());
        // Mia holds manage-server, so a 400 comes from the value and not from her rights.
        const Raw patched = r.central("PATCH", "", sent, r.mia);
        QCOMPARE(patched.status, status);
        const Raw record = request("GET", fx.base() + QStringLiteral("/servers/") + r.id, std::nullopt, r.ada.access);
        // The single key of the body names the field to look up in the record.
        const std::string key = sent.begin().key();
        if (status != 200) {
            // The status alone is not enough: a service that answered 400 but saved the value
            // anyway would fail here.
            QVERIFY(record.body[key] != sent[key]);
            return;
        }
        // Stored as sent; an empty text clears, a colour is kept in lower case.
        Json stored = sent[key];
        // A cleared field reads back as null, so "" is turned into an empty Json before comparing.
        // A colour sent as #A0b1C2 is expected as #a0b1c2; other values are expected unchanged.
        if (stored == Json(""))
            stored = Json();
        else if (key == "name_color")
            stored = QString::fromStdString(stored.get<std::string>()).toLower().toStdString();
        QCOMPARE(record.body[key], stored);
    }

    void picturesSlugsAndTheListingBan()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        RankedServer r(fx);
        // A change is told to the members, not to others.
        RawCoreSocket patCore(fx.service->port(), r.pat.access);
        // Both sockets must be ready before the change is sent, or pat could miss the event and
        // the wait below would time out.
        RawCoreSocket solCore(fx.service->port(), r.sol.access);
        QVERIFY(patCore.ready() && solCore.ready());
        QCOMPARE(r.central("PATCH", "", Json{{"name", "Tea house"}}, r.mia).status, 200);
        // Waiting for pat first gives the check on sol its meaning: by then the service has sent
        // the event for this change.
        QVERIFY(spinUntil([&] { return !patCore.ofType("servers_changed").isEmpty(); }));
        QVERIFY(solCore.ofType("servers_changed").isEmpty());
        // Pictures: only the caller's own uploads.
        const QString own = uploadPicture(fx, r.mia.access);
        // Pat is a member of the same server and the file lies on the same service, yet mia may
        // not use it: what counts is who uploaded it.
        const QString others = uploadPicture(fx, r.pat.access);
        QVERIFY(!own.isEmpty() && !others.isEmpty());
        QCOMPARE(r.central("PATCH", "", Json{{"icon_url", others.toStdString()}}, r.mia).status, 400);
        // One upload may serve as icon and banner at once, and both fields are saved by a single
        // request.
        const Raw withIcon = r.central("PATCH", "", Json{{"icon_url", own.toStdString()}, {"banner_url", own.toStdString()}}, r.mia);
        QCOMPARE(withIcon.status, 200);
        QCOMPARE(withIcon.body["icon_url"], Json(own.toStdString()));
        QCOMPARE(r.central("PATCH", "", Json{{"banner_url", ""}}, r.mia).body["banner_url"], Json());
        // An address is unique; the server keeps its own.
        QCOMPARE(r.central("PATCH", "", Json{{"slug", "tea-room"}}, r.mia).status, 200);
        // Another manager sends the address the server already has. The uniqueness check must
        // leave out the server itself, or saving an unchanged form would end in 409.
        QCOMPARE(r.central("PATCH", "", Json{{"slug", "tea-room"}}, r.ada).status, 200); // its own address again
        // Pat creates this server and so owns it, which makes the refusal below a matter of the
        // address and not of rights.
        const QString second =
            RankedServer::textOf(request("POST", fx.base() + QStringLiteral("/servers"), Json{{"name", "Den"}}, r.pat.access)
                     .body["server"]);
        const Raw taken = request("PATCH", fx.base() + QStringLiteral("/servers/") + second, Json{{"slug", "tea-room"}},
                                  r.pat.access);
        // The address is well formed, so the answer is 409 and not the 400 that a bad format gets.
        QCOMPARE(taken.status, 409);
        QCOMPARE(taken.body["code"], Json("SLUG_TAKEN"));
        // Banned from the listing: "is_public" is refused, the rest still saves.
        QCOMPARE(r.central("PATCH", "", Json{{"is_public", true}}, r.ada).status, 200);
        // The server was made public just before, so the ban has a listing to end. The record read
        // at the end shows whether it did.
        fx.service->banFromPublicListing(r.id, QStringLiteral("spam"));
        // The same request from the same owner returned 200 before the ban; ownership does not
        // outweigh it.
        QCOMPARE(r.central("PATCH", "", Json{{"is_public", true}}, r.ada).status, 403);
        // A request that leaves "is_public" out is not held back by the ban.
        QCOMPARE(r.central("PATCH", "", Json{{"name", "Still mine"}, {"search_indexing", false}}, r.ada).status, 200);
        const Raw verdict =
            request("GET", fx.base() + QStringLiteral("/servers/%1/moderation").arg(r.id), std::nullopt, r.adam.access);
        QCOMPARE(verdict.body, (Json{{"public_listing_banned", true}, {"reason", "spam"}}));
        const Raw record = request("GET", fx.base() + QStringLiteral("/servers/") + r.id, std::nullopt, r.ada.access);
        // The last accepted value was true and the later attempt was refused, so false here can
        // only come from the ban itself.
        QCOMPARE(record.body["is_public"], Json(false));
        QCOMPARE(record.body["search_indexing"], Json(false));
        QCOMPARE(record.body["public_listing_banned"], Json(true));
    }

    // The settings document's values, each at and past its edge; {img} is an upload of the
    // service, {general} the server's text channel and {voice} its voice channel.
    void settingValues_data()
    {
        // The bodies are kept as text with placeholders because the upload's address and the
        // channel ids exist only once a row's service is running.
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("registration mode") << R"({"registration_mode":"closed"})" << 200;
        QTest::newRow("unknown registration mode") << R"({"registration_mode":"anyone"})" << 400;
        QTest::newRow("welcome mode") << R"({"welcome_mode":"name_on_image"})" << 200;
        QTest::newRow("unknown welcome mode") << R"({"welcome_mode":"banner"})" << 400;
        // The range is 0 to 60, and 0 is a valid value that turns the limit off.
        QTest::newRow("spam off") << R"({"spam_max_messages_per_minute":0})" << 200;
        QTest::newRow("spam 60") << R"({"spam_max_messages_per_minute":60})" << 200;
        QTest::newRow("spam 61") << R"({"spam_max_messages_per_minute":61})" << 400;
        QTest::newRow("spam below 0") << R"({"spam_max_messages_per_minute":-1})" << 400;
        // The shortest timeout is 60 seconds and the longest 604800, which is 7 * 24 * 3600; one
        // second beyond either end is refused. Unlike the message limit, this range has no row for
        // 0.
        QTest::newRow("timeout 60 s") << R"({"spam_timeout_seconds":60})" << 200;
        QTest::newRow("timeout 59 s") << R"({"spam_timeout_seconds":59})" << 400;
        QTest::newRow("timeout a week") << R"({"spam_timeout_seconds":604800})" << 200;
        QTest::newRow("timeout past a week") << R"({"spam_timeout_seconds":604801})" << 400;
        QTest::newRow("auto-kick never") << R"({"guest_autokick_days":0})" << 200;
        QTest::newRow("auto-kick 365") << R"({"guest_autokick_days":365})" << 200;
        QTest::newRow("auto-kick 366") << R"({"guest_autokick_days":366})" << 400;
        QTest::newRow("welcome in the text channel") << R"({"welcome_channel_id":"{general}"})" << 200;
        QTest::newRow("welcome channel cleared") << R"({"welcome_channel_id":""})" << 200;
        QTest::newRow("welcome in a voice channel") << R"({"welcome_channel_id":"{voice}"})" << 400;
        QTest::newRow("welcome in an unknown channel") << R"({"welcome_channel_id":"nowhere"})" << 400;
        // The list repeats one picture n times, so the limit counts entries and not distinct
        // pictures. As 20 equal entries must read back as sent, the service may not drop
        // duplicates.
        const auto images = [](int n) {
            QStringList list;
            for (int i = 0; i < n; ++i)
                list << QStringLiteral(R"("{img}")");
            return QStringLiteral(R"({"welcome_image_urls":[%1]})").arg(list.join(QLatin1Char(',')));
        };
        QTest::newRow("20 welcome pictures") << images(20) << 200;
        QTest::newRow("21 welcome pictures") << images(21) << 400;
        QTest::newRow("a picture from elsewhere") << R"({"welcome_image_urls":["https://elsewhere.example/a.png"]})"
                                                  << 400;
        // The overlay's key is the picture's address and must also be in the list. %1 takes the
        // box now; {img} is filled in later, in both places.
        const QString box = R"({"welcome_image_urls":["{img}"],"welcome_image_overlays":{"{img}":%1}})";
        // Here x, y, size, width and height all sit on a bound that still passes; the rows below
        // step past one of them at a time.
        QTest::newRow("name box at the edges")
            << box.arg(R"({"x":1,"y":0,"size":1,"width":0.1,"height":0.08,"color":"white","glow":false})") << 200;
        QTest::newRow("name box past the right edge") << box.arg(R"({"x":1.01,"y":0.5,"size":0.1})") << 400;
        QTest::newRow("name box of size 0") << box.arg(R"({"x":0.5,"y":0.5,"size":0})") << 400;
        QTest::newRow("name box too narrow") << box.arg(R"({"x":0.5,"y":0.5,"size":0.1,"width":0.09})") << 400;
        // The box itself is valid; the refusal is for its key, a picture that the list does not
        // hold.
        QTest::newRow("name box of an unlisted picture")
            << R"({"welcome_image_overlays":{"https://elsewhere.example/a.png":{"x":0.5,"y":0.5,"size":0.1}}})" << 400;
    }
    void settingValues()
    {
        QFETCH(QString, body);
        QFETCH(int, status);
        ServiceFixture fx;
        QVERIFY(fx.started);
        RankedServer r(fx);
        const QString image = uploadPicture(fx, r.mia.access);
        // The first channel is read before the voice channel is created, so the new one cannot be
        // mistaken for the text channel.
        const QString general =
            RankedServer::textOf(r.community("GET", "/channels", std::nullopt, r.ada).body["channels"][0]);
        const QString voice = RankedServer::textOf(
            r.community("POST", "/channels", Json{{"name", "Talk"}, {"type", "voice"}}, r.ada).body);
        QVERIFY(!image.isEmpty() && !general.isEmpty() && !voice.isEmpty());
        // The replacement covers each occurrence, keys included, and must come before parsing. A
        // row without placeholders passes through unchanged.
        body.replace(QStringLiteral("{img}"), image)
            .replace(QStringLiteral("{general}"), general)
            .replace(QStringLiteral("{voice}"), voice);
        const Json sent = Json::parse(body.toStdString());
        QCOMPARE(r.community("PATCH", "/settings", sent, r.mia).status, status);
        const Json stored = r.community("GET", "/settings", std::nullopt, r.mia).body;
        // Both sides are booleans: with 200 each sent key must read back equal, otherwise each
        // must differ. A good picture list sent with a bad name box must therefore not be saved
        // either, so a refused request stores nothing. A cleared channel reads back as "", not
        // null as in the server record.
        for (auto it = sent.begin(); it != sent.end(); ++it)
            QCOMPARE(stored[it.key()] == it.value(), status == 200);
    }
};

VEBRIN_TEST(TestLocalSvcServerRecord)
#include "server_record_test.moc"
