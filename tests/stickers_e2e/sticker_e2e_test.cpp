// Stickers through the program's own views against the local service: the owner uploads with the
// manager, a second account with the right to manage uploads, renames and deletes by REST and the
// open manager follows over the socket, a switched-off storage is refused with its message, and the
// sticker picker offers both new stickers with their pictures. A second class checks the local
// service's refusals against the keys the manager shows for them.
#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "kit/controls/sheets/bottom_sheet.h"
#include "kit/controls/toasts/motion.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/images/network_image_cache.h"
#include "core/api/api_config.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/env.h"
#include "core/services/sticker_service.h"
#include "features/stickers/sticker_image.h"
#include "features/stickers/sticker_manager.h"
#include "features/stickers/sticker_picker_sheet.h"
#include "localsvc/localsvc_fixture.h"
#include "stickers/sticker_test_support.h"
#include "test_context.h"
#include "test_registry.h"
#include "ui_caches.h"

using namespace svctest;
using testsupport::await;
using namespace stickertest;

namespace {

// A PNG whose header claims other dimensions (the service reads only the header).
QByteArray pngClaiming(int w, int h)
{
    // A small real PNG is the base, so the signature and chunk layout are right and only the two
    // size fields are changed.
    QByteArray bytes = png(4, 4);
    // Width and height are four-byte big-endian numbers at offsets 16 and 20, behind the 8-byte
    // signature and the chunk's 4-byte length and 4-byte type. A width of 4000 is written as 00 00
    // 0F A0. The chunk's checksum keeps its old value, so the result suits a reader of the header
    // fields, not a decoder that checks the sum.
    for (int i = 0; i < 4; ++i) {
        bytes[16 + i] = char((w >> (24 - 8 * i)) & 0xFF);
        bytes[20 + i] = char((h >> (24 - 8 * i)) & 0xFF);
    }
    return bytes;
}

// A multipart sticker upload as another client sends it.
Raw uploadSticker(const QString &apiUrl, const QString &token, const QByteArray &bytes, const QString &fileName,
                  const QString &name, const QString &emoji = QString())
{
    const QByteArray boundary = "vebrin-e2e-boundary";
    QByteArray body;
    // Each part is a delimiter line, its headers, a blank line, the data and a line break. The
    // head may bring further header lines of its own, as the file part does with its Content-Type.
    auto part = [&](const QByteArray &head, const QByteArray &data) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; " + head + "\r\n\r\n" + data + "\r\n";
    };
    part("name=\"file\"; filename=\"" + fileName.toUtf8() + "\"\r\nContent-Type: application/octet-stream", bytes);
    part("name=\"name\"", name.toUtf8());
    part("name=\"emoji\"", emoji.toUtf8());
    // The two extra dashes after the boundary mark the end of the whole body; without them the
    // last part is not closed.
    body += "--" + boundary + "--\r\n";
    std::unique_ptr<QNetworkAccessManager> client(http::createHttpClient());
    QNetworkRequest req{QUrl(apiUrl + QStringLiteral("/stickers"))};
    req.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    const http::Result r = await(http::send(client.get(), req, "POST", body, std::chrono::seconds(10)));
    // A body that does not parse becomes a default Json, so the caller can still check the status.
    return Raw{r.status, json::parse(r.body).value_or(Json())};
}

// The key the manager shows for a refusal of the local service.
QString keyOf(const Raw &answer)
{
    // An answer without an error text gives an empty string, and the key then rests on the status
    // and that empty text. The exception is built here because errorKey takes what a failed call
    // would have thrown.
    const QString error = json::text(answer.body.value("error", Json())).value_or(QString());
    return StickerService::errorKey(std::make_exception_ptr(ApiException(answer.status, error)));
}

// The names keep the order of the manager's tiles, so comparing whole lists checks order,
// duplicates and leftovers at once.
QStringList tileNames(const StickerManager &m)
{
    QStringList out;
    for (const StickerTile *t : m.tiles())
        out << t->sticker().name();
    return out;
}

