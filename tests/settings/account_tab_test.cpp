// The account tab against the scripted central service on manual timers: typing saves once, 1 s
// after the last key and only the changed field; a close within that second still sends it; a
// failed load keeps the fields read-only with a retry; a refused save keeps the typed text,
// marked unsaved, with a retry; an avatar is cropped to a 512 px PNG before it goes up; the
// birthday section shows only over a loaded profile and outside offgrid mode.
#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include "avatar_editor_answer.h"
#include "core/settings/account_rules.h"
#include "core/settings/profile_autosave.h"
#include "core/theme/theme_palette.h"
#include "features/home/user_panel.h"
#include "features/profiles/birthday_section.h"
#include "features/settings/account_tab.h"
#include "features/settings/username_dialog.h"
#include "features/shell/shell_hooks.h"
#include "kit/controls/avatar/user_avatar.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/dropzone/upload_drop_zone.h"
#include "kit/controls/forms/form_field.h"
#include "screens.h"
#include "settings_fixture.h"
#include "test_registry.h"
#include "ui_input.h"

using namespace std::chrono_literals;
using testpeer::Reply;
using testsupport::click;

namespace {
// The scripted upload answers with this address, and the tests then look for the same one in the
// PATCH body, in the tab and in the update callback.
const char *const kPictureUrl = "https://cdn.example/a.png";

// Builds the profile that the peer answers with. Without an avatar the "avatar_url" key is left
// out, which stands for an account with no picture.
QByteArray profileJson(const QString &displayName, const QString &bio, const QString &avatar = {})
{
    Json p{{"id", "me"},
           {"username", "ada"},
           {"tag", "0042"},
           {"display_name", displayName.toStdString()},
           {"bio", bio.toStdString()},
           {"email", "ada@example.org"}};
    if (!avatar.isEmpty())
        p["avatar_url"] = avatar.toStdString();
    return json::dump(p);
}
} // namespace

// init() scripts a working profile load and save, a test overrides the routes it wants different,
// and openAccount() opens the tab. The delay before a save passes only when a test fires the
// manual timer. Results are read from the PATCH bodies, the window's status line and the list of
// update callbacks.
class TestAccountTab : public QObject, private settingstest::WindowFixture
{
    Q_OBJECT

    std::shared_ptr<QStringList> updated;

    // Returns without waiting for the profile, so each test waits for the state it wants, be it a
    // finished load or a failed one. Null when the window or the account page is missing.
    AccountTab *openAccount(QSize size = {1280, 900})
    {
        updated = std::make_shared<QStringList>();
        SettingsInputs inputs;
        inputs.initialTab = QStringLiteral("account");
        std::weak_ptr<QStringList> names = updated;
        // Notes each callback as "name|avatar", with nothing after the bar when there is no
        // avatar: a saved name gives "Ada Lovelace|". The weak pointer makes a late callback do
        // nothing once the list is gone.
        inputs.onProfileUpdated = [names](const QString &name, const std::optional<QString> &avatar) {
            if (auto n = names.lock())
                *n << name + QLatin1Char('|') + avatar.value_or(QString());
        };
        SettingsWindow *w = open(size, inputs);
        return w ? qobject_cast<AccountTab *>(w->currentPage()) : nullptr;
    }
    // The PATCH bodies that edit the profile's texts (the accent sync is another one).
    QList<Json> profilePatches() const
    {
        QList<Json> bodies;
        // A body that does not parse becomes a null Json, which contains none of the keys and is
        // left out.
        for (const testpeer::Request &r : peer->requests("PATCH", "/profiles/me")) {
            const Json body = json::parse(r.body).value_or(Json());
            if (body.contains("display_name") || body.contains("bio") || body.contains("avatar_url"))
                bodies << body;
        }
        return bodies;
    }
    // Types one character at a time and checks after each that exactly one save is pending. A
    // timer added for each key, instead of one started again, would show as a count of 2 after the
    // second key.
    void typeSlowly(QWidget *field, const QString &text)
    {
        for (const QChar c : text) {
            QTest::keyClicks(field, QString(c));
            // Pauses under a second: the one pending save waits on.
            QCOMPARE(timers().activeCount(user_settings::ProfileAutosave::kDelay), 1);
        }
    }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init()
    {
        QVERIFY(start());
        peer->route("GET", "/profiles/me", Reply::json(200, profileJson("Ada", "Tea and code")));
        // The answer says "Ada L" whatever was typed. A tab that took the name back from the
        // answer would therefore show it, and the tests expect the typed "Ada Lovelace" to stay.
        peer->route("PATCH", "/profiles/me", Reply::json(200, profileJson("Ada L", "Tea and code")));
    }
    void cleanup()
    {
        // The fixture is stopped before the list goes; a callback after that finds its weak
        // pointer empty.
        stop();
        updated.reset();
    }

