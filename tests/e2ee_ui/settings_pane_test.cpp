// The encryption settings pane, offscreen, against the scripted peer: the card of each status
// with its action, the device rows, and clicking through opt-out and key removal.
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "await.h"
#include "core/base/clock.h"
#include "core/context/app_context.h"
#include "core/crypto/e2ee_service.h"
#include "core/services/env.h"
#include "core/utils/format/time_ago.h"
#include "e2ee/e2ee_peer.h"
#include "features/e2ee/e2ee_settings_pane.h"
#include "screens.h"
#include "test_context.h"
#include "test_registry.h"

using namespace crypto;
using namespace e2eetest;
using testpeer::Reply;
using testsupport::await;

namespace {

// Works on a pane that was never shown, as in cards(), because isVisibleTo() asks whether the
// label would appear along with the pane. A missing or hidden label gives an empty string.
QString headlineOf(const QWidget *pane)
{
    const auto *label = pane->findChild<QLabel *>(QStringLiteral("headline"));
    return label && label->isVisibleTo(pane) ? label->text() : QString();
}

// Lists the object names of the named push buttons, hidden and disabled ones included.
// findChildren() follows the widget tree, so the names are sorted and expected lists must be
// written in that order, for example optOut before removeKey.
QStringList buttonsOf(const QWidget *pane)
{
    QStringList names;
    for (const QPushButton *b : pane->findChildren<QPushButton *>())
        if (!b->objectName().isEmpty())
            names << b->objectName();
    names.sort();
    return names;
}

// The confirmation is a window of its own, so it is looked up among the top-level widgets. The
// visibility check skips a dialog that is closed but not yet destroyed. The result is null when
// none is open, so callers wait with QTRY_VERIFY before they use it.
QDialog *openDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QDialog *>(w);
            dialog && dialog->isVisible() && dialog->objectName() == u"e2eeConfirm")
            return dialog;
    return nullptr;
}

} // namespace

// Checks the pane as a view of the service status. settle() brings the service to a state from a
// stored seed and a scripted identity answer, and makePane() builds a pane on the same session.
// Some tests change the state or the server's answers while a pane is open, to prove that it
// follows. Confirmations are reached through openDialog(), since they are not looked up inside the
// pane.
class TestE2eeSettingsPane : public QObject, private E2eePeer
{
    Q_OBJECT

    E2eeService &service() { return e2ee().service(); }
    // Both flows are replaced by coroutines that finish at once with false, so the pane can be
    // built without the real enrolment and restore steps. The pane has no parent, and the tests
    // hold theirs in a unique_ptr.
    E2eeSettingsPane *makePane()
    {
        E2eeSettingsPane::Flows flows;
        flows.enroll = [](QWidget *) -> QCoro::Task<bool> { co_return false; };
        flows.restore = [](QWidget *, std::optional<QString>) -> QCoro::Task<bool> { co_return false; };
        return new E2eeSettingsPane(fx->session(), flows);
    }
    // Only the first character of the seed counts: "a" stores 32 bytes of 'a', which fits the blob
    // published below, so settle("a", 200) ends in ready. An empty seed stores nothing and leaves
    // an earlier entry alone. The opt-out flag matters with status 200 only, because other
    // statuses send an empty object.
    void settle(const QString &seed, int identityStatus, bool optedOut = false)
    {
        if (!seed.isEmpty())
            fx->secrets->entries.insert(QStringLiteral("e2ee_seed@") + userNamespace(kOwn),
                                        QString::fromLatin1(QByteArray(32, seed.at(0).toLatin1()).toBase64()));
        peer->route(
            "GET", "/keys/identity",
            Reply::json(identityStatus,
                        jsonBytes(identityStatus == 200 ? record(kOwn, "k1", blobOf('a'), optedOut) : Json::object())));
        // Waiting here means that a pane built afterwards starts from the final status.
        await(service().evaluate());
    }

private slots:
    void init()
    {
        QVERIFY(startSignedIn());
        peer->route("PUT", "/keys/devices", Reply::json(200, "{}"));
        // The default is an empty device list, so a pane that reaches the ready state has an
        // answer to load. Tests about the rows replace it.
        peer->route("GET", "/keys/devices", Reply::json(200, R"({"devices":[]})"));
    }
    void cleanup()
    {
        // An empty function drops the fixed time that deviceRows() sets, so it does not carry over
        // into the next test.
        testsupport::app().setClock({});
        stopPeerSession();
    }