// A server of `owner` with `other` as a member who holds a role that may manage emoji and stickers.
struct Community
{
    QString id;
    QString apiUrl;
};
// Each request needs the one before it: the server gives the API address, the invite gives the
// code for joining, and the role's id goes into the path that grants it. A failed step only warns,
// since QVERIFY contains a plain return and cannot be used in a function that returns a value.
Community communityWithKeeper(ServiceFixture &fx, const Account &owner, const Account &other)
{
    Raw created = request("POST", fx.base() + QStringLiteral("/servers"),
                          Json{{"name", "Tea room"}, {"api_url", ""}, {"is_public", false}}, owner.access);
    if (created.status != 201)
        qWarning() << "creating the server answered" << created.status;
    // The address comes from the answer, as the request sent an empty one. A missing field becomes
    // an empty string.
    Community c{json::text(created.body["server"]["id"]).value_or(QString()),
                json::text(created.body["server"]["api_url"]).value_or(QString())};
    Raw invite = request("POST", c.apiUrl + QStringLiteral("/invites"), Json::object(), owner.access);
    const Raw joined =
        request("POST", c.apiUrl + QStringLiteral("/members/join"), Json{{"code", invite.body["code"]}}, other.access);
    Raw role = request("POST", c.apiUrl + QStringLiteral("/roles"),
                       Json{{"name", "Sticker keepers"}, {"permissions", 0x10000}}, owner.access);
    const Raw given = request("PUT",
                              c.apiUrl + QStringLiteral("/members/") + fx.userId(other) + QStringLiteral("/roles/") +
                                  json::text(role.body["id"]).value_or(QString()),
                              std::nullopt, owner.access);
    // The four statuses are checked together at the end, so one warning shows which step failed
    // first.
    if (invite.status != 201 || joined.status != 200 || role.status != 201 || given.status != 200)
        qWarning() << "community set-up answered" << invite.status << joined.status << role.status << given.status
                   << json::dumpText(role.body);
    return c;
}

} // namespace

// The program runs as the owner only; the second account has no views and acts through plain
// requests with its own token.
class TestStickersEndToEnd : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // One picture cache for the whole run, put into each test's context.

    std::shared_ptr<NetworkImageCache> m_images;

