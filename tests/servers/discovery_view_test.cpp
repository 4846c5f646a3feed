// The discovery view typed into and clicked against the local service: a search narrows the grid
// (and hides the trending row), the facet and card chips filter by tag and category, a join from
// the card makes the user a member and opens the server, short pages chain until the grid can
// scroll and scrolling to the end loads the next page, staff get the listing-ban sheet, and the
// Brazle rings turn with the ticker repainting only their pixels (standing at 0.62 with reduced
// motion). PNGs of the view (wide, narrow) and its three card sizes in both themes.
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include "core/l10n/translations.h"
#include "core/utils/links/pending_join.h"
#include "core/theme/app_colors.h"
#include "kit/controls/buttons/gamified_buttons.h"
#include "kit/controls/buttons/kit_text.h"
#include "core/servers/discovery_state.h"
#include "core/servers/server_tint.h"
#include "features/servers/discovery_card_paint.h"
#include "features/servers/discovery_grid.h"
#include "features/servers/discovery_view.h"
#include "join_preview_driver.h"
#include "kit/desktop/reduced_motion.h"
#include "screens.h"
#include "test_registry.h"

using namespace svctest;
using discovery_ui::DiscoveryGrid;
using discovery_ui::ServerDiscovery;

namespace {

QString cardOf(const QString &id)
{
    return QStringLiteral("server-card-") + id;
}

// A painted widget of one card of each size (the screens).
class CardSheet : public QWidget
{
public:
    CardSheet()
    {
        using namespace discovery_ui;
        const Json base{{"id", "s1"},
                        {"name", "Lofi Beats"},
                        {"description", "Beats to study to, all night long, with friends from everywhere."},
                        {"category", "music"},
                        {"tags", {"music", "study", "chill", "night", "lofi"}},
                        {"online", true},
                        {"online_count", 12},
                        {"voice_count", 3},
                        {"is_official", true},
                        {"member_count", 80}};
        Json brazled = base;
        brazled["id"] = "s2";
        brazled["name"] = "Gold Hall";
        brazled["brazled"] = true;
        brazled["is_official"] = false;
        Json full = base;
        full["id"] = "s3";
        full["name"] = "Packed Room";
        full["join_member_cap"] = 80;
        full["online"] = false;
        // The clan's flags of each size.
        Json flagged = base;
        flagged["clan_banner_id"] = "aurora";
        flagged["clan_tag"] = "LOFI";
        brazled["clan_banner_id"] = "royal";
        full["clan_banner_id"] = "stripes";
        m_cards = {{Server::fromJson(flagged), false, false, false, false, true, CardSize::regular},
                   {Server::fromJson(brazled), true, false, false, false, false, CardSize::featured},
                   {Server::fromJson(full), false, false, false, false, false, CardSize::featuredDense},
                   {Server::fromJson(base), false, false, true, false, false, CardSize::regular}};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        using namespace discovery_ui;
        QPainter p(this);
        p.fillRect(rect(), AppColors::background());
        const QList<QRect> boxes{{40, 40, 250, kGridCardHeight},
                                 {330, 40, kFeaturedWidth, kTrendingHeight},
                                 {670, 40, kFeaturedWidthNarrow, kTrendingHeightNarrow},
                                 {40, 320, 250, kGridCardHeight}};
        brazle::GlowCache glows;
        for (int i = 0; i < m_cards.size(); ++i) {
            const QRect box = boxes[i];
            if (m_cards[i].server.brazled())
                p.drawImage(box.topLeft() - QPoint(brazle::glowMargin(false), brazle::glowMargin(false)),
                            glows.image(box.size(), kCardRadius, false, AppColors::primary(), devicePixelRatioF()));
            else
                paintPlainFrame(p, QRectF(box), false);
            p.save();
            p.translate(box.topLeft());
            paintCardBody(p, m_cards[i], box.size(), {}, 0);
            p.restore();
            if (m_cards[i].server.brazled())
                brazle::paintBorder(p, QRectF(box), 0.1, AppColors::primary());
        }
    }

private:
    QList<discovery_ui::CardInput> m_cards;
};

} // namespace

