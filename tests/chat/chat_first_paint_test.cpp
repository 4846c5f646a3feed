// The chat view's first moments: a channel opened on its cached messages paints without waiting
// for the picture cache's disk (the picture row shows its placeholder, and only that row is
// repainted when the picture comes), and the loading skeleton fades out as the rows fade in.
#include <QApplication>
#include <QBuffer>
#include <QMutex>
#include <QPaintEvent>
#include <QSemaphore>
#include <QThread>
#include <QVBoxLayout>

#include "kit/controls/toasts/motion.h"
#include "kit/images/network_image_cache.h"
#include "chat_fixture.h"
#include "core/chat/channel_chat_state.h"
#include "core/chat/channel_chat_store.h"
#include "core/models/channel.h"
#include "features/chat/chat_list_view.h"
#include "features/chat/chat_view.h"
#include "features/chat/message_skeleton.h"
#include "test_registry.h"
#include "ui_caches.h"

using namespace chattest;

namespace {

// Pictures kept in memory as if on disk; every read waits until the test opens the gate, and the
// thread of each read is noted.
class GatedDisk final : public ImageDiskStore
{
public:
    QByteArray read(const QUrl &url, qint64) override
    {
        {
            QMutexLocker lock(&m_mutex);
            m_readers.append(QThread::currentThread());
        }
        m_gate.acquire();
        m_gate.release();
        QMutexLocker lock(&m_mutex);
        return m_files.value(url.toString());
    }
    void write(const QUrl &url, const QByteArray &bytes, const QDateTime &) override
    {
        QMutexLocker lock(&m_mutex);
        m_files.insert(url.toString(), bytes);
    }
    void remove(const QUrl &url) override
    {
        QMutexLocker lock(&m_mutex);
        m_files.remove(url.toString());
    }
    void setLimit(qint64) override {}

    void open() { m_gate.release(1); }
    QList<QThread *> readers() const
    {
        QMutexLocker lock(&m_mutex);
        return m_readers;
    }

private:
    mutable QMutex m_mutex;
    QSemaphore m_gate;
    QHash<QString, QByteArray> m_files;
    QList<QThread *> m_readers;
};

// Notes the rectangle of every paint of a widget.
class PaintLog : public QObject
{
public:
    QList<QRect> rects;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            rects.append(static_cast<QPaintEvent *>(event)->rect());
        return false;
    }
};

QByteArray redPng()
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

int redPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.red() > 240 && c.green() < 20 && c.blue() < 20;
        }
    }
    return count;
}

} // namespace

class TestChatFirstPaint : public QObject
{
    Q_OBJECT

    Fixture f;
    std::unique_ptr<QWidget> host;
    std::shared_ptr<GatedDisk> disk;

    ChatView *open(const QString &channel)
    {
        host = std::make_unique<QWidget>();
        host->resize(900, 600);
        auto *layout = new QVBoxLayout(host.get());
        auto *view = new ChatView(f.fx->session(), CommunityTarget::atUrl(f.peer->baseUrl(), QStringLiteral("s1")),
                                  Channel::fromJson(Json{{"id", channel}, {"name", "general"}}));
        layout->addWidget(view);
        host->show();
        return view;
    }

private Q_SLOTS:
    void cleanup()
    {
        if (disk)
            disk->open(); // the cache waits for its disk worker when it goes
        host.reset();
        if (f.fx)
            f.fx->app().ui().setImages(nullptr);
        disk.reset();
        motion::setAnimationsEnabled(true);
        f.tearDown();
    }