    void typingSavesOnceOnlyTheChangedField()
    {
        AccountTab *tab = openAccount();
        QTRY_VERIFY(!tab->loading());
        QCOMPARE(tab->nameHeading()->text(), QStringLiteral("Ada"));
        QCOMPARE(tab->handleLine()->text(), QStringLiteral("@ada \u00b7 #0042"));
        QLineEdit *name = tab->displayNameField()->input();
        name->setFocus();
        // Puts the cursor at the end with nothing selected, so the keys add to "Ada" and do not
        // replace it.
        name->end(false);
        typeSlowly(name, QStringLiteral(" Lovelace"));
        // Nine keys have gone in by now, and none of them may have sent anything before the delay
        // is up.
        QVERIFY(profilePatches().isEmpty());
        // Lets the delay run out by hand. The check also fails if no save was waiting on that
        // timer.
        QVERIFY(timers().fire(user_settings::ProfileAutosave::kDelay));
        QTRY_COMPARE(profilePatches().size(), 1);
        // An exact comparison: the untouched bio must not be in the body.
        QCOMPARE(profilePatches().first(), (Json{{"display_name", "Ada Lovelace"}}));
        QTRY_COMPARE(window()->statusText(), i18n::tr(QStringLiteral("saved")));
        // The whole list is compared, so one save has to bring exactly one callback.
        QCOMPARE(*updated, QStringList{"Ada Lovelace|"});
        QVERIFY(!tab->avatarBusy()); // a text save is not avatar work
    }

    // The header's circle behind the initial has the account's colour, the one every other view
    // draws for the same id, and keeps it while the display name changes.
    void avatarColourIsTheAccountsWhateverItsName()
    {
        AccountTab *tab = openAccount();
        QTRY_VERIFY(!tab->loading());
        auto *header = tab->findChild<AccountAvatar *>(QStringLiteral("settings_avatar"));
        QVERIFY(header);
        // Draws the avatar afresh on each call and reads one pixel, so the two calls show it
        // before and after the rename. The point lies 0.4 of the width left of the centre: in a
        // box 100 px wide that is 40 px out, 10 px short of the edge.
        const auto circle = [header] {
            UserAvatar *avatar = header->avatar();
            const QRectF box = avatar->boxRect();
            // Left of the initial, well inside the circle.
            const QPoint at(int(box.center().x() - box.width() * 0.4), int(box.center().y()));
            return avatar->grab().toImage().pixelColor(at);
        };
        // "me" is the id in profileJson(). The colour is worked out from the id and not from the
        // name.
        const QColor account = avatar::colorForUser(QStringLiteral("me"));
        QCOMPARE(circle(), account);
        QLineEdit *name = tab->displayNameField()->input();
        name->setFocus();
        name->end(false);
        QTest::keyClicks(name, QStringLiteral(" Lovelace"));
        QVERIFY(timers().fire(user_settings::ProfileAutosave::kDelay));
        QTRY_COMPARE(profilePatches().size(), 1);
        QTRY_COMPARE(window()->statusText(), i18n::tr(QStringLiteral("saved")));
        QCOMPARE(tab->nameHeading()->text(), QStringLiteral("Ada Lovelace"));
        // Read again after the new name is in the heading and the save has been answered, the two
        // moments at which a colour taken from the name would change.
        QCOMPARE(circle(), account);
        testsupport::saveLive(QStringLiteral("settings_account_avatar"), window());
    }

