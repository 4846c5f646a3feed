// The safety number and key change dialogs, offscreen against the scripted peer: the number and
// the QR code both sides see, the unavailable states, and accepting exactly the key that was shown.
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "await.h"
#include "core/crypto/e2ee_service.h"
#include "core/crypto/identity_pin_store.h"
#include "core/crypto/safety_number.h"
#include "e2ee/e2ee_peer.h"
#include "features/e2ee/safety_number_dialogs.h"
#include "qr_decode.h"
#include "screens.h"
#include "test_registry.h"

using namespace crypto;
using namespace e2eetest;
using testpeer::Reply;
using testsupport::await;

// The macro specialises a Qt template, so it has to stand at global scope, outside the anonymous
// namespace that follows.
Q_DECLARE_METATYPE(SafetyNumberLoad)

namespace {

// A missing label and a hidden one both give an empty string, so comparing with real text also
// proves that the label is on view. isVisibleTo() judges visibility relative to the dialog,
// whether or not the dialog itself is shown.
QString safetyTextOf(QWidget *dialog, const char *name)
{
    const auto *label = dialog->findChild<QLabel *>(QString::fromLatin1(name));
    return label && label->isVisibleTo(dialog) ? label->text() : QString();
}

} // namespace

// Drives the real dialog against scripted key answers. A test first sets the state of this device
// with unlock() and the partner's key with peerPublishes(), then opens a dialog and waits until
// load() reports the outcome, because the key arrives asynchronously. Texts, buttons and pins are
// checked after that. The session and the scripted peer come from E2eePeer and are started and
// stopped around each test and data row.
class TestSafetyNumberDialogs : public QObject, private E2eePeer
{
    Q_OBJECT

    void unlock()
    {
        // The stored seed is 32 bytes of 'a', and the identity route below publishes the blob of
        // the same letter. Device and server must agree on the key for the status to become ready.
        // Both have to be in place before evaluate() runs. Calling this again stores the same
        // seed, so a test may repeat it.
        fx->secrets->entries.insert(QStringLiteral("e2ee_seed@") + userNamespace(kOwn),
                                    QString::fromLatin1(QByteArray(32, 'a').toBase64()));
        peer->route("GET", "/keys/identity", Reply::json(200, jsonBytes(record(kOwn, "k1", blobOf('a')))));
        await(e2ee().service().evaluate());
        QCOMPARE(e2ee().service().status(), E2eeStatus::ready);
    }
    void peerPublishes(char fill)
    {
        // A later call replaces the answer, which is how a test swaps the partner's key while a
        // dialog is open. Two published records differ in the blob alone: peerPublishes('n') after
        // peerPublishes('b') keeps "k-peer" and changes the key.
        peer->route("GET", "/keys/users", Reply::json(200, users({record(kPeer, "k-peer", blobOf(fill))})));
    }

private slots:
    void init()
    {
        QVERIFY(startSignedIn());
        // Answers the device registration that follows once the own key is usable.
        peer->route("PUT", "/keys/devices", Reply::json(200, "{}"));
    }
    void cleanup() { stopPeerSession(); }

