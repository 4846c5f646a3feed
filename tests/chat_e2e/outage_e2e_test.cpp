// A message written while the service is down, through the program's real windows against the local
// service: the row shows pending at once and failed when the post fails, a retry from the row while
// the service is still down fails again, and once the service is back on the same address the
// message goes out by itself. One copy reaches the service and one row shows it; no row of it ever
// looks sent before the service had it.
#include <QApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "core/bubbles/bubble_layout.h"
#include "features/bubbles/bubble_list.h"
#include "features/bubbles/bubble_row_painter.h"
#include "features/chat/chat_list_model.h"
#include "features/chat/chat_list_view.h"
#include "features/composer/composer_field.h"
#include "features/home/connection_band.h"
#include "home/channel_driver.h"
#include "localsvc/second_client.h"
#include "test_registry.h"
#include "time_scale.h"

using namespace svctest;

class TestChatOutage : public QObject, private testsupport::ChannelDriver
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> data; // one per row
    Account ada, bob;
    QString serverId, apiUrl, garden;

    // The rows of the open chat whose text is `content`.
    QList<ChatMessage> rowsOf(const QString &content) const
    {
        QList<ChatMessage> out;
        for (const ChatMessage &m : chat()->state().messages())
            if (m.content() == content)
                out.append(m);
        return out;
    }
    // How many messages of the garden with `content` the service holds.
    int storedCopies(const QString &content) const
    {
        const Raw page = request("GET", apiUrl + QStringLiteral("/channels/") + garden + QStringLiteral("/messages"),
                                 std::nullopt, ada.access);
        int n = 0;
        for (const Json &m : page.body.value("messages", Json::array()))
            n += json::text(m.value("content", Json())).value_or(QString()) == content ? 1 : 0;
        return n;
    }
    // The texts of the pieces of `kind` in the drawn row of message `id`.
    QStringList drawn(const QString &id, bubbles::PieceKind kind) const
    {
        ChatListView &list = *chat()->list();
        auto *bubbleList = list.findChild<bubbles::BubbleList *>();
        ChatListModel &model = *chat()->model();
        const int row = model.rowOfId(id);
        if (!bubbleList || row < 0)
            return {QStringLiteral("(no row)")};
        QStringList out;
        for (const bubbles::Piece &p :
             bubbleList->painter().place(model.content(row), list.viewport()->width()).layout->pieces)
            if (p.kind == kind)
                out << p.text;
        return out;
    }
    // Ada's server with its garden; Bob, a member, signed in with the garden open.
    bool bobInTheGarden()
    {
        ada = fx->signUp(QStringLiteral("ada"));
        bob = fx->signUp(QStringLiteral("bob"));
        std::tie(serverId, apiUrl) = makeCommunity(ada, QStringLiteral("Tea Room"));
        garden = makeChannel(apiUrl, ada, QStringLiteral("garden"));
        joinCommunity(apiUrl, ada, bob);
        request("POST", fx->base() + QStringLiteral("/me/servers/") + serverId, Json::object(), bob.access);
        return signIn(bob) && openChannel(serverId, garden);
    }
    static quint16 freePort()
    {
        QTcpServer probe;
        return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
    }