    void closingWithinTheDelayStillSends()
    {
        AccountTab *tab = openAccount();
        QTRY_VERIFY(!tab->loading());
        QPlainTextEdit *bio = tab->bioField();
        bio->setFocus();
        bio->moveCursor(QTextCursor::End);
        QTest::keyClicks(bio, QStringLiteral("!"));
        QVERIFY(profilePatches().isEmpty());
        // The timer is never fired in this test, so the request that follows can only come from
        // closing.
        window()->close();
        QTRY_VERIFY(!window());
        // Awaited after the window is gone, so the request has to outlive the page that started
        // it.
        QTRY_COMPARE(profilePatches().size(), 1);
        QCOMPARE(profilePatches().first(), (Json{{"bio", "Tea and code!"}}));
    }

    // Before the profile has loaded nothing can be typed, so no save can blank the other field.
    void failedLoadIsReadOnlyWithRetry()
    {
        // Takes the place of the good route from init(), and has to do so before the tab opens and
        // loads.
        peer->route("GET", "/profiles/me", Reply::json(500, R"({"error":"down"})"));
        AccountTab *tab = openAccount();
        QTRY_VERIFY(tab->loadFailed());
        QVERIFY(tab->retryButton()->isVisibleTo(tab));
        QVERIFY(tab->displayNameField()->input()->isReadOnly());
        QVERIFY(tab->bioField()->isReadOnly());
        QVERIFY(!tab->uploadButton()->isEnabled());
        // Empty pickers would stand for a birthday that may be stored.
        QVERIFY(!tab->birthdaySection()->isVisibleTo(tab));
        QTest::keyClicks(tab->displayNameField()->input(), QStringLiteral("x"));
        // No timer was started, so the key did not reach the autosave either; a read-only look
        // alone would not show that.
        QCOMPARE(timers().activeCount(user_settings::ProfileAutosave::kDelay), 0);

        // The retry brings a profile with a birthday, so the section can be checked for showing
        // the stored values and not just for being there.
        Json stored = json::parse(profileJson("Ada", "Tea and code")).value_or(Json());
        stored["birthday"] = Json{{"month", 3}, {"day", 31}};
        stored["birthday_public"] = true;
        peer->route("GET", "/profiles/me", Reply::json(200, json::dump(stored)));
        click(tab->retryButton());
        // Loading also ends when it fails, so the second condition is needed to tell that the
        // retry worked.
        QTRY_VERIFY(!tab->loading() && !tab->loadFailed());
        QVERIFY(!tab->displayNameField()->input()->isReadOnly());
        QCOMPARE(tab->displayNameField()->text(), QStringLiteral("Ada"));
        QVERIFY(tab->birthdaySection()->isVisibleTo(tab));
        QCOMPARE(tab->birthdaySection()->form().birthday(), std::optional<ProfileBirthday>(ProfileBirthday(3, 31)));
        QVERIFY(tab->birthdaySection()->form().isPublic);
    }

