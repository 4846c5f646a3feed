// Small shell rules: the username rule, semantic ids, the resume-refresh gate and its feed.
#include <QtTest>

#include "core/base/clock.h"
#include "core/l10n/translations.h"
#include "core/shell/resume_refresh.h"
#include "core/shell/semantic_ids.h"
#include "core/shell/username_rule.h"
#include "test_registry.h"

// Runs the username rule over a table, through both its forms (translation key and shown text),
// and checks the fixed shape of the semantic ids. The tests share no state.
class TestUsernameRule : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The rows also fix which error wins. Blanks around the name are dropped before it is
    // measured, so "  ab  " counts as two letters, and a name of blanks alone is reported as not
    // entered rather than as too short.
    void rule_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error"); // translation key, "" for none
        QTest::newRow("blank") << "   "
                               << "enter_username";
        QTest::newRow("two letters with blanks around") << "  ab  "
                                                        << "username_too_short";
        QTest::newRow("three letters") << "abc"
                                       << "";
        // Both sides of the upper limit: 32 letters pass, 33 do not.
        QTest::newRow("32 letters") << QString(32, QLatin1Char('a')) << "";
        QTest::newRow("33 letters") << QString(33, QLatin1Char('a')) << "username_too_long";
        QTest::newRow("separators inside") << "a.b_c-d"
                                           << "";
        QTest::newRow("mixed case kept") << "AbC"
                                         << "";
        QTest::newRow("starts with a dot") << ".abc"
                                           << "username_invalid_chars";
        QTest::newRow("ends with an underscore") << "abc_"
                                                 << "username_invalid_chars";
        QTest::newRow("two dots") << "a..b"
                                  << "username_invalid_chars";
        // Two separators in a row are refused even when they differ, just as the doubled dot is.
        QTest::newRow("underscore next to hyphen") << "a_-b"
                                                   << "username_invalid_chars";
        QTest::newRow("blank inside") << "ab cd"
                                      << "username_invalid_chars";
        // Decoded from UTF-8 these are three characters, long enough to pass the length check, so
        // the refusal comes from the letters themselves.
        QTest::newRow("three non-ASCII letters") << QString::fromUtf8("äöü") << "username_invalid_chars";
    }
    void rule()
    {
        QFETCH(QString, name);
        QFETCH(QString, error);
        const auto key = usernameFieldErrorKey(name);
        // A name without an error gives no key; value_or turns that into the empty string the
        // table uses for "none".
        QCOMPARE(key.value_or(QString()), error);
        const auto shown = usernameFieldError(name);
        // The shown text has to exist exactly when a key does, and to be the translation of that
        // same key.
        QCOMPARE(shown.has_value(), !error.isEmpty());
        if (shown)
            QCOMPARE(*shown, i18n::tr(error));
    }

    void semanticIds()
    {
        // The expected ids are written out in full, so a changed prefix fails here instead of
        // following the code.
        QCOMPARE(SemanticIds::channelRow(QStringLiteral("ab12")), QStringLiteral("channel-row-ab12"));
        QCOMPARE(SemanticIds::selectedServer(QStringLiteral("s1")), QStringLiteral("selected-server-s1"));
        QCOMPARE(SemanticIds::selectedChannel(QStringLiteral("c1")), QStringLiteral("selected-channel-c1"));
        QCOMPARE(SemanticIds::serverTile(QStringLiteral("s1")), QStringLiteral("server-tile-s1"));
        QCOMPARE(SemanticIds::memberRow(QStringLiteral("u1")), QStringLiteral("member-row-u1"));
    }
};

// Times are handed to the gate as plain milliseconds, so nothing here waits for real time. The
// table tests the gate alone; the later tests add the feed that turns application states and
// resume events into gate calls, and the channel that tells listeners.
class TestResumeRefresh : public QObject
{
    Q_OBJECT
    qint64 m_now = 0;

private Q_SLOTS:
    // QtTest runs all test functions on one object, so the time moved forward by one test is set
    // back before the next.
    void init() { m_now = 1000000; }

