// The clan's flag on a discovery card: drawn at the end of the banner's lower edge for a catalogue
// banner, named by the clan's tag in its tooltip, taking no press, waving only while its card is
// hovered; a card whose server shows a pet or names a banner outside the catalogue has none.
#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "core/base/json.h"
#include "core/servers/discovery_state.h"
#include "features/servers/discovery_card_paint.h"
#include "features/servers/discovery_grid.h"
#include "kit/cosmetics/banner_views.h"
#include "kit/desktop/reduced_motion.h"
#include "test_context.h"
#include "test_registry.h"

namespace {

Server flagServer(const std::string &id, Json extra)
{
    Json j{{"id", id},
           {"name", "Server " + id},
           {"api_url", "https://" + id + ".example"},
           {"online", true},
           {"member_count", 10}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        j[it.key()] = it.value();
    return Server::fromJson(j);
}

QList<Server> flagServers()
{
    return {flagServer("tagged", Json{{"clan_banner_id", "red"}, {"clan_tag", "TEA"}}),
            flagServer("untagged", Json{{"clan_banner_id", "red"}}),
            flagServer("pet", Json{{"clan_banner_id", "red"}, {"clan_tag", "TEA"}, {"pet_coat", "ginger"}}),
            flagServer("unknown", Json{{"clan_banner_id", "plaid"}, {"clan_tag", "TEA"}})};
}

discovery::Steps listing()
{
    discovery::Steps steps;
    steps.discover = [](DiscoverQuery) -> QCoro::Task<DiscoverPage> {
        DiscoverPage page;
        page.servers = flagServers();
        page.total = int(page.servers.size());
        co_return page;
    };
    steps.trending = []() -> QCoro::Task<QList<Server>> { co_return QList<Server>{}; };
    steps.facets = []() -> QCoro::Task<DiscoveryFacets> { co_return DiscoveryFacets{}; };
    steps.joinPublic = [](QString, QString) -> QCoro::Task<JoinResult> { co_return JoinResult::failed(); };
    return steps;
}

} // namespace

class TestDiscoveryClanFlag : public QObject
{
    Q_OBJECT

    std::unique_ptr<discovery::DiscoveryState> state;
    std::unique_ptr<discovery_ui::DiscoveryGrid> grid;

    QRect cardBox(const QString &id) const
    {
        const std::optional<QRect> box = grid->boxOf(QStringLiteral("server-card-") + id);
        return box.value_or(QRect());
    }
    // Where a flag of a regular card `id` stands, in the viewport (a flag's place even for a card
    // that has none).
    QRect flagBox(const QString &id) const
    {
        const QRect card = cardBox(id);
        discovery_ui::CardInput input{flagServer("tagged", Json{{"clan_banner_id", "red"}})};
        return discovery_ui::clanFlagRect(input, card.size()).toAlignedRect().translated(card.topLeft());
    }

    // The pointer moved to `pos` of the viewport (sent as the window system would).
    void hover(const QPoint &pos)
    {
        QMouseEvent move(QEvent::MouseMove, pos, grid->viewport()->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(grid->viewport(), &move);
    }

private Q_SLOTS:
    void init()
    {
        desktop::setReducedMotionForTesting(false);
        AppContext &app = testsupport::app();
        state =
            std::make_unique<discovery::DiscoveryState>(listing(), std::make_shared<discovery::Caches>(), app.timers());
        grid = std::make_unique<discovery_ui::DiscoveryGrid>(app, app.session(), *state);
        grid->setAttribute(Qt::WA_DontShowOnScreen);
        grid->resize(1100, 700);
        grid->show();
        state->start();
        QTRY_VERIFY(!state->isLoading());
        grid->relayout();
        QTRY_VERIFY(!cardBox(QStringLiteral("unknown")).isEmpty());
    }
    void cleanup()
    {
        grid.reset();
        state.reset();
        desktop::setReducedMotionForTesting(std::nullopt);
    }

    // Each card size's flag: its size, its middle on the banner's lower edge, one side padding
    // from the end edge.
    void flagGeometry_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QSizeF>("flag");
        QTest::newRow("regular") << int(discovery_ui::CardSize::regular) << QSizeF(40, 25);
        QTest::newRow("featured") << int(discovery_ui::CardSize::featured) << QSizeF(48, 30);
        QTest::newRow("featured, dense") << int(discovery_ui::CardSize::featuredDense) << QSizeF(40, 25);
    }
    void flagGeometry()
    {
        QFETCH(int, size);
        QFETCH(QSizeF, flag);
        discovery_ui::CardInput input{flagServer("tagged", Json{{"clan_banner_id", "red"}})};
        input.size = discovery_ui::CardSize(size);
        const discovery_ui::CardMetrics m = discovery_ui::metricsOf(input.size);
        const QSize card(300, 256);
        const QRectF box = discovery_ui::clanFlagRect(input, card);
        QCOMPARE(box.size(), flag);
        QCOMPARE(box.center().y(), qreal(m.bannerHeight));
        QCOMPARE(card.width() - box.right(), qreal(m.sidePadding));
    }