    void cards_data()
    {
        // A seed of "!" is a marker for an unreadable stored entry, and cards() handles it apart
        // from real seeds. The lost column means that the preferences remember a key which the
        // secret store no longer has.
        QTest::addColumn<QString>("seed");
        QTest::addColumn<int>("identity");
        QTest::addColumn<bool>("optedOut");
        QTest::addColumn<bool>("lost");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QStringList>("buttons");
        // Seed and published key match here. This is the one row that also expects the device
        // card.
        QTest::newRow("ready") << "a" << 200 << false << false << "Encryption is on"
                               << QStringList{"optOut", "removeKey"};
        // This row and needs-restore both have no seed and an identity answered with 200. The
        // opt-out flag in the record decides which card appears.
        QTest::newRow("opted-out") << "" << 200 << true << false << "New chats are not being encrypted"
                                   << QStringList{"optIn"};
        // A 404 says that the account has no identity yet, so the pane offers to turn encryption
        // on rather than to restore a key.
        QTest::newRow("needs-enrolment") << "" << 404 << false << false << "Your direct messages are not encrypted yet"
                                         << QStringList{"turnOn"};
        QTest::newRow("needs-restore") << "" << 200 << false << true << "Enter your recovery phrase"
                                       << QStringList{"restore"};
        QTest::newRow("storage-fault") << "!" << 200 << false << false << "This device cannot store your key safely"
                                       << QStringList{"retry"};
        // Two server errors have to be told apart: 500 leaves the state open and offers a retry,
        // while 503 means that the feature is off and leaves no button at all.
        QTest::newRow("unknown") << "" << 500 << false << false << "Cannot check your encryption right now"
                                 << QStringList{"retry"};
        QTest::newRow("disabled") << "" << 503 << false << false << "Encryption is turned off on this server"
                                  << QStringList{};
    }
    void cards()
    {
        QFETCH(QString, seed);
        QFETCH(int, identity);
        QFETCH(bool, optedOut);
        QFETCH(bool, lost);
        QFETCH(QString, headline);
        QFETCH(QStringList, buttons);
        // The stored text is not valid base64, so reading the seed fails although an entry exists.
        if (seed == u"!")
            fx->secrets->entries.insert(QStringLiteral("e2ee_seed@") + userNamespace(kOwn), QStringLiteral("not*b64"));
        if (lost) {
            // Only the traces of a former key are written: the flag that a seed was present and
            // its fingerprint. The secret store stays empty.
            QVERIFY(fx->prefs->setValue(QStringLiteral("e2ee_seed_present@") + userNamespace(kOwn), Json(true)));
            QVERIFY(
                fx->prefs->setValue(QStringLiteral("e2ee_seed_fp@") + userNamespace(kOwn), Json("0011223344556677")));
        }
        // For the marker an empty seed is passed on. Otherwise settle() would overwrite the broken
        // entry with 32 valid '!' bytes, and the storage fault would be gone.
        settle(seed == u"!" ? QString() : seed, identity, optedOut);
        std::unique_ptr<E2eeSettingsPane> pane(makePane());
        QCOMPARE(headlineOf(pane.get()), headline);
        QCOMPARE(buttonsOf(pane.get()), buttons);
        // The fingerprint from the preferences must reach the user, who can tell by it which key
        // the phrase has to belong to.
        if (lost)
            QCOMPARE(pane->findChild<QLabel *>(QStringLiteral("knownKey"))->text(),
                     QStringLiteral("This device last held key 0011223344556677."));
        // Presence must match exactly: the device card is required in the ready row and must be
        // missing in the others.
        QCOMPARE(bool(pane->findChild<QWidget *>(QStringLiteral("e2eeDevicesCard"))), headline == u"Encryption is on");
        testsupport::saveScreens(
            QStringLiteral("e2ee-pane-") + QString::fromLatin1(QTest::currentDataTag()), [this] { return makePane(); },
            QSize(720, 520));
    }