    void refusedSaveKeepsTheTextWithRetry()
    {
        // Only the save fails here; the profile still loads by the route from init().
        peer->route("PATCH", "/profiles/me", Reply::json(500, R"({"error":"no"})"));
        AccountTab *tab = openAccount();
        QTRY_VERIFY(!tab->loading());
        QLineEdit *name = tab->displayNameField()->input();
        // Attached after the load and before typing, so the two signals counted below belong to
        // the refused save.
        QSignalSpy saving(&tab->autosave(), &user_settings::ProfileAutosave::savingChanged);
        name->setFocus();
        name->end(false);
        QTest::keyClicks(name, QStringLiteral("!"));
        QVERIFY(timers().fire(user_settings::ProfileAutosave::kDelay));
        QTRY_COMPARE(window()->statusText(), i18n::tr(QStringLiteral("action_failed")));
        // The save showed itself while it ran, and ended.
        QTRY_COMPARE(saving.size(), 2);
        QCOMPARE((QList<bool>{saving[0][0].toBool(), saving[1][0].toBool()}), (QList<bool>{true, false}));
        QVERIFY(window()->statusIsError());
        // The field keeps "Ada!" although the server refused it, and the retry below depends on
        // that text.
        QCOMPARE(name->text(), QStringLiteral("Ada!"));
        QTRY_VERIFY(tab->unsavedNote()->isVisibleTo(tab));

        peer->route("PATCH", "/profiles/me", Reply::json(200, profileJson("Ada!", "Tea and code")));
        // The retry button sends at once; no timer is fired for it.
        click(tab->findChild<QPushButton *>(QStringLiteral("settings_profile_retry_save")));
        // Two bodies in all: the refused one and the repeat.
        QTRY_COMPARE(profilePatches().size(), 2);
        // The request is counted before its answer has been handled, so the note is checked only
        // after saving has ended.
        QTRY_VERIFY(!tab->autosave().saving());
        QVERIFY(!tab->unsavedNote()->isVisibleTo(tab));
        // The repeat carries the same single field, so a refusal must not make the autosave forget
        // which field had changed.
        QCOMPARE(profilePatches().last(), (Json{{"display_name", "Ada!"}}));
    }

