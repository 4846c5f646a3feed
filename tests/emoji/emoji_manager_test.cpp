// The emoji manager and its hosts, clicked, dropped into and typed into offscreen against a
// scripted community server: file checks before any request, the name dialog, the limit, the
// server's refusals, deletes, socket events, the policy switches, and pictures of each state.
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/dropzone/upload_drop_zone.h"
#include "kit/controls/settings/settings_row.h"
#include "kit/controls/status/status_pane.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/l10n/translations.h"
#include "core/api/api_config.h"
#include "core/api/ws_client.h"
#include "core/context/session_context.h"
#include "core/services/emoji/custom_emoji_service.h"
#include "features/emoji/emoji_grid.h"
#include "features/emoji/emoji_manager.h"
#include "features/emoji/emoji_screens.h"
#include "peer_session.h"
#include "screens.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;

namespace {
// Ids are "e" plus the index padded to seven digits, so index 1 is e0000001 with the name emo_1,
// which the delete and socket tests address directly. Indices 0, 3, 6 and so on are animated. The
// limit defaults to 50 and can_manage to true.
QByteArray listJson(int count, int limit = 50, bool canManage = true)
{
    // Starts as an explicit array, so a count of 0 still sends an empty list under "emojis" and
    // not a null.
    Json emojis = Json::array();
    for (int i = 0; i < count; ++i)
        emojis.push_back(Json{{"id", QStringLiteral("e%1").arg(i, 7, 10, QLatin1Char('0')).toStdString()},
                              {"name", QStringLiteral("emo_%1").arg(i).toStdString()},
                              {"url", "https://127.0.0.1:1/none.png"},
                              {"animated", i % 3 == 0}});
    return QByteArray::fromStdString(Json{{"emojis", emojis}, {"limit", limit}, {"can_manage", canManage}}.dump());
}

// The eight signature bytes of a PNG followed by filler up to exactly `size` bytes: png(10) is the
// signature and two "x". It is no decodable picture; the tests that drop it look at names, sizes
// and requests. A size below 8 would cut the signature.
QByteArray png(qsizetype size)
{
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    bytes.resize(size, 'x');
    return bytes;
}

// Runs the event loop until a dialog of that object name is a visible descendant of `owner`, as
// the dialog may not exist yet when this is called. The lookup is repeated on each poll, so no
// pointer from an earlier round is kept. Returns null when the wait runs out or the dialog found
// is hidden.
QDialog *openDialog(QWidget *owner, const char *name)
{
    QDialog *found = nullptr;
    const bool shown = QTest::qWaitFor([&] {
        found = owner->findChild<QDialog *>(QLatin1String(name));
        return found && found->isVisible();
    });
    Q_UNUSED(shown); // the caller checks the answer
    return found && found->isVisible() ? found : nullptr;
}

// Waits for the dialog before looking for its button. A failed QVERIFY leaves this helper and not
// the calling test, which goes on with the failure already recorded; the same holds for nameIt.
void click(QWidget *owner, const char *dialog, const char *button)
{
    QDialog *d = openDialog(owner, dialog);
    QVERIFY2(d, dialog);
    auto *b = d->findChild<QPushButton *>(QLatin1String(button));
    QVERIFY(b);
    QTest::mouseClick(b, Qt::LeftButton);
}

// Types `name` into the open name dialog (after clearing the proposal) and presses "upload".
void nameIt(QWidget *owner, const QString &name)
{
    QDialog *d = openDialog(owner, "emoji_name_dialog");
    QVERIFY(d);
    auto *field = d->findChild<QLineEdit *>(QStringLiteral("emoji_name_field"));
    // The field arrives filled with a name proposed from the file. Selecting and deleting it goes
    // through the key handling a user would trigger, and the typed name is then not appended to
    // the proposal.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, name);
    QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("upload")), Qt::LeftButton);
}

