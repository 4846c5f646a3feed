// Recency, eviction and time to live of the LRU cache.
#include <QtTest>

#include "core/cache/lru_cache.h"
#include "test_registry.h"

using namespace std::chrono_literals;

// The cases that need time share a hand-moved millisecond clock, so ten minutes pass without
// waiting.
class TestLruCache : public QObject
{
    Q_OBJECT
    qint64 now = 0;
    // The function reads now at each call, and the cache gets the address of this object, so
    // adding to now moves the cache's time at once.
    const Clock clock{[this] { return now; }};

private Q_SLOTS:
    // Runs before each test function and each data row, so time moved by one does not carry over.
    void init() { now = 1000000; }

    void evictsLeastRecentlyUsed_data()
    {
        QTest::addColumn<bool>("readWithGet");
        QTest::addColumn<QStringList>("keysAfter");
        QTest::newRow("get refreshes") << true << QStringList{QStringLiteral("a"), QStringLiteral("c")};
        QTest::newRow("containsKey does not") << false << QStringList{QStringLiteral("b"), QStringLiteral("c")};
    }
    void evictsLeastRecentlyUsed()
    {
        QFETCH(bool, readWithGet);
        QFETCH(QStringList, keysAfter);
        // With room for two, putting c must drop one entry. After get the order is b, a, so b
        // goes; after containsKey it is still a, b, so a goes.
        LruCache<QString, int> cache(2);
        cache.put(QStringLiteral("a"), 1);
        cache.put(QStringLiteral("b"), 2);
        if (readWithGet)
            QCOMPARE(cache.get(QStringLiteral("a")), std::optional<int>(1));
        else
            QVERIFY(cache.containsKey(QStringLiteral("a")));
        cache.put(QStringLiteral("c"), 3);
        QStringList keys;
        for (const auto &k : cache.keys())
            keys << k;
        // The order counts too: keys lists the oldest entry first.
        QCOMPARE(keys, keysAfter);
    }

    void timeToLiveRunsFromThePut()
    {
        LruCache<QString, int> cache(10, 10min, &clock);
        cache.put(QStringLiteral("k"), 1);
        // Reading every minute must not extend the life. The tenth read comes 600000 ms after the
        // put, the last moment the entry is valid.
        for (int minute = 1; minute <= 10; ++minute) {
            now += 60000;
            QVERIFY2(cache.get(QStringLiteral("k")), qPrintable(QString::number(minute))); // exactly 10 min still lives
        }
        now += 1;
        // An expired entry still counts in the length until a get finds it and drops it.
        QCOMPARE(cache.length(), qint64(1));
        QVERIFY(!cache.get(QStringLiteral("k")));
        QCOMPARE(cache.length(), qint64(0));

        cache.put(QStringLiteral("k"), 2);
        now += 9 * 60000;
        cache.put(QStringLiteral("k"), 3); // renewed
        now += 9 * 60000;
        QCOMPARE(cache.get(QStringLiteral("k")), std::optional<int>(3));
        // Now 11 minutes after the renewing put, past the limit of 10.
        now += 2 * 60000;
        QCOMPARE(cache.remove(QStringLiteral("k")), std::optional<int>(3)); // expired, still removable
    }

    void storesNone()
    {
        LruCache<QString, std::optional<QString>> cache(5);
        cache.put(QStringLiteral("no-preview"), std::nullopt);
        QVERIFY(cache.containsKey(QStringLiteral("no-preview")));
        QVERIFY(!cache.containsKey(QStringLiteral("missing")));
        // The outer optional says whether the key was found, the inner one is the stored value,
        // here none.
        const auto hit = cache.get(QStringLiteral("no-preview"));
        QVERIFY(hit.has_value() && !hit->has_value());
    }
};
VEBRIN_TEST(TestLruCache)

#include "lru_cache_test.moc"
