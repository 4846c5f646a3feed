// Attachment downloads of the local service: byte ranges (206, 416), presigned addresses that
// expire on the service's clock, and join-link previews by server slug.
#include <QBuffer>
#include <QImage>

#include "localsvc_fixture.h"
#include "test_registry.h"

using namespace svctest;
using testsupport::await;

namespace {

// Uploads one small picture and downloads it again over plain HTTP, comparing status, bytes and
// Content-Range with cuts of the original. fetch() sends no access token, so what it loads is
// opened by the address alone, while request() carries a token where a route needs one. The first
// test ends by moving the service's clock forward, which expires both the address and the session,
// so checks that rely on either come before that. The join-link test is separate and has its own
// service.
struct Fetched
{
    // fetch() fills these by position, so its braces must follow the order of the fields.
    int status = 0;
    QByteArray body;
    QByteArray contentRange;
};

Fetched fetch(const QString &url, const QByteArray &range = {})
{
    // The client has to outlive the request, so it is held here until await() has returned the
    // finished result.
    std::unique_ptr<QNetworkAccessManager> client(http::createHttpClient());
    QNetworkRequest req{QUrl(url)};
    // With no range given the header is left out entirely, which makes the call an ordinary full
    // download.
    if (!range.isEmpty())
        req.setRawHeader("Range", range);
    const http::Result r = await(http::send(client.get(), req, "GET", {}, std::chrono::seconds(10)));
    return {r.status, r.body, r.header("Content-Range")};
}

QByteArray picture()
{
    // A real encoded PNG made in memory, so the test needs no picture on disk.
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(20, 120, 200));
    QByteArray png;
    // QBuffer writes straight into png, and it must be open for writing before save() can use it.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

} // namespace

