// The activity link over a room's data topics: only its topic and only with a sender arrive,
// sending waits for a connected room, a refused send is logged, close and the room's end stop it.
#include <QtTest>

#include "core/media/room/data_topics.h"
#include "core/voice_view/bubble_link.h"
#include "log_capture.h"
#include "test_registry.h"

namespace {

class BubbleFakeTopics final : public QObject, public media::room::DataTopics
{
    Q_OBJECT
public:
    bool canSendData() const override { return connected; }
    bool sendData(const QString &topic, const QString &payload) override
    {
        sent << topic + QLatin1Char(' ') + payload;
        return taken;
    }
    QMetaObject::Connection listenData(QObject *context, Listener listener) override
    {
        return connect(this, &BubbleFakeTopics::data, context, std::move(listener));
    }
    QObject *dataOwner() override { return this; }

    bool connected = true;
    bool taken = true;
    QStringList sent;

Q_SIGNALS:
    void data(const QString &topic, const QString &payload, const QString &sender);
};

} // namespace

class TestBubbleLink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void receives_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("heard");
        QTest::newRow("its topic") << "vebrin.bubbles.v1" << "u2" << true;
        QTest::newRow("another topic") << "vebrin.screen_share_viewer" << "u2" << false;
        QTest::newRow("no sender") << "vebrin.bubbles.v1" << "" << false;
    }
    void receives()
    {
        QFETCH(QString, topic);
        QFETCH(QString, sender);
        QFETCH(bool, heard);
        BubbleFakeTopics topics;
        voice_view::LiveKitActivityLink link(topics, QStringLiteral("vebrin.bubbles.v1"));
        QStringList got;
        link.setReceiver([&](const QString &from, const QString &text) { got << from + QLatin1Char(':') + text; });
        Q_EMIT topics.data(topic, QStringLiteral("hi"), sender);
        QCOMPARE(got, heard ? QStringList{sender + QStringLiteral(":hi")} : QStringList());
        link.close();
        Q_EMIT topics.data(topic, QStringLiteral("again"), sender);
        QCOMPARE(got.size(), heard ? 1 : 0);
    }

    void sends_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<int>("published");
        QTest::addColumn<bool>("logged");
        QTest::newRow("connected") << true << true << 1 << false;
        QTest::newRow("not connected") << false << true << 0 << false;
        QTest::newRow("refused") << true << false << 1 << true;
    }
    void sends()
    {
        QFETCH(bool, connected);
        QFETCH(bool, taken);
        QFETCH(int, published);
        QFETCH(bool, logged);
        BubbleFakeTopics topics;
        topics.connected = connected;
        topics.taken = taken;
        testsupport::LogCapture log;
        voice_view::LiveKitActivityLink link(topics, QStringLiteral("vebrin.bubbles.v1"));
        link.send(QStringLiteral(R"({"t":"s"})"), true);
        QCOMPARE(topics.sent.size(), published);
        if (published)
            QCOMPARE(topics.sent.first(), QStringLiteral(R"(vebrin.bubbles.v1 {"t":"s"})"));
        QCOMPARE(log.contains(QStringLiteral("[Activity] send on vebrin.bubbles.v1 failed: ")), logged);
    }

    void outlivesItsRoom()
    {
        auto topics = std::make_unique<BubbleFakeTopics>();
        voice_view::LiveKitActivityLink link(*topics, QStringLiteral("vebrin.bubbles.v1"));
        topics.reset();
        link.send(QStringLiteral("x"), true); // nothing to send on, nothing breaks
        link.close();
    }
};

VEBRIN_TEST(TestBubbleLink)
#include "bubble_link_test.moc"
