// Request failures: the safe calls' log lines and fallbacks, what caught() keeps of a task, the
// failure classifier, text forms.
#include <QTemporaryDir>
#include <QtTest>

#include "await.h"
#include "core/api/api_errors.h"
#include "core/api/request_failure.h"
#include "core/base/async.h"
#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "log_capture.h"
#include "test_context.h"
#include "test_registry.h"

using namespace std::chrono_literals;
using testsupport::await;

namespace {
// What a data row asks an action to do. A new value also needs its case in raise().
enum class Failure { none, api404, api500, api409Coded, network, other };

// Callers must test for Failure::none first: that case falls through to Q_UNREACHABLE(), which is
// undefined behaviour. The switch has no default, so a compiler can warn about a value left out.
[[noreturn]] void raise(Failure failure)
{
    switch (failure) {
    case Failure::api404:
        throw ApiException(404, QStringLiteral("not found"));
    case Failure::api500:
        throw ApiException(500, QStringLiteral("Internal Server Error"));
    case Failure::api409Coded:
        throw ApiException(409, QStringLiteral("taken"), QStringLiteral("USERNAME_TAKEN"));
    case Failure::network:
        throw NetworkException(QStringLiteral("Request timed out"));
    case Failure::other:
        throw std::runtime_error("decoder broke");
    case Failure::none:
        break;
    }
    Q_UNREACHABLE();
}

// An action that really suspends before it fails, as a request does.
auto failingAfterSuspend(Failure failure, int *runs)
{
    // A coroutine lambda keeps its captures in the lambda object, not in the coroutine frame, so
    // that object must live until the task ends. The counter behind runs must outlive it as well.
    return [failure, runs]() -> QCoro::Task<QStringList> {
        // Counted before the suspension, so an action that fails later still counts as run.
        ++*runs;
        co_await async::sleep(1ms); // a real suspension, as a request makes
        if (failure != Failure::none)
            raise(failure);
        co_return QStringList{QStringLiteral("result")};
    };
}

// The same as a free coroutine, whose parameters live in its frame.
QCoro::Task<QStringList> endingWith(Failure failure, int *runs)
{
    ++*runs;
    co_await async::sleep(1ms); // a real suspension, as a request makes
    if (failure != Failure::none)
        raise(failure);
    co_return QStringList{QStringLiteral("result")};
}

// Turns a task with a value into one without; a failure still passes through the co_await. Taking
// the task by value keeps it alive in this coroutine's frame until it ends.
QCoro::Task<> ignoringTheValue(QCoro::Task<QStringList> task)
{
    co_await std::move(task);
}
} // namespace

// Lets QTest::addColumn and QFETCH carry the enums. The macro has to stand outside any namespace,
// so it follows the closing of the unnamed one.
Q_DECLARE_METATYPE(Failure)
Q_DECLARE_METATYPE(NetworkFailureKind)

class TestApiErrors : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;