    // A wide picture is placed in the editor, goes up as its centre square at 512 px, then
    // becomes the avatar.
    void avatarIsCroppedAndSet()
    {
        // Answers the placement editor while it is in scope and counts how often it was shown. It
        // accepts by default; built with false it cancels.
        testsupport::AvatarEditorAnswer editor;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("wide.png"));
        // The centre square of 3000 x 1000 is 1000 x 1000, which is scaled down to 512 x 512. The
        // single colour means that the size is checked here, not which part was cut out.
        QImage wide(3000, 1000, QImage::Format_RGB32);
        wide.fill(Qt::red);
        QVERIFY(wide.save(path));
        peer->route("POST", "/uploads/image", Reply::json(200, json::dump(Json{{"url", kPictureUrl}})));
        peer->route("PATCH", "/profiles/me", Reply::json(200, profileJson("Ada", "Tea", kPictureUrl)));
        AccountTab *tab = openAccount();
        QTRY_VERIFY(!tab->loading());
        // Kept without waiting, so the busy state can be checked while the upload runs. Only the
        // avatar may count as busy at this point, not the saving of the texts.
        auto uploading = tab->uploadAvatar(path);
        QVERIFY(tab->avatarBusy());
        QVERIFY(!tab->savingProfile());
        testsupport::await(std::move(uploading));
        QVERIFY(!tab->avatarBusy());
        const QList<testpeer::Request> uploads = peer->requests("POST", "/uploads/image");
        QCOMPARE(uploads.size(), 1);
        const QByteArray body = uploads.first().body;
        // The picture sits inside a larger upload body, so it is cut out from its PNG signature to
        // the end of its last chunk.
        const qsizetype start = body.indexOf("\x89PNG");
        const qsizetype end = body.indexOf("IEND", start);
        QVERIFY(start >= 0 && end > start);
        // The 8 extra bytes are the four letters of "IEND" and the four bytes of its checksum.
        // With start at 100 and end at 900 the piece is 808 bytes long.
        const QImage sent = QImage::fromData(body.mid(start, end + 8 - start), "PNG");
        QCOMPARE(sent.size(), QSize(512, 512));
        // The uploaded picture becomes the avatar through a second request that carries nothing
        // but its address.
        QCOMPARE(profilePatches().last(), (Json{{"avatar_url", kPictureUrl}}));
        QCOMPARE(tab->avatarUrl(), std::optional<QString>(kPictureUrl));
        QVERIFY(tab->removeButton()->isVisibleTo(tab));
        QCOMPARE(updated->last(), QStringLiteral("Ada|") + kPictureUrl);
        QCOMPARE(editor.shown(), 1);
    }

    // A file the editor cannot read, and a placement cancelled, send nothing; the former says why.
    void unplacedPicturesStayHome()
    {
        QTemporaryDir dir;
        const QString broken = dir.filePath(QStringLiteral("broken.png"));
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Begins like a PNG but cannot be decoded, so neither the name nor the first bytes are
        // enough to get a file accepted.
        file.write("\x89PNG not really");
        file.close();
        const QString fine = dir.filePath(QStringLiteral("fine.png"));
        QImage picture(200, 200, QImage::Format_RGB32);
        picture.fill(Qt::green);
        QVERIFY(picture.save(fine));
        AccountTab *tab = openAccount();
        QTRY_VERIFY(!tab->loading());
        testsupport::await(tab->uploadAvatar(broken));
        QCOMPARE(window()->statusText(), i18n::tr(QStringLiteral("picture_unreadable")));
        // Created only for the second file, whose editor has to be shown once and is then
        // cancelled.
        testsupport::AvatarEditorAnswer cancel(false);
        testsupport::await(tab->uploadAvatar(fine));
        QCOMPARE(cancel.shown(), 1);
        QVERIFY(!tab->avatarBusy());
        // Counts for both files together, the unreadable one and the cancelled one.
        QCOMPARE(peer->count("POST", "/uploads/image"), 0);
    }

    // The upload button's chooser opens without a nested event loop: the test goes on while it is
    // open, and the chosen picture goes up when it closes.
    void uploadButtonChoosesWithoutBlocking()
    {
        testsupport::AvatarEditorAnswer editor;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("square.png"));
        QImage square(600, 600, QImage::Format_RGB32);
        square.fill(Qt::blue);
        QVERIFY(square.save(path));
        peer->route("POST", "/uploads/image", Reply::json(200, json::dump(Json{{"url", kPictureUrl}})));
        peer->route("PATCH", "/profiles/me", Reply::json(200, profileJson("Ada", "Tea", kPictureUrl)));
        AccountTab *tab = openAccount();
        QTRY_VERIFY(!tab->loading());
        auto *upload = tab->findChild<QPushButton *>(QStringLiteral("settings_upload_avatar"));
        QVERIFY(upload);
        click(upload);
        QFileDialog *chooser = nullptr;
        // The pointer is fetched again on every try, because the chooser need not exist yet when
        // the click returns.
        QTRY_VERIFY((chooser = tab->window()->findChild<QFileDialog *>()) != nullptr);
        QVERIFY(chooser->isVisible());
        QCOMPARE(peer->count("POST", "/uploads/image"), 0);
        chooser->setDirectory(dir.path());
        chooser->selectFile(path);
        // QFileDialog declares accept() as protected, while it is public in QDialog. The call is
        // virtual, so the file dialog's own version still runs and takes the selected file.
        static_cast<QDialog *>(chooser)->accept();
        QTRY_COMPARE(tab->avatarUrl(), std::optional<QString>(kPictureUrl));
        QCOMPARE(peer->count("POST", "/uploads/image"), 1);
    }

    // A picture dropped on the header goes through the placement editor and becomes the avatar;
    // while that runs the card takes no other drop.
    void droppedPictureBecomesTheAvatar()
    {
        testsupport::AvatarEditorAnswer editor;
        peer->route("POST", "/uploads/image", Reply::json(200, json::dump(Json{{"url", kPictureUrl}})));
        peer->route("PATCH", "/profiles/me", Reply::json(200, profileJson("Ada", "Tea", kPictureUrl)));
        AccountTab *tab = openAccount();
        QTRY_VERIFY(!tab->loading());
        UploadDropZone *zone = tab->avatarDropZone();
        // The zone must be limited to one picture at a time, since an account has one avatar.
        QVERIFY(zone && zone->isEnabled() && zone->imagesOnly() && !zone->multiple());
        QCOMPARE(zone->label(), i18n::tr(QStringLiteral("drop_avatar")));
        QImage picture(800, 600, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        // The picture is encoded in memory, as a drop hands over bytes and a name and no path.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(picture.save(&buffer, "PNG"));
        zone->deliver({DroppedFile{png, QStringLiteral("cyan.png"), QStringLiteral("image/png")}});
        // Checked right after the drop with no waiting, so busy must be set before the editor or
        // the upload gets anywhere.
        QVERIFY(tab->avatarBusy());
        QVERIFY(!zone->isEnabled());
        // Goes to the tab directly, past the disabled zone, so it is the tab itself that has to
        // turn away a second picture while the first is under way.
        testsupport::await(tab->dropAvatar({DroppedFile{png, QStringLiteral("second.png"), std::nullopt}}));
        QTRY_COMPARE(tab->avatarUrl(), std::optional<QString>(kPictureUrl));
        QVERIFY(!tab->avatarBusy());
        QVERIFY(zone->isEnabled());
        // One editor and one upload for two drops: the second left no trace.
        QCOMPARE(editor.shown(), 1);
        QCOMPARE(peer->count("POST", "/uploads/image"), 1);
        QCOMPARE(profilePatches().last(), (Json{{"avatar_url", kPictureUrl}}));
        QCOMPARE(updated->last(), QStringLiteral("Ada|") + kPictureUrl);
    }

    // Each press draws a new 256 px picture (the seed takes the time) that goes up without the
    // editor as "pixel_avatar.png".
    void generatedPixelArtGoesUpAsIs()
    {
        // Here only for its count, which must still be 0 at the end.
        testsupport::AvatarEditorAnswer editor;
        peer->route("POST", "/uploads/image", Reply::json(200, json::dump(Json{{"url", kPictureUrl}})));
        peer->route("PATCH", "/profiles/me", Reply::json(200, profileJson("Ada", "Tea", kPictureUrl)));
        AccountTab *tab = openAccount();
        QTRY_VERIFY(!tab->loading());
        QCOMPARE(tab->generateButton()->text(), i18n::tr(QStringLiteral("settings_generate_pixel")));
        QList<QImage> sent;
        // Both times are fixed before the loop changes the clock, so the second round runs exactly
        // one step after the first and gets another seed.
        for (const qint64 at : {now, now + 1}) {
            now = at;
            click(tab->generateButton());
            QVERIFY(tab->avatarBusy());
            QVERIFY(!tab->generateButton()->isEnabled());
            // One more upload than pictures collected so far: 1 in the first round, 2 in the
            // second.
            QTRY_COMPARE(peer->count("POST", "/uploads/image"), int(sent.size()) + 1);
            // The next round presses the same button, which is disabled while the avatar is busy.
            QTRY_VERIFY(!tab->avatarBusy());
            const QByteArray body = peer->requests("POST", "/uploads/image").last().body;
            QVERIFY(body.contains("filename=\"pixel_avatar.png\""));
            const qsizetype start = body.indexOf("\x89PNG");
            const qsizetype end = body.indexOf("IEND", start);
            QVERIFY(start >= 0 && end > start);
            sent << QImage::fromData(body.mid(start, end + 8 - start), "PNG");
            QCOMPARE(sent.last().size(), QSize(256, 256));
        }
        // Compares the decoded pictures of the two rounds, so a seed that ignored the clock would
        // fail here.
        QVERIFY(sent.first() != sent.last());
        QCOMPARE(editor.shown(), 0);
        QCOMPARE(tab->avatarUrl(), std::optional<QString>(kPictureUrl));
    }

    // A refused upload of a generated picture is told, frees the buttons and keeps the avatar.
    void refusedPixelArtKeepsTheAvatar()
    {
        peer->route("POST", "/uploads/image", Reply::json(500, R"({"error": "down"})"));
        AccountTab *tab = openAccount();
        QTRY_VERIFY(!tab->loading());
        click(tab->generateButton());
        QTRY_COMPARE(peer->count("POST", "/uploads/image"), 1);
        QTRY_VERIFY(!tab->avatarBusy());
        QVERIFY(tab->generateButton()->isEnabled() && tab->avatarDropZone()->isEnabled());
        QCOMPARE(tab->avatarUrl(), std::nullopt);
        // The upload comes before the profile change, so when it is refused no PATCH may follow.
        QVERIFY(profilePatches().isEmpty());
        QVERIFY(window()->statusIsError());
    }

    // The avatar buttons sit beside the avatar, under the name, on a wide card and under the
    // avatar row on a narrow one.
    void headerButtonsFollowTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("under");
        QTest::newRow("wide") << 1280 << false;
        QTest::newRow("narrow") << 400 << true;
    }
    void headerButtonsFollowTheWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, under);
        AccountTab *tab = openAccount(QSize(width, 900));
        QTRY_VERIFY(!tab->loading());
        auto *avatar = tab->findChild<AccountAvatar *>(QStringLiteral("settings_avatar"));
        QVERIFY(avatar);
        // Gives a widget's rectangle in the tab's coordinates, so that widgets with different
        // parents can be compared.
        const auto place = [tab](QWidget *w) { return QRect(w->mapTo(tab, QPoint()), w->size()); };
        // Waits, because the layout may still be settling after the window opened.
        QTRY_COMPARE(place(tab->uploadButton()).top() >= place(avatar).bottom(), under);
        // The opposite holds for the side: on the wide card the button begins at or beyond the
        // avatar's right edge, on the narrow one it does not.
        QCOMPARE(place(tab->uploadButton()).left() >= place(avatar).right(), !under);
        // At either width the two buttons share one row.
        QCOMPARE(place(tab->generateButton()).top(), place(tab->uploadButton()).top());
    }

    void tooLargeFileIsRefusedBeforeReading()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One byte over the limit is the smallest size to be refused. Resizing makes the file that
        // long without any picture data, so it must be the size and not the content that is turned
        // down.
        QVERIFY(file.resize(user_settings::kAvatarFileLimit + 1));
        file.close();
        AccountTab *tab = openAccount();
        QTRY_VERIFY(!tab->loading());
        testsupport::await(tab->uploadAvatar(path));
        QCOMPARE(peer->count("POST", "/uploads/image"), 0);
        QCOMPARE(window()->statusText(), i18n::tr(QStringLiteral("avatar_too_large")));
    }

    // The rule refuses before anything is sent; a refusal stays under the field; a change updates
    // the "@name" line and closes the dialog.
    void usernameDialog_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("status");    // of the server's answer; 0: nothing may be sent
        QTest::addColumn<QString>("error"); // the key under the field; empty: accepted
        // The first three rows break a rule and stop in the dialog. In the next three the same
        // valid name meets a different status each time, so the status alone picks the text.
        QTest::newRow("two characters") << "ab" << 0 << "username_too_short";
        QTest::newRow("two separators in a row") << "ad..a" << 0 << "username_invalid_chars";
        QTest::newRow("separator at the end") << "ada_" << 0 << "username_invalid_chars";
        QTest::newRow("taken") << "grace" << 409 << "username_taken";
        QTest::newRow("not offered by the server") << "grace" << 404 << "username_change_unavailable";
        QTest::newRow("failed") << "grace" << 500 << "username_change_failed";
        // A single separator between letters is allowed, unlike the two in a row above.
        QTest::newRow("changed") << "gr.ace" << 200 << "";
    }
    void usernameDialog()
    {
        QFETCH(QString, typed);
        QFETCH(int, status);
        QFETCH(QString, error);
        if (status == 200)
            peer->route("PATCH", "/profiles/me/username",
                        Reply::json(200, R"({"id":"me","username":"gr.ace","tag":"0007","display_name":"Ada"})"));
        else if (status)
            peer->route("PATCH", "/profiles/me/username", Reply::json(status, R"({"error":"no"})"));
        AccountTab *tab = openAccount();
        QTRY_VERIFY(!tab->loading());
        click(tab->usernameButton());
        UsernameDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = root->findChild<UsernameDialog *>()));
        testsupport::type(dialog->field(), typed);
        click(dialog->saveButton());
        if (!status) {
            // Read at once, as the rule is checked in the dialog and there is no answer to wait
            // for.
            QCOMPARE(dialog->field()->errorText(), std::optional<QString>(i18n::tr(error)));
            QCOMPARE(peer->count("PATCH", "/profiles/me/username"), 0);
            return;
        }
        QTRY_COMPARE(peer->count("PATCH", "/profiles/me/username"), 1);
        if (!error.isEmpty()) {
            QTRY_COMPARE(dialog->field()->errorText(), std::optional<QString>(i18n::tr(error)));
            QVERIFY(dialog->isVisible());
            // The button has to be free again, so that another name can be tried in the same
            // dialog.
            QVERIFY(dialog->saveButton()->isEnabled());
            return;
        }
        // Takes a dialog that is destroyed as well as one that is only hidden.
        QTRY_VERIFY(!root->findChild<UsernameDialog *>() || !root->findChild<UsernameDialog *>()->isVisible());
        // The tag went from 0042 to 0007 although only the name was typed, so the line has to be
        // filled from the server's answer.
        QCOMPARE(tab->handleLine()->text(), QStringLiteral("@gr.ace \u00b7 #0007"));
        QTRY_COMPARE(window()->statusText(), i18n::tr(QStringLiteral("username_changed")));
    }

    // Guests see the way to a full account instead of an e-mail; offgrid shows neither.
    void guestAndOffgridAccountTabs_data()
    {
        QTest::addColumn<bool>("guest");
        QTest::addColumn<bool>("offgrid");
        QTest::addColumn<bool>("email");
        QTest::addColumn<bool>("upgrade");
        QTest::addColumn<bool>("birthday");
        QTest::newRow("central") << false << false << true << false << true;
        QTest::newRow("guest") << true << false << false << true << true;
        QTest::newRow("offgrid") << false << true << false << false << false;
    }
    void guestAndOffgridAccountTabs()
    {
        QFETCH(bool, guest);
        QFETCH(bool, offgrid);
        QFETCH(bool, email);
        QFETCH(bool, upgrade);
        QFETCH(bool, birthday);
        // Guest tokens and offgrid mode are both set before the tab opens, since what it shows
        // depends on them.
        if (guest)
            testsupport::await(fx->tokens().setTokens(
                testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}, {"guest", true}}), QStringLiteral("r")));
        if (offgrid)
            fx->app().mode().enterOffgrid();
        int upgrades = 0;
        // Replaces the opener with a counter, so the click can be checked without the upgrade
        // screen.
        shellHooks(fx->app()).guestUpgradeOpener = [&upgrades](QWidget *) { ++upgrades; };
        AccountTab *tab = openAccount();
        // A failed load is accepted too. The birthday check below is then skipped, because a
        // failed load hides that section in any mode.
        QTRY_VERIFY(!tab->loading() || tab->loadFailed());
        QCOMPARE(tab->emailLine()->isVisibleTo(tab), email);
        QCOMPARE(tab->upgradeSection()->isVisibleTo(tab), upgrade);
        if (!tab->loadFailed())
            QCOMPARE(tab->birthdaySection()->isVisibleTo(tab), birthday);
        if (upgrade) {
            click(tab->upgradeButton());
            QCOMPARE(upgrades, 1);
        }
        // Taken out again because the function refers to a counter that ends with this test.
        shellHooks(fx->app()).guestUpgradeOpener = {};
    }

    // Saves four pictures, wide and narrow, each dark and light, under names such as
    // "settings-account-wide-dark.png".
    void pictures()
    {
        AppearanceHost &host = testsupport::screensHost();
        for (const bool narrow : {false, true}) {
            AccountTab *tab = openAccount(narrow ? QSize(480, 900) : QSize(1280, 900));
            QTRY_VERIFY(!tab->loading());
            for (const bool light : {false, true}) {
                // The palette is changed under the open window, and the events it sets off are
                // handled before the picture is taken.
                host.applyPalette(paletteFor(AppThemeType::black, light));
                QApplication::processEvents();
                QVERIFY(window()->grab().toImage().save(
                    QDir(testsupport::screensDir())
                        .filePath(QStringLiteral("settings-account-%1-%2.png")
                                      .arg(narrow ? "narrow" : "wide", light ? "light" : "dark"))));
            }
            // Closes this window so that the next size starts with a new one.
            root.reset();
        }
    }
};

VEBRIN_TEST(TestAccountTab)
#include "account_tab_test.moc"
