// The local service's community pictures and greeting: a picture upload needs the right its
// purpose names and at most 4096 px a side; a join while the welcome is on posts the greeting
// with the joiner's name, the first picture and its name box.
#include <QBuffer>
#include <QtEndian>

#include "localsvc_fixture.h"
#include "test_registry.h"

using namespace svctest;

namespace {
// Gives an empty string for a body that is no object, a missing key or a value that is not text.
// Tests can thus compare the result of a refused request without checking its shape first.
QString picText(const Json &j, const char *key = "id")
{
    return j.is_object() ? json::text(j.value(key, Json())).value_or(QString()) : QString();
}

// The smallest header each format declares its size in, padded a little.
QByteArray pictureHeader(const QByteArray &format, quint32 w, quint32 h)
{
    QByteArray b;
    if (format == "png") {
        // The explicit length is needed because the literal contains zero bytes, at which a plain
        // conversion would stop. It covers the 8-byte signature, the 4-byte chunk length and the
        // 4-byte chunk name; width and height follow directly, big-endian, so 4097 becomes 00 00
        // 10 01.
        b = QByteArray("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
        quint32 be[2] = {qToBigEndian(w), qToBigEndian(h)};
        b.append(reinterpret_cast<const char *>(be), 8);
    } else if (format == "gif") {
        b = "GIF89a";
        // GIF stores 16-bit sides in little-endian order, width first: 4097 becomes 01 10.
        const quint16 le[2] = {qToLittleEndian(quint16(w)), qToLittleEndian(quint16(h))};
        b.append(reinterpret_cast<const char *>(le), 4);
    } else if (format == "jpeg") {
        // The literal is split around "ab" because a and b are hex digits: written in one piece,
        // the escape \x04 would swallow them. The 13 bytes end just before the height.
        b = QByteArray("\xff\xd8\xff\xe0\0\x04" "ab" "\xff\xc0\0\x11\x08", 13);
        // JPEG puts the height before the width, unlike the other two: 4097 wide and 10 high
        // becomes 00 0a 10 01.
        const quint16 be[2] = {qToBigEndian(quint16(h)), qToBigEndian(quint16(w))};
        b.append(reinterpret_cast<const char *>(be), 4);
    } else if (format == "cut png") {
        // Signature alone, followed by the zero padding, so no size can be read; width and height
        // are ignored.
        b = QByteArray("\x89PNG\r\n\x1a\n", 8);
    }
    return b + QByteArray(32, '\0');
}

// Sends the bytes as a one-file form and waits for the answer. Name and type stay p.png and
// image/png for GIF and JPEG data too, so the real format has to be found in the bytes. An answer
// that is not JSON becomes a null body, with the status kept.
Raw picUpload(const QString &url, const QByteArray &file, const QString &bearer)
{
    const QByteArray boundary = "----vebrin-pictures-boundary";
    // The delimiter in the body is the boundary with two dashes in front, and two more behind it
    // at the end. The line break before the closing delimiter belongs to the form, not to the
    // file.
    const QByteArray body = "--" + boundary +
                            "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"p.png\"\r\n"
                            "Content-Type: image/png\r\n\r\n" +
                            file + "\r\n--" + boundary + "--\r\n";
    std::unique_ptr<QNetworkAccessManager> client(http::createHttpClient());
    QNetworkRequest req{QUrl(url)};
    req.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    req.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    // Waiting here keeps `client` alive until the request is done; returning earlier would destroy
    // the network manager under its reply.
    const http::Result r = testsupport::await(http::send(client.get(), req, "POST", body, std::chrono::seconds(10)));
    return Raw{r.status, json::parse(r.body).value_or(Json())};
}

// Ada owns the server; Adam holds administrator, Mia manage-server, Rob manage-roles, Pat
// nothing; Sol is no member.
struct PictureServer
{
    // The order matters: call() and put() build on `api`, which needs the server id, the joins
    // need `code`, and the roles are given to accounts that have already joined.
    explicit PictureServer(ServiceFixture &fx) : fx(fx)
    {
        ada = fx.signUp(QStringLiteral("ada"));
        adam = fx.signUp(QStringLiteral("adam"));
        mia = fx.signUp(QStringLiteral("mia"));
        rob = fx.signUp(QStringLiteral("rob"));
        pat = fx.signUp(QStringLiteral("pat"));
        sol = fx.signUp(QStringLiteral("sol"));
        id = picText(request("POST", fx.base() + QStringLiteral("/servers"), Json{{"name", "Tea room"}}, ada.access)
                        .body["server"]);
        api = fx.service->communityUrl(id);
        general = picText(call("GET", "/channels", std::nullopt, ada).body["channels"][0]);
        // Made without max_uses, since the same code serves the four joins below and one more in
        // joinGreets().
        code = picText(call("POST", "/invites", Json::object(), ada).body, "code").toStdString();
        // Sol is left out, which is what the "no member" rows rest on; Pat joins but gets no role.
        for (const Account *who : {&adam, &mia, &rob, &pat})
            call("POST", "/members/join", Json{{"code", code}}, *who);
        // Each mask has a single bit set, so a granted role brings one right and a row's result
        // can be put down to it.
        give(adam, 0x40);
        give(mia, 0x800);
        give(rob, 0x10);
    }
    Raw call(const QByteArray &verb, const QString &path, const std::optional<Json> &body, const Account &who)
    {
        return request(verb, api + path, body, who.access);
    }
    // Ada creates a new role for each call and then assigns it. All of them are named "crew", so
    // the id from the answer is what tells them apart.
    void give(const Account &who, qint64 bits)
    {
        const QString role = picText(call("POST", "/roles", Json{{"name", "crew"}, {"permissions", bits}}, ada).body);
        call("PUT", QStringLiteral("/members/%1/roles/%2").arg(fx.userId(who), role), Json::object(), ada);
    }
    Raw put(const QString &purpose, const QByteArray &file, const Account &who)
    {
        return picUpload(api + QStringLiteral("/uploads/image?purpose=") + purpose, file, who.access);
    }
    // Turns the name in a data row into an account. A name that matches none yields Sol, the
    // non-member. The reference points into this struct and is valid as long as it lives.
    const Account &byName(const QString &name) const
    {
        for (const Account *a : {&ada, &adam, &mia, &rob, &pat, &sol})
            if (a->username == name)
                return *a;
        return sol;
    }
    // Reads as Ada, who is a member in every test, and takes the last entry, the newest, as pages
    // run from old to new. Without messages it returns an empty object, whose id picText() turns
    // into an empty string.
    Json lastMessage()
    {
        const Json list = call("GET", QStringLiteral("/channels/%1/messages").arg(general), std::nullopt, ada).body;
        // Accepts a bare array as well as an object with `messages`. The conditional produces a
        // temporary, which the const reference keeps alive until the end of the function.
        const Json &messages = list.is_array() ? list : list.value("messages", Json::array());
        return messages.empty() ? Json::object() : messages.back();
    }
    // Held by reference, so the fixture must outlive this struct; the tests declare it first.
    ServiceFixture &fx;
    Account ada, adam, mia, rob, pat, sol;
    QString id, api, general;
    std::string code;
};
} // namespace

// Qt Test runs a slot once per row of the slot with the same name plus _data. Each run builds its
// own fixture and server, so uploads and settings of one row do not reach the next.
class TestLocalSvcCommunityPictures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rights_data()
    {
        QTest::addColumn<QString>("purpose");
        QTest::addColumn<QString>("who");
        QTest::addColumn<int>("status");
        for (const char *purpose : {"icon", "banner", "welcome_image"}) {
            QTest::addRow("%s by the owner", purpose) << purpose << "ada" << 201;
            QTest::addRow("%s by an administrator", purpose) << purpose << "adam" << 201;
            QTest::addRow("%s by manage-server", purpose) << purpose << "mia" << 201;
            // Manage-roles does not open the server's pictures, and in the role icon rows
            // manage-server does not open those: neither right stands in for the other, while
            // owner and administrator pass both.
            QTest::addRow("%s by manage-roles", purpose) << purpose << "rob" << 403;
            QTest::addRow("%s by a member", purpose) << purpose << "pat" << 403;
            QTest::addRow("%s by no member", purpose) << purpose << "sol" << 403;
        }
        QTest::newRow("role icon by the owner") << "role_icon" << "ada" << 201;
        QTest::newRow("role icon by an administrator") << "role_icon" << "adam" << 201;
        QTest::newRow("role icon by manage-roles") << "role_icon" << "rob" << 201;
        QTest::newRow("role icon by manage-server") << "role_icon" << "mia" << 403;
        QTest::newRow("role icon by a member") << "role_icon" << "pat" << 403;
        QTest::newRow("role icon by no member") << "role_icon" << "sol" << 403;
        // One's own avatar takes membership and no further right, so Pat passes and Sol does not.
        QTest::newRow("own avatar by a member") << "member_avatar" << "pat" << 201;
        QTest::newRow("own avatar by no member") << "member_avatar" << "sol" << 403;
    }
    void rights()
    {
        QFETCH(QString, purpose);
        QFETCH(QString, who);
        QFETCH(int, status);
        ServiceFixture fx;
        QVERIFY(fx.started);
        PictureServer p(fx);
        // 64 x 64 is far below the size limit, so the status depends on the account's rights
        // alone.
        const Raw r = p.put(purpose, pictureHeader("png", 64, 64), p.byName(who));
        QCOMPARE(r.status, status);
        QCOMPARE(!picText(r.body, "url").isEmpty(), status == 201);
    }