class TestLocalSvcAttachments : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rangesAndPresignedAddresses()
    {
        ServiceFixture fx;
        const Account ada = fx.signUp(QStringLiteral("ada"));
        fx.useSession(ada);
        // Kept as the reference for every download: the service hands back exactly these bytes,
        // not a re-encoded picture.
        const QByteArray png = picture();
        const Json uploaded = await(fx.core->uploadFile(QStringLiteral("/uploads/image"), png, QStringLiteral("a.png"),
                                                        QStringLiteral("image/png")));
        const QString url = *json::text(uploaded["url"]);
        const QString key = *json::text(uploaded["key"]);
        const qint64 size = png.size();

        struct Case
        {
            // An empty contentRange expects the reply to carry no such value, as with the plain
            // 200 answers.
            QByteArray range;
            int status;
            QByteArray body;
            QByteArray contentRange;
        };
        const QList<Case> cases = {
            {{}, 200, png, {}},
            {"bytes=0-9", 206, png.left(10), "bytes 0-9/" + QByteArray::number(size)},
            {"bytes=10-", 206, png.mid(10),
             "bytes 10-" + QByteArray::number(size - 1) + '/' + QByteArray::number(size)},
            {"bytes=-4", 206, png.right(4),
             "bytes " + QByteArray::number(size - 4) + '-' + QByteArray::number(size - 1) + '/' +
                 QByteArray::number(size)},
            {"bytes=5-100000", 206, png.mid(5),
             "bytes 5-" + QByteArray::number(size - 1) + '/' + QByteArray::number(size)},
            {"bytes=" + QByteArray::number(size) + "-", 416, {}, "bytes */" + QByteArray::number(size)},
            {"bytes=0-1,4-5", 200, png, {}}, // several ranges: the whole file
            {"bytes=9-3", 200, png, {}},     // not a valid range: ignored
        };
        for (const Case &c : cases) {
            const Fetched got = fetch(url, c.range);
            QVERIFY2(got.status == c.status, (c.range + " -> " + QByteArray::number(got.status)).constData());
            // The body of a 416 is left unchecked, but its Content-Range must still report the
            // full size.
            if (c.status != 416)
                QVERIFY2(got.body == c.body, c.range.constData());
            QVERIFY2(got.contentRange == c.contentRange, c.range.constData());
        }

        // A presigned address loads, by range too, until it expires on the service's clock.
        QCOMPARE(request("GET", fx.base() + "/uploads/presign?key=" + key).status, 401);
        // The same request without a token has just been refused with 401: making an address needs
        // a session, using it does not.
        const Raw presigned = request("GET", fx.base() + "/uploads/presign?key=" + key, std::nullopt, ada.access);
        QCOMPARE(presigned.status, 200);
        // A lifetime in seconds. The clock shift further down is chosen to pass it by one second.
        QCOMPARE(presigned.body["expires_in"], Json(900));
        const QString signedUrl = *json::text(presigned.body["url"]);
        QVERIFY(signedUrl.contains(QStringLiteral("/uploads/signed/") + key));
        QCOMPARE(fetch(signedUrl).body, png);
        QCOMPARE(fetch(signedUrl, "bytes=0-3").body, png.left(4));
        // The replacement works on a copy, as signedUrl is needed intact later. An extra 0 at the
        // front is enough to spoil the signature.
        QCOMPARE(fetch(QString(signedUrl).replace(QStringLiteral("sig="), QStringLiteral("sig=0"))).status, 403);
        // The signature stays as issued and only the key changes, so this shows that a signature
        // is bound to its key. The answer is 403, not 404, although no such upload exists.
        QCOMPARE(fetch(QString(signedUrl).replace(key, QStringLiteral("other-id"))).status, 403);
        *fx.clock.shiftMs = 901 * 1000;
        // The clock now stands 901 seconds ahead against a lifetime of 900, so the address that
        // loaded a moment ago is refused.
        QCOMPARE(fetch(signedUrl).status, 403);
        // A fresh address loads again; a poster key falls back to its video's upload. (The session
        // expired with the clock too: sign in again.)
        const QString access = *json::text(request("POST", fx.base() + QStringLiteral("/auth/login"),
                                                   Json{{"email", ada.email}, {"password", ada.password}})
                                               .body["access_token"]);
        // Nothing was uploaded under the name ending in ".jpg", so getting the original PNG bytes
        // back shows the fallback at work.
        const Raw fresh = request("GET", fx.base() + "/uploads/presign?key=" + key + ".jpg", std::nullopt, access);
        QCOMPARE(fresh.status, 200);
        QCOMPARE(fetch(*json::text(fresh.body["url"])).body, png);
        // An unknown key is not found (404), while an empty one is a malformed request (400).
        QCOMPARE(request("GET", fx.base() + "/uploads/presign?key=missing", std::nullopt, access).status, 404);
        QCOMPARE(request("GET", fx.base() + "/uploads/presign?key=", std::nullopt, access).status, 400);
    }

    void joinLinkPreviewBySlug()
    {
        ServiceFixture fx;
        const Account ada = fx.signUp(QStringLiteral("ada"));
        // "Tea Room!" is reachable as "tea-room": lower case, a dash for the blank and no
        // exclamation mark.
        const Raw created = request("POST", fx.base() + QStringLiteral("/servers"),
                                    Json{{"name", "Tea Room!"}, {"api_url", ""}, {"is_public", true}}, ada.access);
        QCOMPARE(created.status, 201);
        const QString serverId = *json::text(created.body["server"]["id"]);
        // The second spelling shows that the lookup ignores case. No token is sent, so a preview
        // can be read without signing in.
        for (const QString &slug : {QStringLiteral("tea-room"), QStringLiteral("Tea-Room")}) {
            const Raw preview = request("GET", fx.base() + QStringLiteral("/j/") + slug);
            QCOMPARE(preview.status, 200);
            QCOMPARE(preview.body["server_id"], Json(serverId.toStdString()));
            // The server was created with an empty api_url, and the preview gives the address the
            // service itself assigns to it.
            QCOMPARE(preview.body["api_url"], Json(fx.service->communityUrl(serverId).toStdString()));
            QCOMPARE(preview.body["name"], Json("Tea Room!"));
        }
        QCOMPARE(request("GET", fx.base() + QStringLiteral("/j/no-such-room")).status, 404);
        // A slug of nothing but dashes matches no server and is answered like any unknown one.
        QCOMPARE(request("GET", fx.base() + QStringLiteral("/j/---")).status, 404);
    }
};

VEBRIN_TEST(TestLocalSvcAttachments)
#include "attachment_routes_test.moc"
