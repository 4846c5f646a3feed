// The preferences store: changes gathered into one file write per interval on a worker, writes
// on demand and at close, failed writes reported, and refusing what it could not copy or write
// back without recursing too deep.
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "core/base/preferences.h"
#include "manual_timers.h"
#include "test_registry.h"

namespace {

constexpr int kHostileDepth = 60000;

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

Json readJson(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Json();
    return Json::parse(f.readAll().toStdString(), nullptr, false);
}

// An array nested `depth` levels deep, built without recursion.
Json nestedArray(int depth)
{
    Json root = Json::array();
    Json *inner = &root;
    for (int i = 1; i < depth; ++i) {
        inner->push_back(Json::array());
        inner = &inner->back();
    }
    return root;
}

} // namespace

class TestPreferences : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void burstOfChangesIsOneWrite()
    {
        testsupport::ManualTimers timers;
        QTemporaryDir dir;
        const QString path = dir.filePath("prefs.json");
        Preferences prefs(path, &timers);

        for (int i = 0; i < 1000; ++i)
            QVERIFY(prefs.setValue(QStringLiteral("count"), i));
        QCOMPARE(prefs.value("count"), std::optional<Json>(999)); // reads see the change at once
        QVERIFY(!QFile::exists(path));
        QCOMPARE(timers.activeCount(), 1);
        QCOMPARE(timers.started().front(), Preferences::kWriteInterval);

        QVERIFY(timers.fireNext());
        QTRY_COMPARE(prefs.writeCount(), 1);
        QCOMPARE(readJson(path), (Json{{"count", 999}}));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"prefs.json"});

        // The next change opens the next interval.
        QVERIFY(prefs.setValue("count", 1000));
        QCOMPARE(timers.activeCount(), 1);
        QVERIFY(timers.fireNext());
        QTRY_COMPARE(prefs.writeCount(), 2);
        QCOMPARE(readJson(path), (Json{{"count", 1000}}));
    }

    void flushWritesAtOnce()
    {
        testsupport::ManualTimers timers;
        QTemporaryDir dir;
        const QString path = dir.filePath("prefs.json");
        {
            Preferences prefs(path, &timers);
            QVERIFY(prefs.setValue("a", 1));
            QVERIFY(prefs.remove("missing"));
            QVERIFY(prefs.setValue("b", "just before"));
            QVERIFY(prefs.flush());
            QCOMPARE(prefs.writeCount(), 1);
            QCOMPARE(readJson(path), (Json{{"a", 1}, {"b", "just before"}}));
            QCOMPARE(timers.activeCount(), 0);
            QVERIFY(prefs.flush()); // nothing new: nothing written
            QCOMPARE(prefs.writeCount(), 1);

            // Closing the store writes what is still pending.
            QVERIFY(prefs.remove("a"));
            QVERIFY(prefs.setValue("c", true));
        }
        QCOMPARE(readJson(path), (Json{{"b", "just before"}, {"c", true}}));
    }

    void failedWriteIsReported()
    {
        testsupport::ManualTimers timers;
        QTemporaryDir dir;
        // The file's folder is taken by a file, so no write can succeed (not even as root).
        const QString blocker = dir.filePath("blocker");
        writeFile(blocker, "x");
        Preferences prefs(blocker + "/prefs.json", &timers);
        QSignalSpy failed(&prefs, &Preferences::writeFailed);

        QVERIFY(prefs.setValue("a", 1)); // not known yet
        QVERIFY(!prefs.flush());
        QVERIFY(prefs.lastWriteFailed());
        QTRY_COMPARE(failed.size(), 1);
        QVERIFY(!prefs.setValue("a", 2)); // known now; the change is kept for this run
        QCOMPARE(prefs.value("a"), std::optional<Json>(2));

        // Once the folder can be made, the next write carries every change.
        QVERIFY(QFile::remove(blocker));
        QVERIFY(prefs.flush());
        QVERIFY(!prefs.lastWriteFailed());
        QCOMPARE(readJson(blocker + "/prefs.json"), (Json{{"a", 2}}));
        QCOMPARE(failed.size(), 1);
    }

    void reloadKeepsChangesNotYetWritten()
    {
        testsupport::ManualTimers timers;
        QTemporaryDir dir;
        const QString path = dir.filePath("prefs.json");
        Preferences prefs(path, &timers);
        QVERIFY(prefs.setValue("mine", 1));
        QVERIFY(prefs.setValue("shared", "mine"));

        // Another running instance writes the file meanwhile.
        writeFile(path, R"({"theirs":2,"shared":"theirs","mine":0})");
        QVERIFY(prefs.reload());
        QCOMPARE(prefs.value("theirs"), std::optional<Json>(2));
        QCOMPARE(prefs.value("shared"), std::optional<Json>("mine"));
        QCOMPARE(prefs.value("mine"), std::optional<Json>(1));
        QVERIFY(prefs.flush());
        QCOMPARE(readJson(path), (Json{{"theirs", 2}, {"shared", "mine"}, {"mine", 1}}));
    }

    void deeplyNestedFileIsNotLoaded()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("prefs.json");
        writeFile(path, "{\"language\":\"de\",\"a\":" + QByteArray(kHostileDepth, '[') +
                            QByteArray(kHostileDepth, ']') + "}");
        Preferences prefs(path);
        QVERIFY(!prefs.reload());
        QVERIFY(!prefs.contains("a"));
        QVERIFY(prefs.setValue("language", "en"));
        QCOMPARE(prefs.string("language"), std::optional<QString>("en"));
    }

    void deeplyNestedValueIsRefused()
    {
        QTemporaryDir dir;
        Preferences prefs(dir.filePath("prefs.json"));
        QVERIFY(!prefs.setValue("deep", nestedArray(kHostileDepth)));
        QVERIFY(!prefs.contains("deep"));
        QVERIFY(prefs.setValue("shallow", nestedArray(8)));
        QCOMPARE(prefs.value("shallow"), std::optional<Json>(nestedArray(8)));
    }
};

VEBRIN_TEST(TestPreferences)
#include "preferences_test.moc"
