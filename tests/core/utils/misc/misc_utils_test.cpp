// Structural JSON equality, preference writes that skip no-ops, revealing a list item, focus
// traversal held until the first frame, and the desktop's page-unload hook.
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QtTest>

#include "await.h"
#include "core/base/json.h"
#include "core/base/preferences.h"
#include "core/utils/misc/deep_equals.h"
#include "core/utils/misc/prefs_put.h"
#include "core/utils/misc/reveal_list_item.h"
#include "core/utils/misc/traversal_after_first_layout.h"
#include "core/utils/misc/web_helpers.h"
#include "test_registry.h"

using testsupport::await;

namespace {

// A list of `count` rows of `rowHeight`, of which only those inside the viewport are built.
class FakeList : public RevealScroller
{
public:
    int count = 100;
    double rowHeight = 50;
    double viewport = 500;
    double position = 0;
    bool attached = true;
    // Counts calls to jumpTo, even those that leave the position where it was, so zero proves that
    // no scrolling was tried.
    int jumps = 0;

    bool hasPosition() const override { return attached; }
    double offset() const override { return position; }
    double viewportExtent() const override { return viewport; }
    double minExtent() const override { return 0; }
    // With the defaults this is 100 * 50 - 500 = 4500. The lower bound of 0 keeps a list shorter
    // than its viewport from reporting a negative extent.
    double maxExtent() const override { return std::max(0.0, count * rowHeight - viewport); }
    // Stores the offset without clamping it to the extents, so a test sees exactly the position
    // that was asked for.
    void jumpTo(double offset) override
    {
        position = offset;
        ++jumps;
    }
    // Both edge comparisons are strict, so a row that merely touches the viewport is not built. At
    // position 0 rows 0 to 9 are built, and row 10 is not, since its top of 500 is not below 500.
    // At 4500 they are rows 90 to 99.
    bool built(int index) const
    {
        const double top = index * rowHeight;
        return index >= 0 && index < count && top + rowHeight > position && top < position + viewport;
    }
};

// Records the last scrollIntoView call instead of moving anything. The initial alignment of -1
// differs from the 0.5 the tests expect, so a call that was never made shows up.
class FakeItem : public RevealItem
{
public:
    int index = -1;
    double alignment = -1;
    std::chrono::milliseconds duration{0};
    void scrollIntoView(double a, std::chrono::milliseconds d) override
    {
        alignment = a;
        duration = d;
    }
};

// One scenario: the list, the single item that stands for whichever row is built, and the answers
// to the request's callbacks. Tests change the fields first and then call request().
struct Reveal
{
    FakeList list;
    FakeItem item;
    int target = 0;
    bool stale = false;
    int frames = 0;

    RevealRequest request()
    {
        // The callbacks capture this and read the fields when called, so later changes to the
        // scenario are seen. The Reveal must outlive the request and stay at the same address.
        RevealRequest r;
        r.isStale = [this] { return stale; };
        // Returns null until the row lies in the viewport, which forces the code under test to
        // jump, wait for a frame and ask again.
        r.contextOf = [this](int i) -> RevealItem * {
            if (!list.built(i))
                return nullptr;
            // Set on lookup, not in scrollIntoView, so index is the last built row that was asked
            // for.
            item.index = i;
            return &item;
        };
        r.targetIndex = [this] { return target; };
        r.itemCount = [this] { return list.count; };
        // Finishes without suspending, so the tests run without real frames, and frames counts how
        // often one was awaited.
        r.waitForFrame = [this]() -> QCoro::Task<> {
            ++frames;
            co_return;
        };
        return r;
    }
};

} // namespace

