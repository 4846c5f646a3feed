// Media end to end against the local service: a preview of one of its own pages with the signed
// picture fetched and decoded, signed embed pictures, uploads of a community server, GIF search
// pages and a favourite GIF that a fresh load still finds.
#include <QImage>
#include <QImageReader>
#include <QBuffer>
#include <QNetworkAccessManager>
#include <QRegularExpression>

#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/api/community_target.h"
#include "core/context/session_context.h"
#include "core/services/env.h"
#include "core/services/media/embed_image_proxy.h"
#include "core/services/media/gif_service.h"
#include "core/services/media/link_preview_service.h"
#include "core/services/storage_service.h"
#include "localsvc/localsvc_fixture.h"
#include "test_registry.h"

using namespace svctest;
using testsupport::await;

namespace {
// The bytes at `url`, fetched by a fresh client of the program without a session.
http::Result fetch(const QString &url)
{
    // The client is owned here and outlives the awaited request. No access token is attached, so
    // whatever a test fetches this way has to be served on the strength of its address alone.
    std::unique_ptr<QNetworkAccessManager> client(http::createHttpClient());
    return await(http::send(client.get(), QNetworkRequest(QUrl(url)), "GET", QByteArray(), std::chrono::seconds(10)));
}

QImage decoded(const QByteArray &bytes)
{
    // Qt finds the format from the bytes themselves. Bytes it cannot read give a null image of
    // size 0x0, so the size checks in the tests fail cleanly on a wrong answer.
    return QImage::fromData(bytes);
}
} // namespace

class TestMediaEndToEnd : public QObject
{
    Q_OBJECT

    // A signed-in account of the program with a community of its own open.
    struct Scene
    {
        // The base address of the community's own API, taken from the service's answer; empty if
        // the answer had none.
        QString apiUrl;
        // The first channel listed for the new community, used as the target of attachments.
        QString channelId;
    };
    // Creates the community with plain requests that carry the account's token, then opens it in
    // the program's session. Missing fields become empty strings instead of ending the test,
    // because QtTest's checks return without a value and cannot be used in a function that returns
    // a Scene.
    Scene openCommunity(ServiceFixture &fx, const Account &a)
    {
        // The override comes before initApiClients(), so that the clients are set up with the
        // local service's address already in place.
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), fx.base()}});
        await(ApiConfig::initApiClients(fx.session.app()));
        const Raw created = request("POST", fx.base() + QStringLiteral("/servers"),
                                    Json{{"name", "Tea room"}, {"api_url", ""}, {"is_public", false}}, a.access);
        const QString apiUrl = json::text(created.body["server"]["api_url"]).value_or(QString());
        const Raw channels = request("GET", apiUrl + QStringLiteral("/channels"), std::nullopt, a.access);
        // The account is signed in before the community is made current, so the session has its
        // tokens when the address changes.
        fx.useSession(a);
        await(ApiConfig::setCurrentCommunityBaseUrl(fx.session.session(), apiUrl));
        return {apiUrl, json::text(channels.body["channels"][0]["id"]).value_or(QString())};
    }