    // Each step: "h" hide, "v" visible, "w" wake, at a time in ms; expected answers of v and w.
    void gate_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("answers");
        // The shortest absence that counts is 5000 ms, limit included: 4900 answers 0, 5000
        // answers 1.
        QTest::newRow("hidden 4.9 s") << "h0 v4900"
                                      << "0";
        QTest::newRow("hidden 5 s") << "h0 v5000"
                                    << "1";
        // The second absence lasts 10 s, long enough by itself, but its return at 16000 is only 10
        // s after the refresh at 6000. At 21000 the gap is exactly 15 s, which is enough.
        QTest::newRow("second return within 15 s") << "h0 v6000 h6000 v16000"
                                                   << "10";
        QTest::newRow("second return after 15 s") << "h0 v6000 h6000 v21000"
                                                  << "11";
        QTest::newRow("visible without a hide") << "v10000"
                                                << "0";
        // Counted from the first hide the absence is 5000 ms; counted from the second it would be
        // 1000 ms and the answer 0.
        QTest::newRow("repeated hides count from the first") << "h0 h4000 v5000"
                                                             << "1";
        // The wake at 6000 is refused while hidden and must not clear the hide at 0, or the return
        // at 7000 would have no absence to measure.
        QTest::newRow("wake while hidden keeps the hidden time") << "h0 w6000 v7000"
                                                                 << "01";
        // A wake needs no hide before it, only the distance from the last refresh: 20 s here
        // passes, 10 s in the next row does not.
        QTest::newRow("wake 20 s after the last refresh") << "h0 v6000 w26000"
                                                          << "11";
        QTest::newRow("wake 10 s after the last refresh") << "h0 v6000 w16000"
                                                          << "10";
        // With no earlier refresh there is no gap to keep, so even time 0 answers yes. "Never
        // refreshed" therefore has to differ from "refreshed at 0".
        QTest::newRow("first wake ever") << "w0"
                                         << "1";
    }
    void gate()
    {
        QFETCH(QString, steps);
        QFETCH(QString, answers);
        ResumeRefreshGate gate;
        QString got;
        // A step is one letter followed by its time. Hides add nothing to the result, so the
        // answers hold one digit for each "v" or "w", in order.
        for (const QString &step : steps.split(QLatin1Char(' '))) {
            const qint64 at = step.mid(1).toLongLong();
            switch (step.at(0).toLatin1()) {
            case 'h':
                gate.hidden(at);
                break;
            case 'v':
                got += gate.visible(at) ? QLatin1Char('1') : QLatin1Char('0');
                break;
            case 'w':
                got += gate.wake(at) ? QLatin1Char('1') : QLatin1Char('0');
                break;
            }
        }
        QCOMPARE(got, answers);
    }

    void hiddenReturnsTheFirstHideTime()
    {
        ResumeRefreshGate gate;
        QCOMPARE(gate.hidden(10), qint64(10));
        QCOMPARE(gate.hidden(20), qint64(10));
    }

    void feedNotifiesListenersOnlyWhenTheGateSaysSo()
    {
        QObject owner;
        int heard = 0;
        AppResumeRefresh resume;
        auto sub = resume.listen(&owner, [&heard] { ++heard; });
        ResumeRefreshGate gate;

        // The first absence lasts 3 s and is refused, which also leaves no refresh behind. The
        // second starts at the paused event and lasts 6 s, so the resumed event passes.
        QVERIFY(!feedResumeRefresh(gate, resume, Qt::ApplicationHidden, m_now));
        m_now += 3000;
        QVERIFY(!feedResumeRefresh(gate, resume, Qt::ApplicationActive, m_now));
        QVERIFY(!feedResumeRefresh(gate, resume, ResumeEvent::paused, m_now));
        m_now += 6000;
        QVERIFY(!feedResumeRefresh(gate, resume, Qt::ApplicationInactive, m_now)); // focus lost only: still hidden
        QVERIFY(feedResumeRefresh(gate, resume, ResumeEvent::resumed, m_now));
        // The event loop runs before the count is read, so that a queued delivery has arrived by
        // then.
        QCoreApplication::processEvents();
        QCOMPARE(heard, 1);

        sub.cancel();
        m_now += 20000;
        // The wake comes 20 s after the refresh, so the gate agrees again. The count stays at 1
        // because the listener was cancelled, not because the gate refused.
        QVERIFY(feedResumeRefresh(gate, resume, ResumeEvent::wokeFromSleep, m_now));
        QCoreApplication::processEvents();
        QCOMPARE(heard, 1);
    }

    void closedChannelSendsNothing()
    {
        QObject owner;
        int heard = 0;
        AppResumeRefresh resume;
        resume.listen(&owner, [&heard] { ++heard; });
        resume.notifyAppResumed();
        // The notice sent before the close still counts, the one after it does not. The
        // subscription returned by listen is dropped here, and the listener is heard all the same.
        resume.close();
        resume.notifyAppResumed();
        QCoreApplication::processEvents();
        QCOMPARE(heard, 1);
    }
};

VEBRIN_TEST(TestUsernameRule)
VEBRIN_TEST(TestResumeRefresh)
#include "shell_rules_test.moc"