private slots:
    void initTestCase()
    {
        motion::setAnimationsEnabled(false);
        // A failure here makes Qt Test skip the test functions, so none of them runs without a
        // picture cache.
        QVERIFY(m_dir.isValid());
        m_images = std::make_shared<NetworkImageCache>(m_dir.filePath(QStringLiteral("images")));
    }
    // The cache is let go while its directory still exists; m_dir removes the directory later, in
    // its destructor.
    void cleanupTestCase() { m_images.reset(); }

    // One continuous story: each step relies on the stickers, the open manager and the toasts left
    // by the steps before it, so the blocks cannot be reordered freely.
    void managerAndPickerFollowBothAccounts()
    {
        // Declared first and so destroyed last: the window and the manager in it are gone before
        // the service stops.
        ServiceFixture fx;
        QVERIFY(fx.started);
        testsupport::useImageCache(testsupport::app(), m_images);
        // The service's address has to be in place before the API clients are set up on the next
        // line.
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), fx.base()}});
        await(ApiConfig::initApiClients(fx.session.app()));
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account bob = fx.signUp(QStringLiteral("bob"));
        const Community tea = communityWithKeeper(fx, ada, bob);
        fx.useSession(ada);
        await(ApiConfig::setCurrentCommunityBaseUrl(fx.session.session(), tea.apiUrl));
        SessionContext &session = testsupport::app().session();

        QWidget window;
        window.resize(800, 700);
        QStringList toasts;
        connect(ToastMessenger::install(&window), &ToastMessenger::toastShown, this,
                [&toasts](const QString &t) { toasts << t; });
        StickerManagerApi api = StickerManagerApi::forSession(session, CommunityTarget::atUrl(tea.apiUrl));
        // The picture and its name stand in for the user's choice. The chooser below holds this
        // variable by reference, so changing it later changes what the next click on upload
        // delivers.
        DroppedFile picked{png(96, 96), QStringLiteral("tea_cup.png"), std::nullopt};
        // This must be set before the manager is built from api. givenFile takes the file by
        // value, so its coroutine keeps its own copy.
        api.pickFile = [&picked](QWidget *) { return givenFile(picked); };
        auto *manager = new StickerManager(api, &window);
        // The window has no layout, so the manager is given its size by hand.
        manager->setGeometry(window.rect());
        window.show();
        // The right to manage and the empty text are only checked once the first load is over.
        QTRY_VERIFY_WITH_TIMEOUT(!manager->isLoading(), 10000);
        QVERIFY(manager->canManage());
        QCOMPARE(manager->emptyText(), i18n::tr(QStringLiteral("sticker_empty_manage")));

        // The owner uploads with the manager.
        QTest::mouseClick(manager->uploadButton(), Qt::LeftButton);
        StickerDetailsDialog *dialog = shown<StickerDetailsDialog>(&window, 10000);
        QVERIFY(dialog);
        // The suggested name is made from the file name: tea_cup.png loses its extension and the
        // underscore becomes a space.
        QCOMPARE(dialog->nameField()->text(), QStringLiteral("tea cup"));
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(tileNames(*manager), QStringList{QStringLiteral("tea cup")}, 10000);
        // The tile and the end of the upload are waited for separately, so it does not matter
        // which comes first, and the next click finds the manager idle.
        QTRY_VERIFY(!manager->isUploading());

        // The second account uploads by REST; the open manager hears it once.
        const Raw bobs = uploadSticker(tea.apiUrl, bob.access, png(64, 80, QColor(0xBA68C8)), QStringLiteral("cat.png"),
                                       QStringLiteral("bob cat"), QStringLiteral("😺"));
        // This check returns on failure, so the id below is only dereferenced after a successful
        // upload.
        QCOMPARE(bobs.status, 201);
        const QString bobsId = *json::text(bobs.body["id"]);
        // The newer sticker stands first, which fits an order by name rather than by time. The
        // extra parentheses keep the macro from splitting the list at its comma.
        QTRY_COMPARE_WITH_TIMEOUT(tileNames(*manager), (QStringList{"bob cat", "tea cup"}), 10000);

        // A switched-off storage is refused with its message; the list stays.
        fx.service->setStickerStorageAvailable(false);
        picked.name = QStringLiteral("second.png");
        QTest::mouseClick(manager->uploadButton(), Qt::LeftButton);
        // The first dialog may still be visible, so waiting for any dialog is not enough; the name
        // made from second.png shows that the new one was found. The pointer is fetched again on
        // each try, and a null one ends the condition early.
        QTRY_VERIFY((dialog = shown<StickerDetailsDialog>(&window, 10000)) && dialog->nameField()->text() == QLatin1String("second"));
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        // The exact list also proves that neither of the two earlier uploads raised a toast.
        QTRY_COMPARE_WITH_TIMEOUT(toasts, QStringList{i18n::tr(QStringLiteral("emoji_storage_unavailable"))}, 10000);
        QTRY_VERIFY(!manager->isUploading());
        fx.service->setStickerStorageAvailable(true);
        // The refused upload added no tile, and the second account's sticker has not turned up
        // twice since the list was first matched.
        QCOMPARE(tileNames(*manager), (QStringList{"bob cat", "tea cup"}));

        // The picker offers both, in the open server's group, with their pictures.
        auto choice = StickerPickerSheet::pick(&window, session);
        BottomSheet *sheet = shown<BottomSheet>(&window, 10000);
        QVERIFY(sheet);
        auto *picker = qobject_cast<StickerPickerSheet *>(sheet->content());
        QTRY_VERIFY_WITH_TIMEOUT(!picker->isLoading(), 10000);
        QCOMPARE(picker->headers().size(), 1);
        // The server was created as "Tea room"; the header shows its name in capitals.
        QCOMPARE(picker->headers()[0]->title(), QStringLiteral("TEA ROOM"));
        QStringList offered;
        StickerCell *bobsCell = nullptr;
        for (StickerCell *c : picker->cells()) {
            offered << c->sticker().name();
            // The cell is found by id, so the click and the later checks concern the second
            // account's sticker whatever the order.
            if (c->sticker().id() == bobsId)
                bobsCell = c;
        }
        QCOMPARE(offered, (QStringList{"bob cat", "tea cup"}));
        QVERIFY(bobsCell);
        QTRY_COMPARE_WITH_TIMEOUT(bobsCell->image()->state(), StickerImage::State::shown, 10000);
        QTest::mouseClick(bobsCell, Qt::LeftButton);
        // The click has settled the choice by now, so the wait can end. The task is moved in
        // because it cannot be copied.
        const std::optional<Sticker> chosen = await(std::move(choice));
        QVERIFY(chosen);
        QCOMPARE(chosen->id(), bobsId);
        QCOMPARE(chosen->emoji(), QStringLiteral("😺"));
        // The chosen sticker carries the id of the server it came from, the one given when the
        // community was created.
        QCOMPARE(chosen->serverId(), std::optional<QString>(tea.id));

        // Renamed and deleted by the second account: the manager follows.
        QCOMPARE(request("PATCH", tea.apiUrl + QStringLiteral("/stickers/") + bobsId, Json{{"name", "bob's cat"}},
                         bob.access)
                     .status,
                 200);
        QTRY_COMPARE_WITH_TIMEOUT(tileNames(*manager), (QStringList{"bob's cat", "tea cup"}), 10000);
        QCOMPARE(request("DELETE", tea.apiUrl + QStringLiteral("/stickers/") + bobsId, std::nullopt, bob.access).status,
                 200);
        QTRY_COMPARE_WITH_TIMEOUT(tileNames(*manager), QStringList{"tea cup"}, 10000);
        // Still the one toast of the refused upload: the other account's rename and delete changed
        // the list silently.
        QCOMPARE(toasts.size(), 1);
        EnvFile::unload();
    }
};