class TestMiscUtils : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deepEquals_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("equal");
        QTest::newRow("nested copy") << R"({"a": [1, {"b": 2}]})"
                                     << R"({"a": [1, {"b": 2}]})" << true;
        QTest::newRow("key order does not matter") << R"({"a": 1, "b": {"c": 1, "d": 2}})"
                                                   << R"({"b": {"d": 2, "c": 1}, "a": 1})" << true;
        QTest::newRow("list order matters") << "[1, 2]"
                                            << "[2, 1]" << false;
        QTest::newRow("map is not a list") << "{}"
                                           << "[]" << false;
        QTest::newRow("1 and 1.0") << "1"
                                   << "1.0" << true;
        // Both maps have two keys, so comparing sizes is not enough. A lookup that reads a missing
        // key as null would wrongly find them equal.
        QTest::newRow("missing key") << R"({"a": 1, "b": null})"
                                     << R"({"a": 1, "c": null})" << false;
        QTest::newRow("extra key") << R"({"a": 1})"
                                   << R"({"a": 1, "b": 2})" << false;
        QTest::newRow("deep difference") << R"([{"a": [true]}])"
                                         << R"([{"a": [false]}])" << false;
        QTest::newRow("text vs number") << R"("1")"
                                        << "1" << false;
        QTest::newRow("nulls") << "null"
                               << "null" << true;
    }
    void deepEquals()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, equal);
        // The parse result is dereferenced unchecked, so each row must hold valid JSON text.
        const Json ja = *json::parse(a.toUtf8());
        const Json jb = *json::parse(b.toUtf8());
        // The leading :: is needed because the slot of the same name hides the global function.
        // Comparing in both directions catches a check that walks the keys of one side alone, as
        // in the extra key row.
        QCOMPARE(::deepEquals(ja, jb), equal);
        QCOMPARE(::deepEquals(jb, ja), equal);
    }

    void prefsPutSkipsWritesThatChangeNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("prefs.json"));
        Preferences prefs(path);
        // Gives the file's size, or -1 when it does not exist. After the file is deleted, -1
        // following a flush means that nothing was written.
        const auto modified = [&path] { return QFileInfo(path).exists() ? QFileInfo(path).size() : -1; };

        QVERIFY(PrefsPut::putString(prefs, QStringLiteral("draft@c1"), std::nullopt));
        QVERIFY(prefs.flush());
        QVERIFY(!QFileInfo::exists(path)); // removing a missing key writes nothing

        QVERIFY(PrefsPut::putString(prefs, QStringLiteral("draft@c1"), QStringLiteral("hi")));
        QCOMPARE(prefs.string(QStringLiteral("draft@c1")), std::optional<QString>(QStringLiteral("hi")));
        QVERIFY(prefs.flush());
        // Same value: the file is not rewritten (checked by removing it underneath).
        QFile::remove(path);
        // The value is still held in memory although the file is gone, so the put finds no change
        // and the flush has nothing to save.
        QVERIFY(PrefsPut::putString(prefs, QStringLiteral("draft@c1"), QStringLiteral("hi")));
        QVERIFY(prefs.flush());
        QCOMPARE(modified(), -1);
        // A real change makes the flush write again, which shows that the missing file above came
        // from the skipped write and not from a broken flush.
        QVERIFY(PrefsPut::putString(prefs, QStringLiteral("draft@c1"), QStringLiteral("hi!")));
        QVERIFY(prefs.flush());
        QVERIFY(modified() > 0);
        QVERIFY(PrefsPut::putString(prefs, QStringLiteral("draft@c1"), std::nullopt));
        QVERIFY(!prefs.contains(QStringLiteral("draft@c1")));

        QVERIFY(PrefsPut::putBool(prefs, QStringLiteral("spell"), false));
        // The first false has to be stored even though the key was missing: absent and false are
        // different states.
        QCOMPARE(prefs.value(QStringLiteral("spell")), std::optional<Json>(Json(false)));
        QVERIFY(prefs.flush());
        QFile::remove(path);
        QVERIFY(PrefsPut::putBool(prefs, QStringLiteral("spell"), false));
        QVERIFY(prefs.flush());
        QCOMPARE(modified(), -1);
        // A stored text "true" is not the boolean: it is replaced.
        QVERIFY(PrefsPut::putString(prefs, QStringLiteral("spell"), QStringLiteral("true")));
        QVERIFY(PrefsPut::putBool(prefs, QStringLiteral("spell"), true));
        QCOMPARE(prefs.value(QStringLiteral("spell")), std::optional<Json>(Json(true)));
    }

    void revealScrollsUntilTheItemIsBuilt()
    {
        Reveal r;
        // Row 57 spans 2850 to 2900, so it is built at positions strictly between 2350 and 2900.
        // From position 0 the search has to jump.
        r.target = 57;
        QVERIFY(await(revealListItem(r.request(), &r.list)));
        QCOMPARE(r.item.index, 57);
        // 0.5 asks for the middle of the viewport, and the last step is animated over 300 ms,
        // unlike the jumps before it.
        QCOMPARE(r.item.alignment, 0.5);
        QCOMPARE(r.item.duration, std::chrono::milliseconds(300));
        QVERIFY(r.list.built(57));

        // Backwards from the end.
        Reveal back;
        // Starts at 4500, while row 3 ends at 200 and needs a position below that, so the search
        // must also be able to go up.
        back.list.position = back.list.maxExtent();
        back.target = 3;
        QVERIFY(await(revealListItem(back.request(), &back.list)));
        QCOMPARE(back.item.index, 3);
    }

    void revealAlreadyVisibleItemDoesNotScroll()
    {
        Reveal r;
        r.target = 2;
        QVERIFY(await(revealListItem(r.request(), &r.list)));
        QCOMPARE(r.list.jumps, 0);
        // One frame is awaited even when the row is already built.
        QCOMPARE(r.frames, 1);
    }

    void revealGivesUp()
    {
        // No scroll position: false at once.
        Reveal detached;
        detached.list.attached = false;
        detached.target = 50;
        QVERIFY(!await(revealListItem(detached.request(), &detached.list)));
        // Checked before the next call, which uses the same scenario and could add to the counter.
        QCOMPARE(detached.frames, 1);
        QVERIFY(!await(revealListItem(detached.request(), nullptr)));

        // The item went away, or the caller moved on.
        Reveal gone;
        // A negative target index means that the item is no longer in the list.
        gone.target = -1;
        QVERIFY(!await(revealListItem(gone.request(), &gone.list)));
        Reveal stale;
        stale.target = 80;
        stale.stale = true;
        QVERIFY(!await(revealListItem(stale.request(), &stale.list)));
        // Row 80 lies outside the first viewport, so without the stale check the search would have
        // needed a jump.
        QCOMPARE(stale.list.jumps, 0);

        // A list that never builds the item and cannot move: eleven still rounds, then false.
        Reveal stuck;
        stuck.list.count = 10; // everything fits, nothing scrolls
        // Row 5 would be built at position 0, so contextOf is replaced below to keep it from ever
        // being found.
        stuck.target = 5;
        RevealRequest request = stuck.request();
        request.contextOf = [](int) -> RevealItem * { return nullptr; };
        QVERIFY(!await(revealListItem(request, &stuck.list)));
        QCOMPARE(stuck.frames, 11);
    }

    void revealStopsWhenTheListIsDestroyed()
    {
        Reveal r;
        // Lives on the heap because the third frame deletes it. It is separate from r.list, which
        // this test does not pass on.
        auto *list = new FakeList;
        r.target = 90;
        RevealRequest request = r.request();
        // The default contextOf and itemCount read r.list, not the list passed in. These
        // replacements touch neither, so they stay callable after the deletion.
        request.contextOf = [](int) -> RevealItem * { return nullptr; };
        request.itemCount = [] { return 100; };
        int frames = 0;
        request.waitForFrame = [&frames, list]() -> QCoro::Task<> {
            // The list disappears while the reveal is waiting, so after the wait it must notice
            // this before using the list again. A count that stays at 3 shows that it stopped
            // right there.
            if (++frames == 3)
                delete list;
            co_return;
        };
        QVERIFY(!await(revealListItem(request, list)));
        QCOMPARE(frames, 3);
    }

    void traversalKeysHeldUntilTheFirstFrame()
    {
        // A plain QObject does not handle key events, so sendEvent returns true here only if
        // something on the way, the installed filter, took the key.
        QObject target;
        TraversalAfterFirstLayout traversal;
        traversal.install(nullptr);
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QKeyEvent backtab(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
        QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QVERIFY(QCoreApplication::sendEvent(&target, &tab));
        QVERIFY(QCoreApplication::sendEvent(&target, &backtab));
        // Ordinary typing passes through even before the first frame; only the traversal keys are
        // held.
        QVERIFY(!QCoreApplication::sendEvent(&target, &letter));

        traversal.firstFrameShown();
        QVERIFY(!traversal.laidOut()); // only after the frame that follows
        // Between the first frame and the one after it, Tab is still held.
        QVERIFY(QCoreApplication::sendEvent(&target, &tab));
        // The state changes from the event loop, so the check has to spin it instead of looking
        // once.
        QTRY_VERIFY(traversal.laidOut());
        QVERIFY(!QCoreApplication::sendEvent(&target, &tab));
    }

    void pageUnloadHookOnTheDesktop()
    {
        // The hook's state is global to the process, so it is cleared both before and after the
        // test.
        web_helpers::resetForTesting();
        QVERIFY(!web_helpers::beforeUnloadListenerInstalled());
        web_helpers::setOfflineBeacon(QStringLiteral("https://core.example/profiles/me/presence"),
                                      [] { return std::optional<QString>(QStringLiteral("t")); });
        web_helpers::initBeforeUnloadListener();
        // The second call must be harmless: the listener still counts as installed.
        web_helpers::initBeforeUnloadListener();
        QVERIFY(web_helpers::beforeUnloadListenerInstalled());
        web_helpers::resetForTesting();
    }
};

VEBRIN_TEST(TestMiscUtils)
#include "misc_utils_test.moc"
