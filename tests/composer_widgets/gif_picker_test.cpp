// The GIF picker: typing sends one search 400 ms after the last change and an emptied field
// reloads trending at once (manual timers); an answer to an older query is dropped; pages are
// appended without repeats and an empty page ends paging; the favourites tab; a long press that
// stars a tile instead of picking it; and against the local service, the sheet at 60 % that ends
// with the picked GIF's address and a star that keeps a favourite. Pictures of the sheet.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

#include "kit/controls/buttons/gamified_buttons.h"
#include "kit/controls/gestures/held_press.h"
#include "kit/controls/sheets/bottom_sheet.h"
#include "kit/controls/toasts/motion.h"
#include "composer_fixture.h"
#include "core/base/async.h"
#include "core/l10n/translations.h"
#include "features/composer/gif_picker.h"
#include "test_registry.h"

using namespace composertest;
using testsupport::await;

namespace {

// One call the picker made to its source, held open until the test releases it. The test fills
// `answer` first and completes `done` second, because the waiting coroutine reads `answer` as soon
// as it resumes.
struct Asked
{
    QString query; // empty for trending
    qint64 page = 1;
    GifResults answer;
    // Each call has a signal of its own, so a later request can be answered before an earlier one.
    std::shared_ptr<async::CompletionSignal> done = std::make_shared<async::CompletionSignal>();
};

// The record is taken by value as a shared pointer, so the suspended coroutine keeps it alive even
// after the test's list of calls has been cleared.
QCoro::Task<GifResults> answerWhenDone(std::shared_ptr<Asked> asked)
{
    co_await asked->done->wait();
    co_return asked->answer;
}

// The address is built from the name alone, so equal names make equal addresses; the tests rely on
// this both to look tiles up and to produce repeats.
GifItem gif(const QString &name, int w = 200, int h = 150)
{
    return GifItem{QStringLiteral("https://media.example/") + name + QStringLiteral(".gif"), {}, w, h};
}

// `next` is the number of the page that follows, and an empty optional means this was the last
// one. The provider set here is what the attribution line is later checked against.
GifResults page(const QStringList &names, std::optional<qint64> next)
{
    GifResults r;
    for (const QString &n : names)
        r.items.append(gif(n));
    r.provider = QStringLiteral("giphy");
    r.nextPage = next;
    return r;
}

// Undoes gif(): the part after the last slash, up to its first dot, so an address ending in
// `/duck1.gif` gives `duck1`. Names with a dot in them would come back shortened.
QStringList names(const QList<GifItem> &items)
{
    QStringList out;
    for (const GifItem &i : items)
        out << i.url.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0);
    return out;
}

} // namespace

