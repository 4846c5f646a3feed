// Somebody's collection on a profile: which grants get a tile (and count), the order of the tiles,
// the frames of the worn hat and weapon (never a vehicle's), the reason told to the owner or about
// them, and the profile's pill over a scripted server (n of the server's total; nothing for a
// collection of banners or a refused one).
#include <QPushButton>
#include <QtTest>

#include "await.h"
#include "core/base/json.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/rewards/reward_card.h"
#include "core/theme/app_colors.h"
#include "features/rewards/reward_collection_strip.h"
#include "peer_session.h"
#include "screens.h"
#include "test_registry.h"

using rewards_ui::ProfileCollection;
using rewards_ui::RewardCollectionStrip;
using testpeer::Reply;
using testsupport::await;

namespace {

// One grant as the server writes it. The item id joins kind and ref, so "hat" and "fedora" give
// "hat:fedora".
Json owned(const char *kind, const char *ref, const char *source = "feedback")
{
    return Json{{"item_id", std::string(kind) + ":" + ref}, {"kind", kind}, {"ref", ref}, {"source", source}};
}

// Goes through fromJson with the shape of a server answer, so tests use the same parsing as a
// loaded collection. `total` is the server's own number and need not match the grants.
RewardCollection collectionOf(Json grants, int total = 0)
{
    return RewardCollection::fromJson(Json{{"owned", std::move(grants)}, {"total", total}});
}

// Names the tiles in child order, which is the order they were added to the strip. Only direct
// children count, so widgets inside a tile do not appear, and the prefix leaves out children that
// are not tiles.
QStringList tileNames(const RewardCollectionStrip &strip)
{
    QStringList names;
    for (QWidget *w : strip.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w->objectName().startsWith(u"collection_"))
            names.append(w->objectName());
    return names;
}

} // namespace

class TestCollectionStrip : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