    // The device rows: this device tagged, titles from the label or the platform, and when each
    // was last used (59 minutes is "just now", 61 minutes the relative time, no date "recently").
    void deviceRows()
    {
        // A fixed clock makes the age of each row exact, so the limit between 59 and 61 minutes
        // does not depend on how fast the test runs.
        const qint64 now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
        testsupport::app().setClock([now] { return now; });
        // Builds the timestamp as the server would send it: with the clock at 12:00, at(59) is
        // 11:01 and at(61) is 10:59, both in UTC.
        const auto at = [now](int minutesAgo) {
            return QDateTime::fromMSecsSinceEpoch(now - minutesAgo * 60'000LL, Qt::UTC).toString(Qt::ISODateWithMs);
        };
        Json devices = Json::array();
        // Carries the id of this installation, which is what earns the row its "This device" tag.
        devices.push_back(Json{{"device_id", installDeviceId(fx->app().preferences())},
                               {"label", "Linux"},
                               {"platform", "linux"},
                               {"last_seen_at", at(59)}});
        // An empty label must fall back to the platform name, here "linux" in lower case.
        devices.push_back(Json{{"device_id", "other"}, {"label", ""}, {"platform", "linux"}, {"last_seen_at", at(61)}});
        // Neither label nor platform, and a date that cannot be parsed: the title falls back to
        // "Devices" and the time to "recently".
        devices.push_back(Json{{"device_id", "third"}, {"last_seen_at", "yesterday-ish"}});
        peer->route("GET", "/keys/devices", Reply::json(200, jsonBytes(Json{{"devices", devices}})));
        settle(QStringLiteral("a"), 200);
        std::unique_ptr<E2eeSettingsPane> pane(makePane());
        // The list arrives after the pane is built, so the rows are collected once there are three
        // of them. They are then read by index, in the order the server sent.
        QTRY_COMPARE(pane->findChildren<QWidget *>(QStringLiteral("deviceRow")).size(), 3);
        const QList<QWidget *> rows = pane->findChildren<QWidget *>(QStringLiteral("deviceRow"));
        // A missing label gives an empty string, which is how the second row proves that it
        // carries no tag.
        const auto text = [&](int row, const char *name) {
            const auto *label = rows.at(row)->findChild<QLabel *>(QString::fromLatin1(name));
            return label ? label->text() : QString();
        };
        QCOMPARE(text(0, "deviceTitle"), QStringLiteral("Linux"));
        QCOMPARE(text(0, "thisDevice"), QStringLiteral("This device"));
        QCOMPARE(text(0, "deviceSeen"), QStringLiteral("Last used just now"));
        QCOMPARE(text(1, "deviceTitle"), QStringLiteral("linux"));
        QCOMPARE(text(1, "thisDevice"), QString());
        const QString hourAgo = display::formatTimeAgo(QDateTime::fromMSecsSinceEpoch(now - 61 * 60'000LL),
                                                            QDateTime::fromMSecsSinceEpoch(now));
        // Guards the comparison below. If the formatter also called 61 minutes "just now", the
        // test could not tell the two sides of the limit apart.
        QVERIFY(hourAgo != QStringLiteral("just now"));
        QCOMPARE(text(1, "deviceSeen"), QStringLiteral("Last used ") + hourAgo);
        QCOMPARE(text(2, "deviceTitle"), QStringLiteral("Devices"));
        QCOMPARE(text(2, "deviceSeen"), QStringLiteral("Last used recently"));
        testsupport::saveScreens(
            QStringLiteral("e2ee-pane-devices"),
            [this] {
                E2eeSettingsPane *shown = makePane();
                if (!QTest::qWaitFor(
                        [shown] { return shown->findChildren<QWidget *>(QStringLiteral("deviceRow")).size() == 3; }))
                    qWarning("the device rows did not arrive for the picture");
                return shown;
            },
            QSize(720, 620));
    }

    // Turning encryption on while the pane is open: the device is registered after the pane first
    // listed none, and the list shows it once the server has it.
    void enrolledDeviceAppearsInTheOpenPane()
    {
        settle(QString(), 404);
        std::unique_ptr<E2eeSettingsPane> pane(makePane());
        // The first listing has to go out before the route changes. Otherwise it could already
        // contain the device, and the test would pass without any refresh.
        QTRY_VERIFY(peer->requests("GET", "/keys/devices").size() >= 1);
        Json devices = Json::array();
        devices.push_back(Json{{"device_id", installDeviceId(fx->app().preferences())}, {"platform", "linux"}});
        peer->route("GET", "/keys/devices", Reply::json(200, jsonBytes(Json{{"devices", devices}})));
        // The service becomes ready while the pane is open, and the same pane object has to
        // follow.
        settle(QStringLiteral("a"), 200);
        // Compared without waiting: the card must have changed by the time the evaluation is done.
        QCOMPARE(headlineOf(pane.get()), QStringLiteral("Encryption is on"));
        // The device is registered once, even though the status was evaluated twice.
        QTRY_COMPARE(peer->requests("PUT", "/keys/devices").size(), 1);
        // Nothing here tells the pane to reload, so the row appears only if the pane asks for the
        // list again by itself.
        QTRY_COMPARE(pane->findChildren<QWidget *>(QStringLiteral("deviceRow")).size(), 1);
        const auto *tag = pane->findChild<QWidget *>(QStringLiteral("deviceRow"))->findChild<QLabel *>(
            QStringLiteral("thisDevice"));
        QVERIFY(tag);
        QCOMPARE(tag->text(), QStringLiteral("This device"));
    }

    void failingDeviceList()
    {
        peer->route("GET", "/keys/devices", Reply::json(500, "{}"));
        settle(QStringLiteral("a"), 200);
        std::unique_ptr<E2eeSettingsPane> pane(makePane());
        QTRY_VERIFY(pane->findChild<QLabel *>(QStringLiteral("devicesState")));
        QCOMPARE(pane->findChild<QLabel *>(QStringLiteral("devicesState"))->text(),
                 QStringLiteral("Could not load your devices."));
        // The failure stays within the device card. Opting out and removing the key do not depend
        // on the list and remain on offer.
        QCOMPARE(buttonsOf(pane.get()), (QStringList{"optOut", "removeKey"}));
    }

    // Cancelling changes nothing; while the confirmed request runs, opting out is disabled and
    // removal stays enabled; a refusal leaves the status as it was.
    void optOutClickThrough()
    {
        settle(QStringLiteral("a"), 200);
        std::unique_ptr<E2eeSettingsPane> pane(makePane());
        pane->show();
        QTest::mouseClick(pane->findChild<QPushButton *>(QStringLiteral("optOut")), Qt::LeftButton);
        // The dialog may open after the click has returned, so the test lets events run until it
        // is there.
        QTRY_VERIFY(openDialog());
        QCOMPARE(openDialog()->windowTitle(), QStringLiteral("Stop encrypting new chats?"));
        QTest::mouseClick(openDialog()->findChild<QPushButton *>(QStringLiteral("cancel")), Qt::LeftButton);
        QTRY_VERIFY(!openDialog());
        // Opening and cancelling the dialog must not have sent anything.
        QCOMPARE(peer->count("PUT", "/keys/opt-out"), 0);

        // The gate holds back the answer, so the pane can be examined while the request is still
        // running.
        auto gate = std::make_shared<testpeer::Gate>();
        peer->route("PUT", "/keys/opt-out", Reply::json(500, "{}").heldBy(gate));
        QTest::mouseClick(pane->findChild<QPushButton *>(QStringLiteral("optOut")), Qt::LeftButton);
        QTRY_VERIFY(openDialog());
        QTest::mouseClick(openDialog()->findChild<QPushButton *>(QStringLiteral("confirm")), Qt::LeftButton);
        QVERIFY(peer->waitForRequests("PUT", "/keys/opt-out", 1));
        QVERIFY(pane->busy());
        QVERIFY(!pane->findChild<QPushButton *>(QStringLiteral("optOut"))->isEnabled());
        // Removal must not be blocked by a slow server, while a second opt-out has to wait for the
        // first.
        QVERIFY(pane->findChild<QPushButton *>(QStringLiteral("removeKey"))->isEnabled());
        // Releases the 500. The pane must stop being busy and offer the button again, with the
        // status still ready.
        gate->open();
        QTRY_VERIFY(!pane->busy());
        QCOMPARE(service().status(), E2eeStatus::ready);
        QVERIFY(pane->findChild<QPushButton *>(QStringLiteral("optOut"))->isEnabled());
    }

    void removeKeyClickThrough()
    {
        settle(QStringLiteral("a"), 200);
        std::unique_ptr<E2eeSettingsPane> pane(makePane());
        pane->show();
        QTest::mouseClick(pane->findChild<QPushButton *>(QStringLiteral("removeKey")), Qt::LeftButton);
        QTRY_VERIFY(openDialog());
        QCOMPARE(openDialog()->windowTitle(), QStringLiteral("Remove this key?"));
        QTest::mouseClick(openDialog()->findChild<QPushButton *>(QStringLiteral("cancel")), Qt::LeftButton);
        QTRY_VERIFY(!openDialog());
        // Cancelling must leave the key in use, and the second click below has to be able to open
        // the dialog anew.
        QCOMPARE(service().status(), E2eeStatus::ready);
        QTest::mouseClick(pane->findChild<QPushButton *>(QStringLiteral("removeKey")), Qt::LeftButton);
        QTRY_VERIFY(openDialog());
        QTest::mouseClick(openDialog()->findChild<QPushButton *>(QStringLiteral("confirm")), Qt::LeftButton);
        // Removal finishes some time after the confirmation, so the headline is awaited. The
        // server still publishes the identity while the seed is gone, and that combination asks
        // for the recovery phrase.
        QTRY_COMPARE(headlineOf(pane.get()), QStringLiteral("Enter your recovery phrase"));
        QCOMPARE(service().status(), E2eeStatus::needsRestore);
        // A changed card is not enough: the entry itself must have left the secret store.
        QVERIFY(!fx->secrets->entries.contains(QStringLiteral("e2ee_seed@") + userNamespace(kOwn)));
    }
};

VEBRIN_TEST(TestE2eeSettingsPane)
#include "settings_pane_test.moc"