class TestGifPicker : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::SessionFixture> fx;
    // The calls in the order the sheet made them. Opening a sheet asks for trending, so index 0 is
    // that request and the first search is index 1.
    QList<std::shared_ptr<Asked>> asked;

    // Two callbacks, the first for searches and the second for trending, which leaves the query
    // empty. Both append to the list before they return their task, so `asked.size()` counts a
    // request the moment it is made, answered or not.
    GifPickerSheet::Source source()
    {
        auto *list = &asked;
        return {[list](QString query, qint64 p) {
                    auto a = std::make_shared<Asked>();
                    a->query = query;
                    a->page = p;
                    list->append(a);
                    return answerWhenDone(a);
                },
                [list](qint64 p) {
                    auto a = std::make_shared<Asked>();
                    a->page = p;
                    list->append(a);
                    return answerWhenDone(a);
                }};
    }
    // Releases one recorded call, in whatever order the test likes. The results must be in place
    // before the signal completes, and the turn of the event loop afterwards lets the sheet take
    // them in. The index must belong to a call already made.
    void answer(int index, GifResults results)
    {
        asked[index]->answer = std::move(results);
        asked[index]->done->complete();
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    void initTestCase() { motion::setAnimationsEnabled(false); }
    void init()
    {
        // With manual timers the quiet time and the hold delay pass only when a test fires them,
        // so the checks before and after do not depend on how fast the machine is.
        fx = std::make_unique<testsupport::SessionFixture>(testsupport::SessionFixtureOptions{.manualTimers = true});
        asked.clear();
    }
    void cleanup()
    {
        // Searches left unanswered end now (their sheet is gone), so no wait outlives the test.
        for (const auto &a : asked)
            a->done->complete();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // The records and then the session go only after the released coroutines have had their
        // turns to finish.
        asked.clear();
        fx.reset();
    }

    void typingDebounces()
    {
        GifPickerSheet sheet(fx->session(), source());
        sheet.resize(600, 500);
        sheet.show();
        QCOMPARE(asked.size(), 1); // trending on opening
        QVERIFY(asked[0]->query.isEmpty());
        answer(0, page({"a", "b"}, std::nullopt));

        QTest::keyClicks(sheet.searchField(), QStringLiteral("cat"));
        QCOMPARE(asked.size(), 1); // nothing before the quiet time
        // Three key presses leave one pending timer: each change replaces the wait of the one
        // before instead of adding to it.
        QCOMPARE(fx->timers->activeCount(GifPickerSheet::kDebounce), 1);
        QVERIFY(fx->timers->fire(GifPickerSheet::kDebounce));
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked[1]->query, QStringLiteral("cat"));
        QCOMPARE(asked[1]->page, 1);
        QVERIFY(sheet.loading());
        saveLive(QStringLiteral("composer-gif-loading"), &sheet);

        // Clearing the field reloads trending on the next turn, without the quiet time.
        sheet.searchField()->clear();
        // The timer for "cat" has already fired, so a count of zero shows that clearing the field
        // started no new quiet time.
        QCOMPARE(fx->timers->activeCount(GifPickerSheet::kDebounce), 0);
        // The next turn is itself a timer of 0 ms, so under manual timers it has to be fired as
        // well.
        QVERIFY(fx->timers->fire(std::chrono::milliseconds(0)));
        QCOMPARE(asked.size(), 3);
        QVERIFY(asked[2]->query.isEmpty());
    }

    // A long press on a tile stars it instead of picking it; a short click picks.
    void longPressStars()
    {
        GifPickerSheet sheet(fx->session(), source());
        sheet.resize(600, 500);
        sheet.show();
        answer(0, page({"a", "b"}, std::nullopt));
        // Tiles are keyed by the GIF's address and appear only once the grid is laid out, hence
        // the wait.
        QTRY_VERIFY(sheet.grid()->tiles().contains(gif("a").url));
        GifTile *tile = sheet.grid()->tiles().value(gif("a").url);
        QStringList toggled;
        QStringList picked;
        connect(tile, &GifTile::toggled, this, [&](const GifItem &item) { toggled.append(item.url); });
        connect(tile, &GifTile::picked, this, [&](const GifItem &item) { picked.append(item.url); });
        const QPoint at = tile->rect().center();
        QTest::mousePress(tile, Qt::LeftButton, Qt::NoModifier, at);
        // Firing the hold timer between press and release stands in for keeping the button down.
        // The release that follows must then not count as a click, which is why `picked` stays
        // empty.
        QVERIFY(fx->timers->fire(HeldPress::kHoldDelay));
        QTest::mouseRelease(tile, Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(toggled.size(), 1);
        QCOMPARE(picked.size(), 0);
        // This press and release come without the hold timer firing, so it is a plain click:
        // `picked` goes from 0 to 1 and `toggled` stays at 1.
        QTest::mouseClick(tile, Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(toggled.size(), 1);
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picked, QStringList{gif("a").url});
        QCOMPARE(toggled, QStringList{gif("a").url});
    }

    void staleAnswerDropped()
    {
        GifPickerSheet sheet(fx->session(), source());
        sheet.resize(600, 500);
        sheet.show();
        answer(0, page({"t1"}, std::nullopt));
        // setText is one change, so one timer is enough for each query. The requests end up as 0
        // for trending, 1 for "dog" and 2 for "duck".
        sheet.searchField()->setText(QStringLiteral("dog"));
        QVERIFY(fx->timers->fire(GifPickerSheet::kDebounce));
        sheet.searchField()->setText(QStringLiteral("duck"));
        QVERIFY(fx->timers->fire(GifPickerSheet::kDebounce));
        QCOMPARE(asked.size(), 3);
        answer(2, page({"duck1", "duck2"}, std::nullopt));
        answer(1, page({"dog1"}, std::nullopt)); // late answer to the older query
        QCOMPARE(names(sheet.items()), (QStringList{"duck1", "duck2"}));
        QCOMPARE(sheet.query(), QStringLiteral("duck"));
        // The late answer must not put the sheet back into its loading state either.
        QVERIFY(!sheet.loading());
        QCOMPARE(sheet.attribution()->text(), QStringLiteral("Powered by GIPHY"));
    }

    void pagingAndEmptyResults()
    {
        GifPickerSheet sheet(fx->session(), source());
        sheet.resize(600, 500);
        sheet.show();
        // A short first page pulls the next one once it is laid out.
        answer(0, page({"a", "b"}, 2));
        QTRY_COMPARE(asked.size(), 2);
        QCOMPARE(asked[1]->page, 2);
        QVERIFY(sheet.loadingMore());
        // Covers both kinds of repeat: "b" was already on the first page and "c" comes twice
        // within this one, so a, b followed by b, c, c leaves a, b, c.
        answer(1, page({"b", "c", "c"}, 3));
        QCOMPARE(names(sheet.items()), (QStringList{"a", "b", "c"}));
        QTRY_COMPARE(asked.size(), 3);
        answer(2, page({}, std::nullopt));
        QVERIFY(!sheet.nextPage());
        // Gives the still short grid a chance to ask for a fourth page, so that the unchanged
        // count below means something.
        QCoreApplication::processEvents();
        QCOMPARE(asked.size(), 3);
        QCOMPARE(names(sheet.grid()->items()), (QStringList{"a", "b", "c"}));

        // A search without results says so.
        sheet.searchField()->setText(QStringLiteral("zzz"));
        QVERIFY(fx->timers->fire(GifPickerSheet::kDebounce));
        // The search for "zzz" is the fourth request, hence index 3.
        answer(3, GifResults{});
        QVERIFY(sheet.emptyText()->isVisible());
        QCOMPARE(sheet.emptyText()->text(), QStringLiteral("No GIFs found"));
        saveLive(QStringLiteral("composer-gif-empty"), &sheet);
    }

    void favouritesTab()
    {
        GifPickerSheet sheet(fx->session(), source());
        sheet.resize(600, 500);
        sheet.show();
        answer(0, page({"a"}, std::nullopt));
        QTest::mouseClick(sheet.favoritesTab(), Qt::LeftButton);
        QCOMPARE(sheet.tab(), GifPickerSheet::Tab::favorites);
        QVERIFY(sheet.emptyText()->isVisible());
        QCOMPARE(sheet.emptyText()->text(), i18n::tr(QStringLiteral("gif_favorites_empty")));
        // An empty grid is even shorter than the short page that pulls the next one on the GIFs
        // tab; after this turn a page request would have shown up in `asked`.
        QCoreApplication::processEvents();
        QCOMPARE(asked.size(), 1); // the favourites never page
        // Typing goes back to the GIFs.
        QTest::keyClicks(sheet.searchField(), QStringLiteral("x"));
        // No timer has been fired yet, so it is the key press itself that switches the tab, not
        // the search it leads to.
        QCOMPARE(sheet.tab(), GifPickerSheet::Tab::gifs);
    }

    void masonryBuildsOnlyNearTiles()
    {
        GifPickerSheet sheet(fx->session(), source());
        sheet.resize(600, 400);
        sheet.show();
        QStringList many;
        for (int i = 0; i < 120; ++i)
            many << QStringLiteral("g%1").arg(i);
        answer(0, page(many, std::nullopt));
        GifMasonryGrid *grid = sheet.grid();
        QTRY_VERIFY(grid->isVisible());
        const int built = int(grid->tiles().size());
        QVERIFY2(built > 0 && built < 120, qPrintable(QString::number(built)));
        const double view = grid->viewport()->height();
        // Still scrolled to the top, a tile may start at most one view height below the visible
        // part: with a viewport of 300 px its top is at 601 or less, the 1 allowing for rounding.
        for (GifTile *tile : grid->tiles())
            QVERIFY(tile->geometry().top() <= 2 * view + 1);
        QVERIFY(!grid->tiles().contains(gif(QStringLiteral("g119")).url));
        // Jumping to the end must build the last tiles and drop the first ones at once, since the
        // checks below do not wait.
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
        QVERIFY(grid->tiles().contains(gif(QStringLiteral("g119")).url));
        QVERIFY(!grid->tiles().contains(gif(QStringLiteral("g0")).url));
    }
};

