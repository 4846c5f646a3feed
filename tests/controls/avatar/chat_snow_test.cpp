// The snow over a composer on manual timers: it ticks only in season, switched on and shown; a
// paste knocks the drift once; 60 s without input put it to sleep and a key wakes it; a send
// throws the drift up; pictures of a composer in the snow.
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QtTest>

#include "core/base/clock.h"
#include "core/boot_support/winter_snow.h"
#include "kit/cosmetics/chat_snow.h"
#include "manual_timers.h"
#include "screens.h"
#include "test_registry.h"

using cosmetics::ChatSnow;

namespace {

qint64 at(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(12, 0)).toMSecsSinceEpoch();
}

// A composer column: a stretch above a text box, the snow over all of it.
struct Composer
{
    QWidget host;
    QPlainTextEdit *box;
    ChatSnow *snow;
    Composer(WinterSnow &winter, TimerSource &timers)
    {
        host.resize(600, 200);
        auto *column = new QVBoxLayout(&host);
        column->addStretch(1);
        box = new QPlainTextEdit;
        box->setFixedHeight(44);
        column->addWidget(box);
        snow = new ChatSnow(winter, timers, &host);
        snow->setGeometry(host.rect());
        snow->setTextBox(box);
        host.show();
        snow->raise();
    }
};

} // namespace

class TestChatSnow : public QObject
{
    Q_OBJECT

    qint64 m_now = at(2026, 12, 10);
    Clock m_clock{[this] { return m_now; }};
    testsupport::ManualTimers m_timers;

private slots:
    void initTestCase() { testsupport::screensHost(); }
    void init() { m_now = at(2026, 12, 10); }

    void ticksOnlyWhenItShows_data()
    {
        QTest::addColumn<qint64>("now");
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("ticks");
        QTest::newRow("December, on") << at(2026, 12, 10) << true << true;
        QTest::newRow("December, switched off") << at(2026, 12, 10) << false << false;
        QTest::newRow("October, on") << at(2026, 10, 10) << true << false;
    }
    void ticksOnlyWhenItShows()
    {
        QFETCH(qint64, now);
        QFETCH(bool, on);
        QFETCH(bool, ticks);
        m_now = now;
        WinterSnow winter(m_clock);
        winter.enabled().set(on);
        Composer c(winter, m_timers);
        QVERIFY(QTest::qWaitForWindowExposed(&c.host));
        if (ticks)
            QTRY_VERIFY(c.snow->ticking());
        QCOMPARE(c.snow->ticking(), ticks);
        QVERIFY(c.snow->testAttribute(Qt::WA_TransparentForMouseEvents));
        // Turning the switch follows at once; hiding stops the ticks.
        winter.enabled().set(!on);
        QCOMPARE(c.snow->ticking(), !on && WinterSnow::inSeasonAt(QDateTime::fromMSecsSinceEpoch(now)));
        winter.enabled().set(true);
        c.host.hide();
        QVERIFY(!c.snow->ticking());
    }

    // A paste knocks once, 60 s without input sleep, a key wakes.
    void pasteSleepAndWake()
    {
        WinterSnow winter(m_clock);
        Composer c(winter, m_timers);
        QVERIFY(QTest::qWaitForWindowExposed(&c.host));
        QTRY_VERIFY(c.snow->ticking());
        QVERIFY(m_timers.fire(ChatSnow::kTick));
        QVERIFY(!c.snow->sim().pile().empty()); // the text box was measured
        QCOMPARE(c.snow->sim().field()->top(), QRectF(c.box->geometry()).top());
        c.box->insertPlainText(QStringLiteral("pasted all at once"));
        QCOMPARE(int(c.snow->sim().puffs().size()), 2);
        // Taking text away knocks nothing.
        c.box->setPlainText(QStringLiteral("pasted"));
        QCOMPARE(int(c.snow->sim().puffs().size()), 2);

        const int ticks = int(ChatSnow::kSleepAfter / ChatSnow::kTick) + 1;
        for (int i = 0; i < ticks && !c.snow->asleep(); ++i)
            QVERIFY(m_timers.fire(ChatSnow::kTick));
        QVERIFY(c.snow->asleep());
        QVERIFY(!c.snow->ticking());
        QCOMPARE(m_timers.activeCount(ChatSnow::kTick), 0);
        const int steps = c.snow->sim().steps();
        QTest::keyClick(c.box, Qt::Key_A);
        QVERIFY(!c.snow->asleep());
        QVERIFY(c.snow->ticking());
        QVERIFY(m_timers.fire(ChatSnow::kTick));
        QVERIFY(c.snow->sim().steps() > steps);
    }