    // Hovered, the flag waves on from its still frame, painting only itself; another card's hover,
    // or reduced motion, leaves it still.
    void flagWavesWhileHovered()
    {
        QApplication::setActiveWindow(grid.get());
        QTRY_VERIFY(grid->isActiveWindow());
        const QRect flag = flagBox(QStringLiteral("tagged"));
        const QImage still = grid->viewport()->grab(flag).toImage();
        hover(cardBox(QStringLiteral("tagged")).center());
        QVERIFY(grid->flagMoving());
        QCOMPARE(grid->flagTime(), cosmetics::bannerStillTime(QStringLiteral("red")));
        grid->tickFlag(500);
        QCOMPARE(grid->flagTime(), cosmetics::bannerStillTime(QStringLiteral("red")) + 0.5);
        QTRY_VERIFY(grid->viewport()->grab(flag).toImage() != still);

        hover(cardBox(QStringLiteral("pet")).center());
        QVERIFY(!grid->flagMoving());
        QTRY_COMPARE(grid->viewport()->grab(flag).toImage(), still);

        desktop::setReducedMotionForTesting(true);
        hover(cardBox(QStringLiteral("untagged")).center());
        hover(cardBox(QStringLiteral("tagged")).center());
        QVERIFY(!grid->flagMoving());
    }

    void flagAndItsLabel_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("flies");
        QTest::addColumn<QString>("tip");
        QTest::newRow("tagged") << "tagged" << true << "Clan banner: TEA";
        QTest::newRow("no tag") << "untagged" << true << "Clan banner";
        QTest::newRow("a pet stands there") << "pet" << false << "";
        QTest::newRow("banner outside the catalogue") << "unknown" << false << "";
    }
    void flagAndItsLabel()
    {
        QFETCH(QString, server);
        QFETCH(bool, flies);
        QFETCH(QString, tip);
        const QRect flag = flagBox(server);
        const QRect card = cardBox(server);
        // At the end of the banner's lower edge, inside the card.
        QVERIFY(card.contains(flag));
        QCOMPARE(card.right() - flag.right(), discovery_ui::metricsOf(discovery_ui::CardSize::regular).sidePadding);
        QCOMPARE(grid->tipAt(flag.center()), tip);

        // The flag's red shows there only on a card that flies it.
        const QImage shot = grid->viewport()->grab().toImage();
        const QColor middle = shot.pixelColor(flag.center() * shot.devicePixelRatio());
        const bool red = middle.red() > 150 && middle.green() < 110 && middle.blue() < 110;
        QCOMPARE(red, flies);

        // A press on it neither joins nor opens.
        QSignalSpy joins(grid.get(), &discovery_ui::DiscoveryGrid::joinRequested);
        QSignalSpy opens(grid.get(), &discovery_ui::DiscoveryGrid::openRequested);
        QTest::mouseMove(grid->viewport(), flag.center());
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, flag.center());
        QCOMPARE(joins.count(), 0);
        QCOMPARE(opens.count(), 0);
    }
};

VEBRIN_TEST(TestDiscoveryClanFlag)
#include "discovery_clan_flag_test.moc"