    // The picture of the newest message is on disk: the first paint draws the rows with the
    // picture's placeholder while a worker reads the disk, and when the picture comes only its row
    // is painted again, now with the picture.
    void firstPaintLeavesTheDiskToAWorker()
    {
        QList<Json> messages = history(0, 6);
        f.setUp(3, messages);
        const QString address = f.peer->baseUrl() + QStringLiteral("/files/red.png");
        Json picture =
            message(QStringLiteral("pic"), QStringLiteral("u2"), kBaseMs + 3600000, QStringLiteral("[image]"));
        picture["attachment_url"] = address.toStdString();
        messages.append(picture);
        f.peer->route("GET", "/channels/c1/messages", testpeer::Reply::json(200, messagePage(messages, false)));
        f.peer->route("GET", "/members", testpeer::Reply::json(200, R"({"members": [{"id": "m1", "user_id": "u1",
                                                                    "nickname": "Anna"}]})"));
        QList<ChatMessage> cached;
        for (const Json &m : messages)
            cached.append(ChatMessage::fromJson(m));
        f.fx->session().chatStore().setCached(QStringLiteral("c1"), cached);
        disk = std::make_shared<GatedDisk>();
        disk->write(QUrl(address), redPng(), {});
        testsupport::useImageCache(f.fx->app(), std::make_shared<NetworkImageCache>(disk));

        ChatView *view = open(QStringLiteral("c1"));
        ChatListView &list = *view->list();
        QVERIFY(!view->state().showSkeleton());
        list.viewport()->repaint();
        QVERIFY(list.visibleIds().contains(QStringLiteral("pic")));
        QTRY_COMPARE(disk->readers().size(), 1);
        QVERIFY(disk->readers().first() != QThread::currentThread());
        const QRect row = list.rowRect(QStringLiteral("pic")).toAlignedRect();
        QCOMPARE(redPixels(list.viewport()->grab(row).toImage()), 0);

        // The first page and the members behind the mention suggestions come and go before the
        // picture (either may repaint rows), so the paints that follow are the picture's.
        QTRY_VERIFY(view->state().permissionsLoaded());
        QTRY_VERIFY(!view->state().mentionSuggestions().isEmpty());
        QApplication::processEvents();
        PaintLog paints;
        list.viewport()->installEventFilter(&paints);
        disk->open();
        QTRY_VERIFY(!paints.rects.isEmpty());
        list.viewport()->removeEventFilter(&paints);
        for (const QRect &painted : std::as_const(paints.rects))
            QVERIFY2(row.contains(painted), qPrintable(QStringLiteral("painted %1,%2 %3x%4")
                                                           .arg(painted.x())
                                                           .arg(painted.y())
                                                           .arg(painted.width())
                                                           .arg(painted.height())));
        QVERIFY(redPixels(list.viewport()->grab(row).toImage()) > 1000);
        QCOMPARE(f.peer->count("GET", "/files/red.png"), 0);
    }

    // When the first page comes, the skeleton stops taking the pointer and fades out while the
    // rows fade in; at the end of its fade it is gone. With animations off it goes at once.
    void skeletonFadesOut_data()
    {
        QTest::addColumn<bool>("animations");
        QTest::newRow("animated") << true;
        QTest::newRow("animations off") << false;
    }
    void skeletonFadesOut()
    {
        QFETCH(bool, animations);
        motion::setAnimationsEnabled(animations);
        f.setUp(3, history(0, 5));
        auto gate = std::make_shared<testpeer::Gate>();
        f.peer->route("GET", "/channels/c1/messages",
                      testpeer::Reply::json(200, messagePage(history(0, 5), false)).heldBy(gate));
        ChatView *view = open(QStringLiteral("c1"));
        MessageSkeleton *skeleton = view->skeleton();
        QVERIFY(skeleton->isVisible());
        QCOMPARE(skeleton->opacity(), 1.0);
        QVERIFY(skeleton->isAnimating());

        gate->open();
        QTRY_VERIFY(!view->state().showSkeleton());
        QVERIFY(!skeleton->isShown());
        QVERIFY(!skeleton->isAnimating());
        QVERIFY(skeleton->testAttribute(Qt::WA_TransparentForMouseEvents));
        if (animations) {
            QVERIFY(skeleton->isVisible());
            QCOMPARE(skeleton->fadeAnimation()->state(), QAbstractAnimation::Running);
            skeleton->fadeAnimation()->setCurrentTime(int(MessageSkeleton::kFade.count()));
            view->list()->fadeAnimation()->setCurrentTime(int(ChatListView::kFadeIn.count()));
        }
        QCOMPARE(skeleton->opacity(), 0.0);
        QVERIFY(!skeleton->isVisible());
        QCOMPARE(view->list()->rowsOpacity(), 1.0);
    }
};

VEBRIN_TEST(TestChatFirstPaint)
#include "chat_first_paint_test.moc"