// The local service's refusals, each read by the manager's error keys.
class TestStickerRoutes : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs refusals() once for each row. The values of a row must follow the order of the
    // columns, and the column names and types must match the QFETCH lines.
    void refusals_data()
    {
        QTest::addColumn<QString>("who"); // "owner", "member" (no right), "keeper" (a role with the right)
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("key");
        const QByteArray ok = png(32, 32);
        // The key is empty because an accepted upload has no refusal to read.
        QTest::newRow("keeper uploads") << "keeper" << ok << "fine one" << 201 << "";
        QTest::newRow("member without the right") << "member" << ok << "fine one" << 403 << "sticker_no_permission";
        // Three characters as sent, but only one without the spaces around it, so this row also
        // shows that the name is trimmed before it is measured.
        QTest::newRow("name too short") << "owner" << ok << " x " << 400 << "sticker_name_invalid";
        QTest::newRow("name too long") << "owner" << ok << QString(31, QLatin1Char('n')) << 400 << "sticker_name_invalid";
        // 524288 is 512 times 1024, and the PNG in front pushes the total over it. The file still
        // begins as a valid PNG, so its size is the reason for the refusal and not its type.
        QTest::newRow("over 512 KB") << "owner" << ok + QByteArray(524288, '\0') << "big" << 400
                                     << "sticker_file_too_large";
        // The upload is still named f.png, so the refusal comes from the bytes and not from the
        // file name.
        QTest::newRow("a JPEG") << "owner" << QByteArray("\xff\xd8\xff\xe0 jpeg bytes") << "photo" << 400
                                << "sticker_invalid_type";
        // Few bytes but a claimed width of 4000, so the dimensions are refused and not the file
        // size.
        QTest::newRow("dimensions") << "owner" << pngClaiming(4000, 20) << "wide" << 400 << "sticker_too_big";
        // This collides with the sticker "taken", which refusals() uploads before the row's own
        // upload.
        QTest::newRow("name taken, any case") << "owner" << ok << "TAKEN" << 409 << "sticker_name_taken";
    }
    void refusals()
    {
        QFETCH(QString, who);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(int, status);
        QFETCH(QString, key);
        // A new service for each row keeps the sticker counts at the end independent of the other
        // rows.
        ServiceFixture fx;
        QVERIFY(fx.started);
        const Account owner = fx.signUp(QStringLiteral("owner"));
        const Account keeper = fx.signUp(QStringLiteral("keeper"));
        const Community c = communityWithKeeper(fx, owner, keeper);
        // This account joins with an invite of its own and gets no role, which is its only
        // difference from the keeper.
        const Account member = fx.signUp(QStringLiteral("member"));
        Raw invite = request("POST", c.apiUrl + QStringLiteral("/invites"), Json::object(), owner.access);
        request("POST", c.apiUrl + QStringLiteral("/members/join"), Json{{"code", invite.body["code"]}}, member.access);
        // Present in every row: it is the name to collide with and the one sticker in the list
        // before the upload under test.
        QCOMPARE(uploadSticker(c.apiUrl, owner.access, png(8, 8), QStringLiteral("t.png"), QStringLiteral("taken"))
                     .status,
                 201);

        const QString token = who == QLatin1String("owner") ? owner.access
                              : who == QLatin1String("keeper") ? keeper.access
                                                               : member.access;
        const Raw answer = uploadSticker(c.apiUrl, token, bytes, QStringLiteral("f.png"), name);
        QCOMPARE(answer.status, status);
        if (status != 201)
            QCOMPARE(keyOf(answer), key);

        // The list: only the right to manage differs between the three.
        const Raw list = request("GET", c.apiUrl + QStringLiteral("/stickers"), std::nullopt, token);
        QCOMPARE(list.status, 200);
        QCOMPARE(list.body.value("can_manage", Json()), Json(who != QLatin1String("member")));
        // An accepted upload makes two with "taken"; a refused one must leave only "taken". The
        // cast gives both sides of the comparison the same type.
        QCOMPARE(list.body["stickers"].size(), size_t(status == 201 ? 2 : 1));
    }

    // All edits go to the sticker "two" through the keeper, who uploaded neither sticker, so the
    // role's right also covers stickers of others.
    void editAndDeleteRefusals()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        const Account owner = fx.signUp(QStringLiteral("owner"));
        const Account keeper = fx.signUp(QStringLiteral("keeper"));
        const Community c = communityWithKeeper(fx, owner, keeper);
        // PNG bytes under a .gif name are accepted, so the extension does not decide.
        const Raw one = uploadSticker(c.apiUrl, owner.access, png(8, 8), QStringLiteral("a.gif"), QStringLiteral("one"));
        const Raw two = uploadSticker(c.apiUrl, owner.access, png(8, 8), QStringLiteral("b.gif"), QStringLiteral("two"));
        QCOMPARE(one.status, 201);
        QCOMPARE(two.status, 201);
        // The service reports the width it read from the picture, as the upload sends no
        // dimensions.
        QCOMPARE(one.body.value("width", Json()), Json(8));
        const QString path = c.apiUrl + QStringLiteral("/stickers/") + *json::text(two.body["id"]);

        const Raw taken = request("PATCH", path, Json{{"name", "ONE"}}, keeper.access);
        QCOMPARE(keyOf(taken), QStringLiteral("sticker_name_taken"));
        const Raw shortName = request("PATCH", path, Json{{"name", "x"}}, keeper.access);
        QCOMPARE(keyOf(shortName), QStringLiteral("sticker_name_invalid"));
        // A field left out of the request keeps its value. The name is still "two", which also
        // shows that the two refused renames changed nothing.
        const Raw emojiOnly = request("PATCH", path, Json{{"emoji", "🍵"}}, keeper.access);
        QCOMPARE(emojiOnly.status, 200);
        QCOMPARE(emojiOnly.body.value("name", Json()), Json("two"));
        QCOMPARE(emojiOnly.body.value("emoji", Json()), Json("🍵"));
        QCOMPARE(request("DELETE", path, std::nullopt, keeper.access).status, 200);
        // The same request again finds nothing, and the rename below shows that a deleted sticker
        // cannot be brought back by an edit.
        QCOMPARE(request("DELETE", path, std::nullopt, keeper.access).status, 404);
        QCOMPARE(request("PATCH", path, Json{{"name", "back"}}, keeper.access).status, 404);
    }
};

// Both classes use Q_OBJECT inside a .cpp, so the .moc include must stay below their definitions.
VEBRIN_TEST(TestStickersEndToEnd)
VEBRIN_TEST(TestStickerRoutes)
#include "sticker_e2e_test.moc"
