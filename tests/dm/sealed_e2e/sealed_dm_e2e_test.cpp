// Sealed direct messages through the program's windows on the local service. A signs in, turns
// encryption on through the enrolment dialog and writes through the conversation's composer,
// opened from the home window's sidebar; B is the chat driver in its own process. B's first line
// opens in A's view as it arrives. A's text and picture reach B opened; B's picture and reply show
// opened in A's list and sidebar; A's search
// finds a sealed word; A keeps notes to itself. The service's database holds no text, no picture,
// no phrase and no seed. When B starts over with a new key A's send is held back and the composer
// gives way to the key change band until A accepts the key.
#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "core/boot_support/session_watchers.h"
#include "core/context/app_context.h"
#include "core/crypto/conversation_keys.h"
#include "core/crypto/e2ee_context.h"
#include "core/crypto/e2ee_service.h"
#include "core/crypto/identity.h"
#include "core/crypto/recovery_phrase.h"
#include "core/dm/dm_chat_state.h"
#include "core/dm/dm_outbox.h"
#include "core/dm/dm_sidebar_state.h"
#include "e2ee_e2e/enrol_steps.h"
#include "features/bubbles/bubble_list.h"
#include "features/chat/chat_list_model.h"
#include "features/chat/chat_list_view.h"
#include "features/composer/composer_field.h"
#include "features/composer/message_input.h"
#include "features/dm/dm_call_views.h"
#include "features/dm/dm_search_panel.h"
#include "features/dm/dm_sidebar.h"
#include "features/dm/dm_view.h"
#include "features/e2ee/safety_number_dialogs.h"
#include "features/home/server_rail.h"
#include "home/home_driver.h"
#include "kit/controls/buttons/glyph_button.h"
#include "localsvc/second_client.h"
#include "test_context.h"
#include "test_registry.h"

using namespace svctest;
using e2eesteps::clickButton;
using e2eesteps::shown;
using testsupport::await;

namespace {

QString textOf(const Json &value)
{
    return json::text(value).value_or(QString());
}

// A small picture of one colour, as PNG bytes.
QByteArray solidPng(const QColor &colour)
{
    QImage image(48, 36, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    image.save(&buffer, "PNG");
    return png;
}

QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Every file under `folder`, their bytes joined.
QByteArray allBytesUnder(const QString &folder)
{
    QByteArray all;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
    }
    return all;
}

// The seed behind a phrase, as it may be written: raw, Base64 and hex.
QList<QByteArray> seedForms(const QString &phrase)
{
    const crypto::PhraseValidation valid = crypto::validatePhrase(phrase);
    if (!valid.entropy)
        return {};
    const QByteArray seed = crypto::identitySeedFromPhraseEntropy(*valid.entropy).exposeCopy();
    return {seed, seed.toBase64(), seed.toHex()};
}

// The colour in the middle of the sealed picture of message `id` as the list shows it; invalid
// while that row or its picture is not laid out.
QColor sealedPictureColour(dm_view::DmView &view, const QString &id)
{
    ChatListView &list = *view.list();
    const ChatListModel &model = *view.model();
    const int row = model.rowOfId(id);
    const QRectF box = row < 0 ? QRectF() : list.rowRect(id);
    if (box.isEmpty() || !view.bubbles())
        return {};
    const auto placed = view.bubbles()->painter().place(model.content(row), int(box.width()));
    for (const bubbles::Piece &p : placed.layout->pieces)
        if (p.kind == bubbles::PieceKind::image && (p.flags & bubbles::kSealed))
            return list.viewport()->grab().toImage().pixelColor(
                (box.topLeft() + QPointF(0, placed.top) + p.rect.center()).toPoint());
    return {};
}

// The confirmed message of `sender` in the view whose text or file name is `what`.
std::optional<DmMessage> confirmed(const dm_view::DmView &view, const QString &sender, const QString &what)
{
    for (const DmMessage &m : view.state().messages())
        if (!dm::isTempMessage(m) && m.senderId() == sender &&
            (m.content() == what || (m.attachment() && m.attachment()->n() == what)))
            return m;
    return std::nullopt;
}

// The conversation as B opens it, oldest first; none when B did not answer.
std::optional<Json> openedByB(SecondClient &b, const QString &conversation, const QString &peer)
{
    b.events.clear();
    b.command(Json{{"cmd", "open"}, {"conversation_id", conversation}, {"peer_id", peer}});
    const auto opened = b.waitFor("opened");
    return opened ? std::optional<Json>((*opened)["messages"]) : std::nullopt;
}

// The line of `opened` whose text is `content`, else whose file is `fileName`.
std::optional<Json> lineOf(const std::optional<Json> &opened, const QString &content,
                           const QString &fileName = QString())
{
    if (opened)
        for (const Json &m : *opened)
            if ((!content.isEmpty() && textOf(m["content"]) == content) ||
                (!fileName.isEmpty() && textOf(m.value("file_name", Json())) == fileName))
                return m;
    return std::nullopt;
}

} // namespace

