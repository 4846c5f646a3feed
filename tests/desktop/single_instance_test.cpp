// One instance per user: what a second start may send, the hand-over over the local socket, and
// stale or foreign files at the socket's place.
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "kit/desktop/single_instance.h"
#include "await.h"
#include "core/context/app_context.h"
#include "core/utils/links/deep_link_handler.h"
#include "log_capture.h"
#include "test_context.h"
#include "test_registry.h"

namespace {
// Links are assembled from the scheme so that no source line holds the scheme's double slash.
const QByteArray kScheme = QByteArray("vebrin:") + "/" + "/";

// Appends the rest unchanged, without escaping, so a test can plant characters that a link should
// not hold.
QByteArray link(const char *rest)
{
    return kScheme + rest;
}

// Messages are written with single quotes for readability; asJson() turns them into JSON.
QByteArray asJson(QByteArray text)
{
    // Replaces every single quote, so a message written this way cannot hold an apostrophe.
    // Backslashes pass through: "\\n" in the source reaches the JSON parser as the escape \n and
    // becomes a line feed only there.
    return text.replace('\'', '"');
}

// Leaves a socket file behind with nobody listening, as a crashed instance does.
bool makeStaleSocket(const QString &path)
{
    // Binding creates the socket file and closing the descriptor does not remove it. As listen()
    // is not called, a later connect to the path is refused, which marks the file as stale.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    // Cuts a path longer than the address field and still ends it with a zero byte; the short
    // names in the temporary folder are meant to fit.
    qstrncpy(addr.sun_path, native.constData(), sizeof addr.sun_path);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    ::close(fd);
    return bound;
}
} // namespace

// Checks the single-instance code from the message format up to the live socket. XDG_RUNTIME_DIR
// points to a temporary folder for the whole run, so the sockets stay apart from those of an
// instance the user has open. Tests of the process-wide claim go through claimOrHandOff(), and
// cleanup() resets it after each test; the others build SingleInstance objects of their own on
// separate paths. Hand-overs block, so they run on a pool thread while the test thread turns the
// event loop that serves the listener.
class TestSingleInstance : public QObject
{
    Q_OBJECT

    QTemporaryDir runtime;
    QByteArray savedRuntime;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(runtime.isValid());
        // Kept so that cleanupTestCase() can put the value back for test classes run later in the
        // same process.
        savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
    void cleanupTestCase() { qputenv("XDG_RUNTIME_DIR", savedRuntime); }
    void cleanup()
    {
        // A claim lasts for the process and a repeated one returns the same listener, so without
        // this reset the next test would start with the listener and link of the previous one.
        SingleInstance::resetForTesting();
    }