// Empty when no toast is up, which policySwitch uses to check that a saved switch says nothing.
QString toastText(QWidget *window)
{
    ToastView *view = ToastMessenger::install(window)->current();
    return view ? view->text() : QString();
}
} // namespace

class TestEmojiManager : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    std::unique_ptr<testpeer::TestPeer> community;
    // Owns the screen, its manager and their dialogs as child widgets, so resetting it ends them
    // all.
    std::unique_ptr<QWidget> window;

    // The returned screen belongs to `window`; a second call in one test would destroy the first
    // screen together with its window. Routes that differ from those of init() are scripted before
    // this call, because the tests expect the first load to see them.
    ServerEmojisScreen *openServerScreen(bool canEditPolicy = true)
    {
        window = std::make_unique<QWidget>();
        window->resize(640, 520);
        ToastMessenger::install(window.get());
        auto *screen = new ServerEmojisScreen(fx->session(), CommunityTarget::atUrl(community->baseUrl()), canEditPolicy,
                                              window.get());
        screen->resize(window->size());
        window->show();
        return screen;
    }
    // Tells only that loading has ended, not that it succeeded. Like the other QTRY macros it
    // keeps the event loop running, without which no reply would be handled.
    void waitLoaded(EmojiManager *m) { QTRY_VERIFY(!m->isLoading()); }
    // Answer to a successful upload. The ids passed in start with "n", so they never collide with
    // the "e" ids of listJson and the new emoji counts as an addition.
    QByteArray createdJson(const QString &id, const QString &name)
    {
        return QByteArray::fromStdString(
            Json{{"id", id.toStdString()}, {"name", name.toStdString()}, {"url", "https://127.0.0.1:1/n.png"}}.dump());
    }

