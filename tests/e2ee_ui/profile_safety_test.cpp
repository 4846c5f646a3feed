// The profile card's safety-number button: offered on another person's card only while
// encryption is on and this device holds its identity; it opens the safety number dialog with the
// person's name, which shows the number both sides compute.
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "await.h"
#include "core/crypto/e2ee_service.h"
#include "core/crypto/safety_number.h"
#include "e2ee/e2ee_peer.h"
#include "features/e2ee/safety_number_dialogs.h"
#include "features/profiles/profile_card.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "people_ui/people_fixture.h"
#include "test_registry.h"

using namespace crypto;
using namespace e2eetest;
using testpeer::Reply;
using testsupport::await;

// Builds a profile card in an off-screen host window over a scripted session and looks at its
// actions by key. One test varies encryption, the local identity and whose card it is, and checks
// whether the safety-number action is there. The other clicks it and compares the dialog with a
// number computed directly from both identities. The identity must be unlocked before the card is
// opened, and the host window is destroyed before the session stops.
class TestProfileSafetyNumber : public QObject, private E2eePeer
{
    Q_OBJECT

    std::unique_ptr<QWidget> root;

    void unlock()
    {
        // The stored seed and the published record must come from the same fill, and both must be
        // in place before evaluate() runs, or the service does not become ready.
        fx->secrets->entries.insert(QStringLiteral("e2ee_seed@") + userNamespace(kOwn),
                                    QString::fromLatin1(QByteArray(32, 'a').toBase64()));
        peer->route("GET", "/keys/identity", Reply::json(200, jsonBytes(record(kOwn, "k1", blobOf('a')))));
        await(e2ee().service().evaluate());
        QCOMPARE(e2ee().service().status(), E2eeStatus::ready);
    }
    profiles::ProfileCard *open(const QString &userId)
    {
        root = std::make_unique<QWidget>();
        // Marks the window as an overlay host before the card is opened in it. The attribute below
        // lets show() make it visible to Qt without putting a window on the screen.
        root->setProperty(overlay::kHostProperty, true);
        root->setAttribute(Qt::WA_DontShowOnScreen);
        root->resize(1200, 800);
        root->show();
        profiles::ProfileCardInputs in;
        in.userId = userId;
        in.profile = Json{{"id", userId.toStdString()}, {"username", "bea"}, {"display_name", "Bea"}};
        return profiles::showUserProfile(root.get(), fx->session(), std::move(in));
    }

private slots:
    void init()
    {
        QVERIFY(startSignedIn());
        peer->route("PUT", "/keys/devices", Reply::json(200, "{}"));
        peopletest::friendsEmpty(*peer);
    }
    void cleanup()
    {
        // Order matters: the widgets go first, then queued work is delivered while the session
        // still exists, and only then is the session stopped.
        root.reset();
        testsupport::deliverQueued();
        stopPeerSession();
    }

    void offeredWhen_data()
    {
        QTest::addColumn<bool>("encryption");
        QTest::addColumn<bool>("unlocked");
        QTest::addColumn<bool>("ownCard");
        QTest::addColumn<bool>("offered");
        // The only combination that offers the button: encryption on, identity present, someone
        // else's card.
        QTest::newRow("unlocked, another person") << true << true << false << true;
        QTest::newRow("this device locked") << true << false << false << false;
        QTest::newRow("encryption off") << false << false << false << false;
        QTest::newRow("my own card") << true << true << true << false;
    }
    void offeredWhen()
    {
        QFETCH(bool, encryption);
        QFETCH(bool, unlocked);
        QFETCH(bool, ownCard);
        QFETCH(bool, offered);
        if (unlocked)
            unlock();
        offerEncryption(encryption);
        profiles::ProfileCard *card = open(ownCard ? kOwn : kPeer);
        // Waits for another action of the same card to appear, so that a missing safety-number
        // button is not just a card whose actions have not arrived yet.
        if (!ownCard)
            QTRY_VERIFY(card->actionKeys().contains(QStringLiteral("block_user")));
        QCOMPARE(card->actionKeys().contains(QStringLiteral("e2ee_verify_open")), offered);
    }

    // The button opens the dialog, which shows the one number both sides compute.
    void theButtonShowsTheNumber()
    {
        unlock();
        // Supplies the other person's public key, from which the dialog works out its number.
        peer->route("GET", "/keys/users", Reply::json(200, users({record(kPeer, "k-peer", blobOf('b'))})));
        profiles::ProfileCard *card = open(kPeer);
        QTRY_VERIFY(card->action(QStringLiteral("e2ee_verify_open")));
        QTest::mouseClick(card->action(QStringLiteral("e2ee_verify_open")), Qt::LeftButton);
        SafetyNumberDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = card->findChild<SafetyNumberDialog *>()) != nullptr);
        // The dialog exists before its number does, so the labels are read only once loading has
        // finished.
        QTRY_COMPARE(dialog->load(), SafetyNumberLoad::ready);
        // Computed here from the two identities and user ids, independently of the dialog, then
        // formatted the same way for the comparison.
        const QString number =
            safetyNumber(identityOf('a')->asPeer(), kOwn, identityOf('b')->asPeer(), kPeer);
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("number"))->text(), formatSafetyNumber(number));
        // The name comes from the display name given to the card in open(), not from the username
        // "bea".
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("headline"))->text(),
                 QStringLiteral("Your safety number with Bea"));
        dialog->findChild<QPushButton *>(QStringLiteral("close"))->click();
    }
};

VEBRIN_TEST(TestProfileSafetyNumber)
#include "profile_safety_test.moc"
