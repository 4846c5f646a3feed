// The history list inside a scroll area: pages of 30 chained while less than 400 px lie below the
// view, loading by the scroll position (399 px left loads, 400 does not), one page in flight, the
// end and a failure stop it, a retry asks for the same page; a list moved into another scroll area
// follows that one.
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include "core/api/api_errors.h"
#include "features/wallet/sparks_history.h"
#include "screens.h"
#include "test_registry.h"

namespace {

class PageGate : public QObject
{
    Q_OBJECT
public:
    void release() { emit released(); }
signals:
    void released();
};

struct Pages
{
    int pagesLeft = 100; // pages before the last
    bool fail = false;
    PageGate *gate = nullptr;
    QList<std::optional<QString>> asked;
    int inFlight = 0;
    int mostInFlight = 0;

    ServerSparksHistory::FetchPage fetch()
    {
        return [this](std::optional<QString> before) -> QCoro::Task<SparksHistoryPage> {
            asked.append(before);
            mostInFlight = std::max(mostInFlight, ++inFlight);
            if (gate)
                co_await qCoro(gate, &PageGate::released);
            --inFlight;
            if (fail)
                throw NetworkException(QStringLiteral("down"));
            SparksHistoryPage page;
            const int base = int(asked.size() - 1) * 30;
            for (int i = 0; i < 30; ++i) {
                SparksHistoryItem item;
                item.id = base + i + 1;
                item.delta = (i % 3) - 1;
                item.source.type = QStringLiteral("gift");
                page.items.append(item);
            }
            if (pagesLeft-- > 0)
                page.nextCursor = QStringLiteral("c%1").arg(asked.size());
            co_return page;
        };
    }
};

// A scroll area of `height` whose page holds a spacer of `above` and the list.
struct Host
{
    QScrollArea area;
    QWidget *page;
    QVBoxLayout *column;
    explicit Host(int height)
    {
        area.setWidgetResizable(true);
        area.resize(400, height);
        page = new QWidget;
        column = new QVBoxLayout(page);
        area.setWidget(page);
        area.setAttribute(Qt::WA_DontShowOnScreen);
        area.show();
    }
};

} // namespace