private Q_SLOTS:
    // Each test, and each data row, gets a new session and a new community server. The base URL is
    // read after listen(), once the port is known. By default personal emoji are allowed and the
    // list holds two emoji with a limit of 50.
    void init()
    {
        QVERIFY(startPeerSession());
        community = std::make_unique<testpeer::TestPeer>();
        QVERIFY(community->listen());
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), community->baseUrl()));
        community->route("GET", "/settings", Reply::json(200, R"({"allow_personal_emojis":true})"));
        community->route("GET", "/info", Reply::json(200, R"({"server_id":"5e5e5e5e"})"));
        community->route("GET", "/emojis", Reply::json(200, listJson(2)));
    }
    void cleanup()
    {
        // The screen was built on the session, so it goes first; the session then ends while its
        // server still exists, and the server goes last.
        window.reset();
        stopPeerSession();
        community.reset();
    }

    // Type is checked before size; both before the name dialog and any request.
    void fileChecks_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("mime");
        // 512 * 1024 is 524288, and that size is still accepted; the next row, one byte larger, is
        // refused. An empty message column stands for an accepted file.
        QTest::newRow("exactly 512 KiB") << "exact.png" << 524288 << "" << "image/png";
        QTest::newRow("one byte more") << "big.png" << 524289 << "emoji_too_large" << "";
        QTest::newRow("JPG refused") << "image.JPG" << 100 << "emoji_invalid_type" << "";
        // Both rules are broken here, as 600000 is above 524288 and the type is wrong, yet a
        // single message about the type is expected.
        QTest::newRow("JPG too large: type first") << "image.jpg" << 600000 << "emoji_invalid_type" << "";
        // The dropped bytes carry a PNG signature in all rows, so image/gif here and the refusals
        // of the JPG rows show that the file name decides the type, without regard to case.
        QTest::newRow("upper-case GIF") << "image.GIF" << 100 << "" << "image/gif";
        QTest::newRow("no extension") << "picture" << 100 << "emoji_invalid_type" << "";
    }
    void fileChecks()
    {
        QFETCH(QString, fileName);
        QFETCH(int, size);
        QFETCH(QString, message);
        QFETCH(QString, mime);
        // Routed for the refused rows too: a count of 0 then means that no upload was tried, not
        // that one failed.
        community->route("POST", "/emojis", Reply::json(201, createdJson("n0000001", "new_one")));
        EmojiManager *m = openServerScreen()->manager();
        waitLoaded(m);
        // Connected after the load, so the single message expected below can come only from the
        // drop.
        QSignalSpy messages(m, &EmojiManager::messageShown);
        m->dropZone()->deliver({DroppedFile{png(size), fileName, std::nullopt}});
        if (!message.isEmpty()) {
            QTRY_COMPARE(messages.size(), 1);
            QCOMPARE(messages[0][0].toString(), message);
            QVERIFY(!m->findChild<QDialog *>(QStringLiteral("emoji_name_dialog")));
            QCOMPARE(community->count("POST", "/emojis"), 0);
            return;
        }
        nameIt(m, QStringLiteral("new_one"));
        QTRY_COMPARE(m->emojis().size(), 3);
        QCOMPARE(m->emojis().first().name(), QStringLiteral("new_one")); // the new one goes first
        const auto sent = community->requests("POST", "/emojis");
        QCOMPARE(sent.size(), 1);
        // The upload is a multipart body, checked as raw bytes: the part has the type derived from
        // the extension and keeps the original file name, while the typed name travels separately.
        // nameRules checks that one.
        QVERIFY(sent[0].body.contains("Content-Type: " + mime.toLatin1()));
        QVERIFY(sent[0].body.contains(fileName.toUtf8()));
        // The tile is found under the id from the server's answer, so the grid was updated from
        // the reply without a second list request being scripted.
        QVERIFY(m->grid()->tile(QStringLiteral("n0000001")));
    }

    // With a limit of 50 and 49 listed, a drop of three files uploads one and stops.
    void limitStopsTheDropSequence()
    {
        // 49 of 50 leaves one free place. The three files dropped below are all valid, so the
        // limit is the one thing that can stop the second and third.
        community->route("GET", "/emojis", Reply::json(200, listJson(49)));
        community->route("POST", "/emojis", Reply::json(201, createdJson("n0000050", "fiftieth")));
        EmojiManager *m = openServerScreen()->manager();
        waitLoaded(m);
        QTRY_COMPARE(m->headerText(), QStringLiteral("Server emojis usable by all members (49/50)"));
        QVERIFY(m->uploadButton()->isVisible() && m->uploadButton()->isEnabled());
        m->dropZone()->deliver({DroppedFile{png(10), "a.png", {}}, DroppedFile{png(10), "b.png", {}},
                                DroppedFile{png(10), "c.png", {}}});
        // Names the first file only. If the sequence went on, a second name dialog would open and
        // be found by the check further down.
        nameIt(m, QStringLiteral("fiftieth"));
        QTRY_COMPARE(m->emojis().size(), 50);
        QCOMPARE(m->headerText(), QStringLiteral("Server emojis usable by all members (50/50)"));
        QVERIFY(!m->uploadButton()->isEnabled());
        QTest::qWait(0); // a turn for a dialog the full list must not open
        QCoreApplication::processEvents();
        QVERIFY(!m->findChild<QDialog *>(QStringLiteral("emoji_name_dialog")));
        QCOMPARE(community->count("POST", "/emojis"), 1);
    }

    // A limit of 0 means no limit: the header drops the "/0" part, and the upload button stays
    // enabled although 3 is more than 0.
    void noLimitShowsTheCountOnly()
    {
        community->route("GET", "/emojis", Reply::json(200, listJson(3, 0)));
        EmojiManager *m = openServerScreen()->manager();
        waitLoaded(m);
        QTRY_COMPARE(m->headerText(), QStringLiteral("Server emojis usable by all members (3)"));
        QVERIFY(m->uploadButton()->isEnabled());
    }

    // Visibility alone is not enough for the subtitle: a label that was never laid out counts as
    // visible with a height of 0, so the height is waited for before the text is compared.
    void emptyListShowsTheEmptyState()
    {
        community->route("GET", "/emojis", Reply::json(200, listJson(0)));
        EmojiManager *m = openServerScreen()->manager();
        waitLoaded(m);
        auto *empty = m->findChild<EmptyState *>(QStringLiteral("emoji_empty"));
        QVERIFY(empty);
        QTRY_VERIFY(empty->isVisible());
        QVERIFY(empty->subtitleText()->isVisibleTo(window.get()));
        QTRY_VERIFY(empty->subtitleText()->height() > 0); // laid out on the next turn of the loop
        QCOMPARE(empty->subtitleText()->text(), QStringLiteral("No emojis yet. Upload one to get started."));
    }

    void nameRules_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        // The rows sit at the edges of the rule. "party_ok" is valid once its blanks are gone, "a"
        // is one below the minimum of 2, 33 letters are one above the maximum of 32, and the
        // capital and the hyphen fail on the character set alone.
        QTest::newRow("blanks trimmed") << "  party_ok  " << true;
        QTest::newRow("capital letter") << "Party" << false;
        QTest::newRow("one letter") << "a" << false;
        QTest::newRow("33 letters") << QString(33, u'a') << false;
        QTest::newRow("hyphen") << "par-ty" << false;
    }
    void nameRules()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        community->route("POST", "/emojis", Reply::json(201, createdJson("n0000001", "party_ok")));
        EmojiManager *m = openServerScreen()->manager();
        waitLoaded(m);
        // The file name exercises the proposal as well: the extension goes, capitals become small,
        // and the double hyphen becomes one underscore.
        m->dropZone()->deliver({DroppedFile{png(10), "My_Cool--Emoji.png", {}}});
        QDialog *d = openDialog(m, "emoji_name_dialog");
        QVERIFY(d);
        auto *field = d->findChild<QLineEdit *>(QStringLiteral("emoji_name_field"));
        QCOMPARE(field->text(), QStringLiteral("my_cool_emoji")); // the proposal
        nameIt(m, typed);
        if (accepted) {
            QTRY_COMPARE(community->count("POST", "/emojis"), 1);
            // In a multipart body a blank line ends the headers of a part and its value follows.
            // Matching the line breaks on both sides proves the value is exactly party_ok;
            // untrimmed blanks would stand between them.
            QVERIFY(community->requests("POST", "/emojis")[0].body.contains("\r\n\r\nparty_ok\r\n"));
            return;
        }
        // `d` is used again only in the refused rows, where the dialog stays open. The accepted
        // row has returned above, as its dialog may be gone by then.
        auto *error = d->findChild<QLabel *>(QStringLiteral("emoji_name_error"));
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), QStringLiteral("Invalid name. Use a-z, 0-9, _ (2-32 chars)"));
        QVERIFY(d->isVisible()); // the dialog stays
        QTest::mouseClick(d->findChild<QPushButton *>(QStringLiteral("cancel")), Qt::LeftButton);
        // findChild also finds hidden widgets, so this waits for the dialog object to be
        // destroyed, not merely closed.
        QTRY_VERIFY(!m->findChild<QDialog *>(QStringLiteral("emoji_name_dialog")));
        QCOMPARE(community->count("POST", "/emojis"), 0);
        QVERIFY(m->lastMessageKey().isEmpty()); // a cancelled dialog says nothing
    }

    void deriveName_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("proposal");
        // The "!" before the extension would turn into an underscore at the end; the proposal
        // carries none there.
        QTest::newRow("spaces, capitals and punctuation") << "Party Parrot!.GIF" << "party_parrot";
        // "a" is shorter than the two characters a name needs, so the fixed word "emoji" is
        // proposed instead.
        QTest::newRow("one letter") << "a.png" << "emoji";
        // A dot in first place does not start an extension: the whole of ".png" is the name, and
        // losing the dot leaves "png".
        QTest::newRow("dot first") << ".png" << "png";
        QTest::newRow("runs collapse") << "My_Cool--Emoji.png" << "my_cool_emoji";
        // Cut at 32, the longest name that the dialog accepts, so a proposal can be uploaded as it
        // stands.
        QTest::newRow("40 letters") << (QString(40, u'b') + ".png") << QString(32, u'b');
        QTest::newRow("no dot") << "wave" << "wave";
    }
    void deriveName()
    {
        QFETCH(QString, file);
        QFETCH(QString, proposal);
        QCOMPARE(emoji_manager::deriveName(file), proposal);
    }

    // The test sends the same error body in every row, so the status alone has to select the
    // message. 500 stands for a status without a message of its own.
    void uploadRefusals_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("400") << 400 << "emoji_rejected";
        QTest::newRow("403") << 403 << "emoji_limit_reached";
        QTest::newRow("409") << 409 << "emoji_name_taken";
        QTest::newRow("503") << 503 << "emoji_storage_unavailable";
        QTest::newRow("500") << 500 << "emoji_upload_failed";
    }
    void uploadRefusals()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        community->route("POST", "/emojis", Reply::json(status, R"({"error":"no","code":"X"})"));
        // The replacement returns at once whatever duration it is given, so a delay inside the
        // client does not stretch the test. The hook is static and therefore shared with other
        // tests, which is why it is set back to empty at the end.
        ApiClient::setStartingDelay([](std::chrono::microseconds) -> QCoro::Task<> { co_return; });
        EmojiManager *m = openServerScreen()->manager();
        waitLoaded(m);
        m->dropZone()->deliver({DroppedFile{png(10), "x.png", {}}});
        nameIt(m, QStringLiteral("refused"));
        QTRY_COMPARE(m->lastMessageKey(), message);
        QVERIFY(!m->isUploading());
        QCOMPARE(m->emojis().size(), 2); // unchanged
        QCOMPARE(toastText(window.get()), i18n::tr(message));
        ApiClient::setStartingDelay({});
    }

    // Another admin removed it meanwhile: the tile goes and the message says so.
    void deleteOfAGoneEmoji_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("left");
        QTest::addColumn<QString>("message");
        // `left` counts what remains of the two listed emoji. 404 removes the tile just as 200
        // does, since the emoji is gone either way; 500 keeps it. An empty message is not checked.
        QTest::newRow("deleted") << 200 << 1 << "";
        QTest::newRow("already gone") << 404 << 1 << "emoji_already_gone";
        QTest::newRow("failed") << 500 << 2 << "emoji_delete_failed";
    }
    void deleteOfAGoneEmoji()
    {
        QFETCH(int, status);
        QFETCH(int, left);
        QFETCH(QString, message);
        community->route("DELETE", "/emojis/e0000001", Reply::json(status, "{}"));
        EmojiManager *m = openServerScreen()->manager();
        waitLoaded(m);
        EmojiTile *tile = m->grid()->tile(QStringLiteral("e0000001"));
        QVERIFY(tile);
        QVERIFY(!tile->deleteControl()->isVisible());
        // The delete control is hidden until the pointer is over the tile. The enter event is sent
        // straight to the tile, so the test does not depend on where the platform's pointer is.
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QApplication::sendEvent(tile, &enter);
        QVERIFY(tile->deleteControl()->isVisible());
        QTest::mouseClick(tile->deleteControl(), Qt::LeftButton);
        QDialog *confirm = openDialog(m, "emoji_delete_dialog");
        QVERIFY(confirm);
        QVERIFY(!confirm->findChildren<QLabel *>().isEmpty());
        // Looks through all labels of the dialog, so the question may stand in any of them; the
        // name in it shows that the clicked tile is the one about to be deleted.
        bool namesIt = false;
        for (QLabel *l : confirm->findChildren<QLabel *>())
            namesIt = namesIt || l->text() == QStringLiteral("Delete :emo_1: permanently?");
        QVERIFY(namesIt);
        click(m, "emoji_delete_dialog", "delete");
        // In the failed row the list has 2 entries from the start, so the size check alone would
        // pass before anything happened. Waiting for the request, and then for the message, holds
        // the last check back until the answer is in.
        QTRY_COMPARE(community->count("DELETE", "/emojis/e0000001"), 1);
        QTRY_COMPARE(m->emojis().size(), left);
        if (!message.isEmpty())
            QTRY_COMPARE(m->lastMessageKey(), message);
        // Looks the tile up again, because the `tile` pointer from above may be dangling once the
        // grid has dropped it.
        QCOMPARE(bool(m->grid()->tile(QStringLiteral("e0000001"))), left == 2);
    }

    // A refused switch flips back, restores the cached flag and says "action_failed".
    void policySwitch_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("after");
        // `after` is the state once the answer is in. The switch starts on and is clicked off, so
        // a saved change ends at false and a refused one returns to true.
        QTest::newRow("saved") << 200 << false;
        QTest::newRow("refused") << 403 << true;
    }
    void policySwitch()
    {
        QFETCH(int, status);
        QFETCH(bool, after);
        community->route("PATCH", "/settings", Reply::json(status, "{}"));
        ServerEmojisScreen *screen = openServerScreen();
        waitLoaded(screen->manager());
        CustomEmojiService &emojis = fx->session().customEmojis();
        QVERIFY(screen->personalSwitch()->value());
        QSignalSpy saved(screen, &ServerEmojisScreen::policySaved);
        QTest::mouseClick(screen->personalSwitch()->toggle(), Qt::LeftButton);
        // Checked without running the event loop in between, so both values must have changed
        // inside the click itself, before the server could answer.
        QVERIFY(!screen->personalSwitch()->value()); // at once
        QVERIFY(!emojis.serverAllowsPersonal());     // the pickers follow at once
        // The signal comes in both rows, so it marks the end of the attempt and not its success.
        QTRY_COMPARE(saved.size(), 1);
        QCOMPARE(screen->personalSwitch()->value(), after);
        QCOMPARE(screen->personalSwitch()->toggle()->isChecked(), after);
        QCOMPARE(emojis.serverAllowsPersonal(), after);
        const auto sent = community->requests("PATCH", "/settings");
        QCOMPARE(sent.size(), 1);
        // Compared as parsed JSON, so spacing does not matter. The body must hold this one key and
        // nothing else; a body that does not parse becomes null and fails the comparison.
        QCOMPARE(json::parse(sent[0].body).value_or(Json()), (Json{{"allow_personal_emojis", false}}));
        QCOMPARE(toastText(window.get()), after ? i18n::tr("action_failed") : QString());
    }

    // Before the server's answer a member without the policy right sees no upload button; after
    // it, "can_manage" decides.
    void canManageFollowsTheServer()
    {
        // The answer is held back for 50 ms, which leaves time to see the state before it. The
        // screen is opened without the policy right, while the answer grants can_manage.
        community->routeOnce("GET", "/emojis", Reply::json(200, listJson(1, 50, true)).delay(50));
        ServerEmojisScreen *screen = openServerScreen(false);
        EmojiManager *m = screen->manager();
        QVERIFY(!m->uploadButton()->isVisible());
        // Without the policy right the switch does not exist at all; it is not merely hidden or
        // disabled.
        QVERIFY(!screen->personalSwitch());
        waitLoaded(m);
        QVERIFY(screen->metaArrived());
        QVERIFY(m->uploadButton()->isVisible());
        QVERIFY(m->grid()->tile(QStringLiteral("e0000000"))->deleteControl());
    }

    void socketEventsEditTheList()
    {
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("refresh")));
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), community->baseUrl()));
        auto socket = fx->session().api().communityWs;
        // Connects only from the disconnected state, as the steps above may already have started a
        // connection.
        if (socket->state() == WsConnectionState::disconnected)
            await(socket->connect());
        // Waits for the server's side of the socket: a frame sent earlier would have no receiver.
        QVERIFY(community->waitForSockets(1));
        EmojiManager *m = openServerScreen()->manager();
        waitLoaded(m);
        // Created after the load, so the counts below cover the socket frames alone.
        QSignalSpy changed(m, &EmojiManager::listChanged);
        community->sendFrame(R"({"type":"emoji_added","emoji":{"id":"e0000001","name":"emo_1","url":"u"}})");
        QTRY_COMPARE(changed.size(), 1);
        QCOMPARE(m->emojis().size(), 2); // moved to the front, not doubled
        QCOMPARE(m->emojis().first().id(), QStringLiteral("e0000001"));
        // The emoji here is a string and not an object, and the frame must be ignored. Two changes
        // in total are expected, one for the first frame and one for the removal, which leaves
        // e0000001 alone in the list.
        community->sendFrame(R"({"type":"emoji_added","emoji":"nope"})");
        community->sendFrame(R"({"type":"emoji_removed","emoji":{"id":"e0000000"}})");
        QTRY_COMPARE(changed.size(), 2);
        QCOMPARE(m->emojis().size(), 1);
    }

    // The personal list comes from `peer`, the session's own server, and not from `community`. The
    // answer carries a limit of 7, yet the header shows (2) and not (2/7).
    void personalManagerFollowsNoLimit()
    {
        peer->route("GET", "/emojis", Reply::json(200, listJson(2, 7)));
        window = std::make_unique<QWidget>();
        auto *screen = new PersonalEmojisScreen(fx->session(), window.get());
        window->show();
        waitLoaded(screen->manager());
        QCOMPARE(screen->manager()->headerText(), QStringLiteral("Personal emojis usable everywhere (2)"));
        QVERIFY(screen->manager()->uploadButton()->isVisible());
    }

    void pictures()
    {
        // The route is set before the screens are built, and the builder makes a new screen
        // whenever it is called, so no picture inherits state from another.
        const auto shoot = [this](const QString &name, const QByteArray &list, int status, bool personal) {
            if (personal)
                peer->route("GET", "/emojis", Reply::json(status, list));
            else
                community->route("GET", "/emojis", Reply::json(status, list));
            testsupport::saveScreens(
                name,
                [&]() -> QWidget * {
                    QWidget *screen = personal ? static_cast<QWidget *>(new PersonalEmojisScreen(fx->session()))
                                               : new ServerEmojisScreen(fx->session(), CommunityTarget::atUrl(community->baseUrl()), true);
                    EmojiManager *m = personal ? static_cast<PersonalEmojisScreen *>(screen)->manager()
                                               : static_cast<ServerEmojisScreen *>(screen)->manager();
                    screen->resize(640, 560);
                    screen->show();
                    // A failed request ends the loading too, so the error pictures pass here.
                    // Running out of time gives a warning and still takes the picture.
                    if (!QTest::qWaitFor([m] { return !m->isLoading(); }))
                        qWarning("the emoji list did not load");
                    // Let the page that just became current lay out its text before the picture.
                    for (int i = 0; i < 3; ++i) {
                        // Laying out one widget can post layout requests for the widgets inside
                        // it, hence several rounds and not one.
                        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                        QCoreApplication::processEvents();
                    }
                    return screen;
                },
                QSize(640, 560));
        };
        shoot("emoji-manager-server-list", listJson(7), 200, false);
        shoot("emoji-manager-server-empty", listJson(0), 200, false);
        shoot("emoji-manager-server-error", "{}", 500, false);
        shoot("emoji-manager-personal-list", listJson(4), 200, true);
        shoot("emoji-manager-personal-empty", listJson(0), 200, true);
        shoot("emoji-manager-personal-error", "{}", 500, true);
        // Checks one of the written files, the dark variant of the first picture.
        QVERIFY(QFile::exists(QDir(testsupport::screensDir()).filePath("emoji-manager-server-list-dark.png")));
    }
};

VEBRIN_TEST(TestEmojiManager)
#include "emoji_manager_test.moc"