class TestGifPickerService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { motion::setAnimationsEnabled(false); }

    void pickAndStar()
    {
        // The order of these locals matters: they are destroyed in reverse, so the window and the
        // picker in it go before the server helper and the fixture they use.
        ServiceFixture fx;
        QVERIFY(fx.started);
        BotServer s(fx);
        QWidget window;
        window.resize(900, 800);
        window.show();
        // The outer optional says whether pick() has ended, the inner one is what it ended with.
        // This keeps "still open" apart from "closed without a GIF".
        auto result = std::make_shared<std::optional<std::optional<QString>>>();
        // The lambda captures nothing and gets all it needs as parameters, because parameters are
        // kept in the coroutine's frame while captures would go with the temporary lambda.
        auto picking = [](QWidget *w, SessionContext *session,
                          std::shared_ptr<std::optional<std::optional<QString>>> out) -> QCoro::Task<> {
            auto running = GifPickerSheet::pick(w, *session);
            out->emplace(co_await std::move(running));
        }(&window, &s.session(), result);

        BottomSheet *sheet = nullptr;
        QTRY_VERIFY((sheet = window.findChild<BottomSheet *>()) != nullptr);
        QCOMPARE(sheet->fraction(), 0.6);
        QCOMPARE(sheet->minFraction(), 0.3);
        QCOMPARE(sheet->maxFraction(), 0.9);
        auto *picker = qobject_cast<GifPickerSheet *>(sheet->content());
        QVERIFY(picker);
        QTRY_VERIFY_WITH_TIMEOUT(!picker->loading() && !picker->items().isEmpty(), 10000);
        QTRY_VERIFY(!picker->grid()->tiles().isEmpty());
        saveLive(QStringLiteral("composer-gif-picker"), sheet->panel());

        // Starring keeps the GIF among the favourites.
        GifTile *tile = picker->grid()->tiles().value(picker->items().first().url);
        QVERIFY(tile);
        QTest::mouseClick(tile->star(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(s.session().gifFavorites().isFavorite(tile->item().url), 10000);
        QTRY_VERIFY(tile->star()->isFavourite());
        // The address is copied because the tile may be gone after the change of tab; it is looked
        // up afresh below.
        const QString url = tile->item().url;
        // The favourites tab shows it; back on the GIFs it is picked.
        QTest::mouseClick(picker->favoritesTab(), Qt::LeftButton);
        QTRY_VERIFY(picker->favoritesGrid()->tiles().contains(url));
        saveLive(QStringLiteral("composer-gif-favourites"), sheet->panel());
        QTest::mouseClick(picker->gifsTab(), Qt::LeftButton);
        // The assignment sits inside the retried condition, so each try looks the tile up again
        // until one is built and visible.
        QTRY_VERIFY((tile = picker->grid()->tiles().value(url)) != nullptr && tile->isVisible());
        QTest::mouseClick(tile, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(result->has_value(), 5000);
        // The first star goes through the shared pointer, the second through the outer optional.
        QCOMPARE(**result, std::optional<QString>(url));
    }
};

VEBRIN_TEST(TestGifPicker)
VEBRIN_TEST(TestGifPickerService)
#include "gif_picker_test.moc"