private Q_SLOTS:
    // Runs after a failed check too. The override belongs to the whole process and would otherwise
    // leave the address of a stopped service to the next test.
    void cleanup() { EnvFile::unload(); }

    void previewOfALocalPageCarriesItsSignedPicture()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Scene scene = openCommunity(fx, ada);
        QVERIFY(!scene.apiUrl.isEmpty());
        LinkPreviewService &previews = fx.session.session().linkPreviews();
        const CommunityTarget server = CommunityTarget::atUrl(scene.apiUrl);
        const QString page = fx.base() + QStringLiteral("/fixtures/pages/lighthouse");

        // With a target the preview is asked of that community server; further down the same page
        // is fetched with nullopt, which leads to the central service.
        const auto preview = await(previews.fetchPreview(page, server));
        QVERIFY(preview);
        QCOMPARE(json::text((*preview)["title"]), std::optional<QString>(QStringLiteral("Lighthouse keeping for beginners")));
        QCOMPARE(json::text((*preview)["description"]),
                 std::optional<QString>(QStringLiteral("Lamps, logbooks & long nights: what the job asks.")));
        QCOMPARE(json::text((*preview)["site_name"]), std::optional<QString>(QStringLiteral("Local Fixtures")));
        const QString image = *json::text((*preview)["image"]);
        QVERIFY(LinkPreviewService::isProxiedImage(image, scene.apiUrl));
        // The prefix shows who signed: the link must begin with the community's own API address,
        // not merely be some proxied address.
        QVERIFY(image.startsWith(scene.apiUrl + QStringLiteral("/unfurl/img?")));
        QVERIFY(LinkPreviewService::isProxiedImage(*json::text((*preview)["favicon"]), scene.apiUrl));

        // The picture comes through the service and decodes: the lighthouse's lamp is yellow.
        const http::Result picture = fetch(image);
        QCOMPARE(picture.status, 200);
        const QImage lighthouse = decoded(picture.body);
        // Size and two distant points together show that the right picture arrived whole; a blank
        // picture or a placeholder of the same size would fail on the colours.
        QCOMPARE(lighthouse.size(), QSize(64, 40));
        QCOMPARE(lighthouse.pixelColor(30, 4), QColor(255, 230, 90));
        QCOMPARE(lighthouse.pixelColor(2, 2), QColor(20, 40, 90));

        // A changed signature is refused.
        QCOMPARE(fetch(QString(image).replace(QRegularExpression(QStringLiteral("s=[0-9a-f]")), QStringLiteral("s=x")))
                     .status,
                 403);

        // The same page in a direct message goes through the central service, with its pictures.
        const auto direct = await(previews.fetchPreview(page, std::nullopt));
        QVERIFY(direct);
        const QString directImage = *json::text((*direct)["image"]);
        // Here the signer is the service's base address, where the first preview had the
        // community's.
        QVERIFY(LinkPreviewService::isProxiedImage(directImage, fx.base()));
        QCOMPARE(decoded(fetch(directImage).body).size(), QSize(64, 40));

        // A page with only a site name and an icon has no preview; a picture kept on another host
        // is signed but never fetched; a page elsewhere is not unfurled at all.
        QCOMPARE(await(previews.fetchPreview(fx.base() + QStringLiteral("/fixtures/pages/bare"), server)), std::nullopt);
        const auto far = await(previews.fetchPreview(fx.base() + QStringLiteral("/fixtures/pages/outside-picture"), server));
        QVERIFY(far && far->contains("image"));
        // 404 and not the 403 of the changed signature above: the signature is accepted, and it is
        // the picture that is not delivered.
        QCOMPARE(fetch(*json::text((*far)["image"])).status, 404);
        QCOMPARE(await(previews.fetchPreview(QStringLiteral("https://example.org/"), server)), std::nullopt);
    }

    void embedPicturesAreSignedByTheOpenServer()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Scene scene = openCommunity(fx, ada);
        EmbedImageProxy &proxy = fx.session.session().embedImages();
        const CommunityTarget server = CommunityTarget::atUrl(scene.apiUrl);
        const QString picture = fx.base() + QStringLiteral("/fixtures/pictures/lighthouse.gif");
        // The first call for this picture has to ask the service, so it is awaited; the check of
        // isReady() below relies on it having finished.
        const auto answer = await(proxy.resolve(server, picture));
        QVERIFY(answer);
        QVERIFY(answer->startsWith(scene.apiUrl + QStringLiteral("/unfurl/img?")));
        QCOMPARE(decoded(fetch(*answer).body).size(), QSize(64, 40));
        // The second call for the same server and picture is finished as soon as it returns,
        // without the event loop running, so the answer must have been kept from the first.
        QVERIFY(proxy.resolve(server, picture).isReady());
        // "javascript:" is not a picture: the service leaves it out and the box stays empty.
        QCOMPARE(await(proxy.resolve(server, QStringLiteral("javascript:alert(1)"))), std::nullopt);
    }

    void uploadsOfACommunityServer()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Scene scene = openCommunity(fx, ada);
        // One flat colour in a lossless format: any pixel read back after the round trip must be
        // exactly blue, so a single point is enough below.
        QImage icon(4, 4, QImage::Format_RGB32);
        icon.fill(Qt::blue);
        QByteArray png;
        // The buffer writes straight into `png`, which therefore holds the encoded file once
        // save() returns.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        icon.save(&buffer, "PNG");

        const CommunityUploadResult picture = await(StorageService::uploadCommunityImage(
            fx.session.session().api(), CommunityTarget::atUrl(scene.apiUrl), png, QStringLiteral("icon.png"),
            QStringLiteral("image/png"), QStringLiteral("icon")));
        // On failure the test prints the service's own error text. The check also has to come
        // before the url is dereferenced on the next line.
        QVERIFY2(picture.url, qPrintable(picture.error.value_or(QString())));
        QCOMPARE(decoded(fetch(*picture.url).body).pixelColor(1, 1), QColor(Qt::blue));

        const QByteArray notes("tea at five\n");
        const CommunityUploadResult file = await(StorageService::uploadChannelAttachment(
            fx.session.session().api(), CommunityTarget::atUrl(scene.apiUrl), notes, scene.channelId,
            QStringLiteral("notes.txt"), QStringLiteral("text/plain")));
        QVERIFY2(file.url, qPrintable(file.error.value_or(QString())));
        const http::Result stored = fetch(*file.url);
        // An attachment comes back byte for byte, unlike the picture above, which is compared by
        // its content.
        QCOMPARE(stored.body, notes);

        // The same text is sent under a picture's name and type. The refusal shows that neither of
        // them is enough and that the content counts.
        const CommunityUploadResult text = await(StorageService::uploadCommunityImage(
            fx.session.session().api(), CommunityTarget::atUrl(scene.apiUrl), notes, QStringLiteral("x.png"),
            QStringLiteral("image/png"), QStringLiteral("banner")));
        QCOMPARE(text.error, std::optional<QString>(QStringLiteral("Only PNG, JPEG, GIF and WebP pictures")));
        // The file is one that was just accepted, so only the channel id can be the cause of the
        // refusal.
        const CommunityUploadResult nowhere = await(StorageService::uploadChannelAttachment(
            fx.session.session().api(), CommunityTarget::atUrl(scene.apiUrl), notes, QStringLiteral("no-such-channel"),
            QStringLiteral("notes.txt"), QStringLiteral("text/plain")));
        QCOMPARE(nowhere.error, std::optional<QString>(QStringLiteral("Channel not found")));
    }

    void gifSearchPagesAndAFavouriteThatStays()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        const Account ada = fx.signUp(QStringLiteral("ada"));
        // The returned scene is not needed; the call is made for the session and the API clients
        // it sets up.
        openCommunity(fx, ada);

        // Pages count from 1. Four items and then two make six in all: the first page names page 2
        // as the next, and the second names none, which is how a caller knows to stop.
        const GifResults first =
            await(GiphyService::getTrendingGifs(fx.session.session().api(), fx.session.app().mode(), 1));
        QCOMPARE(first.items.size(), 4);
        QCOMPARE(first.provider, QStringLiteral("local"));
        QCOMPARE(first.nextPage, std::optional<qint64>(2));
        const GifResults second =
            await(GiphyService::getTrendingGifs(fx.session.session().api(), fx.session.app().mode(), *first.nextPage));
        QCOMPARE(second.items.size(), 2);
        QVERIFY(!second.nextPage);
        // Spaces around the term and its case must not matter: "  CAT " finds the same GIFs as
        // "cat" would.
        const GifResults cats = await(
            GiphyService::searchGifs(fx.session.session().api(), fx.session.app().mode(), QStringLiteral("  CAT ")));
        QCOMPARE(cats.items.size(), 2);
        QVERIFY(cats.items[0].url.endsWith(QLatin1String("/cat-nap.gif")));
        QVERIFY(await(GiphyService::searchGifs(fx.session.session().api(), fx.session.app().mode(),
                                               QStringLiteral("no such thing")))
                    .items.isEmpty());

        // The GIFs are real animations.
        const http::Result gif = fetch(cats.items[0].url);
        QCOMPARE(gif.status, 200);
        // QBuffer needs a pointer to a byte array it may change, and the body of the const result
        // cannot give one, hence the copy.
        QByteArray gifBytes = gif.body;
        QBuffer bytes(&gifBytes);
        QImageReader reader(&bytes, "gif");
        // More than one frame is what makes it an animation; a still picture in a GIF file would
        // count 1.
        QCOMPARE(reader.imageCount(), 4);
        QCOMPARE(reader.read().size(), QSize(48, 32));
        // The preview is a smaller file of its own, half as wide and half as high as the 48x32
        // original.
        QCOMPARE(decoded(fetch(cats.items[0].previewUrl).body).size(), QSize(24, 16));

        GifFavorites &favs = fx.session.session().gifFavorites();
        // The new account starts with no favourites, so the order checked below comes from the two
        // additions alone.
        await(favs.load(true));
        QVERIFY(favs.favorites().value().isEmpty());
        // Added in the reverse of the search order: item 1, then item 0. Newest first then gives
        // {0, 1}, while a list kept in order of addition would give {1, 0} and fail.
        QCOMPARE(toString(await(favs.add(cats.items[1]))), toString(GifFavoriteOutcome::added));
        QCOMPARE(toString(await(favs.add(cats.items[0]))), toString(GifFavoriteOutcome::added));

        // A fresh load (as after a restart of the program) finds both, newest first.
        GifFavorites reloaded(fx.session.session().api(), fx.session.app().mode(), fx.session.app().tokens());
        await(reloaded.load());
        QCOMPARE(reloaded.favorites().value(), (QList<GifItem>{cats.items[0], cats.items[1]}));
        // The size is stored with the favourite, not just the url.
        QCOMPARE(reloaded.favorites().value().first().width, 48);
        QCOMPARE(reloaded.max(), 500);
        QCOMPARE(toString(await(reloaded.remove(cats.items[1].url))), toString(GifFavoriteOutcome::removed));
        // A third object, since `reloaded` could have dropped the item from its own list only;
        // this one shows that the removal reached the service.
        GifFavorites again(fx.session.session().api(), fx.session.app().mode(), fx.session.app().tokens());
        await(again.load());
        QCOMPARE(again.favorites().value(), QList<GifItem>{cats.items[0]});
    }

    void mediaRoutesRefuseWhatTheyMustNotTake()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const QString base = fx.base();
        // The first two requests carry no token and get 401. Those after them with ada's token get
        // 400, so there it is the content that is refused and not the caller.
        QCOMPARE(request("GET", base + QStringLiteral("/giphy/search?q=cat")).status, 401);
        QCOMPARE(request("GET", base + QStringLiteral("/unfurl?url=x")).status, 401);
        // Page numbers begin at 1, so 0 is an error and is not read as the first page.
        QCOMPARE(request("GET", base + QStringLiteral("/giphy/trending?page=0"), std::nullopt, ada.access).status, 400);
        Json many = Json::array();
        // Each of the 33 addresses is well formed, so it is their number that is refused. The
        // whole request fails; the list is not cut short.
        for (int i = 0; i < 33; ++i)
            many.push_back(QStringLiteral("https://example.org/%1.png").arg(i));
        QCOMPARE(request("POST", base + QStringLiteral("/unfurl/sign"), Json{{"urls", many}}, ada.access).status, 400);
        QCOMPARE(request("POST", base + QStringLiteral("/gifs/favorites"), Json{{"url", "javascript:alert(1)"}}, ada.access)
                     .status,
                 400);
        // The url is acceptable here, so the refusal must come from the width, which is text where
        // a number belongs.
        QCOMPARE(request("POST", base + QStringLiteral("/gifs/favorites"),
                         Json{{"url", "https://media.giphy.com/a.gif"}, {"width", "wide"}}, ada.access)
                     .status,
                 400);
        // A picture of the service signed by nobody is not served.
        QCOMPARE(request("GET", base + QStringLiteral("/unfurl/img?u=") +
                                    QString::fromLatin1(QUrl::toPercentEncoding(base + QStringLiteral("/fixtures/pictures/favicon.gif"))) +
                                    QStringLiteral("&s=00"))
                     .status,
                 403);
    }
};

VEBRIN_TEST(TestMediaEndToEnd)
#include "media_e2e_test.moc"