    // The rows separate two outcomes: a message with a wrong form is refused as a whole, while an
    // argument that is unknown or unfit is left out and the rest still counts. The link and
    // autostart columns matter only where the message is accepted.
    void messagesAreCheckedBeforeUse_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("autostart");
        QTest::newRow("join link") << asJson("{'args':['" + link("j/slug?code=abc") + "']}") << true
                                   << QString(link("j/slug?code=abc")) << false;
        QTest::newRow("no arguments") << asJson("{'args':[]}") << true << QString() << false;
        // Four arguments go in and two survive, the autostart flag and the link, although both
        // stand behind entries that are dropped.
        QTest::newRow("unknown arguments dropped")
            << asJson("{'args':['--evil','javascript:alert(1)','--autostart','" + link("j/x") + "']}") << true
            << QString(link("j/x")) << true;
        QTest::newRow("link with a control character dropped")
            << asJson("{'args':['" + link("j/a\\nb") + "']}") << true << QString() << false;
        QTest::newRow("link with a tab dropped")
            << asJson("{'args':['" + link("j/a\\tb") + "']}") << true << QString() << false;
        // The decoded text would hold the escape byte followed by [31m, which a terminal showing
        // the link would take as a colour change.
        QTest::newRow("link with an escape dropped")
            << asJson("{'args':['" + link("j/a\\u001b[31mb") + "']}") << true << QString() << false;
        // The DEL byte stands raw in the message. JSON demands escapes only for characters below
        // 0x20, so the parser lets this one through and the link check has to catch it.
        QTest::newRow("link with DEL dropped")
            << asJson("{'args':['" + link("j/a\x7f") + "']}") << true << QString() << false;
        // The message itself is accepted, so the limit on a link's length is tighter than the one
        // on the message's size.
        QTest::newRow("overlong link dropped")
            << asJson("{'args':['" + link("j/") + QByteArray(3000, 'a') + "']}") << true << QString() << false;
        QTest::newRow("token kept") << asJson("{'args':[],'token':'abc_123'}") << true << QString() << false;
        // Unlike an unfit link, an unfit token makes the whole message invalid.
        QTest::newRow("token with a space") << asJson("{'args':[],'token':'a b'}") << false << QString() << false;
        QTest::newRow("not JSON") << link("j/slug") << false << QString() << false;
        QTest::newRow("args not a list") << asJson("{'args':'" + link("j/slug") + "'}") << false << QString() << false;
        QTest::newRow("argument not text") << asJson("{'args':[1]}") << false << QString() << false;
        QByteArray many = "{'args':[";
        // Builds a list one longer than allowed; the first entry goes without a comma. With a
        // limit of 2 the text would be 'a','a','a', and the row below closes the list.
        for (int i = 0; i < SingleInstance::kMaxArguments + 1; ++i)
            many += i ? ",'a'" : "'a'";
        QTest::newRow("too many arguments") << asJson(many + "]}") << false << QString() << false;
        QTest::newRow("too large") << QByteArray(SingleInstance::kMaxMessageBytes + 1, ' ') << false << QString()
                                   << false;
    }
    void messagesAreCheckedBeforeUse()
    {
        QFETCH(QByteArray, payload);
        QFETCH(bool, accepted);
        QFETCH(QString, link);
        QFETCH(bool, autostart);
        // decodeMessage() takes the JSON without the length that precedes it on the socket.
        const std::optional<HandOff> handOff = SingleInstance::decodeMessage(payload);
        QCOMPARE(handOff.has_value(), accepted);
        if (!handOff)
            return;
        // A missing link is compared as an empty string, which is what the rows without a link
        // expect.
        QCOMPARE(handOff->link ? handOff->link->toString() : QString(), link);
        QCOMPARE(handOff->autostart, autostart);
    }

    void encodedMessageReadsBack()
    {
        const QString join = QString(link("j/slug?code=abc"));
        const QByteArray frame = SingleInstance::encodeMessage({join, "--autostart"}, "tok");
        // A frame is a four-byte big-endian length followed by the message, and the length leaves
        // out its own four bytes: a frame of 64 bytes announces 60. Hence mid(4) below yields just
        // what decodeMessage() expects.
        QCOMPARE(qFromBigEndian<quint32>(frame.constData()), quint32(frame.size() - 4));
        const auto handOff = SingleInstance::decodeMessage(frame.mid(4));
        QVERIFY(handOff);
        QCOMPARE(handOff->link->toString(), join);
        QVERIFY(handOff->autostart);
        QCOMPARE(handOff->activationToken, QStringLiteral("tok"));
    }

    void secondStartHandsItsLinkToTheFirst()
    {
        const SingleInstance::Claim claim = SingleInstance::claimOrHandOff(testsupport::app().timers(), QStringList{});
        QVERIFY(claim.keepRunning);
        SingleInstance *first = claim.listener;
        QVERIFY(first);
        // Claiming again in the same process keeps the one listener.
        const SingleInstance::Claim again = SingleInstance::claimOrHandOff(testsupport::app().timers(), QStringList{});
        QVERIFY(again.keepRunning);
        QCOMPARE(again.listener.data(), first);
        QVERIFY(SingleInstance::socketPath().startsWith(runtime.path()));
        QSignalSpy secondStarts(first, &SingleInstance::secondStart);
        QList<QUrl> delivered;
        QObject owner;
        SingleInstance::linkReceiver()->links().listen(&owner, [&](const QUrl &u) { delivered << u; });
        testsupport::LogCapture log;

        // The second start blocks on its socket as it does at the top of main, so it runs aside.
        const QString path = SingleInstance::socketPath();
        const QString join = QString(link("j/slug?code=abc"));
        QFuture<bool> second = QtConcurrent::run([path, join] { return SingleInstance::handOff(path, {join}, {}); });
        // QTRY_VERIFY turns this thread's event loop, which the first instance needs to accept and
        // answer. Calling result() straight away would block the loop while the second start waits
        // for it.
        QTRY_VERIFY(second.isFinished());
        QVERIFY(second.result());
        QTRY_COMPARE(secondStarts.count(), 1);
        QTRY_COMPARE(delivered, QList<QUrl>{QUrl(join)});
        // The log names the link without its invite code.
        QVERIFY2(log.contains("[desktop] second start: link " + link("j/slug")), qPrintable(log.lines().join('\n')));
        QVERIFY(!log.contains("code=abc"));

        // A later start without a link is taken too.
        QFuture<bool> third = QtConcurrent::run([path] { return SingleInstance::handOff(path, {}, {}); });
        QTRY_VERIFY(third.isFinished());
        QVERIFY(third.result());
        QTRY_COMPARE(secondStarts.count(), 2);
        // The third start raised the signal but brought no link, so the receiver still has the one
        // from before.
        QCOMPARE(delivered.size(), 1);
    }

    void anotherProfileRunsBesideTheFirst()
    {
        const SingleInstance::Claim claim = SingleInstance::claimOrHandOff(testsupport::app().timers(), QStringList{});
        QVERIFY(claim.listener);
        const QString firstPath = SingleInstance::socketPath();
        // Without a change of profile the path must come out the same, or a second start would
        // look in the wrong place.
        QCOMPARE(SingleInstance::socketPath(), firstPath);

        // Same user and runtime folder, another HOME: another configuration folder.
        QTemporaryDir otherHome;
        QVERIFY(otherHome.isValid());
        const QByteArray savedHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(otherHome.path()));
        const QString secondPath = SingleInstance::socketPath();
        // Put back at once, before any check that could leave the test early with the other HOME
        // still set.
        qputenv("HOME", savedHome);
        QVERIFY(secondPath.startsWith(runtime.path()));
        QVERIFY2(secondPath != firstPath, qPrintable(secondPath));

        // The second profile finds nobody at its own place and listens there beside the first.
        QFuture<bool> toSecond = QtConcurrent::run([secondPath] {
            // Nobody listens at this path yet, so the attempt is bound to fail; the short limit
            // keeps it from taking long.
            return SingleInstance::handOff(secondPath, {}, {}, std::chrono::milliseconds(300));
        });
        QTRY_VERIFY(toSecond.isFinished());
        QVERIFY(!toSecond.result());
        // Built directly, because claimOrHandOff() would return this process's existing listener
        // rather than a second one.
        SingleInstance second(testsupport::app().timers());
        QVERIFY(second.listen(secondPath));
        // A start of the first profile still reaches the first instance.
        QSignalSpy firstStarts(claim.listener.data(), &SingleInstance::secondStart);
        QFuture<bool> toFirst = QtConcurrent::run([firstPath] { return SingleInstance::handOff(firstPath, {}, {}); });
        QTRY_VERIFY(toFirst.isFinished());
        QVERIFY(toFirst.result());
        QTRY_COMPARE(firstStarts.count(), 1);
        // The configuration folder is named the same however it is written.
        QCOMPARE(SingleInstance::socketPath(otherHome.path() + "/./cfg/"), SingleInstance::socketPath(otherHome.path() + "/cfg"));
    }

    void garbageFromAPeerIsDropped_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray huge(4, '\0');
        // Announces one byte more than allowed but sends just 64. The peer must be dropped on the
        // announced length alone, without waiting for the remainder.
        qToBigEndian<quint32>(quint32(SingleInstance::kMaxMessageBytes + 1), huge.data());
        QTest::newRow("announces too much") << huge + QByteArray(64, 'x');
        QByteArray bad(4, '\0');
        // The length is right for the five bytes of "hello", so the frame is complete and it is
        // the decoding that must refuse it.
        qToBigEndian<quint32>(5, bad.data());
        QTest::newRow("not a message") << bad + QByteArray("hello");
    }
    void garbageFromAPeerIsDropped()
    {
        QFETCH(QByteArray, bytes);
        SingleInstance first(testsupport::app().timers());
        const QString path = runtime.filePath("garbage.sock");
        QVERIFY(first.listen(path));
        QSignalSpy secondStarts(&first, &SingleInstance::secondStart);
        QLocalSocket peer;
        peer.connectToServer(path);
        QVERIFY(peer.waitForConnected(2000));
        peer.write(bytes);
        peer.flush();
        // The listener closes the connection on its side. The signal count is read after that,
        // when the bytes have been dealt with.
        QTRY_COMPARE(peer.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(secondStarts.count(), 0);
    }

    // Silent peers are dropped after the time limit and at most kMaxPeers are held at once; a real
    // second start still gets through while they are connected.
    void idlePeersAreBoundedAndDropped()
    {
        SingleInstance first(testsupport::app().timers());
        const QString path = runtime.filePath("idle.sock");
        QVERIFY(first.listen(path));
        // A minute is far longer than this part takes, so the peers that go here go because of the
        // limit on their number and not because of the time.
        first.setTimingForTesting(std::chrono::minutes(1), SingleInstance::kListenerCheck);
        QSignalSpy secondStarts(&first, &SingleInstance::secondStart);

        // Held by pointer because a QLocalSocket can be neither copied nor moved, which a growing
        // vector would need. They stay here to the end, as destroying one would close its
        // connection.
        std::vector<std::unique_ptr<QLocalSocket>> idle;
        const auto connectIdle = [&](int count) {
            for (int i = 0; i < count; ++i) {
                idle.push_back(std::make_unique<QLocalSocket>());
                idle.back()->connectToServer(path);
                QVERIFY(idle.back()->waitForConnected(2000));
            }
        };
        // Three times the limit: if it were 4, twelve would connect and the first eight would have
        // to go.
        connectIdle(3 * SingleInstance::kMaxPeers);
        QTRY_COMPARE(first.peerCount(), SingleInstance::kMaxPeers);
        // The oldest were let go to make room.
        QTRY_COMPARE(idle.front()->state(), QLocalSocket::UnconnectedState);
        QCOMPARE(idle.back()->state(), QLocalSocket::ConnectedState);

        const QString join = QString(link("j/slug"));
        QFuture<bool> second = QtConcurrent::run([path, join] { return SingleInstance::handOff(path, {join}, {}); });
        QTRY_VERIFY(second.isFinished());
        QVERIFY(second.result());
        QTRY_COMPARE(secondStarts.count(), 1);
        QVERIFY(first.peerCount() <= SingleInstance::kMaxPeers);

        // With a short limit, silent peers are dropped once it passes.
        first.setTimingForTesting(std::chrono::milliseconds(100), SingleInstance::kListenerCheck);
        // A full new set also pushes out the peers still held from the first part, so the result
        // does not hang on whether the shorter limit reaches peers that were already connected.
        connectIdle(SingleInstance::kMaxPeers);
        for (const auto &peer : idle)
            QTRY_COMPARE(peer->state(), QLocalSocket::UnconnectedState);
        QTRY_COMPARE(first.peerCount(), 0);
    }

    // Qt closes a server whose accept fails (out of descriptors); the listener comes back on the
    // same path and takes the next second start.
    void listenerComesBackAfterAClose()
    {
        SingleInstance first(testsupport::app().timers());
        const QString path = runtime.filePath("reopen.sock");
        QVERIFY(first.listen(path));
        // The listener is checked every 20 ms here, so that the reopening comes well within the
        // time QTRY_VERIFY waits; the time limit for clients keeps its normal value.
        first.setTimingForTesting(SingleInstance::kClientTimeout, std::chrono::milliseconds(20));
        // Reaches the inner server as a child object of the listener, to close it behind the
        // listener's back.
        auto *server = first.findChild<QLocalServer *>();
        QVERIFY(server);
        testsupport::LogCapture log;
        server->close();
        // Closing removes the socket file, so its return below proves that the listener opened it
        // anew.
        QVERIFY(!QFileInfo::exists(path));
        QTRY_VERIFY(QFileInfo::exists(path));
        QVERIFY(log.contains("[desktop] single-instance listener had closed, listening again"));

        QSignalSpy secondStarts(&first, &SingleInstance::secondStart);
        QFuture<bool> second = QtConcurrent::run([path] { return SingleInstance::handOff(path, {}, {}); });
        QTRY_VERIFY(second.isFinished());
        QVERIFY(second.result());
        QTRY_COMPARE(secondStarts.count(), 1);
    }

    void staleSocketIsReplacedForeignFileIsNot()
    {
        const QString stale = runtime.filePath("stale.sock");
        QVERIFY(makeStaleSocket(stale));
        QVERIFY(QFileInfo::exists(stale));
        {
            SingleInstance first(testsupport::app().timers());
            QVERIFY(first.listen(stale));
            // A live instance is never replaced.
            SingleInstance second(testsupport::app().timers());
            // Both stand at the same path, and the file alone looks no different from a stale one;
            // what counts is that the first still answers.
            QVERIFY(!second.listen(stale));
        }

        const QString foreign = runtime.filePath("foreign.sock");
        QFile file(foreign);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
        file.close();
        SingleInstance third(testsupport::app().timers());
        // An ordinary file at the path makes listen() fail. Reading it back below shows that it
        // was neither removed nor emptied on the way.
        QVERIFY(!third.listen(foreign));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep me"));
    }

    void startLinkGoesToTheDeepLinkReceiver()
    {
        const QString start = QString(link("j/start?code=1"));
        // With no instance running, the claim keeps this process's own start link. Nobody listens
        // for links at this point, so the link has to wait until initialLink() asks for it.
        QVERIFY(SingleInstance::claimOrHandOff(testsupport::app().timers(), QStringList{"--autostart", start})
                    .keepRunning);
        const auto receiver = SingleInstance::linkReceiver();
        QVERIFY(receiver);
        const std::optional<QUrl> initial = testsupport::await(receiver->initialLink());
        // Checked before the value is used, since reading an empty optional is undefined.
        QVERIFY(initial);
        QCOMPARE(initial->toString(), start);
    }
};

VEBRIN_TEST(TestSingleInstance)
#include "single_instance_test.moc"