private Q_SLOTS:
    // The tests work on the shared test context, so each run gets its own preferences file in a
    // new temporary directory and starts from a reset mode.
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        testsupport::app().setPreferences(
            std::make_shared<Preferences>(dir->filePath(QStringLiteral("prefs.json"))));
        testsupport::app().mode().reset();
    }
    void cleanup()
    {
        // One test leaves the mode off the grid, which would make coreOnlyCall skip its action in
        // the next. The preferences are dropped afterwards, before init() replaces the directory
        // that holds their file.
        testsupport::app().mode().reset();
        testsupport::app().setPreferences(nullptr);
    }

    // Both wrappers swallow the failure but log differently: safeApiCall writes a line for a
    // server error unless it is a 404, while safeApiCallVoid writes none for any server error
    // here. Network errors and other exceptions are logged by both.
    void safeCalls_data()
    {
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QString>("line");     // what safeApiCall writes ("" for nothing)
        QTest::addColumn<QString>("voidLine"); // what safeApiCallVoid writes
        QTest::newRow("success") << Failure::none << QString() << QString();
        QTest::newRow("404 is quiet") << Failure::api404 << QString() << QString();
        QTest::newRow("500") << Failure::api500 << "API error in loadThings: 500 Internal Server Error" << QString();
        // The error code is left out of the log line; the status and the message remain.
        QTest::newRow("409 with code") << Failure::api409Coded << "API error in loadThings: 409 taken" << QString();
        // A network error is logged in its full text form, type name included, whereas the plain
        // exception in the last row shows just its message.
        QTest::newRow("network") << Failure::network
                                 << "Network error in loadThings: NetworkException(Request timed out)"
                                 << "Network error in loadThings: NetworkException(Request timed out)";
        QTest::newRow("anything else") << Failure::other << "Error in loadThings: decoder broke"
                                       << "Error in loadThings: decoder broke";
    }
    void safeCalls()
    {
        QFETCH(Failure, failure);
        QFETCH(QString, line);
        QFETCH(QString, voidLine);
        const QStringList fallback{QStringLiteral("fallback")};
        const QStringList expected = failure == Failure::none ? QStringList{QStringLiteral("result")} : fallback;
        // Turns a row's text into the whole expected log, so an extra line fails the comparison as
        // surely as a missing one.
        const auto linesOf = [](const QString &l) { return l.isEmpty() ? QStringList{} : QStringList{l}; };
        int runs = 0;

        {
            // Each block has its own capture, which ends with the block, so the lines of one call
            // cannot be counted for the next.
            testsupport::LogCapture log;
            const QStringList got =
                await(safeApiCall(fallback, failingAfterSuspend(failure, &runs), QStringLiteral("loadThings")));
            QCOMPARE(got, expected);
            QCOMPARE(log.lines(), linesOf(line));
        }
        {
            testsupport::LogCapture log;
            auto action = failingAfterSuspend(failure, &runs);
            // The wrapper takes an action without a value, so the inner lambda awaits the action
            // and drops its list. It holds its own copy of the action, which keeps the captures
            // alive across the suspension.
            await(safeApiCallVoid([action]() -> QCoro::Task<> { co_await action(); }, QStringLiteral("loadThings")));
            QCOMPARE(log.lines(), linesOf(voidLine));
        }
        {
            // In core mode coreOnlyCall is safeApiCall.
            testsupport::LogCapture log;
            const QStringList got =
                await(coreOnlyCall(testsupport::app().mode(), fallback, failingAfterSuspend(failure, &runs),
                                   QStringLiteral("loadThings")));
            QCOMPARE(got, expected);
            QCOMPARE(log.lines(), linesOf(line));
        }
        // Three calls and three runs: no wrapper repeats an action that failed.
        QCOMPARE(runs, 3);
    }

    // Both actions are chosen so that running them would show: the first would return "result"
    // instead of the fallback, the second would write a network error line. An unchanged counter
    // confirms that neither was started.
    void coreOnlyCallsSkipTheActionOffgrid()
    {
        AppModeState &mode = testsupport::app().mode();
        mode.enterOffgrid();
        testsupport::LogCapture log;
        int runs = 0;
        const QStringList got = await(coreOnlyCall(mode, QStringList{QStringLiteral("fallback")},
                                                   failingAfterSuspend(Failure::none, &runs), QStringLiteral("x")));
        QCOMPARE(got, QStringList{QStringLiteral("fallback")});
        auto action = failingAfterSuspend(Failure::network, &runs);
        await(coreOnlyCallVoid(
            mode, [action]() -> QCoro::Task<> { co_await action(); }, QStringLiteral("x")));
        QCOMPARE(runs, 0);
        QCOMPARE(log.lines(), QStringList{});
    }

    // caught() hands on a task's value, or what it threw after suspending or while it was being
    // made, for a task with a value and one without alike.
    void caughtKeepsHowATaskEnded_data()
    {
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<bool>("whileMaking");
        QTest::addColumn<QString>("why"); // the failure's text key; "" when it ended normally
        QTest::newRow("value") << Failure::none << false << QString();
        // The text key depends on the kind of failure, not on the status: the 500 here and the 404
        // below both give "refused".
        QTest::newRow("refused") << Failure::api500 << false << "request_failed_refused";
        QTest::newRow("timed out") << Failure::network << false << "request_failed_timed_out";
        QTest::newRow("anything else") << Failure::other << false << "request_failed_unreadable";
        QTest::newRow("thrown while the task is made") << Failure::api404 << true << "request_failed_refused";
    }
    void caughtKeepsHowATaskEnded()
    {
        QFETCH(Failure, failure);
        QFETCH(bool, whileMaking);
        QFETCH(QString, why);
        int runs = 0;
        // A plain lambda, not a coroutine: with whileMaking set, raise() throws straight out of
        // the call, before any task exists. caught() is therefore given the function instead of a
        // finished task, so that it can catch this case too.
        const auto make = [failure, whileMaking, &runs] {
            if (whileMaking)
                raise(failure);
            return endingWith(failure, &runs);
        };
        auto valued = caught(make);
        const Caught<QStringList> value = await(std::move(valued));
        // On failure the value is empty, not a default list, so a caller can tell "no answer" from
        // an empty answer.
        QCOMPARE(value.value,
                 why.isEmpty() ? std::optional<QStringList>(QStringList{QStringLiteral("result")}) : std::nullopt);
        // The failure is described only if there is one; a normal end gives the empty text that
        // the row expects.
        QCOMPARE(value.failed() ? describeFailure(value.error).textKey() : QString(), why);

        // The same failures through a task without a value, which uses the Caught<void> form. make
        // is copied into the lambda, yet both copies count into the same runs.
        auto voided = caught([make] { return ignoringTheValue(make()); });
        const Caught<void> done = await(std::move(voided));
        QCOMPARE(done.failed() ? describeFailure(done.error).textKey() : QString(), why);
        // Two tasks were made, one per form. When making them throws, endingWith is not reached
        // and the count stays at 0.
        QCOMPARE(runs, whileMaking ? 0 : 2);
    }

    // caught(task, read) reads the value when the task ended with one; what the task or the read
    // threw is the failure, and a failed task is never read.
    void caughtReadsTheValue_data()
    {
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<Failure>("readFailure");
        QTest::addColumn<QString>("why"); // the failure's text key; "" when it was read
        QTest::addColumn<int>("reads");
        QTest::newRow("read") << Failure::none << Failure::none << QString() << 1;
        QTest::newRow("task refused") << Failure::api500 << Failure::none << "request_failed_refused" << 0;
        // Both the task and the read are set to fail. The task's failure is the one reported, and
        // zero reads show that the reader was not called at all.
        QTest::newRow("task timed out") << Failure::network << Failure::other << "request_failed_timed_out" << 0;
        // The task ended well and the reader threw, so the read is counted once and its exception
        // becomes the failure.
        QTest::newRow("answer unreadable") << Failure::none << Failure::other << "request_failed_unreadable" << 1;
    }
    void caughtReadsTheValue()
    {
        QFETCH(Failure, failure);
        QFETCH(Failure, readFailure);
        QFETCH(QString, why);
        QFETCH(int, reads);
        int runs = 0;
        int readRuns = 0;
        const auto read = [readFailure, &readRuns](const QStringList &list) {
            ++readRuns;
            if (readFailure != Failure::none)
                raise(readFailure);
            return list.size();
        };
        // This form is handed a task that has already been made; the one below is handed a
        // function that makes it. The reader's return type sets the result: a list with one entry
        // gives a count of 1.
        auto counting = caught(endingWith(failure, &runs), read);
        const Caught<qsizetype> counted = await(std::move(counting));
        QCOMPARE(counted.value, why.isEmpty() ? std::optional<qsizetype>(1) : std::nullopt);
        QCOMPARE(counted.failed() ? describeFailure(counted.error).textKey() : QString(), why);

        QStringList seen;
        auto keeping = caught([failure, &runs] { return endingWith(failure, &runs); },
                              [read, &seen](const QStringList &list) {
                                  // Runs before the assignment, so a read that throws leaves seen
                                  // empty. A reader that returns nothing gives Caught<void>, and
                                  // its effect on seen is the result to check.
                                  read(list);
                                  seen = list;
                              });
        const Caught<void> kept = await(std::move(keeping));
        QCOMPARE(kept.failed() ? describeFailure(kept.error).textKey() : QString(), why);
        QCOMPARE(seen.isEmpty(), !why.isEmpty());
        // The row gives the reads for one call, and two calls were made. The tasks themselves run
        // in every row, hence the fixed 2 below.
        QCOMPARE(readRuns, 2 * reads);
        QCOMPARE(runs, 2);
    }

    // The classifier looks for known phrases inside the text, so their order of precedence matters
    // where a text holds two of them. Some rows exist just to fix that order.
    void classify_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<NetworkFailureKind>("kind");
        using K = NetworkFailureKind;
        QTest::newRow("host lookup") << "Request failed: Failed host lookup: 'chat.example.com'" << K::dns;
        QTest::newRow("nodename") << "nodename nor servname provided, or not known" << K::dns;
        QTest::newRow("no address") << "No address associated with hostname" << K::dns;
        QTest::newRow("certificate") << "CERTIFICATE_VERIFY_FAILED: self signed certificate" << K::tls;
        // Holds both a handshake phrase and the certificate one. The certificate wins, as the more
        // exact cause.
        QTest::newRow("handshake naming the certificate")
            << "HandshakeException: Handshake error in client (CERTIFICATE_VERIFY_FAILED)" << K::tls;
        QTest::newRow("handshake") << "HandshakeException: Handshake error in client" << K::tlsHandshake;
        QTest::newRow("tls exception") << "TlsException: bad record" << K::tlsHandshake;
        QTest::newRow("alert") << "TLSV1_ALERT_PROTOCOL_VERSION" << K::tlsHandshake;
        QTest::newRow("plain http on tls port") << "WRONG_VERSION_NUMBER(tls_record.cc:242)" << K::tlsHandshake;
        QTest::newRow("refused") << "Request failed: Connection refused" << K::refused;
        QTest::newRow("connection failed") << "Connection failed" << K::refused;
        QTest::newRow("errno") << "SocketException: OS Error, errno = 111" << K::refused;
        QTest::newRow("actively refused") << "the target machine actively refused it" << K::refused;
        QTest::newRow("timed out") << "Request timed out" << K::timeout;
        QTest::newRow("timeout exception") << "TimeoutException after 0:00:10" << K::timeout;
        // Both the lookup phrase and "timed out" match here, and the lookup is tested first.
        QTest::newRow("host lookup before time-out") << "Failed host lookup: timed out" << K::dns;
        // Differs from the phrases above in its capitals alone, and neither half matches.
        QTest::newRow("case-sensitive") << "connection refused, Timed Out" << K::unknown;
        QTest::newRow("empty") << "" << K::unknown;
    }
    void classify()
    {
        QFETCH(QString, text);
        QFETCH(NetworkFailureKind, kind);
        // Compared as text, so a failed row prints the names of the kinds.
        QCOMPARE(toString(classifyNetworkFailure(text)), toString(kind));
    }

    void classifiesFailuresByTheirTextForm()
    {
        // Takes the error by value with its own type, so make_exception_ptr stores the full
        // exception and not a sliced base.
        const auto kindOf = [](auto error) { return toString(classifyNetworkFailure(std::make_exception_ptr(error))); };
        // The text form puts "NetworkException(" in front of the message, and the phrase is still
        // found inside it.
        QCOMPARE(kindOf(NetworkException(QStringLiteral("Request failed: Connection refused"))),
                 toString(NetworkFailureKind::refused));
        QCOMPARE(kindOf(NetworkException(QStringLiteral("Request timed out"))), toString(NetworkFailureKind::timeout));
        // A server's answer holds none of the phrases, so it stays unknown and is not taken for a
        // connection problem.
        QCOMPARE(kindOf(ApiException(502, QStringLiteral("Bad Gateway"))), toString(NetworkFailureKind::unknown));
        QCOMPARE(kindOf(std::runtime_error("TimeoutException")), toString(NetworkFailureKind::timeout));
    }

    void textForms()
    {
        const ApiException plain(500, QStringLiteral("boom"));
        QCOMPARE(plain.toString(), QStringLiteral("ApiException(500: boom)"));
        // what() must give the same text as toString(), since code that catches std::exception
        // sees nothing else.
        QCOMPARE(QString::fromUtf8(plain.what()), plain.toString());
        QCOMPARE(ApiException(409, QStringLiteral("taken"), QStringLiteral("USERNAME_TAKEN")).toString(),
                 QStringLiteral("ApiException(409: taken, code: USERNAME_TAKEN)"));
        QCOMPARE(
            ApiException(400, QStringLiteral("bad"), QStringLiteral("invalid"), QStringLiteral("email")).toString(),
            QStringLiteral("ApiException(400: bad, code: invalid, field: email)"));
        // Code and field are independent: with no code, the field follows the message directly and
        // leaves no gap.
        QCOMPARE(ApiException(422, QStringLiteral("bad"), std::nullopt, QStringLiteral("email")).toString(),
                 QStringLiteral("ApiException(422: bad, field: email)"));
        const NetworkException net(QStringLiteral("Request timed out"));
        QCOMPARE(net.toString(), QStringLiteral("NetworkException(Request timed out)"));
        QCOMPARE(QString::fromUtf8(net.what()), net.toString());
        // The names carry the enum's type in front, so expected texts must include it.
        QCOMPARE(toString(NetworkFailureKind::tlsHandshake), QStringLiteral("NetworkFailureKind.tlsHandshake"));
        QCOMPARE(toString(NetworkFailureKind::notVebrin), QStringLiteral("NetworkFailureKind.notVebrin"));
        QCOMPARE(toString(NetworkFailureKind::unknown), QStringLiteral("NetworkFailureKind.unknown"));
    }
};
VEBRIN_TEST(TestApiErrors)

#include "api_errors_test.moc"