    void sendThrowsTheDrift()
    {
        WinterSnow winter(m_clock);
        Composer c(winter, m_timers);
        QVERIFY(QTest::qWaitForWindowExposed(&c.host));
        QTRY_VERIFY(c.snow->ticking());
        QVERIFY(m_timers.fire(ChatSnow::kTick));
        const auto before = c.snow->sim().puffs().size();
        c.snow->sent();
        QVERIFY(c.snow->sim().puffs().size() > before);
        for (size_t i = 0; i < c.snow->sim().pile().size(); ++i)
            QVERIFY(c.snow->sim().pile()[i] <= 4.2 + 1e-9);
    }

    // A tick paints again where snow was and is (every flake's place, the drift), not the whole
    // composer.
    void ticksPaintWhereTheSnowIs()
    {
        WinterSnow winter(m_clock);
        Composer c(winter, m_timers);
        c.host.resize(1800, 1200);
        QVERIFY(QTest::qWaitForWindowExposed(&c.host));
        QTRY_VERIFY(c.snow->ticking());
        QVERIFY(m_timers.fire(ChatSnow::kTick)); // the first tick paints it all
        QApplication::processEvents();
        struct Painted : QObject
        {
            QRegion region;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::Paint)
                    region += static_cast<QPaintEvent *>(e)->region();
                return false;
            }
        } painted;
        c.snow->installEventFilter(&painted);
        QVERIFY(m_timers.fire(ChatSnow::kTick));
        QTRY_VERIFY(!painted.region.isEmpty());
        c.snow->removeEventFilter(&painted);
        qint64 area = 0;
        for (const QRect &r : painted.region)
            area += qint64(r.width()) * r.height();
        QVERIFY2(area < qint64(c.snow->width()) * c.snow->height() / 2, qPrintable(QString::number(area)));
        for (const auto &f : c.snow->sim().flakes())
            if (c.snow->rect().contains(QPoint(int(f.x), int(f.y))))
                QVERIFY(painted.region.contains(QPoint(int(f.x), int(f.y))));
        const QRectF box = *c.snow->sim().field();
        QVERIFY(painted.region.contains(QPoint(int(box.center().x()), int(box.top()) - 5)));
    }

    void atlasCells()
    {
        const QImage atlas = ChatSnow::atlas();
        QCOMPARE(atlas.size(), QSize(1728, 96));
        for (int cell = 0; cell < 18; ++cell)
            QVERIFY(qAlpha(atlas.pixel(cell * 96 + 48, 48)) > 0); // every picture is drawn about its centre
        QCOMPARE(qAlpha(atlas.pixel(1632 + 2, 2)), 0);
    }

    void screens()
    {
        WinterSnow winter(m_clock);
        testsupport::saveScreens(
            QStringLiteral("chat-snow"),
            [&] {
                auto *host = new QWidget;
                host->setAutoFillBackground(true);
                auto *column = new QVBoxLayout(host);
                column->addStretch(1);
                auto *box = new QPlainTextEdit;
                box->setFixedHeight(44);
                box->setPlainText(QStringLiteral("Let it snow"));
                column->addWidget(box);
                auto *snow = new ChatSnow(winter, m_timers, host);
                snow->setGeometry(0, 0, 600, 200);
                snow->setTextBox(box);
                host->resize(600, 200);
                host->show();
                for (int i = 0; i < 80; ++i)
                    snow->tick();
                return host;
            },
            QSize(600, 200));
    }
};

VEBRIN_TEST(TestChatSnow)
#include "chat_snow_test.moc"