private Q_SLOTS:
    void init()
    {
        data = std::make_unique<QTemporaryDir>();
        QVERIFY(data->isValid());
        localsvc::Options options;
        options.dataDir = data->path(); // what the service holds survives its restart
        options.port = freePort();      // and it comes back on the same address
        QVERIFY(options.port != 0);
        QVERIFY(startService(options));
    }
    void cleanup() { stopService(); }

    void aMessageWrittenDuringAnOutageArrivesOnce()
    {
        QVERIFY(bobInTheGarden());
        const QString content = QStringLiteral("written while the service was away");

        // Watched on every turn of the event loop: at most one row of the message, and a row that
        // still waits for the service is pending or failed, never shown as sent.
        QStringList faults;
        QTimer watch;
        watch.setInterval(0);
        connect(&watch, &QTimer::timeout, this, [&] {
            const QList<ChatMessage> rows = rowsOf(content);
            if (rows.size() > 1)
                faults.append(QStringLiteral("%1 rows").arg(rows.size()));
            for (const ChatMessage &m : rows)
                if (m.id().startsWith(QLatin1String("temp_")) && !m.isPending() && !m.isFailed())
                    faults.append(QStringLiteral("shown as sent while waiting"));
        });
        watch.start();

        fx->service->stop();
        ComposerField *composer = chat()->composer();
        composer->setFocus();
        QTest::keyClicks(composer, content);
        QTest::keyClick(composer, Qt::Key_Return);
        QCOMPARE(rowsOf(content).size(), 1);
        QVERIFY(rowsOf(content).first().isPending());
        QVERIFY(spinUntil([&] { return rowsOf(content).value(0).isFailed(); }, kPatienceMs));
        const QString tempId = rowsOf(content).first().id();
        QVERIFY(chat()->state().canRetry(tempId));

        // A retry from the row while the service is still down fails again.
        chat()->state().retry(tempId);
        QVERIFY(rowsOf(content).value(0).isPending());
        QVERIFY(spinUntil([&] { return rowsOf(content).value(0).isFailed(); }, kPatienceMs));

        // Back on the same address: the message leaves by itself and the service's copy takes
        // the row's place, once.
        QString error;
        QVERIFY2(fx->service->start(&error), qPrintable(error));
        QVERIFY(spinUntil(
            [&] {
                const QList<ChatMessage> rows = rowsOf(content);
                return rows.size() == 1 && !rows.first().id().startsWith(QLatin1String("temp_"));
            },
            kPatienceMs));
        QCOMPARE(storedCopies(content), 1);
        // Late echoes and a reconnect of the socket change nothing.
        QTest::qWait(1500); // room for late echoes and a reconnect: no copy may follow
        QCOMPARE(rowsOf(content).size(), 1);
        QCOMPARE(storedCopies(content), 1);
        watch.stop();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral(", "))));
    }

    // The service goes away under an open chat: the connection-lost band shows within 2 s of the
    // socket's close; a message written then, the author's second in a row, says under its text
    // that it is being sent until the post fails, then that it was not sent.
    void theOutageShowsAtOnceAndNoMessageLooksSent()
    {
        QVERIFY(bobInTheGarden());
        ConnectionBand *band = home()->connectionBand();
        QVERIFY(band && !band->isLost());
        ComposerField *composer = chat()->composer();
        composer->setFocus();
        QTest::keyClicks(composer, QStringLiteral("the kettle is on"));
        QTest::keyClick(composer, Qt::Key_Return);
        QVERIFY(spinUntil([&] { return storedCopies(QStringLiteral("the kettle is on")) == 1; }, kPatienceMs));

        QElapsedTimer since;
        since.start();
        fx->service->stop();
        QVERIFY(spinUntil([&] { return band->isLost() && band->isVisible(); }, kPatienceMs));
        const qint64 shown = since.elapsed();
        QVERIFY2(shown <= 2000 * testsupport::timeScale(), qPrintable(QString::number(shown)));

        const QString content = QStringLiteral("and the cups?");
        QTest::keyClicks(composer, content);
        QTest::keyClick(composer, Qt::Key_Return);
        QCOMPARE(rowsOf(content).size(), 1);
        const QString tempId = rowsOf(content).first().id();
        QVERIFY(rowsOf(content).first().isPending());
        const QStringList sending = drawn(tempId, bubbles::PieceKind::pendingMark);
        QVERIFY2(sending == QStringList{QStringLiteral("Sending…")}, qPrintable(sending.join(u'|')));
        shoot(QStringLiteral("walk_outage_sending"), QSize(1100, 720));
        QVERIFY(spinUntil([&] { return rowsOf(content).value(0).isFailed(); }, kPatienceMs));
        QVERIFY(drawn(tempId, bubbles::PieceKind::pendingMark).isEmpty());
        QCOMPARE(drawn(tempId, bubbles::PieceKind::failedLabel), QStringList{QStringLiteral("Not sent.")});
        shoot(QStringLiteral("walk_outage_failed"), QSize(1100, 720));
    }
};

VEBRIN_TEST(TestChatOutage)
#include "outage_e2e_test.moc"