class TestDiscoveryView : public QObject, private testsupport::JoinPreviewDriver
{
    Q_OBJECT

    Account ada;
    Account bob;
    QHash<QString, Made> made;
    std::unique_ptr<ServerDiscovery> view;
    QStringList opened;

    void list(const QString &name, const Json &listing)
    {
        const Made m = makeServer(ada, name, true);
        QVERIFY(!m.id.isEmpty());
        made.insert(name, m);
        if (!listing.empty())
            QCOMPARE(request("PATCH", fx->base() + QStringLiteral("/servers/") + m.id, listing, ada.access).status, 200);
    }
    ServerDiscovery *show(QSize size, bool staff = false)
    {
        view = std::make_unique<ServerDiscovery>(
            testsupport::session(), QSet<QString>{}, [this](const QString &id) { opened << id; }, staff);
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->resize(size);
        view->show();
        QApplication::processEvents();
        return view.get();
    }
    DiscoveryGrid *grid() const { return view->grid(); }
    [[nodiscard]] bool settled() const
    {
        return QTest::qWaitFor([this] { return !view->state().isLoading() && !view->state().isLoadingMore(); }, 8000);
    }
    QStringList shownIds() const { return grid()->accessibleIds(); }
    QString idOf(const QString &name) const { return made.value(name).id; }
    void clickZone(const QString &zone)
    {
        const std::optional<QRect> box = grid()->boxOf(zone);
        QVERIFY2(box, qPrintable(zone));
        QTest::mouseMove(grid()->viewport(), box->center());
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, box->center());
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startService());
        ada = fx->signUp(QStringLiteral("ada"));
        bob = fx->signUp(QStringLiteral("bob"));
        list(QStringLiteral("Lofi Beats"), Json{{"tags", {"music", "study"}}, {"category", "music"}});
        list(QStringLiteral("Pixel Art"), Json{{"tags", {"art", "music"}}, {"category", "art"}});
        list(QStringLiteral("Chess Club"), Json{{"tags", {"games"}}, {"category", "gaming"}});
        fx->useSession(bob);
        desktop::setReducedMotionForTesting(false);
        opened.clear();
    }
    void cleanup()
    {
        view.reset();
        made.clear();
        desktop::setReducedMotionForTesting(std::nullopt);
        stopService();
    }

    // The default view shows the trending row; a search narrows the grid and hides the row;
    // clearing it brings the row back.
    void searchNarrowsTheGrid()
    {
        show(QSize(1100, 800));
        QVERIFY(settled());
        QTRY_COMPARE(view->page(), QStringLiteral("grid"));
        QTRY_VERIFY(view->state().showTrending());
        QCOMPARE(shownIds().size(), 3);
        // A server without an icon shows its letter on its tint.
        {
            const QString id = idOf("Pixel Art");
            const QRect box = *grid()->boxOf(cardOf(id));
            const QRectF avatar = discovery_ui::avatarRect(discovery_ui::CardSize::featured, box.size()).translated(box.topLeft());
            const QImage shot = grid()->viewport()->grab().toImage();
            const QPoint inside(int(avatar.left() + avatar.width() * 0.15), int(avatar.center().y()));
            const QColor got = shot.pixelColor(inside * shot.devicePixelRatio());
            const QColor want = servers::ServerTint::of(id).avatarBackground();
            QVERIFY2(std::abs(got.red() - want.red()) + std::abs(got.green() - want.green()) +
                             std::abs(got.blue() - want.blue()) < 30,
                     qPrintable(got.name() + QLatin1Char(' ') + want.name()));
        }
        view->searchField()->setFocus();
        QTest::keyClicks(view->searchField(), QStringLiteral("pixel"));
        QTRY_COMPARE(view->state().filters().query, QStringLiteral("pixel"));
        QVERIFY(settled());
        QVERIFY(!view->state().showTrending());
        QCOMPARE(shownIds(), QStringList{cardOf(idOf("Pixel Art"))});
        QTest::keyClicks(view->searchField(), QStringLiteral("zzz"));
        QTRY_COMPARE(view->page(), QStringLiteral("empty"));
        QVERIFY(view->findChild<QPushButton *>(QStringLiteral("discovery_clear_filters"))->isVisible());
        testsupport::click(view->findChild<QPushButton *>(QStringLiteral("discovery_clear_filters")));
        QVERIFY(settled());
        QCOMPARE(view->searchField()->text(), QString());
        QTRY_COMPARE(shownIds().size(), 3);
        QVERIFY(view->state().showTrending());
    }

    // Opened again, the session's cached default page shows at once while its fresh copy loads.
    void cachedPageShowsAtOnce()
    {
        show(QSize(1100, 800));
        QVERIFY(settled());
        QTRY_COMPARE(shownIds().size(), 3);
        view.reset();
        // Before any answer can arrive.
        view = std::make_unique<ServerDiscovery>(testsupport::session(), QSet<QString>{}, ServerDiscovery::Open{}, false);
        view->resize(1100, 800);
        QCOMPARE(view->page(), QStringLiteral("grid"));
        QCOMPARE(view->state().servers().size(), qsizetype(3));
        QVERIFY(settled());
        QCOMPARE(view->page(), QStringLiteral("grid"));
    }

    // A tag chip of the facet row, then a card's category chip; the "all" chip clears both.
    void chipsFilter()
    {
        show(QSize(1100, 800));
        QVERIFY(settled());
        // Only tags used twice become facet chips.
        QTRY_VERIFY(view->facetChip(QStringLiteral("tag-music")) &&
                    view->facetChip(QStringLiteral("tag-music"))->isVisible());
        QVERIFY(!view->facetChip(QStringLiteral("tag-games")));
        QVERIFY(view->facetChip(QStringLiteral("category-gaming")));
        testsupport::click(view->facetChip(QStringLiteral("tag-music")));
        QVERIFY(settled());
        QCOMPARE(view->state().filters().tags, QStringList{"music"});
        const QStringList both = shownIds();
        QCOMPARE(QSet<QString>(both.begin(), both.end()),
                 (QSet<QString>{cardOf(idOf("Lofi Beats")), cardOf(idOf("Pixel Art"))}));
        // Clicking a tag chip on a card adds that tag.
        clickZone(cardOf(idOf("Lofi Beats")) + QStringLiteral("/chip-2")); // category, music, study
        QVERIFY(settled());
        QCOMPARE(view->state().filters().tags, (QStringList{"music", "study"}));
        QCOMPARE(shownIds(), QStringList{cardOf(idOf("Lofi Beats"))});
        QTRY_VERIFY(view->facetChip(QStringLiteral("all"))->isSelected() == false);
        testsupport::click(view->facetChip(QStringLiteral("all")));
        QVERIFY(settled());
        QTRY_COMPARE(shownIds().size(), 3);
        // A card's category chip selects the category.
        clickZone(cardOf(idOf("Chess Club")) + QStringLiteral("/chip-0"));
        QVERIFY(settled());
        QCOMPARE(view->state().filters().category, std::optional<QString>(QStringLiteral("gaming")));
        QCOMPARE(shownIds(), QStringList{cardOf(idOf("Chess Club"))});
    }

    // Join from the card: the user becomes a member, the open callback runs, and with the id among
    // the joined the card shows "Joined" (no join button) and opens on a click.
    void joinFromTheCard()
    {
        show(QSize(1100, 800));
        QVERIFY(settled());
        const QString id = idOf("Chess Club");
        QTRY_VERIFY(grid()->boxOf(cardOf(id) + QStringLiteral("/join")));
        clickZone(cardOf(id) + QStringLiteral("/join"));
        QTRY_COMPARE(opened, QStringList{id});
        QVERIFY(memberOf(bob.access, id));
        view->setJoined({id});
        QVERIFY(!grid()->boxOf(cardOf(id) + QStringLiteral("/join")));
        opened.clear();
        clickZone(cardOf(id));
        QCOMPARE(opened, QStringList{id});
        // The keyboard reaches the same buttons: Tab to a join button, Enter joins.
        const QString other = idOf("Pixel Art");
        grid()->setFocus();
        for (int i = 0; i < 20 && grid()->focusedZone() != cardOf(other) + QStringLiteral("/join"); ++i)
            QTest::keyClick(grid(), Qt::Key_Tab);
        QCOMPARE(grid()->focusedZone(), cardOf(other) + QStringLiteral("/join"));
        QTest::keyClick(grid(), Qt::Key_Return);
        QTRY_VERIFY(opened.contains(other));
    }

    // Narrow, the official switch leads the facet row (the toolbar keeps search and sort); 536 px
    // of grid still make columns of at most 250 px (three of 170).
    void narrowLayout()
    {
        fx->service->setListingPerks(idOf("Chess Club"), true, false, std::nullopt);
        show(QSize(560, 900));
        QVERIFY(settled());
        QTRY_VERIFY(view->facetChip(QStringLiteral("official")) && view->facetChip(QStringLiteral("official"))->isVisible());
        QVERIFY(!view->officialChip()->isVisible());
        QCOMPARE(view->facetChipNames().first(), QStringLiteral("official"));
        QTRY_COMPARE(view->facetChip(QStringLiteral("official"))->countText(), QStringLiteral("1"));
        testsupport::click(view->facetChip(QStringLiteral("official")));
        QVERIFY(settled());
        QVERIFY(view->state().filters().officialOnly);
        QCOMPARE(shownIds(), QStringList{cardOf(idOf("Chess Club"))});
        QVERIFY(view->facetChip(QStringLiteral("official"))->isSelected());
        const QRect card = *grid()->boxOf(cardOf(idOf("Chess Club")));
        QCOMPARE(card.width(), (560 - 2 * 12 - 2 * 12) / 3);
    }

    // A capped server that is full shows the pill, never a join button.
    void fullServerHasNoButton()
    {
        fx->service->setListingPerks(idOf("Pixel Art"), false, false, 1);
        show(QSize(1100, 800));
        QVERIFY(settled());
        QTRY_VERIFY(grid()->boxOf(cardOf(idOf("Pixel Art"))));
        QVERIFY(!grid()->boxOf(cardOf(idOf("Pixel Art")) + QStringLiteral("/join")));
        QVERIFY(grid()->boxOf(cardOf(idOf("Lofi Beats")) + QStringLiteral("/join")));
    }

    // Short pages chain until the grid can scroll; scrolling to the end loads the next page.
    void paging()
    {
        for (int i = 0; i < 67; ++i)
            list(QStringLiteral("Room %1").arg(i, 2, 10, QLatin1Char('0')), Json::object());
        // Tall: the first page cannot scroll, so the second follows at once.
        show(QSize(1400, 1900));
        QVERIFY(settled());
        QTRY_COMPARE(view->state().servers().size(), qsizetype(60));
        QVERIFY(settled());
        QVERIFY(grid()->maxScroll() > discovery::kLoadAhead);
        QCOMPARE(view->state().servers().size(), qsizetype(60));
        // Scrolling to the end loads the rest.
        grid()->verticalScrollBar()->setValue(grid()->maxScroll());
        QTRY_COMPARE(view->state().servers().size(), qsizetype(70));
        QVERIFY(settled());
        QCOMPARE(view->state().total(), qint64(70));
        testsupport::saveLive(QStringLiteral("discovery-paged"), view.get());
    }

    // Staff see the listing button on each card; its sheet bans the listing, and the view loads
    // again once the sheet closes (the server is gone from it).
    void staffBansAListing()
    {
        QVERIFY(fx->service->makeStaff(bob.email));
        show(QSize(1100, 800), true);
        QVERIFY(settled());
        const QString id = idOf("Chess Club");
        QTRY_VERIFY(grid()->boxOf(cardOf(id) + QStringLiteral("/staff")));
        clickZone(cardOf(id) + QStringLiteral("/staff"));
        QTRY_VERIFY(view->staffSheet());
        auto *act = view->staffSheet()->findChild<QPushButton *>(QStringLiteral("staff_listing_action"));
        QVERIFY(act);
        QCOMPARE(act->text(), i18n::tr(QStringLiteral("staff_ban_listing")));
        testsupport::saveLive(QStringLiteral("discovery-staff-sheet"), view.get());
        testsupport::click(act);
        auto *status = view->staffSheet()->findChild<KitText *>(QStringLiteral("staff_listing_status"));
        QTRY_COMPARE(status->text(), i18n::tr(QStringLiteral("listing_banned")));
        view->staffSheet()->dismiss();
        // The first page again, without the banned server.
        QTRY_VERIFY(!view->state().isLoading());
        QVERIFY(settled());
        QVERIFY(std::none_of(view->state().servers().cbegin(), view->state().servers().cend(),
                             [&id](const Server &s) { return s.id() == id; }));
        QCOMPARE(view->state().servers().size(), qsizetype(2));
    }

    // The ring ticker: running while a brazled card shows, its tick repainting only ring pixels
    // and turning the highlight; with reduced motion it stands at 0.62 and no ticker runs.
    void ringTicker()
    {
        fx->service->setListingPerks(idOf("Chess Club"), false, true, std::nullopt);
        show(QSize(1100, 800));
        QVERIFY(settled());
        view->activateWindow();
        QTRY_VERIFY(grid()->boxOf(cardOf(idOf("Chess Club"))));
        const QRect card = *grid()->boxOf(cardOf(idOf("Chess Club")));
        const QRegion ring = grid()->ringRegion();
        QVERIFY(!ring.isEmpty());
        QVERIFY(ring.contains(QPoint(card.center().x(), card.top() + 1)));
        QVERIFY(!ring.contains(card.center()));
        QVERIFY(!ring.intersects(*grid()->boxOf(cardOf(idOf("Lofi Beats")))));
        const double before = grid()->ringTurn();
        grid()->tickRings(900);
        QCOMPARE(grid()->ringTurn(), std::fmod(before + 0.25, 1.0));
        if (view->isActiveWindow())
            QVERIFY(grid()->ringTicking());

        view.reset();
        desktop::setReducedMotionForTesting(true);
        show(QSize(1100, 800));
        QVERIFY(settled());
        QTRY_VERIFY(grid()->boxOf(cardOf(idOf("Chess Club"))));
        QVERIFY(!grid()->ringTicking());
        grid()->tickRings(900);
        QCOMPARE(grid()->ringTurn(), brazle::kRestingTurn);
    }

    void screens()
    {
        fx->service->setListingPerks(idOf("Chess Club"), true, true, std::nullopt);
        for (int i = 0; i < 5; ++i)
            list(QStringLiteral("Room %1").arg(i), Json{{"tags", {"music"}}, {"description", "A room to talk in"}});
        for (const auto &[name, size] : {std::pair{QStringLiteral("discovery-wide"), QSize(1100, 760)},
                                         std::pair{QStringLiteral("discovery-narrow"), QSize(560, 900)}}) {
            show(size);
            QVERIFY(settled());
            QTRY_COMPARE(view->page(), QStringLiteral("grid"));
            QTest::qWait(200); // for the screenshots only: the pictures' answers
            testsupport::saveLive(name, view.get());
            view.reset();
        }
        testsupport::saveScreens(QStringLiteral("discovery-cards"), [] { return new CardSheet; }, QSize(960, 600));
    }
};

VEBRIN_TEST(TestDiscoveryView)
#include "discovery_view_test.moc"
