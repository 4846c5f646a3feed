// The sticker manager offscreen against a scripted community server: what a member without the
// right to manage sees, the refusals of a dropped file before any request, the name rules typed
// into the details dialog, uploads refused by the server, edits, deletes and the server's socket
// events; dark and light pictures of the list, the empty view and the details dialog.
#include <QApplication>
#include <QBuffer>
#include <QDropEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/dropzone/upload_drop_zone.h"
#include "kit/controls/toasts/motion.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/images/network_image_cache.h"
#include "await.h"
#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/base/json.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "features/stickers/sticker_image.h"
#include "features/stickers/sticker_manager.h"
#include "peer_session.h"
#include "screens.h"
#include "test_peer.h"
#include "sticker_test_support.h"
#include "test_registry.h"
#include "ui_caches.h"

using testpeer::Reply;
using testsupport::await;
using namespace stickertest;

namespace {

// Drives a StickerManager with clicks, keys and drops while a scripted peer answers its requests,
// then compares the tiles, the toasts and the requests the peer recorded. init() starts a fresh
// session for each test; open() routes the sticker list, builds the window with the manager in it
// and waits for the load. Dialogs are looked up as children of that window. Replies are routed
// before the step that asks for them, and cleanup() destroys the window before it stops the
// session. The picture cache is shared by the whole run.
QStringList namesOf(const QList<StickerTile *> &tiles)
{
    QStringList out;
    for (const StickerTile *t : tiles)
        out << t->sticker().name();
    return out;
}

// The emoji is taken by value because a coroutine keeps its parameters in its own frame; a
// reference could outlive the string it names.
QCoro::Task<std::optional<QString>> givenEmoji(QString emoji)
{
    co_return emoji;
}

// Plays a file drop by hand: both events go to the window, and the second widget only supplies the
// point, its centre in window coordinates. The enter event goes first, since Qt hands a drop to
// the widget that accepted the enter.
void dropFiles(QWidget *window, QWidget *onto, const QStringList &paths)
{
    // The drag events keep a bare pointer and do not own the data, so it must live until both have
    // been delivered. sendEvent() returns after delivery, which makes the delete at the end the
    // right moment.
    auto *mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString &p : paths)
        urls.append(QUrl::fromLocalFile(p));
    mime->setUrls(urls);
    const QPoint pos = onto->mapTo(window, onto->rect().center());
    QDragEnterEvent enter(pos, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    QDropEvent drop(pos, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    delete mime;
}

} // namespace

// QObject has to stay the first base, as moc requires. The private base brings the peer and the
// session's fixture, used below as peer and fx.
class TestStickerManager : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // One picture cache for the whole run, put into each test's context.

    std::shared_ptr<NetworkImageCache> m_images;
    // Owns the manager too, as its parent, so resetting the window destroys both.
    std::unique_ptr<QWidget> window;
    // Not owned: the window deletes it. cleanup() sets it back to null so that the next test does
    // not start with a dangling pointer.
    StickerManager *manager = nullptr;
    // Toast texts in the order they were shown. The connection is made in open(), so a test that
    // builds its own window collects none.
    QStringList toasts;

