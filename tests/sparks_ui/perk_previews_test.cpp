// Perk previews: which perks have one, the server's slug (or a stand-in) in the links and the
// search address, the search page's letter and description, the rooms' dots, the chip's floating
// card on either side and its dialog, and the looks of each preview in both palettes.
#include <QDialog>
#include <QEnterEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QtTest>

#include "core/base/json.h"
#include "features/sparks/perk_previews.h"
#include "screens.h"
#include "test_registry.h"

namespace {

// Builds the server through Server::fromJson, so the previews get their data by way of JSON
// parsing. The id and member count are fixed because no check here depends on them.
Server server(const char *name, const char *slug, const char *description = "")
{
    return Server::fromJson(
        Json{{"id", "s1"}, {"name", name}, {"slug", slug}, {"description", description}, {"member_count", 1234}});
}

QString labelText(QWidget *w, const char *name)
{
    auto *l = w->findChild<QLabel *>(QString::fromLatin1(name));
    return l ? l->text() : QStringLiteral("<none>");
}

} // namespace

class TestSparksPerkPreviews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("preview");
        QTest::newRow("bitrate") << "sparks_perk_stream_bitrate" << true;
        QTest::newRow("hardware") << "sparks_perk_better_hardware" << true;
        QTest::newRow("search") << "sparks_perk_search_engines" << true;
        QTest::newRow("animated card") << "sparks_perk_animated_card" << true;
        QTest::newRow("another perk") << "sparks_perk_more_emoji" << false;
        QTest::newRow("empty") << "" << false;
    }
    void keys()
    {
        QFETCH(QString, key);
        QFETCH(bool, preview);
        QCOMPARE(sparks::perkHasPreview(key), preview);
        // perkPreview is given no parent, so the test owns the result and the unique_ptr deletes
        // it. For a key without a preview it holds null.
        std::unique_ptr<QWidget> view(perkPreview(key, server("Den", "den")));
        // Ties the two functions together: perkHasPreview must say yes for exactly those listed
        // keys for which perkPreview builds a widget.
        QCOMPARE(bool(view), preview);
    }

    void slugs_data()
    {
        QTest::addColumn<QString>("slug");
        QTest::addColumn<QString>("shown");
        QTest::newRow("own slug") << "den"
                                  << "den";
        QTest::newRow("no slug") << ""
                                 << "yourserver";
        QTest::newRow("blank slug") << "  "
                                    << "yourserver";
    }
    void slugs()
    {
        QFETCH(QString, slug);
        QFETCH(QString, shown);
        // The bytes from toUtf8() live until the end of this statement, long enough for server()
        // to read the pointer. Storing constData() in a variable first would leave it dangling.
        const Server s = server("Den", slug.toUtf8().constData());
        std::unique_ptr<QWidget> links(perkPreview(QStringLiteral("sparks_perk_own_invite_link"), s));
        // The slug is a path segment in the free link but the leading host label in the plan link.
        // For "den" that means "/j/den?code=" in the first and "den." at the start of the second.
        QVERIFY(labelText(links.get(), "link_free").contains(QStringLiteral("/j/") + shown + QStringLiteral("?code=")));
        QVERIFY(labelText(links.get(), "link_plan").startsWith(shown + QLatin1Char('.')));
        std::unique_ptr<QWidget> search(perkPreview(QStringLiteral("sparks_perk_search_engines"), s));
        QVERIFY(labelText(search.get(), "address").startsWith(QStringLiteral("https://") + shown + QLatin1Char('.')));
    }

    // The rows cover the letter being upper-cased ("den" gives "D"), the "?" used when there is no
    // name, and the description being trimmed.
    void searchPage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<bool>("described");
        QTest::newRow("named, described") << "den"
                                          << "  A quiet place  "
                                          << "D" << true;
        QTest::newRow("blank description") << "Den"
                                           << "   "
                                           << "D" << false;
        QTest::newRow("no name") << ""
                                 << ""
                                 << "?" << false;
    }
    void searchPage()
    {
        QFETCH(QString, name);
        QFETCH(QString, description);
        QFETCH(QString, letter);
        QFETCH(bool, described);
        std::unique_ptr<QWidget> page(
            perkPreview(QStringLiteral("sparks_perk_search_engines"),
                        server(name.toUtf8().constData(), "den", description.toUtf8().constData())));
        QCOMPARE(labelText(page.get(), "favicon"), letter);
        // For a blank description the expected value is the marker from labelText, so the label
        // has to be absent, not merely empty.
        QCOMPARE(labelText(page.get(), "description"), described ? description.trimmed() : QStringLiteral("<none>"));
    }

    void rooms()
    {
        const QSizeF room(140, 96);
        for (const bool plan : {false, true}) {
            // The first argument is the moment of the animation. Dots depend on nothing but the
            // arguments, which is why a repeated call must match exactly and a step to 0.31 must
            // not.
            const QList<QPointF> at = sparks::roomDots(0.3, plan, room);
            QCOMPARE(at.size(), plan ? sparks::kPlanRoomDots : sparks::kFreeRoomDots);
            QCOMPARE(sparks::roomDots(0.3, plan, room), at); // the same dots for the same moment
            QVERIFY(sparks::roomDots(0.31, plan, room) != at);
        }
        // The plan's dots race over the whole room; the free crowd trembles in place.
        const auto travel = [&](bool plan) {
            // Finds the longest distance a single dot covers between moments 0.0 and 0.1. Pairing
            // by index needs both lists to have the same length and keep their dots in the same
            // order.
            qreal most = 0;
            const QList<QPointF> a = sparks::roomDots(0.0, plan, room);
            const QList<QPointF> b = sparks::roomDots(0.1, plan, room);
            for (int i = 0; i < a.size(); ++i)
                most = std::max(most, QLineF(a[i], b[i]).length());
            return most;
        };
        // The factor leaves a clear margin: if the free crowd's longest move were 2 pixels, the
        // plan's would have to exceed 8.
        QVERIFY(travel(true) > 4 * travel(false));
    }

    void hoverAndTap_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("left to right") << Qt::LeftToRight;
        QTest::newRow("right to left") << Qt::RightToLeft;
    }
    void hoverAndTap()
    {
        QFETCH(Qt::LayoutDirection, direction);
        QWidget window;
        // The chips set no direction of their own, so they inherit this one once the layout makes
        // them children of the window. The window also deletes them when it goes out of scope.
        window.setLayoutDirection(direction);
        auto *row = new QHBoxLayout(&window);
        auto *plain =
            new SparksPerkPreviewChip(glyphs::star, QStringLiteral("sparks_perk_more_emoji"), server("Den", "den"));
        auto *chip =
            new SparksPerkPreviewChip(glyphs::star, QStringLiteral("sparks_perk_name_color"), server("Den", "den"));
        row->addWidget(plain);
        row->addWidget(chip);
        window.show();
        // The window must be on screen before global positions are taken, since the card's place
        // is compared with them below.
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The enter event is sent directly, so the test does not rely on where the real pointer
        // is.
        QEnterEvent enterPlain(QPointF(2, 2), QPointF(2, 2), plain->mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(plain, &enterPlain);
        // A chip whose perk has no preview must ignore both hover and click, giving neither a card
        // nor a dialog.
        QVERIFY(!plain->hoverCard());
        QTest::mouseClick(plain, Qt::LeftButton);
        QVERIFY(!plain->dialog());

        QCOMPARE(chip->objectName(), QStringLiteral("perk_preview_sparks_perk_name_color"));
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), chip->mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(chip, &enter);
        QFrame *card = chip->hoverCard();
        QVERIFY(card && card->isVisible());
        // The card must let mouse events pass through, so that it cannot take them from the chip
        // or other widgets beneath it.
        QVERIFY(card->testAttribute(Qt::WA_TransparentForMouseEvents));
        const QRect c = card->geometry();
        // The card lines up with the chip's leading edge: the left one in left-to-right, the right
        // one in right-to-left.
        const QPoint bottomStart =
            chip->mapToGlobal(direction == Qt::LeftToRight ? chip->rect().bottomLeft() : chip->rect().bottomRight());
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. If the chip's last
        // row is at y = 39, the first free row is 40 and the card starts kCardGap below that.
        QCOMPARE(c.top(), bottomStart.y() + 1 + SparksPerkPreviewChip::kCardGap);
        QCOMPARE(direction == Qt::LeftToRight ? c.left() : c.right(), bottomStart.x());

        QTest::mouseClick(chip, Qt::LeftButton);
        // A click swaps the floating card for the dialog. The check retries while events run, so
        // the card need not be gone the moment the click returns.
        QTRY_VERIFY(!chip->hoverCard());
        QVERIFY(chip->dialog() && chip->dialog()->isVisible());
        QVERIFY(chip->dialog()->maximumWidth() <= SparksPerkPreviewChip::kDialogMaxWidth);
        chip->dialog()->close();
        // After closing, dialog() must return to null, which is again awaited because the dialog
        // may be removed later in the event loop.
        QTRY_VERIFY(!chip->dialog());
    }

    // The row names become part of the picture names, as in "sparks-perk-role-icons", so they use
    // hyphens and renaming a row renames its pictures.
    void looks_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("bitrate") << "sparks_perk_stream_bitrate";
        QTest::newRow("hardware") << "sparks_perk_better_hardware";
        QTest::newRow("link") << "sparks_perk_own_invite_link";
        QTest::newRow("role-icons") << "sparks_perk_role_icons";
        QTest::newRow("name-color") << "sparks_perk_name_color";
        QTest::newRow("search") << "sparks_perk_search_engines";
        QTest::newRow("card") << "sparks_perk_animated_card";
    }
    void looks()
    {
        QFETCH(QString, key);
        testsupport::saveScreens(QStringLiteral("sparks-perk-") + QString::fromLatin1(QTest::currentDataTag()), [key] {
            auto *card = new QWidget;
            card->setAutoFillBackground(true);
            auto *l = new QVBoxLayout(card);
            l->setContentsMargins(14, 14, 14, 14);
            // The chip and the full preview are stacked for the same key and server, so one
            // picture shows both. Every key in the table must have a preview, because the result
            // goes straight into the layout.
            l->addWidget(
                new SparksPerkPreviewChip(glyphs::star, key, server("Night Owls", "owls", "Late chats and games")));
            l->addWidget(perkPreview(key, server("Night Owls", "owls", "Late chats and games")));
            return card;
        });
    }
};

VEBRIN_TEST(TestSparksPerkPreviews)
#include "perk_previews_test.moc"