    void sides_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("status");
        for (const char *format : {"png", "gif", "jpeg"}) {
            // The limit is per side, not by area: 4096 x 4096 passes with over 16 million pixels,
            // 4097 x 10 fails with 40970. The explicit QByteArray matches the column's type, as Qt
            // Test would store a bare literal as QString.
            QTest::addRow("%s 4096 x 4096", format) << QByteArray(format) << 4096 << 4096 << 201;
            QTest::addRow("%s 4097 wide", format) << QByteArray(format) << 4097 << 10 << 413;
            QTest::addRow("%s 4097 high", format) << QByteArray(format) << 10 << 4097 << 413;
        }
        QTest::newRow("size not told") << QByteArray("cut png") << 0 << 0 << 415;
        // A well-formed header with a zero side is answered like an unreadable one, 415, and not
        // like an oversized one, 413.
        QTest::newRow("empty picture") << QByteArray("png") << 0 << 10 << 415;
    }
    void sides()
    {
        QFETCH(QByteArray, format);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, status);
        ServiceFixture fx;
        QVERIFY(fx.started);
        PictureServer p(fx);
        // Ada, as owner, may upload a banner, so a refusal here comes from the picture itself.
        QCOMPARE(p.put(QStringLiteral("banner"), pictureHeader(format, width, height), p.ada).status, status);
    }

    void joinGreets_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("greeting"); // empty: none posted
        QTest::addColumn<bool>("withBox");
        QTest::newRow("name on image") << true << "name_on_image" << "Hi {username}, {username}!" << "Hi newbie, newbie!" << true;
        QTest::newRow("text below image") << true << "default" << "Hello {username}" << "Hello newbie" << false;
        // An empty text does not switch the greeting off; a built-in one with the name filled in
        // takes its place. Switching off is left to `enabled`.
        QTest::newRow("empty text takes the default") << true << "default" << "" << "Welcome to the server, newbie!" << false;
        QTest::newRow("off") << false << "default" << "Hello {username}" << "" << false;
    }
    void joinGreets()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, mode);
        QFETCH(QString, message);
        QFETCH(QString, greeting);
        QFETCH(bool, withBox);
        ServiceFixture fx;
        QVERIFY(fx.started);
        PictureServer p(fx);
        const QString first = picText(p.put(QStringLiteral("welcome_image"), pictureHeader("png", 300, 200), p.mia).body, "url");
        const QString second = picText(p.put(QStringLiteral("welcome_image"), pictureHeader("png", 300, 200), p.mia).body, "url");
        const Json box{{"x", 0.5}, {"y", 0.7}, {"size", 0.08}, {"width", 0.6}, {"height", 0.25},
                       {"align", "center"}, {"color", "gold"}, {"glow", true}};
        // Mia's manage-server right is enough for these settings. The box is stored under the
        // first picture's URL only, so finding it on the greeting in the name_on_image row shows
        // that the first picture was chosen.
        const Raw saved = p.call("PATCH", "/settings",
                                 Json{{"welcome_enabled", enabled},
                                      {"welcome_channel_id", p.general},
                                      {"welcome_message", message},
                                      {"welcome_image_urls", {first, second}},
                                      {"welcome_mode", mode},
                                      {"welcome_image_overlays", {{first.toStdString(), box}}}},
                                 p.mia);
        QCOMPARE(saved.status, 200);
        // Taken after the settings are saved and before the join, so a new last id can only come
        // from the join.
        const QString before = picText(p.lastMessage());
        const Account newbie = fx.signUp(QStringLiteral("newbie"));
        QCOMPARE(p.call("POST", "/members/join", Json{{"code", p.code}}, newbie).status, 200);
        // Read straight after the join is answered, without waiting: the greeting must already be
        // stored by then.
        const Json last = p.lastMessage();
        if (greeting.isEmpty()) {
            QCOMPARE(picText(last), before);
            return;
        }
        QVERIFY(picText(last) != before);
        QCOMPARE(picText(last, "content"), greeting);
        QCOMPARE(picText(last, "welcome_user_id"), fx.userId(newbie));
        QCOMPARE(last.value("is_system", false), true);
        QVERIFY(!picText(last, "attachment_url").isEmpty());
        // The box carries the newcomer's name, for the clients to write into the picture.
        Json named = box;
        named["name"] = "newbie";
        // Outside name_on_image the expected value is null, although a box was saved. A missing
        // key and an explicit null both pass, as the default here is null too.
        QCOMPARE(last.value("welcome_overlay", Json()), withBox ? named : Json());
    }
};

VEBRIN_TEST(TestLocalSvcCommunityPictures)
#include "community_pictures_test.moc"
