// The saves of one server's settings: typing waits 1.5 s, a close sends at once, one save runs at
// a time and the newest waiting one follows it.
#include <QtTest>
#include <qcoro/qcorosignal.h>

#include "core/server_settings/settings_saver.h"
#include "session_fixture.h"
#include "test_registry.h"

using namespace std::chrono_literals;
using server_settings::SettingsSaver;

namespace {
// Holds every save until opened.
class Gate : public QObject
{
    Q_OBJECT
public:
    // Read only when a save starts. Clearing it does not release a save that is already waiting;
    // that takes open().
    bool held = false;
    // A signal is not remembered, so this frees the saves waiting now and has no effect on those
    // that start later.
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

// Records what was sent. In the tests it is declared before the saver and so outlives it, which
// the saves need because they hold a pointer to it.
struct Log
{
    QStringList sent;
    Gate gate;
    // Only builds the save. Nothing reaches `sent` until the saver calls the returned function.
    SettingsSaver::Save save(const QString &body, bool ok = true)
    {
        // `ok` is read after the wait through the lambda's own captures, which do not move into
        // the coroutine. The function object therefore has to live until its save has ended.
        return [this, body, ok]() -> QCoro::Task<bool> {
            // Noted before the wait, so `sent` lists the saves that have started, not those that
            // have finished.
            sent << body;
            if (gate.held)
                co_await qCoro(&gate, &Gate::opened);
            co_return ok;
        };
    }
};
} // namespace

class TestSettingsSaver : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::SessionFixture> fx;

private Q_SLOTS:
    // With manual timers the 1.5 s pass only when a test calls fire(), so no test really waits.
    void init() { fx = std::make_unique<testsupport::SessionFixture>(testsupport::SessionFixtureOptions{.manualTimers = true}); }
    void cleanup() { fx.reset(); }

    void typingSavesOnceAfterThePause()
    {
        Log log;
        QObject view;
        SettingsSaver saver(fx->app().timers());
        QString text;
        for (const char *typed : {"T", "Te", "Tea"}) {
            text = QString::fromLatin1(typed);
            // The saver gets a function that builds the save, not the save itself. `text` is read
            // when the timer fires, so the last typed value goes out.
            saver.debounce(&view, [&log, &text] { return log.save(text); });
        }
        QVERIFY(log.sent.isEmpty());
        // Three keystrokes leave one timer: each call replaces the one before.
        QCOMPARE(fx->timers->activeCount(1500ms), 1);
        QVERIFY(fx->timers->fire(1500ms));
        QCOMPARE(log.sent, QStringList{"Tea"});
        QVERIFY(!saver.isPending());
    }

    void closingSendsThePendingSaveAtOnce()
    {
        Log log;
        SettingsSaver saver(fx->app().timers());
        QSignalSpy saved(&saver, &SettingsSaver::saved);
        {
            QObject view;
            saver.debounce(&view, [&log] { return log.save(QStringLiteral("typed")); });
            saver.flush(); // the view closes 0.5 s after the keystroke
        }
        QCOMPARE(log.sent, QStringList{"typed"});
        // flush() must also stop the timer, or the same text would be sent a second time.
        QCOMPARE(fx->timers->activeCount(1500ms), 0);
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().first().toBool(), true);
    }

    void aViewGoneWithoutFlushSendsNothing()
    {
        Log log;
        SettingsSaver saver(fx->app().timers());
        auto view = std::make_unique<QObject>();
        saver.debounce(view.get(), [&log] { return log.save(QStringLiteral("typed")); });
        view.reset();
        // The timer is still there and fires, but the builder must not run once its view is gone,
        // since it may read from that view.
        QVERIFY(fx->timers->fire(1500ms));
        QVERIFY(log.sent.isEmpty());
    }

    void oneSaveAtATimeTheNewestNext()
    {
        Log log;
        log.gate.held = true;
        SettingsSaver saver(fx->app().timers());
        QSignalSpy saved(&saver, &SettingsSaver::saved);
        // This save reports failure, to show that a failed save does not hold up the one waiting
        // behind it.
        saver.saveNow(log.save(QStringLiteral("a"), false));
        saver.saveNow(log.save(QStringLiteral("b")));
        // There is room for one waiting save, so "c" takes the place of "b", which is never sent.
        saver.saveNow(log.save(QStringLiteral("c")));
        QCOMPARE(log.sent, QStringList{"a"});
        QVERIFY(saver.isSaving());
        log.gate.open(); // "a" ends, then "c" starts and waits
        // The waiting coroutine may resume through the event loop, so the check is retried instead
        // of made once.
        QTRY_COMPARE(log.sent, (QStringList{"a", "c"}));
        QVERIFY(saver.isSaving());
        // "c" already waits on the signal, so it still needs the open() below.
        log.gate.held = false;
        log.gate.open();
        QTRY_VERIFY(!saver.isSaving());
        QCOMPARE(log.sent, (QStringList{"a", "c"}));
        // One signal for each save that ran: false for "a", true for "c", none for the replaced
        // "b".
        QCOMPARE(saved.size(), 2);
        QCOMPARE(saved.at(0).first().toBool(), false);
        QCOMPARE(saved.at(1).first().toBool(), true);
    }

    void aSaveAtOnceReplacesTheTypingOne()
    {
        Log log;
        QObject view;
        SettingsSaver saver(fx->app().timers());
        saver.debounce(&view, [&log] { return log.save(QStringLiteral("typed")); });
        saver.saveNow(log.save(QStringLiteral("switch")));
        QCOMPARE(log.sent, QStringList{"switch"});
        QCOMPARE(fx->timers->activeCount(1500ms), 0);
        // The typed save was discarded, not postponed, so there is nothing left to flush.
        saver.flush();
        QCOMPARE(log.sent, QStringList{"switch"});
    }

    void aCloseDuringASaveStillSends()
    {
        Log log;
        log.gate.held = true;
        SettingsSaver saver(fx->app().timers());
        saver.saveNow(log.save(QStringLiteral("switch")));
        {
            QObject view;
            saver.debounce(&view, [&log] { return log.save(QStringLiteral("typed")); });
            // "switch" is still running, so the flushed save has to queue. It is kept even though
            // its view is destroyed at the end of this block, unlike a debounced save that was
            // never flushed.
            saver.flush();
        }
        QCOMPARE(log.sent, QStringList{"switch"});
        // Cleared before the gate opens, so that "typed" runs straight through when its turn
        // comes.
        log.gate.held = false;
        log.gate.open();
        QTRY_COMPARE(log.sent, (QStringList{"switch", "typed"}));
    }
};

VEBRIN_TEST(TestSettingsSaver)
#include "settings_saver_test.moc"