private Q_SLOTS:
    // The session comes first because the tokens are stored through its `fx`; when it fails,
    // QVERIFY returns before `fx` is touched.
    void init()
    {
        QVERIFY(startPeerSession());
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("r")));
    }
    void cleanup() { stopPeerSession(); }

    // A grant is not enough for a tile. Banners and unknown refs are skipped, and "sword" counts
    // only when its source is "quorin_kingdom", while "katana" counts with no source given. The
    // same rules must hold for the count and for the tiles.
    void shownItems_data()
    {
        QTest::addColumn<QByteArray>("grants");
        QTest::addColumn<int>("count");
        QTest::newRow("banners only") << QByteArray(R"([{"item_id":"banner:a","kind":"banner","ref":"a"}])") << 0;
        QTest::newRow("an unknown hat is skipped") << QByteArray(R"([{"item_id":"hat:nope","kind":"hat","ref":"nope"},
                              {"item_id":"hat:fedora","kind":"hat","ref":"fedora"}])")
                                                   << 1;
        QTest::newRow("a main-list weapon without Quorin Kingdom")
            << QByteArray(R"([{"item_id":"weapon:sword","kind":"weapon","ref":"sword"}])") << 0;
        QTest::newRow("the same weapon after Quorin Kingdom")
            << QByteArray(R"([{"item_id":"weapon:sword","kind":"weapon","ref":"sword","source":"quorin_kingdom"}])")
            << 1;
        QTest::newRow("a collection weapon and a vehicle")
            << QByteArray(R"([{"item_id":"weapon:katana","kind":"weapon","ref":"katana"},
                              {"item_id":"vehicle:cruiser","kind":"vehicle","ref":"cruiser"}])")
            << 2;
    }
    void shownItems()
    {
        QFETCH(QByteArray, grants);
        QFETCH(int, count);
        // The total of 9 matches no row's count, so a count taken from the total instead of the
        // grants would fail.
        const RewardCollection collection = collectionOf(Json::parse(grants.toStdString()), 9);
        QCOMPARE(RewardCollectionStrip::shownCount(collection), count);
        RewardCollectionStrip strip(collection, std::nullopt, std::nullopt, false);
        QCOMPARE(strip.tileCount(), count);
        // With no tiles the strip limits itself to nothing, so a layout around it keeps no empty
        // gap.
        if (count == 0)
            QCOMPARE(strip.maximumSize(), QSize(0, 0));
    }

    void orderFramesAndVoice()
    {
        // The grants arrive vehicle first and hats last, so the expected order of hats, weapon,
        // vehicle cannot come from the input. Only the fedora has the source "referral", which the
        // reason texts below depend on.
        const RewardCollection collection =
            collectionOf(Json::array({owned("vehicle", "cruiser"), owned("weapon", "katana"), owned("hat", "crown"),
                                      owned("hat", "fedora", "referral")}));
        RewardCollectionStrip theirs(collection, QStringLiteral("fedora"), QStringLiteral("katana"), false);
        QCOMPARE(tileNames(theirs), (QStringList{"collection_hat_crown", "collection_hat_fedora",
                                                 "collection_weapon_katana", "collection_vehicle_cruiser"}));
        QWidget *fedora = theirs.findChild<QWidget *>(QStringLiteral("collection_hat_fedora"));
        QCOMPARE(fedora->accessibleDescription(),
                 rewards::rewardReasonNeutral(QStringLiteral("referral"), QStringLiteral("hat:fedora"), {}));
        // The same grants seen by their owner: the last argument switches the voice of the reason.
        RewardCollectionStrip mine(collection, QStringLiteral("fedora"), std::nullopt, true);
        QCOMPARE(mine.findChild<QWidget *>(QStringLiteral("collection_hat_fedora"))->accessibleDescription(),
                 rewards::rewardReasonForOwner(QStringLiteral("referral"), QStringLiteral("hat:fedora"), {}));
        // Needed beside the two checks above, which would both pass if the two functions returned
        // one and the same text.
        QVERIFY(fedora->accessibleDescription() !=
                mine.findChild<QWidget *>(QStringLiteral("collection_hat_fedora"))->accessibleDescription());

        // The frames: the worn hat and weapon in the primary colour, a vehicle never.
        theirs.resize(400, 60);
        const QImage shot = theirs.grab().toImage();
        // Reads the pixel in the middle of a tile's top edge, where a frame would be drawn. The
        // grabbed image is in device pixels, so the position is scaled: at a ratio of 2, the point
        // (20, 0) is read at (40, 0).
        const auto edge = [&](const QString &name) {
            QWidget *w = theirs.findChild<QWidget *>(name);
            const QPoint at = w->mapTo(&theirs, QPoint(w->width() / 2, 0)) * shot.devicePixelRatio();
            return QColor(shot.pixel(at));
        };
        QCOMPARE(edge(QStringLiteral("collection_hat_fedora")).rgb(), AppColors::primary().rgb());
        QCOMPARE(edge(QStringLiteral("collection_weapon_katana")).rgb(), AppColors::primary().rgb());
        QVERIFY(edge(QStringLiteral("collection_vehicle_cruiser")).rgb() != AppColors::primary().rgb());
        // The crown is owned but not worn, so a frame marks what is worn and not every hat.
        QVERIFY(edge(QStringLiteral("collection_hat_crown")).rgb() != AppColors::primary().rgb());
    }

    // The first number counts tiles and the second is the server's total: of three grants the
    // banner gets no tile, hence 2/12. A collection with no tiles and a refused one both end
    // without a pill, whatever total was sent.
    void theProfilesPill_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("pill"); // empty: no pill
        QTest::newRow("two of twelve") << 200
                                       << QByteArray(R"({"owned":[{"item_id":"hat:fedora","kind":"hat","ref":"fedora"},
                                       {"item_id":"vehicle:cruiser","kind":"vehicle","ref":"cruiser"},
                                       {"item_id":"banner:a","kind":"banner","ref":"a"}],"total":12})")
                                       << "2/12";
        QTest::newRow("banners only")
            << 200 << QByteArray(R"({"owned":[{"item_id":"banner:a","kind":"banner","ref":"a"}],"total":5})")
            << QString();
        QTest::newRow("a private collection") << 403 << QByteArray(R"({"error":"private"})") << QString();
    }
    void theProfilesPill()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, pill);
        // The user id "u/1" contains a slash, which must be sent as %2F. Unescaped it would split
        // into two path segments and miss this route.
        peer->route("GET", "/rewards/users/u%2F1", Reply::json(status, body));
        ProfileCollection block(fx->session(), QStringLiteral("u/1"), QStringLiteral("fedora"));
        // True after a refusal as well: it says that the answer has been dealt with, not that
        // there is a collection. Without that, the 403 row would wait here until it timed out.
        QTRY_VERIFY(block.loaded());
        QCOMPARE(peer->count("GET", "/rewards/users/u%2F1"), 1);
        if (pill.isEmpty()) {
            QVERIFY(!block.pill());
            // The whole block hides, not just the pill, so a profile with nothing to show has no
            // empty row.
            QVERIFY(block.isHidden());
            return;
        }
        const QStringList parts = pill.split(u'/');
        // The expected text is built from the translation with the same arguments, so the check
        // does not depend on the wording or the language.
        QCOMPARE(block.pill()->text(),
                 i18n::trArgs(QStringLiteral("rewards_collected"), {{"n", parts[0]}, {"total", parts[1]}}));
        // isHidden() reports the strip's own state. The block is never shown in this test, so
        // isVisible() would be false before and after the click.
        QVERIFY(block.strip()->isHidden());
        block.pill()->click();
        QVERIFY(!block.strip()->isHidden());
        // The tiles agree with the pill's 2, the banner being left out of both.
        QCOMPARE(block.strip()->tileCount(), 2);
        // It grows to its whole height, and a second tap folds it away.
        QTRY_COMPARE(block.strip()->maximumHeight(), QWIDGETSIZE_MAX);
        // Clicked once the growth is over, which the height limit returning to Qt's "no limit"
        // value shows. Folding takes time too: the strip is hidden only at the end, so this side
        // waits, while opening unhides it at once.
        block.pill()->click();
        QTRY_VERIFY(block.strip()->isHidden());
    }

    void screens()
    {
        const RewardCollection collection =
            collectionOf(Json::array({owned("hat", "fedora"), owned("hat", "crown"), owned("weapon", "katana"),
                                      owned("vehicle", "cruiser")}),
                         20);
        testsupport::saveScreens(
            QStringLiteral("rewards-strip"),
            [collection] {
                // With the crown and the katana worn, the picture holds framed and plain tiles
                // side by side.
                return new RewardCollectionStrip(collection, QStringLiteral("crown"), QStringLiteral("katana"), false);
            },
            QSize(240, 56));
    }
};

VEBRIN_TEST(TestCollectionStrip)
#include "collection_strip_test.moc"