    QString community() const { return peer->baseUrl() + QStringLiteral("/c/s1"); }
    // Writes the bytes under the run's temporary directory and returns the full path. Opening with
    // WriteOnly truncates, so a name used again replaces the earlier file. The QFile closes as the
    // function returns, so the caller finds the bytes complete.
    QString file(const QString &name, const QByteArray &bytes)
    {
        QFile f(m_dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    }
    // A window holding a manager of the session's stickers over the listed ones.
    void open(const QByteArray &list, std::function<void(StickerManagerApi &)> adjust = {})
    {
        // The manager starts loading by itself once built, so the list has to be routed before
        // that.
        peer->route("GET", "/c/s1/stickers", Reply::json(200, list));
        window = std::make_unique<QWidget>();
        window->resize(760, 560);
        connect(ToastMessenger::install(window.get()), &ToastMessenger::toastShown, this,
                [this](const QString &t) { toasts << t; });
        StickerManagerApi api = StickerManagerApi::forSession(fx->session(), CommunityTarget::atUrl(community()));
        // Changes to the api, such as a scripted file picker, have to be made before the api is
        // passed to the manager's constructor below.
        if (adjust)
            adjust(api);
        manager = new StickerManager(api, window.get());
        manager->setGeometry(window->rect());
        window->show();
        // A failed check in a helper returns from the helper alone; the calling slot goes on after
        // it.
        QTRY_VERIFY(!manager->isLoading());
    }
    // Looks a key up in the current translation, so the tests compare by key and hold whatever the
    // wording is.
    QString text(const char *key) { return i18n::tr(QString::fromLatin1(key)); }

private Q_SLOTS:
    void initTestCase()
    {
        motion::setAnimationsEnabled(false);
        QVERIFY(m_dir.isValid());
        // The cache directory lies inside the temporary one, hence the check just before that the
        // latter was created.
        m_images = std::make_shared<NetworkImageCache>(m_dir.filePath(QStringLiteral("images")));
    }
    // The test gives up its share of the cache here; the directory underneath is removed later,
    // with the test object itself.
    void cleanupTestCase() { m_images.reset(); }
    void init()
    {
        // When this fails, QtTest marks the test as failed and does not run its body, so the slots
        // can use peer and fx without checking them.
        QVERIFY(startPeerSession());
        testsupport::useImageCache(fx->app(), m_images);
        // await() runs the coroutine to its end, so the signed-in member is stored before the
        // server address is set and before a manager is built.
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("refresh")));
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), community(), true));
        // Pictures of "wave" and "cat"; any other sticker's picture is missing.
        peer->route("GET", "/c/s1/pictures/a", Reply::json(200, png(64, 48)).header("Content-Type", "image/png"));
        // The two pictures measure 64 by 48 and 40 by 64, so one is wider than tall and the other
        // taller than wide.
        peer->route("GET", "/c/s1/pictures/c", Reply::json(200, png(40, 64)).header("Content-Type", "image/png"));
        // One test object serves all slots, so texts left by the previous test would otherwise
        // count in this one.
        toasts.clear();
    }
    void cleanup()
    {
        // The window goes first: the manager in it works on the session that stopPeerSession()
        // ends.
        window.reset();
        manager = nullptr;
        stopPeerSession();
    }

    void memberWithoutTheRight()
    {
        // The second argument of listJson() is the right to manage; with false, the upload button
        // is hidden and the tiles and the view have no delete button or drop zone.
        open(listJson({sticker("a", "wave", "👋"), sticker("b", "cat")}, false));
        QCOMPARE(manager->headerText(), text("sticker_view_only"));
        QCOMPARE(manager->countText(), QStringLiteral("Stickers: 2"));
        QVERIFY(!manager->uploadButton()->isVisible());
        const QList<StickerTile *> tiles = manager->tiles();
        QCOMPARE(namesOf(tiles), (QStringList{"wave", "cat"}));
        QCOMPARE(tiles[0]->caption(), QStringLiteral("👋 wave"));
        QCOMPARE(tiles[1]->caption(), QStringLiteral("cat"));
        QVERIFY(!tiles[0]->deleteButton());
        QVERIFY(!manager->dropZone());
        // For a manager this click opens the details dialog, as the edit test shows; for this
        // member it must do nothing.
        QTest::mouseClick(tiles[0], Qt::LeftButton);
        QVERIFY(!window->findChild<StickerDetailsDialog *>());
        // The drop is aimed at the manager itself, because there is no drop zone to aim at.
        dropFiles(window.get(), manager, {file(QStringLiteral("new.png"), png())});
        QTest::qWait(0); // a turn for a dialog the drop must not open
        QVERIFY(!window->findChild<StickerDetailsDialog *>());
        QCOMPARE(peer->count("POST", QStringLiteral("/c/s1/stickers")), 0);
    }

    // Builds its window without open(), which would route a good list. A 500 still ends the
    // loading; it leaves an error text, no right to manage, and the empty text meant for members
    // who can only look.
    void failedLoad()
    {
        peer->route("GET", "/c/s1/stickers", Reply::json(500, R"({"error":"down"})"));
        window = std::make_unique<QWidget>();
        manager = new StickerManager(StickerManagerApi::forSession(fx->session(), CommunityTarget::atUrl(community())), window.get());
        QTRY_VERIFY(!manager->isLoading());
        QCOMPARE(manager->errorText(), text("sticker_load_failed"));
        QVERIFY(!manager->canManage());
        QCOMPARE(manager->emptyText(), text("sticker_empty"));
    }

    // Files are refused by type and size before the dialog and before any request.
    // Files are refused by type and size before the dialog and before any request, whether
    // dropped or picked with the upload button.
    void fileChecks_data()
    {
        // True drops the file on the manager; false clicks the upload button, which gets the same
        // file from the scripted picker.
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("toast"); // empty: the details dialog opens
        QTest::newRow("dropped jpg") << true << "cat.jpg" << 100 << "sticker_invalid_type";
        // The limit is 512 KiB, 512 x 1024 = 524288 bytes, and a file of exactly that size is
        // still taken; one byte more is refused.
        QTest::newRow("dropped one byte over") << true << "big.png" << 524289 << "sticker_file_too_large";
        QTest::newRow("dropped at the limit") << true << "cat.webp" << 524288 << "";
        QTest::newRow("picked jpeg") << false << "cat.jpeg" << 100 << "sticker_invalid_type";
        // The bytes come from png() in every row, so the type is judged by the file name: without
        // an extension even these bytes are refused.
        QTest::newRow("picked without extension") << false << "cat" << 100 << "sticker_invalid_type";
        QTest::newRow("picked one byte over") << false << "big.gif" << 524289 << "sticker_file_too_large";
        QTest::newRow("picked at the limit, upper-case APNG") << false << "cat.APNG" << 524288 << "";
    }
    void fileChecks()
    {
        QFETCH(bool, drop);
        QFETCH(QString, name);
        QFETCH(int, size);
        QFETCH(QString, toast);
        QByteArray bytes = png();
        // Fills up with zero bytes to the wanted size. If png() is already longer, the count is
        // negative, QByteArray makes an empty array of it, and the file keeps its own length; that
        // does not matter to the type rows.
        bytes.append(QByteArray(size - bytes.size(), '\0'));
        const DroppedFile picked{bytes, name, std::nullopt};
        // Both lambdas hold the file by value: the picker is stored in the api and runs later, on
        // the click.
        open(listJson({}, true), [picked](StickerManagerApi &api) {
            api.pickFile = [picked](QWidget *) { return givenFile(picked); };
        });
        QCOMPARE(manager->emptyText(), text("sticker_empty_manage"));
        if (drop)
            dropFiles(window.get(), manager, {file(name, bytes)});
        else
            QTest::mouseClick(manager->uploadButton(), Qt::LeftButton);
        if (!toast.isEmpty()) {
            // Compares the whole list, so a second toast would fail as well as a wrong one.
            QTRY_COMPARE(toasts, QStringList{i18n::tr(toast)});
            QVERIFY(!window->findChild<StickerDetailsDialog *>());
        } else {
            StickerDetailsDialog *dialog = shown<StickerDetailsDialog>(window.get());
            QVERIFY(dialog);
            // The field starts with the file name without its extension: "cat.webp" and "cat.APNG"
            // both give "cat".
            QCOMPARE(dialog->nameField()->text(), QStringLiteral("cat"));
            QCOMPARE(dialog->windowTitle(), text("sticker_add_title"));
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
            QTRY_VERIFY(!dialog->isVisible());
            // Cancelling the dialog must leave no trace: no upload running, no toast, and no POST,
            // which is checked below for both branches.
            QVERIFY(!manager->isUploading());
            QVERIFY(toasts.isEmpty());
        }
        QCOMPARE(peer->count("POST", QStringLiteral("/c/s1/stickers")), 0);
    }

    // Typed names: too short or blank keeps the dialog open; the field takes no 31st character;
    // a valid name uploads, the upload button spins meanwhile, and the new sticker comes first.
    void nameRulesAndUpload()
    {
        open(listJson({sticker("a", "old one")}, true));
        QVERIFY(manager->uploadButton()->isVisible());
        // The delay of 200 ms keeps the upload running long enough for the checks of isUploading()
        // and the disabled button to see it.
        peer->route("POST", "/c/s1/stickers",
                    Reply::json(201, json::dump(sticker("n", "party parrot", "🦜"))).delay(200));
        dropFiles(window.get(), manager, {file(QStringLiteral("party_parrot.gif"), png())});
        StickerDetailsDialog *dialog = shown<StickerDetailsDialog>(window.get());
        QVERIFY(dialog);
        // The suggested name turns the underscore of "party_parrot" into a space.
        QCOMPARE(dialog->nameField()->text(), QStringLiteral("party parrot"));

        // One character is too short. Four spaces are enough by count but leave nothing once
        // trimmed, so the length rule applies to the trimmed name.
        for (const QString &typed : {QStringLiteral("x"), QStringLiteral("    ")}) {
            dialog->nameField()->clear();
            QTest::keyClicks(dialog->nameField(), typed);
            QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
            QVERIFY(dialog->isVisible());
            QCOMPARE(dialog->nameError(), text("sticker_name_invalid"));
        }
        dialog->nameField()->clear();
        // 31 letters are typed and 30 stay: the field itself enforces the upper limit, so no error
        // text is needed for it.
        QTest::keyClicks(dialog->nameField(), QString(31, QLatin1Char('n')));
        QCOMPARE(dialog->nameField()->text().size(), 30);
        dialog->nameField()->clear();
        // Two spaces on either side make 16 characters typed; the form below must carry the 12 of
        // "party parrot".
        QTest::keyClicks(dialog->nameField(), QStringLiteral("  party parrot  "));
        // Return in the name field confirms the dialog just as the button does.
        QTest::keyClick(dialog->nameField(), Qt::Key_Return);
        QTRY_VERIFY(manager->isUploading());
        QVERIFY(!manager->uploadButton()->isEnabled());
        QTRY_VERIFY(!manager->isUploading());
        QVERIFY(manager->uploadButton()->isEnabled());
        // The new tile comes from the server's reply and goes in front of the loaded ones.
        QCOMPARE(namesOf(manager->tiles()), (QStringList{"party parrot", "old one"}));
        // value(0) gives an empty request if none was recorded, so the checks below fail instead
        // of reading past the end.
        const QByteArray form = peer->requests("POST", QStringLiteral("/c/s1/stickers")).value(0).body;
        // In a multipart body an empty line separates the part's headers from its value, and a
        // line break ends it. Matching both shows that the spaces were trimmed off.
        QVERIFY(form.contains("name=\"name\"\r\n\r\nparty parrot\r\n"));
        QVERIFY(form.contains("filename=\"party_parrot.gif\""));
        // The type is taken from the .gif extension, although the bytes were made by png().
        QVERIFY(form.contains("Content-Type: image/gif"));
        QVERIFY(toasts.isEmpty());
    }

    void refusedUpload_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("key");
        QTest::newRow("limit") << 403 << "This server reached its sticker limit" << "sticker_limit_reached";
        // Both 403 rows differ only in the server's message, so the client has to read the text to
        // tell a full server from a missing permission. The 409 and 503 rows carry words that say
        // nothing of the kind.
        QTest::newRow("permission") << 403 << "You need the Manage Emojis permission" << "sticker_no_permission";
        QTest::newRow("taken") << 409 << "exists" << "sticker_name_taken";
        QTest::newRow("storage") << 503 << "down" << "emoji_storage_unavailable";
    }
    void refusedUpload()
    {
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(QString, key);
        DroppedFile picked{png(), QStringLiteral("cat.webp"), std::nullopt};
        open(listJson({sticker("a", "old one")}, true), [picked](StickerManagerApi &api) {
            api.pickFile = [picked](QWidget *) { return givenFile(picked); };
        });
        peer->route("POST", "/c/s1/stickers", Reply::json(status, json::dump(Json{{"error", error}})));
        QTest::mouseClick(manager->uploadButton(), Qt::LeftButton);
        StickerDetailsDialog *dialog = shown<StickerDetailsDialog>(window.get());
        QVERIFY(dialog);
        // The name "cat" suggested from the file is valid, so the dialog can be confirmed as it
        // stands and the request reaches the refusal.
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        QTRY_COMPARE(toasts, QStringList{i18n::tr(key)});
        QTRY_VERIFY(!manager->isUploading());
        // The refused sticker must not appear: the list changes after a successful reply and not
        // before it.
        QCOMPARE(namesOf(manager->tiles()), QStringList{"old one"});
    }

    // An edit sends both fields; removing the emoji sends it empty; the tile changes in place.
    void editClearsTheEmoji()
    {
        open(listJson({sticker("a", "wave", "👋"), sticker("b", "cat")}, true));
        // The reply has no emoji, as the server would answer once it is removed.
        peer->route("PATCH", "/c/s1/stickers/a", Reply::json(200, json::dump(sticker("a", "big wave"))));
        QTest::mouseClick(manager->tiles()[0], Qt::LeftButton);
        StickerDetailsDialog *dialog = shown<StickerDetailsDialog>(window.get());
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), text("sticker_edit_title"));
        QCOMPARE(dialog->chosenEmoji(), QStringLiteral("👋"));
        QVERIFY(dialog->clearEmojiButton()->isVisible());
        QTest::mouseClick(dialog->clearEmojiButton(), Qt::LeftButton);
        // The button is there only while an emoji is chosen, so clearing hides it at once.
        QVERIFY(!dialog->clearEmojiButton()->isVisible());
        dialog->nameField()->clear();
        QTest::keyClicks(dialog->nameField(), QStringLiteral("big wave"));
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        // "big wave" keeps the first place: an edit replaces the tile where it stands, unlike an
        // upload, which goes to the front.
        QTRY_COMPARE(namesOf(manager->tiles()), (QStringList{"big wave", "cat"}));
        const QByteArray body = peer->requests("PATCH", QStringLiteral("/c/s1/stickers/a")).value(0).body;
        // Compares the exact bytes. The emoji must be present as an empty string; a body without
        // the field would not say that it was removed.
        QCOMPARE(body, QByteArray(R"({"name":"big wave","emoji":""})"));
    }

    // The reverse of the edit above: a sticker without an emoji gets one from the scripted
    // chooser, and the unchanged name is sent along with it.
    void emojiChooser()
    {
        open(listJson({sticker("b", "cat")}, true), [](StickerManagerApi &api) {
            api.chooseEmoji = [](QWidget *) { return givenEmoji(QStringLiteral("😺")); };
        });
        peer->route("PATCH", "/c/s1/stickers/b", Reply::json(200, json::dump(sticker("b", "cat", "😺"))));
        QTest::mouseClick(manager->tiles()[0], Qt::LeftButton);
        StickerDetailsDialog *dialog = shown<StickerDetailsDialog>(window.get());
        QVERIFY(dialog);
        QVERIFY(!dialog->clearEmojiButton()->isVisible());
        QTest::mouseClick(dialog->emojiButton(), Qt::LeftButton);
        // The chooser answers through a coroutine, so its result may arrive a turn of the event
        // loop after the click.
        QTRY_COMPARE(dialog->chosenEmoji(), QStringLiteral("😺"));
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        // The expression is evaluated again on each try, and a try may fall where there is no
        // first tile; the null check gives an empty text then.
        QTRY_COMPARE(manager->tiles().value(0) ? manager->tiles()[0]->caption() : QString(), QStringLiteral("😺 cat"));
        QCOMPARE(peer->requests("PATCH", QStringLiteral("/c/s1/stickers/b")).value(0).body,
                 QByteArray(R"({"name":"cat","emoji":"😺"})"));
    }

    void deleteSticker_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("gone");
        QTest::addColumn<QString>("toast");
        QTest::newRow("deleted") << 200 << true << "";
        // A 404 means the sticker is gone on the server already, which is what the user wanted:
        // the tile goes and no toast appears.
        QTest::newRow("already gone") << 404 << true << "";
        QTest::newRow("failed") << 500 << false << "sticker_delete_failed";
    }
    void deleteSticker()
    {
        QFETCH(int, status);
        QFETCH(bool, gone);
        QFETCH(QString, toast);
        open(listJson({sticker("a", "wave"), sticker("b", "cat")}, true));
        peer->route("DELETE", "/c/s1/stickers/b", Reply::json(status, R"({"error":"x"})"));

        // Cancelling asks nothing.
        QTest::mouseClick(manager->tiles()[1]->deleteButton(), Qt::LeftButton);
        QDialog *confirm = shown<QDialog>(window.get());
        QVERIFY(confirm);
        // The question names the sticker in quotes, so the user sees which one is about to go.
        QVERIFY(confirm->findChild<QLabel *>(QStringLiteral("sticker_delete_body"))->text().contains(u"\"cat\""));
        QTest::mouseClick(confirm->findChild<QPushButton *>(QStringLiteral("sticker_delete_cancel")), Qt::LeftButton);
        QTRY_VERIFY(!confirm->isVisible());
        QCOMPARE(peer->count("DELETE", QStringLiteral("/c/s1/stickers/b")), 0);

        QTest::mouseClick(manager->tiles()[1]->deleteButton(), Qt::LeftButton);
        // The cancelled dialog may still exist as a hidden child with the same name. Searching
        // again on each try and asking for visibility waits for the second one.
        QTRY_VERIFY((confirm = window->findChild<QDialog *>(QStringLiteral("sticker_delete_dialog"))) &&
                    confirm->isVisible());
        QTest::mouseClick(confirm->findChild<QPushButton *>(QStringLiteral("sticker_delete_confirm")), Qt::LeftButton);
        // Waits until the request has reached the server, so the checks below look at the result
        // of a delete that was really sent.
        QVERIFY(peer->waitForRequests("DELETE", QStringLiteral("/c/s1/stickers/b"), 1));
        if (gone)
            QTRY_COMPARE(namesOf(manager->tiles()), QStringList{"wave"});
        else
            QTRY_COMPARE(toasts, QStringList{i18n::tr(toast)});
        const QStringList left = gone ? QStringList{"wave"} : QStringList{"wave", "cat"};
        // Checked for every row: after a failure both tiles have to be there still, beside the
        // toast.
        QCOMPARE(namesOf(manager->tiles()), left);
        if (toast.isEmpty())
            QVERIFY(toasts.isEmpty());
    }

    // The server's events edit the list by id; malformed events are ignored.
    void socketEvents()
    {
        open(listJson({sticker("a", "wave"), sticker("b", "cat")}, true));
        // A frame sent before the manager's socket is connected would reach nobody.
        QVERIFY(peer->waitForSockets(1));
        auto frame = [this](const Json &f) { peer->sendFrame(QString::fromStdString(f.dump())); };
        // The update finds "b" by id and renames it where it stands; the addition that follows
        // goes to the front.
        frame(Json{{"type", "sticker_updated"}, {"sticker", sticker("b", "kitten")}});
        QTRY_COMPARE(namesOf(manager->tiles()), (QStringList{"wave", "kitten"}));
        frame(Json{{"type", "sticker_added"}, {"sticker", sticker("c", "new")}});
        QTRY_COMPARE(namesOf(manager->tiles()), (QStringList{"new", "wave", "kitten"}));
        frame(Json{{"type", "sticker_removed"}, {"sticker", Json{{"id", "zzz"}}}});
        frame(Json{{"type", "sticker_added"}, {"sticker", "not a map"}});
        frame(Json{{"type", "sticker_removed"}, {"sticker", Json{{"name", "wave"}}}});
        // Frames on one socket are handled in order. Once this removal shows, the three before it
        // have been dealt with too, so they need no wait of their own.
        frame(Json{{"type", "sticker_removed"}, {"sticker", Json{{"id", "a"}}}});
        QTRY_COMPARE(namesOf(manager->tiles()), (QStringList{"new", "kitten"}));
        // Two loaded, one added and one removed leave two: the count follows the events along with
        // the tiles.
        QCOMPARE(manager->countText(), QStringLiteral("Stickers: 2"));
    }

    void screens()
    {
        // Returns a function that builds a manager over the given list. The list is captured by
        // value, because that function runs after this call has returned.
        auto make = [this](const QByteArray &list) {
            return [this, list]() -> QWidget * {
                // The route is set on each build, so a manager loads its own list and not that of
                // the picture before.
                peer->route("GET", "/c/s1/stickers", Reply::json(200, list));
                auto *m = new StickerManager(StickerManagerApi::forSession(fx->session(), CommunityTarget::atUrl(community())));
                (void)QTest::qWaitFor([m] { return !m->isLoading(); }, 5000);
                // Has to be set before show(): the widget is then laid out and counts as shown,
                // but no window appears on the screen.
                m->setAttribute(Qt::WA_DontShowOnScreen);
                m->resize(640, 420);
                m->show();
                (void)QTest::qWaitFor(
                    [m] {
                        // A picture still idle or loading would be caught half done. A missing one
                        // counts as finished, as it draws its placeholder; sticker "b" ends that
                        // way.
                        for (auto *i : m->findChildren<StickerImage *>())
                            if (i->state() == StickerImage::State::idle || i->state() == StickerImage::State::loading)
                                return false;
                        return true;
                    },
                    5000);
                return m;
            };
        };
        const auto list = testsupport::saveScreens(
            QStringLiteral("sticker_manager_list"),
            make(listJson({sticker("a", "wave", "👋"), sticker("b", "a rather long sticker name"), sticker("c", "cat")},
                          true)),
            QSize(640, 420));
        // Equal pictures would mean that the palette did not reach the widget.
        QVERIFY(!list.dark.isNull() && list.dark != list.light);
        testsupport::saveScreens(QStringLiteral("sticker_manager_empty"), make(listJson({}, true)), QSize(640, 360));
        testsupport::saveScreens(QStringLiteral("sticker_manager_view_only"),
                                 make(listJson({sticker("a", "wave", "👋")}, false)), QSize(640, 360));
        testsupport::saveScreens(
            QStringLiteral("sticker_details_dialog"),
            [] {
                // The dialog gets everything through its constructor, so this picture needs no
                // server, list or manager.
                auto *preview = new QLabel;
                preview->setPixmap(QPixmap::fromImage(QImage::fromData(png(96, 96))));
                return new StickerDetailsDialog(i18n::tr(QStringLiteral("sticker_add_title")),
                                                i18n::tr(QStringLiteral("upload")), QStringLiteral("party parrot"),
                                                QStringLiteral("🦜"), preview, {});
            },
            QSize(420, 420));
    }
};

VEBRIN_TEST(TestStickerManager)
#include "sticker_manager_test.moc"
