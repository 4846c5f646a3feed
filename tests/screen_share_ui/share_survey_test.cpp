// The share survey clicked offscreen: a star is needed to send, what is sent, the never-ask choice
// kept by "later" and a successful send but not by dismissing, and a failure that keeps the answer.
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include "features/screen_share/share_survey_dialog.h"
#include "screens.h"
#include "test_registry.h"

namespace {

struct SurveyRun
{
    // Shared between the test and the dialog's handlers, so it can be read after the dialog has
    // closed and changed while it is open.
    struct Seen
    {
        QStringList sent;
        // A count and not a flag, so storing the choice twice would show up as 2.
        int neverStored = 0;
        // Read only when a send runs, so a test may set it after the dialog has been built.
        FeedbackResult answer = FeedbackResult::sent;
    };
    std::shared_ptr<Seen> seen = std::make_shared<Seen>();
    QPointer<ShareSurveyDialog> dialog;

    SurveyRun()
    {
        ShareSurveyDialog::Inputs in;
        in.metrics = Json{{"share", Json{{"duration_s", 120}}}, {"viewers_reported", 1}};
        auto s = seen;
        in.send = [s](int rating, QString comment, Json metrics) -> QCoro::Task<FeedbackResult> {
            // One line per send: rating 2 with the comment "hi" starts with "2 'hi' " and ends in
            // the metrics as JSON. The comment and the metrics go in with one arg() call, so a
            // "%3" typed into the comment would not be replaced.
            s->sent << QStringLiteral("%1 '%2' %3").arg(rating).arg(comment, json::dumpText(metrics));
            co_return s->answer;
        };
        in.neverAskAgain = [s] { ++s->neverStored; };
        dialog = new ShareSurveyDialog(in);
        dialog->resize(420, 360);
        dialog->show();
    }
    // The QPointer is null if the dialog is already gone, and deleting null does nothing.
    ~SurveyRun() { delete dialog.data(); }
    // The box before the label.
    void tick()
    {
        QCheckBox *box = dialog->neverBox();
        // 8 px from the left edge, at half height. A QCheckBox reacts only on its indicator and
        // label, so the centre of a wide one could miss both.
        const QPoint at(8, box->height() / 2);
        QTest::mouseMove(box, at);
        QTest::mouseClick(box, Qt::LeftButton, {}, at);
    }
    void tap(QAbstractButton *b)
    {
        QTest::mouseMove(b, b->rect().center());
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    }
};

} // namespace

class TestShareSurvey : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aStarIsNeeded()
    {
        SurveyRun run;
        QVERIFY(!run.dialog->sendButton()->isEnabled());
        QTest::keyClicks(run.dialog->comment(), QStringLiteral("a comment alone"));
        QVERIFY(!run.dialog->sendButton()->isEnabled());
        run.tap(run.dialog->star(4));
        // The second star replaces the first, so 2 is sent and not 4.
        run.tap(run.dialog->star(2)); // changed before sending
        QCOMPARE(run.dialog->rating(), 2);
        QVERIFY(run.dialog->sendButton()->isEnabled());
        run.tap(run.dialog->sendButton());
        // Sending is a coroutine, so its end is waited for instead of being expected right after
        // the tap.
        QTRY_VERIFY(!run.dialog->isVisible());
        // Exactly one send, with the comment typed before any star was chosen and the metrics
        // passed through unchanged.
        QCOMPARE(run.seen->sent, QStringList{QStringLiteral(
                                     R"(2 'a comment alone' {"share":{"duration_s":120},"viewers_reported":1})")});
        QCOMPARE(run.seen->neverStored, 0);
    }

    void neverAsk_data()
    {
        QTest::addColumn<QString>("how");
        // How many times the never-ask handler should have run by the time the dialog is closed.
        QTest::addColumn<int>("stored");
        QTest::newRow("later") << "later" << 1;
        QTest::newRow("dismissed") << "escape" << 0;
        QTest::newRow("sent with an empty comment") << "send" << 1;
    }
    void neverAsk()
    {
        QFETCH(QString, how);
        QFETCH(int, stored);
        SurveyRun run;
        run.tick();
        QVERIFY(run.dialog->neverBox()->isChecked());
        if (how == QLatin1String("later")) {
            run.tap(run.dialog->laterButton());
        } else if (how == QLatin1String("escape")) {
            QTest::keyClick(run.dialog, Qt::Key_Escape);
        } else {
            run.tap(run.dialog->star(5));
            run.tap(run.dialog->sendButton());
            // Waits for the send itself, then for the dialog to close further down; the choice is
            // counted only after both.
            QTRY_COMPARE(run.seen->sent.size(), 1);
            // Two quotes with nothing between them: a rating is enough and the comment may stay
            // empty.
            QVERIFY(run.seen->sent.first().startsWith(QStringLiteral("5 '' ")));
        }
        QTRY_VERIFY(!run.dialog->isVisible());
        QCOMPARE(run.seen->neverStored, stored);
        // Neither "later" nor escape may send anything, even with the box ticked.
        if (how != QLatin1String("send"))
            QVERIFY(run.seen->sent.isEmpty());
    }

    void failureKeepsTheAnswer_data()
    {
        QTest::addColumn<int>("answer");
        // Both outcomes other than sent are treated alike: the dialog stays open with everything
        // as it was.
        QTest::newRow("failed") << int(FeedbackResult::failed);
        QTest::newRow("too short") << int(FeedbackResult::tooShort);
    }
    void failureKeepsTheAnswer()
    {
        QFETCH(int, answer);
        SurveyRun run;
        // Works after construction because the send handler looks the answer up at the moment it
        // runs.
        run.seen->answer = FeedbackResult(answer);
        // Ticked on purpose, so the zero at the end shows that a failed send does not store the
        // choice.
        run.tick();
        run.tap(run.dialog->star(3));
        QTest::keyClicks(run.dialog->comment(), QStringLiteral("laggy"));
        run.tap(run.dialog->sendButton());
        QTRY_COMPARE(run.seen->sent.size(), 1);
        // The checks below are about things that stay the same. Before the answer has been handled
        // they could pass for the wrong reason, so the end of sending is waited for first.
        QTRY_VERIFY(!run.dialog->isSending());
        QVERIFY(run.dialog->isVisible());
        QCOMPARE(run.dialog->rating(), 3);
        QCOMPARE(run.dialog->comment()->toPlainText(), QStringLiteral("laggy"));
        // The button and the stars have to be usable again, so that the same answer can be sent
        // once more.
        QVERIFY(run.dialog->sendButton()->isEnabled() && run.dialog->star(1)->isEnabled());
        QCOMPARE(run.seen->neverStored, 0);
    }

    void screens()
    {
        const auto shots = testsupport::saveScreens(
            QStringLiteral("share_survey_dialog"),
            []() -> QWidget * {
                auto *d = new ShareSurveyDialog({});
                // A rating is set so the picture shows chosen stars. Nothing is sent, so the empty
                // inputs are enough.
                d->star(4)->click();
                return d;
            },
            QSize(420, 330));
        QVERIFY(shots.dark != shots.light);
    }
};

VEBRIN_TEST(TestShareSurvey)
#include "share_survey_test.moc"
