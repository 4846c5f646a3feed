// The painted card grid and the pinned block: the hover tint eases in over 120 ms of frames,
// arrows move the focus and Enter picks, the Menu key asks for the item's panel, and the pinned
// block stands where the page puts it until the page scrolls past, then at the top.
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include "core/base/json.h"
#include "core/context/session_context.h"
#include "features/forge/forge_grid.h"
#include "features/forge/forge_pinned.h"
#include "features/forge/spark_forge_screen.h"
#include "manual_timers.h"
#include "test_context.h"
#include "test_registry.h"

using namespace std::chrono_literals;

namespace {

// The regions a widget painted.
class PaintSpy : public QObject
{
public:
    QRegion painted;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
};

forge::Card gridCard(const QString &ref)
{
    forge::Card c;
    c.item = RewardItem::fromJson(Json{{"id", QStringLiteral("hat:") + ref},
                                       {"kind", "hat"},
                                       {"ref", ref},
                                       {"name", ref},
                                       {"rarity", "rare"},
                                       {"price_sparks", 10}});
    c.name = ref;
    c.rarity = QColor(0x3b82f6);
    c.rarityLabel = QStringLiteral("RARE");
    c.price = 10;
    return c;
}

} // namespace

class TestForgeGrid : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::app().renewSession(); }

    void hoverKeysAndMenu()
    {
        testsupport::ManualTimers timers;
        qint64 now = 1'000;
        Clock clock([&now] { return now; });
        ForgeGrid grid(timers, clock);
        grid.setAttribute(Qt::WA_DontShowOnScreen);
        grid.resize(640, 400); // three columns
        grid.setCards({gridCard(QStringLiteral("fedora")), gridCard(QStringLiteral("cap")),
                       gridCard(QStringLiteral("crown")), gridCard(QStringLiteral("beanie"))});
        grid.show();
        QCOMPARE(grid.columns(), 3);
        PaintSpy spy;
        QApplication::processEvents();
        grid.installEventFilter(&spy);

        // The tint reaches its end after 120 ms of frames, not before; the frames paint the card
        // they tint, not the grid.
        const QPointF over = grid.cardRect(1).center();
        QMouseEvent move(QEvent::MouseMove, over, grid.mapToGlobal(over), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&grid, &move);
        for (int i = 0; i < 2; ++i) {
            now += 40;
            QVERIFY(timers.fire(16ms));
        }
        QTRY_VERIFY(!spy.painted.isEmpty());
        QVERIFY(grid.cardRect(1).toAlignedRect().adjusted(-4, -4, 4, 4).contains(spy.painted.boundingRect()));
        const double part = grid.hover(QStringLiteral("hat:cap"));
        QVERIFY(part > 0.5 && part < 0.9); // 80 of 120 ms
        for (int i = 0; i < 2; ++i) {
            now += 40;
            timers.fire(16ms);
        }
        QCOMPARE(grid.hover(QStringLiteral("hat:cap")), 1.0);
        QCOMPARE(timers.activeCount(16ms), 0); // resting: no frames

        QSignalSpy picked(&grid, &ForgeGrid::picked);
        QSignalSpy info(&grid, &ForgeGrid::infoAsked);
        QTest::keyClick(&grid, Qt::Key_Right); // focus on the first card
        QTest::keyClick(&grid, Qt::Key_Right);
        QTest::keyClick(&grid, Qt::Key_Down);
        QCOMPARE(grid.focusIndex(), 1); // a row down from the second card is past the end
        QTest::keyClick(&grid, Qt::Key_Return);
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picked.first().first().value<RewardItem>().id(), QStringLiteral("hat:cap"));
        QTest::keyClick(&grid, Qt::Key_Menu);
        QCOMPARE(info.size(), 1);
    }

    // The pinned block stays at max(place - scroll, 0) of the viewport.
    void thePinnedBlockSticks()
    {
        SparkForgeScreen::Calls calls;
        Json items = Json::array();
        for (int i = 0; i < 30; ++i)
            items.push_back(Json{{"id", QStringLiteral("hat:fedora%1").arg(i)},
                                 {"kind", "hat"},
                                 {"ref", "fedora"},
                                 {"name", "f"},
                                 {"rarity", "rare"},
                                 {"price_sparks", 10}});
        const ShopState shop = ShopState::fromJson(Json{{"items", items}, {"owned", Json::array()}, {"balance", 5}});
        calls.load = []() -> QCoro::Task<> { co_return; };
        calls.shown = [shop] { return rewards::ShopView{shop, false, 1}; };
        SparkForgeScreen screen(testsupport::session(), calls, {});
        screen.setAttribute(Qt::WA_DontShowOnScreen);
        screen.resize(900, 700);
        screen.show();
        QTRY_VERIFY(screen.shop());
        auto *scroll = screen.findChild<QScrollArea *>(QStringLiteral("spark_forge"));
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 400);
        const int place = screen.pinned()->y();
        QVERIFY(place > 0);
        scroll->verticalScrollBar()->setValue(place / 2);
        QCOMPARE(screen.pinned()->y(), place - place / 2);
        scroll->verticalScrollBar()->setValue(place + 300);
        QCOMPARE(screen.pinned()->y(), 0);
        QVERIFY(screen.pinned()->parentWidget() == scroll->viewport());
    }
};

VEBRIN_TEST(TestForgeGrid)
#include "forge_grid_test.moc"