    void unavailable_data()
    {
        QTest::addColumn<bool>("keyChange");
        // Locked means that no seed is stored when the dialog opens, so the own half of the number
        // is missing.
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QString>("text");
        const QString verify =
            QStringLiteral("Could not read their encryption key. They may not have turned encryption on yet.");
        const QString change =
            QStringLiteral("Could not read their current key. Nothing has been accepted, and sending stays blocked.");
        QTest::newRow("never published") << false << false << verify;
        QTest::newRow("this device locked") << false << true << verify;
        QTest::newRow("key change, never published") << true << false << change;
        QTest::newRow("key change, locked") << true << true << change;
    }
    void unavailable()
    {
        QFETCH(bool, keyChange);
        QFETCH(bool, locked);
        QFETCH(QString, text);
        if (!locked)
            unlock();
        // Each row has a single cause. An unlocked device meets an answer that lists the partner
        // as having no key, while a locked device gets a published key and lacks its own.
        peer->route("GET", "/keys/users", Reply::json(200, users({}, {kPeer})));
        if (locked)
            peerPublishes('b');
        // Without a display name the headline has to fall back to "This contact".
        SafetyNumberDialog dialog(fx->session(), std::nullopt, kPeer, keyChange);
        dialog.show();
        QTRY_COMPARE(dialog.load(), SafetyNumberLoad::unavailable);
        QCOMPARE(safetyTextOf(&dialog, "unavailable"), text);
        QCOMPARE(safetyTextOf(&dialog, "headline"), keyChange ? QStringLiteral("This contact has a new encryption key")
                                                        : QStringLiteral("Your safety number with This contact"));
        // "Try again" asks once more; the contact has published by now.
        unlock();
        // Both causes are lifted before the click: the seed is there and the partner has a key. A
        // retry that reused the earlier failure would never reach ready.
        peerPublishes('b');
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("retry")), Qt::LeftButton);
        QTRY_COMPARE(dialog.load(), SafetyNumberLoad::ready);
        // The leaving button has another name in each mode, and either one must end in Rejected.
        QTest::mouseClick(
            dialog.findChild<QPushButton *>(keyChange ? QStringLiteral("notNow") : QStringLiteral("close")),
            Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // One row is enough for the picture. By now the key can be loaded, so the route is turned
        // to 500 to bring the unavailable state back in a new dialog.
        if (keyChange && QTest::currentDataTag() == QByteArray("key change, locked"))
            testsupport::saveScreens(QStringLiteral("e2ee-keychange-unavailable"), [this] {
                peer->route("GET", "/keys/users", Reply::json(500, "{}"));
                return new SafetyNumberDialog(fx->session(), QStringLiteral("Bea"), kPeer, true);
            });
    }

    // Both sides see one number and one code; the copy is the number as shown.
    void numberAndCode()
    {
        unlock();
        peerPublishes('b');
        SafetyNumberDialog dialog(fx->session(), QStringLiteral("Bea"), kPeer, false);
        dialog.show();
        QTRY_COMPARE(dialog.load(), SafetyNumberLoad::ready);
        // The expected values are computed from the fill letters of the seed and the published
        // blob, not read back from the dialog.
        const PeerIdentity mine = identityOf('a')->asPeer();
        const PeerIdentity theirs = identityOf('b')->asPeer();
        const QString number = safetyNumber(mine, kOwn, theirs, kPeer);
        // Swapping the two sides must give the same digits, or two people comparing them would see
        // a mismatch with the right keys.
        QCOMPARE(number, safetyNumber(theirs, kPeer, mine, kOwn));
        QCOMPARE(safetyTextOf(&dialog, "number"), formatSafetyNumber(number));
        QCOMPARE(safetyTextOf(&dialog, "headline"), QStringLiteral("Your safety number with Bea"));
        QCOMPARE(dialog.qrCode().size(), QSize(SafetyNumberDialog::kQrSize, SafetyNumberDialog::kQrSize));
        // The expected payload is built with the partner's side first, so the code in this dialog
        // must equal the one computed from the other end.
        QCOMPARE(testsupport::decodeQr(dialog.qrCode()), safetyNumberQrPayload(theirs, kPeer, mine, kOwn));
        QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("copyNumber")), Qt::LeftButton);
        // The clipboard holds the formatted number, not the raw string that safetyNumber()
        // returns.
        QCOMPARE(QApplication::clipboard()->text(), formatSafetyNumber(number));
        testsupport::saveScreens(QStringLiteral("e2ee-safety-number"), [this] {
            auto *shot = new SafetyNumberDialog(fx->session(), QStringLiteral("Bea"), kPeer, false);
            // The wait keeps the picture from showing the loading state. A timeout merely warns,
            // so a slow picture does not fail the test.
            if (!QTest::qWaitFor([shot] { return shot->load() == SafetyNumberLoad::ready; }))
                qWarning("the number did not arrive for the picture");
            return shot;
        });
    }

    // Asking for the number when the answer names a key other than the pin: the partner is marked
    // changed at once (one notice), and the dialog warns and offers the key to accept instead of
    // showing it as their number. The pinned key gives the number as before.
    void aSwappedKeyIsAWarningNotANumber_data()
    {
        QTest::addColumn<char>("published");
        QTest::addColumn<bool>("changed");
        QTest::newRow("the pinned key") << 'b' << false;
        QTest::newRow("another key") << 'n' << true;
    }
    void aSwappedKeyIsAWarningNotANumber()
    {
        QFETCH(char, published);
        QFETCH(bool, changed);
        unlock();
        IdentityPinStore &pins = e2ee().identityPins();
        // The pin has to exist before the dialog asks, otherwise the published key would itself be
        // a first sighting and 'n' could not count as a change.
        QCOMPARE(pins.observe(blobOf('b'), kOwn, kPeer), PinVerdict::firstSighting);
        // Spying starts after the pin is set, so the count covers what the dialog's own request
        // causes.
        QSignalSpy told(&e2ee().service(), &E2eeService::peerKeyChanged);
        peerPublishes(published);
        // The dialog is opened in its plain mode in both rows. In the 'n' row the switch to the
        // warning therefore has to come from the answer.
        SafetyNumberDialog dialog(fx->session(), QStringLiteral("Bea"), kPeer, false);
        dialog.show();
        QTRY_COMPARE(dialog.load(), SafetyNumberLoad::ready);
        QCOMPARE(pins.isChanged(kPeer), changed);
        QCOMPARE(told.size(), changed ? 1 : 0);
        QCOMPARE(safetyTextOf(&dialog, "headline"), changed ? QStringLiteral("Bea has a new encryption key")
                                                            : QStringLiteral("Your safety number with Bea"));
        QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("acceptKey")) != nullptr, changed);
        // Looking at a key must not accept it: the pin is still 'b' in both rows, even where 'n'
        // was shown.
        QCOMPARE(pins.pinned(kPeer), std::optional(blobOf('b')));
    }

    // The key accepted is the one whose number was shown, even when the service holds another by
    // the time the button is pressed; "Not now" accepts nothing.
    void acceptPinsTheKeyShown_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("accept") << true;
        QTest::newRow("not now") << false;
    }
    void acceptPinsTheKeyShown()
    {
        QFETCH(bool, accept);
        unlock();
        IdentityPinStore &pins = e2ee().identityPins();
        // The two sightings build the starting state: 'b' is pinned, then 'n' marks the partner as
        // changed without replacing the pin.
        QCOMPARE(pins.observe(blobOf('b'), kOwn, kPeer), PinVerdict::firstSighting);
        QCOMPARE(pins.observe(blobOf('n'), kOwn, kPeer), PinVerdict::changed);
        peerPublishes('n');
        SafetyNumberDialog dialog(fx->session(), QStringLiteral("Bea"), kPeer, true);
        dialog.show();
        QTRY_COMPARE(dialog.load(), SafetyNumberLoad::ready);
        if (accept)
            testsupport::saveScreens(QStringLiteral("e2ee-keychange"), [this] {
                auto *shot = new SafetyNumberDialog(fx->session(), QStringLiteral("Bea"), kPeer, true);
                if (!QTest::qWaitFor([shot] { return shot->load() == SafetyNumberLoad::ready; }))
                    qWarning("the number did not arrive for the picture");
                return shot;
            });
        // Three keys are now in play: 'b' pinned, 'n' shown and 'x' published. Accepting must pin
        // 'n'. Pinning 'x' would mean that the dialog fetched again and accepted a number nobody
        // had seen.
        peerPublishes('x'); // changes again after the number was shown
        QTest::mouseClick(
            dialog.findChild<QPushButton *>(accept ? QStringLiteral("acceptKey") : QStringLiteral("notNow")),
            Qt::LeftButton);
        QCOMPARE(dialog.result(), int(accept ? QDialog::Accepted : QDialog::Rejected));
        QCOMPARE(pins.isChanged(kPeer), !accept);
        // After "Not now" the old pin 'b' stays and the partner is still marked as changed.
        QCOMPARE(pins.pinned(kPeer), accept ? std::optional(blobOf('n')) : std::optional(blobOf('b')));
        pins.lock(); // as after a restart: what was accepted is in the preferences
        // Loading again for the same account shows that the mark survives as well: a change that
        // was not accepted must still be flagged after the reload.
        pins.load(kOwn);
        QCOMPARE(pins.isChanged(kPeer), !accept);
    }
};

VEBRIN_TEST(TestSafetyNumberDialogs)
#include "safety_number_test.moc"