class TestSparksHistoryList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A host taller than one page asks at once for the next, until 400 px lie beyond the view.
    void chainsUntilFarEnough()
    {
        Pages pages;
        Host host(600);
        auto *list = new ServerSparksHistory(pages.fetch(), false);
        host.column->addWidget(list);
        QTRY_VERIFY(pages.asked.size() >= 2 && !list->loading());
        QScrollBar *bar = host.area.verticalScrollBar();
        QTRY_VERIFY(bar->maximum() - bar->value() >= ServerSparksHistory::kAheadPx);
        QCOMPARE(pages.asked.value(0), std::nullopt);
        QCOMPARE(pages.asked.value(1), std::optional<QString>(QStringLiteral("c1")));
        QCOMPARE(list->items().size(), int(pages.asked.size()) * 30);
        QCOMPARE(pages.mostInFlight, 1);
        QCOMPARE(list->followed(), &host.area);
    }

    void scrollEdge_data()
    {
        QTest::addColumn<int>("left");
        QTest::addColumn<bool>("loads");
        QTest::newRow("399 px left loads") << 399 << true;
        QTest::newRow("400 px left does not") << 400 << false;
    }
    void scrollEdge()
    {
        QFETCH(int, left);
        QFETCH(bool, loads);
        Pages pages;
        Host host(300);
        auto *list = new ServerSparksHistory(pages.fetch(), false);
        host.column->addWidget(list);
        QScrollBar *bar = host.area.verticalScrollBar();
        QTRY_VERIFY(!list->loading() && bar->maximum() - bar->value() >= ServerSparksHistory::kAheadPx);
        const qsizetype before = pages.asked.size();
        bar->setValue(std::max(0, bar->maximum() - left));
        QCOMPARE(bar->maximum() - bar->value(), left);
        QCOMPARE(pages.asked.size(), before + (loads ? 1 : 0)); // asked at once, on the scroll
    }

    // While one page is on its way, scrolling asks for nothing more.
    void onePageInFlight()
    {
        Pages pages;
        PageGate gate;
        pages.gate = &gate;
        Host host(300);
        auto *list = new ServerSparksHistory(pages.fetch(), false);
        host.column->addWidget(list);
        QCOMPARE(pages.asked.size(), 1);
        gate.release();
        QTRY_COMPARE(pages.asked.size(), 2); // chained, held at the gate
        QScrollBar *bar = host.area.verticalScrollBar();
        for (int i = 0; i < 5; ++i)
            bar->setValue(bar->maximum());
        QCOMPARE(pages.asked.size(), 2);
        QCOMPARE(pages.mostInFlight, 1);
        pages.gate = nullptr;
        gate.release();
        QTRY_VERIFY(!list->loading());
    }

    void stopsAtTheEnd()
    {
        Pages pages;
        pages.pagesLeft = 1;
        Host host(900);
        auto *list = new ServerSparksHistory(pages.fetch(), false);
        host.column->addWidget(list);
        QTRY_VERIFY(list->atEnd());
        QCOMPARE(pages.asked.size(), 2);
        host.area.verticalScrollBar()->setValue(host.area.verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        QCOMPARE(pages.asked.size(), 2);
    }

    void failureWaitsForRetry()
    {
        Pages pages;
        pages.fail = true;
        Host host(300);
        auto *list = new ServerSparksHistory(pages.fetch(), true);
        host.column->addWidget(list);
        QTRY_VERIFY(list->failed());
        auto *retry = list->findChild<QPushButton *>(QStringLiteral("sparks_history_retry"));
        QVERIFY(retry && !retry->isHidden());
        host.area.verticalScrollBar()->setValue(0);
        QCoreApplication::processEvents();
        QCOMPARE(pages.asked.size(), 1);
        pages.fail = false;
        pages.pagesLeft = 0;
        QTest::mouseClick(retry, Qt::LeftButton);
        QTRY_VERIFY(list->atEnd());
        QCOMPARE(pages.asked.size(), 2);
        QCOMPARE(pages.asked[1], std::nullopt); // the same first page again
        QVERIFY(retry->isHidden());
    }

    void followsANewScrollArea()
    {
        Pages pages;
        pages.pagesLeft = 3;
        Host first(100);
        auto *list = new ServerSparksHistory(pages.fetch(), false);
        first.column->addWidget(list);
        QTRY_VERIFY(!list->loading());
        Host second(100);
        second.column->addWidget(list); // reparented
        QCOMPARE(list->followed(), &second.area);
    }

    // Made in a page that only later goes into a scroll area, the list follows that area once it
    // shows there, and pages chain as in any other host.
    void followsTheAreaItsPageJoins()
    {
        Pages pages;
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        auto *list = new ServerSparksHistory(pages.fetch(), false, page);
        column->addWidget(list);
        QTRY_VERIFY(!list->loading());
        QCOMPARE(pages.asked.size(), 1);
        QScrollArea area;
        area.setWidgetResizable(true);
        area.resize(400, 2400); // taller than one page of rows
        area.setWidget(page);
        area.setAttribute(Qt::WA_DontShowOnScreen);
        area.show();
        QTRY_COMPARE(list->followed(), &area);
        QTRY_VERIFY(pages.asked.size() >= 2 && !list->loading());
        QScrollBar *bar = area.verticalScrollBar();
        QTRY_VERIFY(bar->maximum() - bar->value() >= ServerSparksHistory::kAheadPx);
    }

    void emptyAndRows()
    {
        Pages pages;
        pages.pagesLeft = 0;
        testsupport::saveScreens(
            QStringLiteral("wallet_history_rows"),
            [&pages] {
                auto *list = new ServerSparksHistory(pages.fetch(), false);
                if (!QTest::qWaitFor([list] { return list->atEnd(); }))
                    qFatal("the history did not end");
                return list;
            },
            QSize(420, 600));
        auto empty = [](std::optional<QString>) -> QCoro::Task<SparksHistoryPage> { co_return SparksHistoryPage{}; };
        ServerSparksHistory list(empty, false);
        QTRY_VERIFY(list.atEnd());
        QVERIFY(!list.findChild<QWidget *>(QStringLiteral("sparks_history_empty"))->isHidden());
    }
};

VEBRIN_TEST(TestSparksHistoryList)
#include "sparks_history_test.moc"