class TestSealedDmEndToEnd : public QObject, private testsupport::HomeDriver
{
    Q_OBJECT

    QTemporaryDir m_data;

    DmSidebar *sidebar() const { return home() ? home()->findChild<DmSidebar *>() : nullptr; }
    // The shown conversation view of `conversation`.
    dm_view::DmView *viewOf(const QString &conversation) const
    {
        if (!home())
            return nullptr;
        for (dm_view::DmView *v : home()->findChildren<dm_view::DmView *>())
            if (v->isVisible() && v->state().conversation().id == conversation)
                return v;
        return nullptr;
    }
    // Clicks the sidebar's row `rowId` once it is there.
    bool clickRow(const QString &rowId)
    {
        DmSidebar *side = nullptr;
        if (!spinUntil([&] { return (side = sidebar()) && side->rowRect(rowId); }, kPatienceMs))
            return false;
        QTest::mouseClick(side->rowsView()->viewport(), Qt::LeftButton, {}, side->rowRect(rowId)->center());
        return true;
    }
    void typeAndSend(dm_view::DmView &view, const QString &line)
    {
        QTest::keyClicks(view.input()->field(), line);
        QTest::keyClick(view.input()->field(), Qt::Key_Return);
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_data.isValid());
        localsvc::Options options;
        options.dataDir = m_data.path();
        QVERIFY(startService(options, {{QStringLiteral("E2EE_ENABLED"), QStringLiteral("TRUE")}}));
        // As the program's start does: each session's encryption follows its sign-in.
        boot_support::startEncryption(testsupport::app());
    }
    void cleanup() { stopService(); }

    void sealedRoadThroughTheWindow()
    {
        const Account ada = fx->signUp(QStringLiteral("ada"));
        const Account bob = fx->signUp(QStringLiteral("bob"));
        const QString adaId = fx->userId(ada);
        const QString bobId = fx->userId(bob);
        const QByteArray redPng = solidPng(Qt::red);
        const QByteArray bluePng = solidPng(Qt::blue);

        // B enrols in its own process.
        SecondClient b;
        QVERIFY2(b.start(), "VEBRIN_CHAT_DRIVER names the chat driver");
        const auto bobEnrolled = e2eesteps::signInAndEnrol(b, fx->base(), bob);
        QVERIFY(bobEnrolled);

        // A's conversation with B exists before A's window lists it.
        const Raw made = request("POST", fx->base() + QStringLiteral("/dm/conversations"),
                                 Json{{"recipient_id", bobId}}, ada.access);
        QCOMPARE(made.status, 200);
        const QString conv = textOf(made.body["id"]);

        // A signs in and enrols through the settings window's dialog.
        QVERIFY(signIn(ada));
        const std::optional<QString> adaPhrase = e2eesteps::enrolThroughSettings(home());
        QVERIFY(adaPhrase);
        if (auto *settings = shown<SettingsWindow>())
            settings->close();
        crypto::E2eeService &e2ee = home()->controller().session()->e2ee().service();
        QVERIFY(spinUntil([&] { return e2ee.status() == crypto::E2eeStatus::ready; }, kPatienceMs));

        // A opens the conversation with B from the home window's sidebar.
        QTest::mouseClick(home()->rail()->homeButton(), Qt::LeftButton);
        QVERIFY(clickRow(QStringLiteral("dm-row-") + conv));
        dm_view::DmView *view = nullptr;
        QVERIFY(spinUntil([&] { return (view = viewOf(conv)) != nullptr; }, kPatienceMs));
        QVERIFY(spinUntil([&] { return view->composerSlot() == dm_view::ComposerSlot::composer; }, kPatienceMs));

        // B writes first, while A's view is open: the conversation's first sealed line arrives live
        // under a key A's device does not have yet; A fetches it and the line shows opened in place.
        b.command(
            Json{{"cmd", "seal"}, {"conversation_id", conv}, {"peer_id", adaId}, {"content", "first line from bob"}});
        const auto bobFirst = b.waitFor("sealed");
        QVERIFY(bobFirst);
        QCOMPARE(textOf((*bobFirst)["state"]), QStringLiteral("ready"));
        QVERIFY(spinUntil([&] { return confirmed(*view, bobId, QStringLiteral("first line from bob")).has_value(); },
                          kPatienceMs));

        // A writes a line and sends a picture through the composer.
        typeAndSend(*view, QStringLiteral("kumquat hello from ada"));
        QVERIFY(spinUntil([&] { return confirmed(*view, adaId, QStringLiteral("kumquat hello from ada")).has_value(); },
                          kPatienceMs));
        QTemporaryDir pictures;
        const QString redPath = pictures.filePath(QStringLiteral("red.png"));
        {
            QFile file(redPath);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(redPng) == redPng.size());
        }
        view->setFilePicker([redPath] { return QStringList{redPath}; });
        QTest::mouseClick(view->input()->plusButton(), Qt::LeftButton);
        QVERIFY(spinUntil(
            [&] {
                const auto &staged = view->state().staged();
                return staged.size() == 1 && !staged.first()->uploading;
            },
            kPatienceMs));
        QTest::keyClick(view->input()->field(), Qt::Key_Return);
        std::optional<DmMessage> sentPicture;
        QVERIFY(
            spinUntil([&] { return (sentPicture = confirmed(*view, adaId, QStringLiteral("red.png"))).has_value(); },
                      kPatienceMs));
        QVERIFY(sentPicture->attachment()->fk());
        QVERIFY(
            spinUntil([&] { return sealedPictureColour(*view, sentPicture->id()) == QColor(Qt::red); }, kPatienceMs));

        // B opens both.
        const std::optional<Json> bobRead = openedByB(b, conv, adaId);
        const auto bobReadText = lineOf(bobRead, QStringLiteral("kumquat hello from ada"));
        QVERIFY(bobReadText);
        QCOMPARE(textOf((*bobReadText)["state"]), QStringLiteral("ok"));
        const auto bobReadPicture = lineOf(bobRead, QString(), QStringLiteral("red.png"));
        QVERIFY(bobReadPicture);
        QCOMPARE(textOf((*bobReadPicture)["file_sha256"]), sha256(redPng));

        // B answers with a picture and a line: both show opened in A's list, the line in the sidebar.
        const QString bluePath = pictures.filePath(QStringLiteral("blue.png"));
        {
            QFile file(bluePath);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bluePng) == bluePng.size());
        }
        b.command(Json{{"cmd", "seal_file"},
                       {"conversation_id", conv},
                       {"peer_id", adaId},
                       {"path", bluePath},
                       {"file_name", "blue.png"},
                       {"content_type", "image/png"},
                       {"content", ""}});
        const auto bobSentPicture = b.waitFor("sealed_file");
        QVERIFY(bobSentPicture && (*bobSentPicture)["ok"].get<bool>());
        b.command(Json{
            {"cmd", "seal"}, {"conversation_id", conv}, {"peer_id", adaId}, {"content", "kumquat reply from bob"}});
        const auto bobSealed = b.waitFor("sealed");
        QVERIFY(bobSealed);
        QCOMPARE(textOf((*bobSealed)["state"]), QStringLiteral("ready"));
        QVERIFY(spinUntil([&] { return confirmed(*view, bobId, QStringLiteral("kumquat reply from bob")).has_value(); },
                          kPatienceMs));
        const QString bobPictureId = textOf((*bobSentPicture)["message_id"]);
        QVERIFY(spinUntil([&] { return sealedPictureColour(*view, bobPictureId) == QColor(Qt::blue); }, kPatienceMs));
        QVERIFY(spinUntil(
            [&] {
                const dm::SidebarRow *row = sidebar() ? sidebar()->state().row(conv) : nullptr;
                return row && !row->previewLocked && row->preview.contains(QStringLiteral("kumquat reply from bob"));
            },
            kPatienceMs));

        // A's search, opened from the conversation's header, finds the sealed word in both sides'
        // lines; choosing one closes it.
        {
            QTest::mouseClick(view->searchToggle(), Qt::LeftButton);
            DmSearchPanel *search = view->searchPanel();
            QVERIFY(search && search->isVisible());
            QTest::keyClicks(search->field(), QStringLiteral("kumquat"));
            QVERIFY(spinUntil([&] { return search->results().size() == 2; }, kPatienceMs));
            QStringList found;
            for (const DmMessage &m : search->results())
                found << m.content();
            found.sort();
            QCOMPARE(found, (QStringList{"kumquat hello from ada", "kumquat reply from bob"}));
            QApplication::processEvents();
            const QString first = search->results().first().id();
            const std::optional<QRect> hit = search->resultRect(first);
            QVERIFY(hit);
            QTest::mouseClick(search->resultsView()->viewport(), Qt::LeftButton, {}, hit->center());
            QVERIFY(!view->searchPanel());
        }

        // B starts over with a new key: A's next line is held back and the composer gives way to
        // the key change band; once A accepts the key it was shown, A's lines go out again.
        const auto storedCount = [&] {
            const Raw page =
                request("GET", fx->base() + QStringLiteral("/dm/conversations/") + conv + QStringLiteral("/messages"),
                        std::nullopt, ada.access);
            return page.status == 200 ? int(page.body["messages"].size()) : -1;
        };
        const int beforeRotation = storedCount();
        QCOMPARE(beforeRotation, 5);
        b.events.clear();
        b.command(Json{{"cmd", "enrol"}, {"rotate", true}});
        const auto again = b.waitFor("enrolled");
        QVERIFY(again && (*again)["ok"].get<bool>());
        // A looks at the safety number first: the look-up names the new key, so the dialog warns
        // instead of showing it as B's number, and the conversation stops sealing at once.
        QTest::mouseClick(view->findChild<QPushButton *>(QStringLiteral("dm_safety_number")), Qt::LeftButton);
        SafetyNumberDialog *verify = nullptr;
        QVERIFY(spinUntil([&] { return (verify = shown<SafetyNumberDialog>()) != nullptr; }, kPatienceMs));
        QVERIFY(spinUntil([&] { return verify->load() == SafetyNumberLoad::ready; }, kPatienceMs));
        const QLabel *headline = verify->findChild<QLabel *>(QStringLiteral("headline"));
        QVERIFY(headline && headline->text().endsWith(QStringLiteral("has a new encryption key")));
        QVERIFY(verify->findChild<QPushButton *>(QStringLiteral("acceptKey")));
        QVERIFY(spinUntil([&] { return view->composerSlot() == dm_view::ComposerSlot::keyChanged; }, kPatienceMs));
        QVERIFY(clickButton(verify, QStringLiteral("notNow")));
        QVERIFY(spinUntil([&] { return shown<SafetyNumberDialog>() == nullptr; }, kPatienceMs));
        typeAndSend(*view, QStringLiteral("held back"));
        QVERIFY(spinUntil([&] { return view->composerSlot() == dm_view::ComposerSlot::keyChanged; }, kPatienceMs));
        QVERIFY(view->slotBand()->isVisible());
        QVERIFY(!view->input()->isVisible());
        QCOMPARE(storedCount(), beforeRotation);
        QTest::mouseClick(view->slotBand()->actionButton(), Qt::LeftButton);
        SafetyNumberDialog *dialog = nullptr;
        QVERIFY(spinUntil([&] { return (dialog = shown<SafetyNumberDialog>()) != nullptr; }, kPatienceMs));
        QVERIFY(spinUntil([&] { return dialog->load() == SafetyNumberLoad::ready; }, kPatienceMs));
        QCOMPARE(dialog->loaded()->peerIdentityPub, textOf((*again)["identity_pub"]));
        QVERIFY(clickButton(dialog, QStringLiteral("acceptKey")));
        QVERIFY(spinUntil([&] { return view->composerSlot() == dm_view::ComposerSlot::composer; }, kPatienceMs));
        QVERIFY(spinUntil([&] { return view->input()->isVisible(); }, kPatienceMs));
        typeAndSend(*view, QStringLiteral("after accepting"));
        QVERIFY(spinUntil([&] { return confirmed(*view, adaId, QStringLiteral("after accepting")).has_value(); },
                          kPatienceMs));
        const auto bobLatest = lineOf(openedByB(b, conv, adaId), QStringLiteral("after accepting"));
        QVERIFY(bobLatest);
        QCOMPARE(textOf((*bobLatest)["state"]), QStringLiteral("ok"));

        // The service swaps B's key without a word to A: once the look-up that vouched for the
        // key open in memory is older than its recheck, A's next line is held back all the same,
        // the band warns, and A's lines go only once A accepts the key the dialog shows.
        const QString swappedKey =
            crypto::Identity::fromSeed(crypto::SecretBytes::fromByteArray(QByteArray(32, 's'))).publicKeyBase64();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("swap"));
            db.setDatabaseName(QDir(m_data.path()).filePath(QStringLiteral("localsvc.sqlite")));
            QVERIFY(db.open());
            QSqlQuery swap(db);
            swap.prepare(QStringLiteral("UPDATE e2ee_identities SET identity_pub = ? WHERE user_id = ?"));
            swap.addBindValue(swappedKey);
            swap.addBindValue(bobId);
            QVERIFY(swap.exec());
            QCOMPARE(swap.numRowsAffected(), 1);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("swap"));
        *fx->clock.shiftMs += crypto::ConversationKeyStore::kPeerRecheckMs + 1000;
        const int beforeSwap = storedCount();
        typeAndSend(*view, QStringLiteral("after the silent swap"));
        QVERIFY(spinUntil([&] { return view->composerSlot() == dm_view::ComposerSlot::keyChanged; }, kPatienceMs));
        QVERIFY(view->slotBand()->isVisible());
        QCOMPARE(storedCount(), beforeSwap);
        QTest::mouseClick(view->slotBand()->actionButton(), Qt::LeftButton);
        SafetyNumberDialog *swapDialog = nullptr;
        QVERIFY(spinUntil([&] { return (swapDialog = shown<SafetyNumberDialog>()) != nullptr; }, kPatienceMs));
        QVERIFY(spinUntil([&] { return swapDialog->load() == SafetyNumberLoad::ready; }, kPatienceMs));
        QCOMPARE(swapDialog->loaded()->peerIdentityPub, swappedKey);
        const QLabel *warning = swapDialog->findChild<QLabel *>(QStringLiteral("headline"));
        QVERIFY(warning && warning->text().endsWith(QStringLiteral("has a new encryption key")));
        QVERIFY(clickButton(swapDialog, QStringLiteral("acceptKey")));
        QVERIFY(spinUntil([&] { return view->composerSlot() == dm_view::ComposerSlot::composer; }, kPatienceMs));
        typeAndSend(*view, QStringLiteral("sealed to the key accepted"));
        QVERIFY(
            spinUntil([&] { return confirmed(*view, adaId, QStringLiteral("sealed to the key accepted")).has_value(); },
                      kPatienceMs));
        QVERIFY(storedCount() > beforeSwap);

        // A's notes to self, from the sidebar's own row, go sealed too.
        QVERIFY(clickRow(QStringLiteral("dm-row-self")));
        dm_view::DmView *notes = nullptr;
        QVERIFY(spinUntil(
            [&] {
                notes = nullptr;
                for (dm_view::DmView *v : home()->findChildren<dm_view::DmView *>())
                    if (v->isVisible() && v->state().conversation().isSelf)
                        notes = v;
                return notes && notes->composerSlot() == dm_view::ComposerSlot::composer;
            },
            kPatienceMs));
        typeAndSend(*notes, QStringLiteral("kumquat note to self"));
        QVERIFY(spinUntil([&] { return confirmed(*notes, adaId, QStringLiteral("kumquat note to self")).has_value(); },
                          kPatienceMs));
        const QString notesId = notes->state().conversation().id;
        for (const QString &id : {conv, notesId}) {
            const Raw page =
                request("GET", fx->base() + QStringLiteral("/dm/conversations/") + id + QStringLiteral("/messages"),
                        std::nullopt, ada.access);
            QCOMPARE(page.status, 200);
            QVERIFY(!page.body["messages"].empty());
            for (const Json &m : page.body["messages"]) {
                QVERIFY(!textOf(m.value("content_enc", Json())).isEmpty());
                QVERIFY(textOf(m.value("content", Json())).isEmpty());
            }
        }

        // The service's files hold none of the texts, pictures, phrases or seeds.
        const QByteArray stored = allBytesUnder(m_data.path());
        QVERIFY(!stored.isEmpty());
        QList<QByteArray> secrets{"kumquat hello from ada",
                                  "kumquat reply from bob",
                                  "after accepting",
                                  "kumquat note to self",
                                  redPng,
                                  bluePng,
                                  adaPhrase->toUtf8(),
                                  textOf((*bobEnrolled)["phrase"]).toUtf8(),
                                  textOf((*again)["phrase"]).toUtf8()};
        crypto::loadWordlist();
        for (const QString &phrase : {*adaPhrase, textOf((*bobEnrolled)["phrase"]), textOf((*again)["phrase"])}) {
            const QList<QByteArray> seed = seedForms(phrase);
            QVERIFY(!seed.isEmpty());
            secrets += seed;
        }
        for (const QByteArray &secret : secrets)
            QVERIFY2(!stored.contains(secret), secret.left(24).toHex().constData());
    }
};

VEBRIN_TEST(TestSealedDmEndToEnd)
#include "sealed_dm_e2e_test.moc"
